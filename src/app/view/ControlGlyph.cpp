/*
 * Paints a movement control from plain shapes: a cross, a round arrow button, or an upright pair
 * of up and down halves. The kind and the size are fixed at construction, and each measure in
 * paint() derives from that size, so the drawing keeps its proportions at any scale. The look is
 * the only state that changes; setLook() stores it and asks for a repaint, and only the pair's
 * drawing reads it. paintArrow() is shared by the arrow buttons and the pair.
 */
#include "app/view/ControlGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor plate(12, 36, 52, 170);
const QColor rim(170, 214, 230, 200);
const QColor ink(236, 246, 250);
const QColor lit(86, 170, 206, 230);

} // namespace

ControlGlyph::ControlGlyph(Kind kind, const QSizeF& size, DisplayObject* parent)
    : DisplayObject(parent), _kind(kind), _size(size)
{
}

void ControlGlyph::setLook(int look)
{
    // A look outside 1 to 3 is ignored and the present one stays; an unchanged look causes no
    // repaint.
    if (look < 1 || look > 3 || look == _look)
        return;
    _look = look;
    update();
}

void ControlGlyph::paintArrow(QPainter* painter, const QRectF& box, int direction) const
{
    // direction: 0 up, 1 right, 2 down, 3 left.
    const QPointF c = box.center();
    const double r = std::min(box.width(), box.height()) * 0.32;
    // The triangle is built pointing up around the origin, since y grows downwards. In a box of
    // 100 by 100, r is 32: the tip lies 32 above the centre and the base 22.4 below it.
    QPolygonF tri{QPointF(0, -r), QPointF(r, r * 0.7), QPointF(-r, r * 0.7)};
    QTransform turn;
    // The transform applies the last call first: the triangle turns about its own origin, then
    // moves to the box's centre. The other order of calls would swing it around the painter's
    // origin.
    turn.translate(c.x(), c.y());
    turn.rotate(90.0 * direction);
    painter->setBrush(ink);
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(turn.map(tri));
}

void ControlGlyph::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), _size);
    // The outline is 2% of the shorter side, but at least 1, so that small controls keep a visible
    // rim.
    const double line = std::max(1.0, std::min(r.width(), r.height()) * 0.02);
    switch (_kind) {
    case Kind::Cross: {
        // Each bar is a third of the shorter side thick: at 90 by 90 the upright one spans x from
        // 30 to 60 and the level one y from 30 to 60.
        const double arm = std::min(r.width(), r.height()) / 3.0;
        QPainterPath plus;
        plus.addRoundedRect(QRectF(r.center().x() - arm / 2, r.top(), arm, r.height()), arm * 0.3,
                            arm * 0.3);
        plus.addRoundedRect(QRectF(r.left(), r.center().y() - arm / 2, r.width(), arm), arm * 0.3,
                            arm * 0.3);
        // The bars overlap in the middle. The winding rule keeps that square filled, and
        // simplified() merges both into one outline, so no rim is drawn across the centre.
        plus.setFillRule(Qt::WindingFill);
        painter->setPen(QPen(rim, line));
        painter->setBrush(plate);
        painter->drawPath(plus.simplified());
        break;
    }
    case Kind::ArrowUp:
    case Kind::ArrowRight:
    case Kind::ArrowDown:
    case Kind::ArrowLeft: {
        // Inset by the line's width, because half of the pen's stroke falls outside the shape it
        // follows.
        const QRectF inner = r.adjusted(line, line, -line, -line);
        painter->setPen(QPen(rim, line));
        painter->setBrush(lit);
        painter->drawEllipse(inner);
        // The enum's order is not the clockwise order paintArrow() counts in, so the kind is
        // mapped, not cast.
        const int direction = _kind == Kind::ArrowUp      ? 0
                              : _kind == Kind::ArrowRight ? 1
                              : _kind == Kind::ArrowDown  ? 2
                                                          : 3;
        paintArrow(painter, inner, direction);
        break;
    }
    case Kind::Pair: {
        const QRectF inner = r.adjusted(line, line, -line, -line);
        const double radius = inner.width() * 0.4;
        painter->setPen(QPen(rim, line));
        painter->setBrush(plate);
        painter->drawRoundedRect(inner, radius, radius);
        const QRectF upper(inner.left(), inner.top(), inner.width(), inner.height() / 2);
        const QRectF lower(inner.left(), inner.center().y(), inner.width(), inner.height() / 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(lit);
        if (_look == 2)
            painter->drawRoundedRect(upper.adjusted(line, line, -line, -line), radius, radius);
        if (_look == 3)
            painter->drawRoundedRect(lower.adjusted(line, line, -line, -line), radius, radius);
        // The highlight was filled without a pen, so the rim's pen is set again. The divider comes
        // after the highlight to stay visible over it, and the arrows come last because
        // paintArrow() leaves its own pen and brush on the painter.
        painter->setPen(QPen(rim, line));
        painter->drawLine(QPointF(inner.left() + radius / 2, inner.center().y()),
                          QPointF(inner.right() - radius / 2, inner.center().y()));
        // Pull: the line comes up; release: it goes down.
        paintArrow(painter, upper, 0);
        paintArrow(painter, lower, 2);
        break;
    }
    }
}
