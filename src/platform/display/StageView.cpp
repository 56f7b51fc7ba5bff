#include "platform/display/StageView.h"

#include "platform/display/Stage.h"

#include "platform/display/DisplayObject.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace {

// The layer is blended tile by tile, only where it holds anything.
constexpr int TILE = 16;
// Past this many rectangles the changed parts are kept as their bounds.
constexpr int MOST_CHANGED_RECTS = 32;
// Antialiased edges reach this far past an object's bounds, as the view
// itself reckons them.
constexpr int EDGE_SPILL = 2;

bool onPixelGrid(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

} // namespace

StageView::StageView(Stage* stage, QWidget* parent)
    : QGraphicsView(stage->scene(), parent), _stage(stage)
{
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                   QPainter::TextAntialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A stage smaller than the window sits in its middle.
    setAlignment(Qt::AlignCenter);
    // A change repaints its own rectangle only: a new video picture must not
    // redraw the whole screen around it.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The stage paints every pixel (its black background where nothing else
    // is, the bars included): the viewport need not be cleared before each paint.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setSceneRect(0, 0, stage->stageWidth(), stage->stageHeight());
    setMinimumSize(std::max(1, stage->stageWidth() / 4), std::max(1, stage->stageHeight() / 4));
    resize(stage->stageWidth(), stage->stageHeight());
    // Every change of the display tree, whatever object made it, reaches the
    // layer over the live object through the scene's own report.
    connect(stage->scene(), &QGraphicsScene::changed, this, &StageView::sceneChanged);
}

double StageView::scale() const
{
    return transform().m11();
}

QPoint StageView::windowPoint(const QPointF& stagePoint) const
{
    return mapFromScene(stagePoint);
}

void StageView::fit()
{
    const QSize room = viewport()->size();
    if (room.isEmpty() || _stage->stageWidth() <= 0 || _stage->stageHeight() <= 0)
        return;
    const double s = std::min(double(room.width()) / _stage->stageWidth(),
                              double(room.height()) / _stage->stageHeight());
    if (s <= 0)
        return;
    if (s != scale())
        setTransform(QTransform::fromScale(s, s));
    _stage->setViewScale(s);
}

void StageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

void StageView::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    QGraphicsView::closeEvent(event);
}

QRect StageView::bandOf(const QRect& live) const
{
    return QRect(0, live.top(), viewport()->width(), live.height());
}

void StageView::liveChanged(DisplayObject* object)
{
    if (object != _live && (!_live || _live->scene() != scene() || layerRect().isNull())) {
        _live = object;
        _layerOpaque = QImage();
        _layer = QImage();
    }
    if (object == _live) {
        const QRect rect = layerRect();
        if (!rect.isNull()) {
            viewport()->update(bandOf(rect));
            return;
        }
    }
    viewport()->update(viewportTransform()
                           .mapRect(object->sceneBoundingRect())
                           .toAlignedRect()
                           .adjusted(-EDGE_SPILL, -EDGE_SPILL, EDGE_SPILL, EDGE_SPILL));
}

void StageView::sceneChanged(const QList<QRectF>& rects)
{
    if (_layer.isNull())
        return;
    const QTransform toViewport = viewportTransform();
    for (const QRectF& rect : rects) {
        const QRect changed = toViewport.mapRect(rect).toAlignedRect().adjusted(
            -EDGE_SPILL, -EDGE_SPILL, EDGE_SPILL, EDGE_SPILL);
        _changed += changed & _band;
    }
    if (_changed.rectCount() > MOST_CHANGED_RECTS)
        _changed = _changed.boundingRect();
}

QRect StageView::layerRect() const
{
    const DisplayObject* live = _live;
    if (!live || live->scene() != scene() || !live->isVisible() || !live->coversOpaquely() ||
        live->effectiveOpacity() < 1.0 || viewport()->devicePixelRatioF() != 1.0)
        return {};
    for (const QGraphicsItem* up = live->parentItem(); up; up = up->parentItem())
        if (up->flags() & QGraphicsItem::ItemClipsChildrenToShape)
            return {};
    const QTransform toViewport = live->sceneTransform() * viewportTransform();
    if (toViewport.type() > QTransform::TxScale || toViewport.m11() <= 0 || toViewport.m22() <= 0)
        return {};
    const QRectF box = toViewport.mapRect(live->boundingRect());
    if (!onPixelGrid(box.left()) || !onPixelGrid(box.top()) || !onPixelGrid(box.right()) ||
        !onPixelGrid(box.bottom()))
        return {};
    const QRect rect = box.toAlignedRect();
    return viewport()->rect().contains(rect) && !rect.isEmpty() ? rect : QRect();
}

