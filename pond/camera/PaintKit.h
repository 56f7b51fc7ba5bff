#pragma once

#include "DayLight.h"

#include <QColor>
#include <QtGlobal>

#include <algorithm>

// Small helpers the pond's pictures are drawn with.
namespace paintkit {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
// Where the far shore meets the water: low enough that the rod's tip, which
// keeps above it, stands against the sky below the band the fishing screen's
// user info panel covers (the pond's RodScenes frames the scene the same way).
constexpr int WATER_TOP = 230;

// A small repeatable sequence: the same stars, trees and reeds in every picture.
inline double noise(int i)
{
    quint32 x = quint32(i) * 2654435761u + 97531u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (x & 0xffff) / 65535.0;
}

inline QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

inline QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// How near a point of the water is, 0 at the far shore to 1 at the picture's foot.
inline double nearness(double y)
{
    return std::clamp((y - WATER_TOP) / double(HEIGHT - WATER_TOP), 0.0, 1.0);
}

// Near things darken as the light goes.
inline QColor lit(const QColor& color, const DayLight& light)
{
    static const QColor shade(0x0a, 0x10, 0x20);
    return mix(color, withAlpha(shade, color.alphaF()), (1 - light.ambient) * 0.75);
}

// How strongly the sun or the moon lights a path on the water, 0..1: only a
// low one lays a path towards the camera.
inline double sunPath(const DayLight& light)
{
    if (light.sunDisc.alpha() == 0)
        return 0;
    return std::clamp((light.sunAt.y() - 40) / (WATER_TOP - 40), 0.0, 1.0) *
           (light.moon ? 0.55 : 0.85);
}

} // namespace paintkit
