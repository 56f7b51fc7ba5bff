#include "platform/video/VideoView.h"

#include "platform/video/VideoReader.h"

#include <QPainter>

VideoView::VideoView(int width, int height, DisplayObject* parent)
    : DisplayObject(parent), _viewSize(width, height)
{
    setMouseEnabled(false);
}

void VideoView::setViewSize(int width, int height)
{
    if (_viewSize == QSize(width, height))
        return;
    prepareGeometryChange();
    _viewSize = QSize(width, height);
    update();
}

void VideoView::attach(VideoReader* reader)
{
    detach();
    _reader = reader;
    if (!_reader)
        return;
    connect(_reader, &VideoReader::frameReady, this, &VideoView::onFrameReady);
    // The stream's first picture, a key frame, often waits already: its report
    // came before anyone listened, and no other comes until it is taken.
    onFrameReady();
}

void VideoView::detach()
{
    if (_reader)
        disconnect(_reader, nullptr, this, nullptr);
    _reader = nullptr;
    _reported = false;
}

void VideoView::clear()
{
    _picture = QImage();
    _reported = false;
    update();
}

void VideoView::onFrameReady()
{
    if (!_reader)
        return;
    QImage next = _reader->takeFrame();
    if (next.isNull())
        return;
    const bool resized = next.size() != _picture.size();
    _picture = std::move(next);
    update();
    if (!_reported || resized) {
        _reported = true;
        Q_EMIT renderStateChanged(_picture.size());
    }
}

QRectF VideoView::contentBounds() const
{
    return QRectF(0, 0, _viewSize.width(), _viewSize.height());
}

void VideoView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (_picture.isNull())
        return;
    // Smoothing costs a lot per picture and only matters when it is scaled.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, _picture.size() != _viewSize);
    painter->drawImage(contentBounds(), _picture);
}
