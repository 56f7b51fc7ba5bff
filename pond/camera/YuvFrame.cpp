/*
 * Holds one buffer with three planes back to back: full-size luma, then U and V at half the width
 * and height. Changed regions are clipped to the picture, widened to even edges and then rewritten
 * in place, so bytes outside them keep what an earlier update left there.
 */
#include "YuvFrame.h"

// 640 × 480 takes 307200 + 76800 + 76800 = 460800 bytes. Both sizes must be even, since pixels are
// read in two by two blocks.
YuvFrame::YuvFrame(int width, int height)
    : _width(width), _height(height), _data(width * height * 3 / 2, char(0))
{
}

void YuvFrame::update(const QImage& rgb, const QRegion& region)
{
    // A picture of another size or format is ignored and the old content stays.
    if (rgb.width() != _width || rgb.height() != _height || rgb.format() != QImage::Format_RGB32)
        return;
    const QRect whole(0, 0, _width, _height);
    for (QRect r : region) {
        // Colour is kept per two by two pixels: widen to whole blocks.
        r = r.intersected(whole);
        if (r.isEmpty())
            continue;
        // QRect's right() and bottom() are the last pixel inside, while the edges computed here
        // are one past it. Columns 3 to 4 become left 2 and right 6, that is columns 2 to 5.
        const int left = r.left() & ~1;
        const int top = r.top() & ~1;
        const int right = std::min(_width, (r.right() + 2) & ~1);
        const int bottom = std::min(_height, (r.bottom() + 2) & ~1);
        convert(rgb, QRect(left, top, right - left, bottom - top));
    }
}

void YuvFrame::convert(const QImage& rgb, const QRect& rect)
{
    // data() detaches: if someone still holds a copy of the array, that copy keeps its old picture
    // and the pointers here lead to a new one. They must therefore be taken afresh on each call.
    auto* y = reinterpret_cast<uchar*>(_data.data());
    uchar* u = y + _width * _height;
    uchar* v = u + (_width / 2) * (_height / 2);
    for (int row = rect.top(); row < rect.bottom(); row += 2) {
        const auto* upper = reinterpret_cast<const QRgb*>(rgb.constScanLine(row));
        const auto* lower = reinterpret_cast<const QRgb*>(rgb.constScanLine(row + 1));
        uchar* y0 = y + row * _width;
        uchar* y1 = y0 + _width;
        uchar* uRow = u + (row / 2) * (_width / 2);
        uchar* vRow = v + (row / 2) * (_width / 2);
        // rect.right() is the last column, an odd number because the edges are even, so stepping
        // by two still reaches the last pair.
        for (int col = rect.left(); col < rect.right(); col += 2) {
            int r = 0, g = 0, b = 0;
            for (const QRgb px : {upper[col], upper[col + 1], lower[col], lower[col + 1]}) {
                r += qRed(px);
                g += qGreen(px);
                b += qBlue(px);
            }
            // Video range: black gives 16, and white gives (220 * 255 + 128) >> 8 = 219, plus 16 =
            // 235.
            auto luma = [](QRgb px) {
                return uchar(((66 * qRed(px) + 129 * qGreen(px) + 25 * qBlue(px) + 128) >> 8) + 16);
            };
            y0[col] = luma(upper[col]);
            y0[col + 1] = luma(upper[col + 1]);
            y1[col] = luma(lower[col]);
            y1[col + 1] = luma(lower[col + 1]);
            // Sums of four: the shifts take the average too.
            uRow[col / 2] = uchar(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
            // The weights add up to zero, so any grey lands on 128. Pure red sums to r = 1020 and
            // gives 112 + 128 = 240.
            vRow[col / 2] = uchar(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
        }
    }
}
