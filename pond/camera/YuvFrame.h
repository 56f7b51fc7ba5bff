#pragma once

#include <QByteArray>
#include <QImage>
#include <QRegion>

// A picture in the encoder's own layout, planar YUV 4:2:0 (BT.601, video
// range), kept up to date from the RGB picture one changed region at a time, so
// the encoder converts nothing and the camera converts only what moved.
class YuvFrame
{
public:
    YuvFrame(int width, int height);

    // Converts the given parts of rgb (QImage::Format_RGB32, this size) again.
    void update(const QImage& rgb, const QRegion& region);
    const QByteArray& data() const { return _data; }

private:
    void convert(const QImage& rgb, const QRect& rect);

    int _width;
    int _height;
    QByteArray _data;
};
