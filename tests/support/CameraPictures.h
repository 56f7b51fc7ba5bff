#pragma once

#include <QImage>
#include <QJsonValue>
#include <QPoint>
#include <QRect>

// Reading the pond's camera pictures (640 × 480 RGB, as StreamFrames gives
// them) at the points the pond reports for the scene: where each thing is
// drawn around its point, and whether a picture shows it there.
namespace camerapictures {

// {"x": .., "y": ..} of the pond's scene.
QPoint pointOf(const QJsonValue& value);

QRect tipBox(const QPoint& tip);
// The float stands up out of the water from its point.
QRect floatBox(const QPoint& at);
QRect fishBox(const QPoint& at);
QRect splashBox(const QPoint& at);

// Pixels of the box whose three channels differ by more than 90 in all: far
// above the encoder's noise on a still picture, well below a dark rod on the sky.
int changedPixels(const QImage& a, const QImage& b, const QRect& box);
// The rod's dark tip against the light midday sky.
bool tipShownAt(const QImage& frame, const QPoint& tip);
// The float's painted top, red over the water.
bool floatShownAt(const QImage& frame, const QPoint& at);

} // namespace camerapictures
