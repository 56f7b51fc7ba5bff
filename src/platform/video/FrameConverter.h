#pragma once

#include "platform/video/FfmpegHandles.h"

#include <QImage>
#include <QSize>

#include <array>

// Turns decoded pictures into images of the size they are shown at, in the
// display's pixel format, on the reader's thread.
//
// A picture that keeps its size is converted in one pass. One that must be
// scaled is scaled in its own planar format first and converted after: that
// costs about half of scaling and converting in one go. Converters are set up
// again only when a size or format changes. Images are taken from a small set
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
    bool scaleFirst(const AVFrame* decoded, const QSize& size);

    SwsContextUPtr _scaler;
    SwsContextUPtr _converter;
    AVFrameUPtr _scaled;
    // One on the screen, one being written.
    std::array<QImage, 2> _images;
    QImage _extra;
};
