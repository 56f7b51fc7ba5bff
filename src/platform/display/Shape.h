/*
 * Keeps one rectangle with its fill and outline, paints it, and tells the stage when it hides what
 * lies beneath.
 */
#pragma once

#include "platform/display/DisplayObject.h"

#include <QColor>

// A filled rectangle (optionally rounded or outlined): shadows, fogs, frames.
class Shape : public DisplayObject
{
    Q_OBJECT
public:
    explicit Shape(DisplayObject* parent = nullptr);

    // The opacity, clamped to 0..1, replaces any alpha in color.
    void fillRect(const QRectF& rect, const QColor& color, double opacity = 1.0, double radius = 0);
    void setOutline(const QColor& color, double lineWidth);
    void clear();
    bool isEmpty() const { return _rect.isNull(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // A radius or an outline makes this false even at alpha 255.
    bool coversOpaquely() const override;

protected:
    QRectF contentBounds() const override { return _rect; }

private:
    QRectF _rect;
    QColor _color;
    QColor _outline;
    double _outlineWidth = 0;
    double _radius = 0;
};
