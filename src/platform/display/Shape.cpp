#include "platform/display/Shape.h"

#include "platform/display/Stage.h"

#include <QPainter>
#include <QTransform>

Shape::Shape(DisplayObject* parent) : DisplayObject(parent) {}

void Shape::fillRect(const QRectF& rect, const QColor& color, double opacity, double radius)
{
    prepareGeometryChange();
    _rect = rect;
    _color = color;
    // The opacity belongs to the fill, so that a fully transparent shade still
    // takes the pointer.
    _color.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    _radius = radius;
    update();
}

void Shape::setOutline(const QColor& color, double lineWidth)
{
    _outline = color;
    _outlineWidth = lineWidth;
    update();
}

void Shape::clear()
{
    prepareGeometryChange();
    _rect = {};
    update();
}

void Shape::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A fully transparent fill (a shade that only takes the pointer) shows nothing.
    if (_rect.isNull() || (_color.alpha() == 0 && _outlineWidth <= 0))
        return;
    const QTransform& world = painter->worldTransform();
    const Stage* shown = stage();
    if (_radius <= 0 && _outlineWidth <= 0 && world.type() <= QTransform::TxScale && shown) {
        const QRectF device = world.mapRect(_rect);
        const QRect whole = device.toAlignedRect();
        // Only what no opaque object above hides.
        const QRegion visible = shown->visibleParts(this, whole);
        painter->save();
        if (QRectF(whole) == device) {
            // On whole pixels: a straight fill, as antialiasing would draw it.
            painter->setWorldTransform(QTransform());
            for (const QRect& part : visible)
                painter->fillRect(part, _color);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(_color);
            for (const QRect& part : visible) {
                painter->save();
                painter->setClipRect(world.inverted().mapRect(QRectF(part)), Qt::IntersectClip);
                painter->drawRect(_rect);
                painter->restore();
            }
        }
        painter->restore();
        return;
    }
    painter->setPen(_outlineWidth > 0 ? QPen(_outline, _outlineWidth) : QPen(Qt::NoPen));
    painter->setBrush(_color);
    if (_radius > 0)
        painter->drawRoundedRect(_rect, _radius, _radius);
    else
        painter->drawRect(_rect);
}

bool Shape::coversOpaquely() const
{
    return !_rect.isNull() && _color.alpha() == 255 && _radius <= 0 && _outlineWidth <= 0;
}
