#pragma once

#include "DayLight.h"

#include <QImage>

class QPainter;

// The still parts of a camera's picture in one light: the sky with its stars,
// sun or moon, the hills and the tree line of the far shore with their
// reflection, the water with the sun's path and lily pads, and the near bank
// with its reeds. Drawn once per minute of the day, under every picture.
class PondBackdrop
{
public:
    static QImage draw(const DayLight& light);

private:
    explicit PondBackdrop(const DayLight& light) : _light(light) {}
    void drawSky(QPainter& p) const;
    void drawFarShore(QPainter& p) const;
    void drawWater(QPainter& p) const;
    void drawNearBank(QPainter& p) const;
    QColor lit(const QColor& color) const;

    const DayLight& _light;
};
