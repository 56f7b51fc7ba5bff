#include "platform/video/FrameConverter.h"

#include "platform/video/VideoReader.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>

static_assert(FrameConverter::FORMAT == VideoReader::FRAME_FORMAT,
              "the reader hands over what the converter makes");

namespace {

// The planar format pictures are scaled in before they are converted.
constexpr AVPixelFormat SCALED_FORMAT = AV_PIX_FMT_YUV420P;

void freeFrame(void* frame)
{
    auto* f = static_cast<AVFrame*>(frame);
    av_frame_free(&f);
}

// An image whose pixels are an FFmpeg picture's: rows as long and a buffer as
// padded as the converter needs. Its fast paths write whole blocks of pixels,
// past the end of a row whose width they do not divide; into a plain image of
// such a width (the video fitted to many a screen or window) that would write
// past the image's memory.
QImage paddedImage(const QSize& size)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return {};
    frame->format = AV_PIX_FMT_RGB32;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return {};
    }
    return QImage(frame->data[0], size.width(), size.height(), frame->linesize[0],
                  FrameConverter::FORMAT, freeFrame, frame);
}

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
            image = paddedImage(size);
            return &image;
        }
    }
    // All of them in use (a screen that holds on to several): one more.
    _extra = paddedImage(size);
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

bool FrameConverter::convertPlanar(const AVFrame* decoded, QImage& image)
{
    using ToArgb = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*,
                           int, int, int);
    // As swscale takes them: BT.601, video range unless the format says full.
    ToArgb toArgb = nullptr;
    if (decoded->format == AV_PIX_FMT_YUV420P)
        toArgb = libyuv::I420ToARGB;
    else if (decoded->format == AV_PIX_FMT_YUVJ420P)
        toArgb = libyuv::J420ToARGB;
    if (!toArgb || decoded->linesize[0] < 0)
        return false;
    const QSize own(decoded->width, decoded->height);
    const bool scaled = image.size() != own;
    if (scaled && _unscaled.size() != own)
        _unscaled = QImage(own, FORMAT);
    QImage& target = scaled ? _unscaled : image;
    if (target.isNull())
        return false;
    // libyuv's ARGB is Qt's RGB32 byte for byte, alpha set.
    if (toArgb(decoded->data[0], decoded->linesize[0], decoded->data[1], decoded->linesize[1],
               decoded->data[2], decoded->linesize[2], target.bits(), int(target.bytesPerLine()),
               own.width(), own.height()) != 0)
        return false;
    if (!scaled)
        return true;
    const bool larger = image.width() >= own.width() && image.height() >= own.height();
    return libyuv::ARGBScale(_unscaled.constBits(), int(_unscaled.bytesPerLine()), own.width(),
                             own.height(), image.bits(), int(image.bytesPerLine()), image.width(),
                             image.height(),
                             larger ? libyuv::kFilterBilinear : libyuv::kFilterBox) == 0;
}

bool FrameConverter::convertOther(const AVFrame* decoded, QImage& image)
{
    const QSize size = image.size();
    const AVFrame* source = decoded;
    if (size != QSize(decoded->width, decoded->height)) {
        if (!scaleFirst(decoded, size))
            return false;
        source = _scaled.get();
    }
    _converter.reset(sws_getCachedContext(
        _converter.release(), source->width, source->height, AVPixelFormat(source->format),
        size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!_converter)
        return false;
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(_converter.get(), source->data, source->linesize, 0, source->height, planes, strides);
    return true;
}

QImage FrameConverter::convert(const AVFrame* decoded, const QSize& size)
{
    if (!decoded || decoded->width <= 0 || decoded->height <= 0 || size.isEmpty())
        return {};
    // Written while only this converter holds it, so that nothing is copied.
    QImage* image = freeImage(size);
    if (image->isNull())
        return {};
    if (!convertPlanar(decoded, *image) && !convertOther(decoded, *image))
        return {};
    QImage shared = *image;
    _extra = QImage();
    return shared;
}
