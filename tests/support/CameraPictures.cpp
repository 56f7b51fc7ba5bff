/*
 * Finds things in camera pictures by counting pixels. The box functions place a fixed rectangle
 * around a scene point, and count() applies a colour test inside it, to two pictures or to one
 * passed twice.
 */
#include "CameraPictures.h"

#include <QJsonObject>

#include <cstdlib>

namespace camerapictures {

namespace {

// How many pixels of the box pass the test (red, green, blue of a; of b).
template <typename Test> int count(const QImage& a, const QImage& b, const QRect& box, Test test)
{
    // Clipped to both pictures, so a box over the edge counts only the part inside, and one wholly
    // outside gives 0.
    const QRect r = box.intersected(a.rect()).intersected(b.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Three bytes a pixel, so both pictures must be in a 24-bit format.
        const uchar* pa = a.constScanLine(y) + r.left() * 3;
        const uchar* pb = b.constScanLine(y) + r.left() * 3;
        for (int x = 0; x < r.width() * 3; x += 3)
            n += test(pa + x, pb + x) ? 1 : 0;
    }
    return n;
}

} // namespace

QPoint pointOf(const QJsonValue& value)
{
    return {value[QStringLiteral("x")].toInt(), value[QStringLiteral("y")].toInt()};
}

QRect tipBox(const QPoint& tip)
{
    return {tip.x() - 8, tip.y() - 8, 17, 17};
}

QRect floatBox(const QPoint& at)
{
    // With y = 100 the box covers rows 70 to 103.
    return {at.x() - 8, at.y() - 30, 17, 34};
}

QRect fishBox(const QPoint& at)
{
    return {at.x() - 10, at.y() - 16, 21, 33};
}

QRect splashBox(const QPoint& at)
{
    return {at.x() - 16, at.y() - 20, 33, 28};
}

int changedPixels(const QImage& a, const QImage& b, const QRect& box)
{
    return count(a, b, box, [](const uchar* pa, const uchar* pb) {
        // Differences of 40, 30 and 20 add up to 90 and do not count; one more does.
        return std::abs(pa[0] - pb[0]) + std::abs(pa[1] - pb[1]) + std::abs(pa[2] - pb[2]) > 90;
    });
}

bool tipShownAt(const QImage& frame, const QPoint& tip)
{
    return count(frame, frame, tipBox(tip),
                 [](const uchar* p, const uchar*) { return p[0] + p[1] + p[2] < 300; }) >= 6;
}

bool floatShownAt(const QImage& frame, const QPoint& at)
{
    return count(frame, frame, floatBox(at),
                 [](const uchar* p, const uchar*) { return p[0] > p[2] + 80; }) >= 15;
}

} // namespace camerapictures
