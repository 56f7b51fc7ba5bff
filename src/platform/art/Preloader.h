#pragma once

#include "platform/display/DisplayObject.h"

#include <QTimer>

class Picture;

// The spinning "wait" sign: the picture "preloader", drawn around its origin and
// turned by a timer while it is shown on a stage. Without that picture it draws a
// ring of dots itself. It takes no pointer input.
class Preloader : public DisplayObject
{
    Q_OBJECT
public:
    explicit Preloader(DisplayObject* parent = nullptr);

    bool isSpinning() const { return _timer.isActive(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QRectF contentBounds() const override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void onTick();
    void updateTimer();

    Picture* _picture = nullptr;
    QTimer _timer;
    double _angle = 0;
};
