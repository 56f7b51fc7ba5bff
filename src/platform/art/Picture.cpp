#include "platform/art/Picture.h"

#include "platform/art/Art.h"
#include "platform/display/Stage.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>

#include <cmath>

Picture::Picture(const QString& name, int states, DisplayObject* parent)
    : DisplayObject(parent), _name(name), _states(states)
{
}

Picture::~Picture()
{
    Art::releasePixmap(_pixmapKey);
}

void Picture::gotoState(int n)
{
    if (n < 1 || n > _states || n == _state)
        return;
    prepareGeometryChange();
    _state = n;
    _opaque = false;
    update();
}

QSvgRenderer* Picture::renderer() const
{
    return Art::renderer(_name, _state);
}

QRectF Picture::contentBounds() const
{
    QSvgRenderer* r = renderer();
    return r ? r->viewBoxF() : QRectF();
}

void Picture::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QSvgRenderer* r = renderer();
    if (!r)
        return;
    const QRectF box = r->viewBoxF();
    const QTransform& world = painter->worldTransform();
    // Scaled and moved only (mirrored included): the picture is copied from the
    // one drawn at its size on the device. Turned (the spinning sign), it is
    // drawn from its SVG.
    if (world.type() <= QTransform::TxScale && !box.isEmpty()) {
        const QRectF device = world.mapRect(box);
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QRectF pixels(device.topLeft() * dpr, device.size() * dpr);
        const QPoint origin(int(std::floor(pixels.left())), int(std::floor(pixels.top())));
        const QRectF target = pixels.translated(-origin);
        const auto q = [](double v) { return qRound(v * 64); };
        const Drawn wanted{
            _state, QRect(q(target.left()), q(target.top()), q(target.width()), q(target.height())),
            dpr, world.m11() < 0, world.m22() < 0};
        if (!(wanted == _drawn) || _pixmap.isNull()) {
            QString key;
            _pixmap = Art::pixmap(_name, _state, target, dpr, wanted.mirrorX, wanted.mirrorY, &key);
            _drawn = wanted;
            if (key != _pixmapKey) {
                Art::holdPixmap(key);
                Art::releasePixmap(_pixmapKey);
                _pixmapKey = key;
            }
        }
        if (!_pixmap.isNull()) {
            _opaque = !_pixmap.hasAlphaChannel();
            const QPointF at = QPointF(origin) / dpr;
            const QTransform toDevice = Stage::sceneToDevice(this, world);
            painter->save();
            painter->setWorldTransform(QTransform());
            // Copied pixel for pixel: with smoothing asked for, the raster engine
            // leaves its direct blend for the per-line path it hands to its pool.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            const Stage* shown = stage();
            if (shown && dpr == 1.0) {
                // Only what no opaque object above hides.
                const QRect drawn(origin, _pixmap.size());
                for (const QRect& part : shown->visibleParts(this, drawn, toDevice))
                    painter->drawPixmap(part.topLeft(), _pixmap, part.translated(-origin));
            } else {
                painter->drawPixmap(at, _pixmap);
            }
            painter->restore();
            return;
        }
    }
    _opaque = false;
    r->render(painter, box);
}
