#pragma once

#include "platform/display/DisplayObject.h"

#include <QPixmap>
#include <QRect>
#include <QString>

class QSvgRenderer;

// One picture of the art library, drawn from its SVG at any scale and kept as a
// pixmap per size on the device, so that a repaint only copies it. A picture may
// have numbered states (1, 2, ...); it always rests on one of them and never
// plays by itself. Its own bounds are the SVG's view box, so a picture drawn
// around its origin has negative left and top.
class Picture : public DisplayObject
{
    Q_OBJECT
public:
    Picture(const QString& name, int states, DisplayObject* parent = nullptr);
    ~Picture() override;

    const QString& name() const { return _name; }
    int totalStates() const { return _states; }
    int currentState() const { return _state; }
    // Shows state n (1-based); out-of-range numbers are ignored.
    void gotoState(int n);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // A picture that fills its whole box, as it was last drawn.
    bool coversOpaquely() const override { return _opaque; }

protected:
    QRectF contentBounds() const override;

private:
    QSvgRenderer* renderer() const;

    QString _name;
    int _states;
    int _state = 1;
    bool _opaque = false;
    // The pixmap this picture was last drawn from, and how it was asked for.
    struct Drawn
    {
        int state = 0;
        // Place within the first pixel and size, in 1/64 of a device pixel.
        QRect place;
        double pixelRatio = 1;
        bool mirrorX = false;
        bool mirrorY = false;
        bool operator==(const Drawn& o) const
        {
            return state == o.state && place == o.place && pixelRatio == o.pixelRatio &&
                   mirrorX == o.mirrorX && mirrorY == o.mirrorY;
        }
    };
    Drawn _drawn;
    QPixmap _pixmap;
    QString _pixmapKey;
};
