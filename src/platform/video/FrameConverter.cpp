#include "platform/video/FrameConverter.h"

#include "platform/video/VideoReader.h"

static_assert(FrameConverter::FORMAT == VideoReader::FRAME_FORMAT,
              "the reader hands over what the converter makes");

namespace {

// The planar format pictures are scaled in before they are converted.
constexpr AVPixelFormat SCALED_FORMAT = AV_PIX_FMT_YUV420P;

} // namespace

QImage* FrameConverter::freeImage(const QSize& size)
{
    for (QImage& image : _images) {
        // Held only here: the screen has let go of it.
        if (!image.isNull() && image.size() == size && image.isDetached())
            return &image;
    }
    for (QImage& image : _images) {
        if (image.isNull() || image.size() != size || image.isDetached()) {
            image = QImage(size, FORMAT);
            return &image;
        }
    }
    // All of them in use (a screen that holds on to several): one more.
    _extra = QImage(size, FORMAT);
    return &_extra;
}

bool FrameConverter::scaleFirst(const AVFrame* decoded, const QSize& size)
{
    if (!_scaled || _scaled->width != size.width() || _scaled->height != size.height()) {
        _scaled.reset(av_frame_alloc());
        if (!_scaled)
            return false;
        _scaled->format = SCALED_FORMAT;
        _scaled->width = size.width();
        _scaled->height = size.height();
        if (av_frame_get_buffer(_scaled.get(), 0) < 0) {
            _scaled.reset();
            return false;
        }
    }
    _scaler.reset(sws_getCachedContext(_scaler.release(), decoded->width, decoded->height,
                                       AVPixelFormat(decoded->format), size.width(), size.height(),
                                       SCALED_FORMAT, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!_scaler)
        return false;
    sws_scale(_scaler.get(), decoded->data, decoded->linesize, 0, decoded->height, _scaled->data,
              _scaled->linesize);
    return true;
}

QImage FrameConverter::convert(const AVFrame* decoded, const QSize& size)
{
    const AVFrame* source = decoded;
    if (size != QSize(decoded->width, decoded->height)) {
        if (!scaleFirst(decoded, size))
            return {};
        source = _scaled.get();
    }
    _converter.reset(sws_getCachedContext(
        _converter.release(), source->width, source->height, AVPixelFormat(source->format),
        size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!_converter)
        return {};
    // Written while only this converter holds it, so that nothing is copied.
    QImage* image = freeImage(size);
    if (image->isNull())
        return {};
    uint8_t* planes[4] = {image->bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image->bytesPerLine()), 0, 0, 0};
    sws_scale(_converter.get(), source->data, source->linesize, 0, source->height, planes, strides);
    QImage shared = *image;
    _extra = QImage();
    return shared;
}
