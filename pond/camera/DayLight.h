#pragma once

#include <QColor>
#include <QPointF>

// The colours of the pond at a time of day: night, dawn, day, dusk and the late
// evening as key moments, blended in between, so the picture changes slowly
// through the day as the local clock moves. The sun and the moon cross the sky
// between their rising at the left of the far shore and their setting at the
// right; at noon the sun stands above the picture.
struct DayLight
{
    QColor skyTop;
    QColor skyMiddle;
    QColor skyLow;
    QColor hills;
    QColor trees;
    QColor waterTop;
    QColor waterDeep;
    QColor bank;
    QColor reeds;
    QColor glint;   // sun or moon light on the water
    QColor sunDisc; // transparent when neither is up
    QPointF sunAt;
    double sunRadius = 0;
    double stars = 0;   // 0..1
    double ambient = 1; // how lit near things are, 0..1
    bool moon = false;

    // minute of the day, 0..1439 (fractions allowed).
    static DayLight at(double minute);
    // A whole minute: the backdrop is drawn again when this changes.
    static int key(double minute) { return int(minute); }
};
