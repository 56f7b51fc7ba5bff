#pragma once

#include "platform/video/FfmpegHandles.h"

#include <QImage>
#include <QSize>

#include <array>

// Turns decoded pictures into images of the size they are shown at, in the
// display's pixel format, on the reader's thread.
//
// The camera's 4:2:0 pictures go through libyuv: converted at their own size,
// then, when they are shown at another, scaled as RGB (bilinear up, by area
// down). That is about a third cheaper than swscale's best order (scaling the
// planes, then converting) and keeps the chroma's detail, which scaling the
// half-size chroma planes blurs. Any other format goes through swscale, scaled
// in its own planar format first and converted after; its converters are set
// up again only when a size or format changes. Images are taken from a small set
// that the converter keeps and reuses once nobody else holds them, so a stream
// does not allocate (and the system clear) a new picture's memory each time.
class FrameConverter
{
public:
    static constexpr QImage::Format FORMAT = QImage::Format_RGB32;

    // A null image when the picture cannot be converted.
    QImage convert(const AVFrame* decoded, const QSize& size);

private:
    QImage* freeImage(const QSize& size);
    // False for a format libyuv is not used for.
    bool convertPlanar(const AVFrame* decoded, QImage& image);
    bool convertOther(const AVFrame* decoded, QImage& image);
    bool scaleFirst(const AVFrame* decoded, const QSize& size);

    SwsContextUPtr _scaler;
    SwsContextUPtr _converter;
    AVFrameUPtr _scaled;
    // One on the screen, one being written.
    std::array<QImage, 2> _images;
    QImage _extra;
    // The picture converted at its own size, before it is scaled.
    QImage _unscaled;
};
