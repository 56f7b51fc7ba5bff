#pragma once

#include "DayLight.h"
#include "SceneMotion.h"

#include <QImage>
#include <QString>

class QPainter;

// Draws a rod's camera picture, 640 × 480: sky, far shore and water in the light
// of the hour, the near bank with reeds, then what moves: the water's shimmer,
// rings, the line, the float, the rod, a hooked fish, ground-bait drops and the
// camera's caption with its clock. The still parts are drawn once per light
// (setLight) and copied under every picture, so a picture costs only what moves.
class PondPainter
{
public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr int WATER_TOP = 180;

    PondPainter();

    void setLight(const DayLight& light);
    // frame must be WIDTH × HEIGHT in QImage::Format_RGB32.
    void paint(QImage& frame, const Pose& pose, const QString& caption, const QString& clock) const;

private:
    void drawSky(QPainter& p) const;
    void drawFarShore(QPainter& p) const;
    void drawWater(QPainter& p) const;
    void drawNearBank(QPainter& p) const;
    void drawShimmer(QPainter& p, double time) const;
    void drawRings(QPainter& p, const Pose& pose) const;
    void drawLine(QPainter& p, const Pose& pose) const;
    void drawFloat(QPainter& p, const Pose& pose) const;
    void drawRod(QPainter& p, const Pose& pose) const;
    void drawFish(QPainter& p, const Pose& pose) const;
    void drawDrops(QPainter& p, const Pose& pose) const;
    void drawCaption(QPainter& p, const QString& caption, const QString& clock) const;
    // How strongly the sun or the moon lights a path on the water, 0..1.
    double sunPath() const;
    // Near things darken with the light.
    QColor lit(const QColor& color) const;

    DayLight _light;
    QImage _backdrop;
};