void StageView::paintEvent(QPaintEvent* event)
{
    // Changes made before this paint that the scene has not reported yet are
    // heard of first, so that the layer never shows what was there before them.
    for (int round = 0; round < 2; ++round)
        QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
    const QRect rect = layerRect();
    const QRegion region = event->region();
    if (rect.isNull() || !bandOf(rect).contains(region.boundingRect())) {
        QGraphicsView::paintEvent(event);
        return;
    }
    paintThroughLayer(region, rect);
}

void StageView::paintThroughLayer(const QRegion& region, const QRect& live)
{
    const QTransform toViewport = viewportTransform();
    const QRect band = bandOf(live);
    if (_layer.isNull() || _band != band || _liveAt != live || _layerTransform != toViewport) {
        _layer = QImage(band.size(), QImage::Format_ARGB32_Premultiplied);
        // The same pixels read as opaque ones, for the band beside the live
        // object, where the layer holds the whole stage and is copied.
        _layerOpaque = QImage(_layer.constBits(), _layer.width(), _layer.height(),
                              _layer.bytesPerLine(), QImage::Format_RGB32);
        _band = band;
        _liveAt = live;
        _layerTransform = toViewport;
        _tiles.assign(size_t((live.width() + TILE - 1) / TILE) *
                          size_t((live.height() + TILE - 1) / TILE),
                      false);
        _changed = QRegion(band);
    }
    const QRegion stale = _changed & band;
    _changed = QRegion();
    if (!stale.isEmpty())
        buildLayer(stale.boundingRect());
    ++_layerRepaints;

    QPainter painter(viewport());
    painter.setRenderHints(renderHints());
    if (region.intersects(live)) {
        painter.setWorldTransform(_live->sceneTransform() * toViewport);
        QStyleOptionGraphicsItem option;
        option.exposedRect = _live->boundingRect();
        _live->paint(&painter, &option, viewport());
        painter.resetTransform();
    }
    // Pixel for pixel: straight copies and blends, not smoothed ones.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& part : region - live)
        painter.drawImage(part.topLeft(), _layerOpaque, part.translated(-band.topLeft()));
    for (const QRect& part : region& _drawn)
        painter.drawImage(part.topLeft(), _layer, part.translated(-band.topLeft()));
}

void StageView::buildLayer(const QRect& stale)
{
    ++_layerBuilds;
    {
        QPainter painter(&_layer);
        // In viewport coordinates from here on.
        painter.translate(-_band.topLeft());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(stale, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(stale);
        painter.setRenderHints(renderHints());
        const QRectF source = _layerTransform.inverted().mapRect(QRectF(stale));
        // The live object clears its own rectangle as it is drawn: whatever is
        // below it goes, and what is drawn after it is the layer over it.
        // Beside it the stage is drawn whole.
        _stage->_hole = _live;
        scene()->render(&painter, QRectF(stale), source, Qt::IgnoreAspectRatio);
        _stage->_hole = nullptr;
    }
    // Which of the redrawn tiles over the live object hold anything now.
    const int across = (_liveAt.width() + TILE - 1) / TILE;
    const QPoint offset = _liveAt.topLeft() - _band.topLeft();
    const QRect local = (stale & _liveAt).translated(-_liveAt.topLeft());
    if (!local.isEmpty()) {
        for (int ty = local.top() / TILE; ty <= local.bottom() / TILE; ++ty) {
            for (int tx = local.left() / TILE; tx <= local.right() / TILE; ++tx) {
                const QRect tile =
                    QRect(tx * TILE, ty * TILE, TILE, TILE) & QRect(QPoint(), _liveAt.size());
                bool any = false;
                for (int y = tile.top(); y <= tile.bottom() && !any; ++y) {
                    const auto* row =
                        reinterpret_cast<const quint32*>(_layer.constScanLine(y + offset.y())) +
                        offset.x();
                    for (int x = tile.left(); x <= tile.right(); ++x)
                        if (row[x]) {
                            any = true;
                            break;
                        }
                }
                _tiles[size_t(ty) * size_t(across) + size_t(tx)] = any;
            }
        }
    }
    _drawn = QRegion();
    const int down = (_liveAt.height() + TILE - 1) / TILE;
    for (int ty = 0; ty < down; ++ty) {
        int run = -1;
        for (int tx = 0; tx <= across; ++tx) {
            const bool any = tx < across && _tiles[size_t(ty) * size_t(across) + size_t(tx)];
            if (any && run < 0)
                run = tx;
            if (!any && run >= 0) {
                _drawn += QRect(run * TILE, ty * TILE, (tx - run) * TILE, TILE)
                              .translated(_liveAt.topLeft()) &
                          _liveAt;
                run = -1;
            }
        }
    }
}
