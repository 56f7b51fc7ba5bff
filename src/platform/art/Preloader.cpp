/*
 * Turns a waiting sign in 30-degree steps on a timer, either by rotating a child picture or by
 * repainting a ring of dots. Changes of visibility or scene lead to updateTimer(), which starts or
 * stops the timer. Each tick advances the angle that both forms share.
 */
#include "platform/art/Preloader.h"

#include "platform/art/Art.h"
#include "platform/art/Picture.h"

#include <QPainter>

#include <cmath>

namespace {
// Twelve steps of 30 degrees make a full turn in 720 ms.
constexpr int STEP_MS = 60;
constexpr double STEP_DEGREES = 30;
constexpr double RADIUS = 16;
} // namespace

Preloader::Preloader(DisplayObject* parent) : DisplayObject(parent)
{
    _picture = Art::create(QStringLiteral("preloader"));
    if (_picture)
        addChild(_picture);
    setMouseEnabled(false);
    setMouseChildren(false);
    _timer.setInterval(STEP_MS);
    connect(&_timer, &QTimer::timeout, this, &Preloader::onTick);
}

QRectF Preloader::contentBounds() const
{
    // The child picture brings its own bounds. The dots reach 16 + 3 = 19 from the centre, so 20
    // leaves room for soft edges.
    return _picture ? QRectF() : QRectF(-RADIUS - 4, -RADIUS - 4, 2 * RADIUS + 8, 2 * RADIUS + 8);
}

QVariant Preloader::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemVisibleHasChanged || change == ItemSceneHasChanged)
        QTimer::singleShot(0, this, &Preloader::updateTimer);
    return DisplayObject::itemChange(change, value);
}

void Preloader::updateTimer()
{
    // Turns only while someone can see it, so a hidden sign costs nothing.
    const bool shown = scene() && isVisible();
    if (shown && !_timer.isActive())
        _timer.start();
    else if (!shown)
        _timer.stop();
}

void Preloader::onTick()
{
    _angle = std::fmod(_angle + STEP_DEGREES, 360.0);
    if (_picture)
        _picture->setRotation(_angle);
    else
        update();
}

void Preloader::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (_picture)
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->rotate(_angle);
    for (int i = 0; i < 12; ++i) {
        QColor c(0xe8, 0xf1, 0xf5);
        // Opacity climbs from 0.15 on the first dot to 1 on the last. The dots stand 30 degrees
        // apart, as far as one tick turns, so the brightness seems to move along fixed places.
        c.setAlphaF(float(0.15 + 0.85 * i / 11.0));
        painter->setBrush(c);
        painter->drawEllipse(QPointF(0, -RADIUS), 3, 3);
        painter->rotate(30);
    }
    painter->restore();
}
