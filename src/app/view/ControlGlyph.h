#pragma once

#include "platform/display/DisplayObject.h"

// A plain drawing of a movement control, shown in place of a picture that the
// art does not have, so that the controls stay usable and recognisable.
class ControlGlyph : public DisplayObject
{
    Q_OBJECT
public:
    enum class Kind
    {
        Cross,
        ArrowUp,
        ArrowDown,
        ArrowLeft,
        ArrowRight,
        Pair
    };

    ControlGlyph(Kind kind, const QSizeF& size, DisplayObject* parent = nullptr);

    // The pull/release pair's look: 1 idle, 2 pull pressed, 3 release pressed.
    void setLook(int look);
    int look() const { return _look; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QRectF contentBounds() const override { return QRectF(QPointF(0, 0), _size); }

private:
    void paintArrow(QPainter* painter, const QRectF& box, int direction) const;

    Kind _kind;
    QSizeF _size;
    int _look = 1;
};
