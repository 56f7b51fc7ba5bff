#include "platform/display/Shape.h"

#include <QPainter>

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
    painter->setPen(_outlineWidth > 0 ? QPen(_outline, _outlineWidth) : QPen(Qt::NoPen));
    painter->setBrush(_color);
    if (_radius > 0)
        painter->drawRoundedRect(_rect, _radius, _radius);
    else
        painter->drawRect(_rect);
}
