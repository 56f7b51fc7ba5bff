/*
 * Sizes travel to the reader and pictures come back. Changes of the box, the item's transform, the
 * scene or the stage's scale recompute the device size and pass it on, while frameReady makes the
 * view take the waiting picture, store it and schedule a repaint. _requested keeps an unchanged
 * size from being sent twice, and _reported decides whether the next picture is announced.
 * Attaching runs the same picture path directly, so renderStateChanged can be emitted before
 * attach() returns.
 */
#include "platform/video/VideoView.h"

#include "platform/display/Stage.h"
#include "platform/video/VideoReader.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

VideoView::VideoView(int width, int height, DisplayObject* parent)
    : DisplayObject(parent), _viewSize(width, height)
{
    setMouseEnabled(false);
}

void VideoView::setViewSize(int width, int height)
{
    if (_viewSize == QSize(width, height))
        return;
    // Must come before _viewSize changes, because contentBounds() is computed from it and the
    // scene needs the old bounds first.
    prepareGeometryChange();
    _viewSize = QSize(width, height);
    requestDeviceSize(sceneDeviceSize());
    update();
}

void VideoView::attach(VideoReader* reader)
{
    detach();
    _reader = reader;
    if (!_reader)
        return;
    // Forgets what the previous reader was told; otherwise an equal size would be filtered out and
    // the new reader would not hear of it.
    _requested = QSize();
    requestDeviceSize(sceneDeviceSize());
    connect(_reader, &VideoReader::frameReady, this, &VideoView::onFrameReady);
    // The stream's first picture, a key frame, often waits already: its report
    // came before anyone listened, and no other comes until it is taken.
    onFrameReady();
}

void VideoView::detach()
{
    if (_reader)
        disconnect(_reader, nullptr, this, nullptr);
    // _picture is kept, so the last picture stays in the box until clear() or a newer one.
    _reader = nullptr;
    _reported = false;
}

void VideoView::clear()
{
    _picture = QImage();
    _sourceSize = QSize();
    _reported = false;
    update();
}

QSize VideoView::sceneDeviceSize() const
{
    if (!scene())
        return {};
    // The window may show the stage scaled: the picture is wanted at the size
    // it has there.
    const Stage* shown = stage();
    const double view = shown ? shown->viewScale() : 1.0;
    // A 320x240 box under a scene scale of 1.5 and a view scale of 2 gives 960x720; a rotated box
    // gives its bounding rectangle.
    const QRectF box =
        (sceneTransform() * QTransform::fromScale(view, view)).mapRect(contentBounds());
    return QSize(qRound(box.width()), qRound(box.height()));
}

void VideoView::followStage()
{
    Stage* shown = stage();
    if (shown == _stage)
        return;
    if (_stage)
        disconnect(_stage, &Stage::viewScaleChanged, this, nullptr);
    _stage = shown;
    if (_stage)
        connect(_stage, &Stage::viewScaleChanged, this,
                [this] { requestDeviceSize(sceneDeviceSize()); });
}

void VideoView::requestDeviceSize(const QSize& size)
{
    if (!_reader || size.isEmpty() || size == _requested)
        return;
    _requested = size;
    _reader->setOutputSize(size);
}

QVariant VideoView::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneHasChanged)
        followStage();
    if (change == ItemSceneHasChanged || change == ItemTransformHasChanged)
        requestDeviceSize(sceneDeviceSize());
    return DisplayObject::itemChange(change, value);
}

void VideoView::onFrameReady()
{
    if (!_reader)
        return;
    QSize source;
    QImage next = _reader->takeFrame(&source);
    // Happens when a queued frameReady arrives after attach() has already taken its picture.
    if (next.isNull())
        return;
    const bool resized = source != _sourceSize;
    _picture = std::move(next);
    _sourceSize = source;
    liveUpdate();
    if (!_reported || resized) {
        _reported = true;
        Q_EMIT renderStateChanged(_sourceSize);
    }
}

QRectF VideoView::contentBounds() const
{
    return QRectF(0, 0, _viewSize.width(), _viewSize.height());
}

void VideoView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (paintedAsHole(painter) || _picture.isNull())
        return;
    const QTransform& world = painter->worldTransform();
    const QRectF device = world.mapRect(contentBounds());
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qRound(device.width()), qRound(device.height()));
    // Direct copying needs a plain translation or positive scale, a device pixel ratio of 1 and an
    // exact size match; a rotated, mirrored or off-size picture takes the smooth scaling below.
    if (world.type() <= QTransform::TxScale && world.m11() > 0 && world.m22() > 0 && dpr == 1.0 &&
        pixels == _picture.size()) {
        painter->save();
        painter->setWorldTransform(QTransform());
        // Pixel for pixel: without smoothing the picture is copied straight in.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(QPoint(qRound(device.left()), qRound(device.top())), _picture);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(contentBounds(), _picture);
}
