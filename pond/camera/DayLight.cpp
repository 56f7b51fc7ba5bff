/*
 * Works out the light for a minute of the day from constant tables, keeping no state between
 * calls. The minute is wrapped into one day, the two key moments around it are found, and their
 * palettes are blended with a single eased weight. The sun or the moon is then placed on a shared
 * arc, or the disc is made transparent when neither is up.
 */
#include "DayLight.h"

#include "PaintKit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The palettes below fill these fields by position, so a new field needs a value at the same place
// in all five and a blend in at().
struct Palette
{
    const char* skyTop;
    const char* skyMiddle;
    const char* skyLow;
    const char* hills;
    const char* trees;
    const char* waterTop;
    const char* waterDeep;
    const char* bank;
    const char* reeds;
    const char* glint;
    double stars;
    double ambient;
};

// The dusk is the look of the rest of the service's pictures.
constexpr Palette NIGHT{"#03070f", "#0a1428", "#17233d", "#0b1322", "#060c0f", "#16223a",
                        "#040a12", "#03070a", "#07110d", "#9cc2e0", 1.0,       0.32};
constexpr Palette DAWN{"#27386a", "#8a6d9c", "#f3ae8c", "#5a5a7c", "#1e2c2c", "#b891a4",
                       "#1d2e4a", "#0d1a19", "#1b3426", "#ffd0a8", 0.15,      0.72};
constexpr Palette DAY{"#3a7fc4", "#7db3e0", "#d3e9f4", "#7d9db3", "#2d5634", "#93bccf",
                      "#1f4c62", "#213b1d", "#3b6a2c", "#ffffff", 0.0,       1.0};
constexpr Palette DUSK{"#1c2d57", "#7a5878", "#ee9a58", "#4b4a7a", "#15281f", "#6a5674",
                       "#112c42", "#0c1a22", "#1b3426", "#ffc878", 0.3,       0.6};
constexpr Palette EVENING{"#0b1630", "#1c2d57", "#4b4a7a", "#1a2740", "#0f1d17", "#3f4a6c",
                          "#081a28", "#070f14", "#0f2016", "#b7a3c8", 0.7,       0.42};

struct Moment
{
    double minute;
    const Palette* palette;
};

// Must rise in time and run from 0 to 1440 with the same palette at both ends, or the light would
// jump at midnight. Equal neighbours hold the light still, as DAY does from 7:30 to 17:30.
constexpr Moment DAY_MOMENTS[] = {
    {0, &NIGHT},          {4 * 60 + 45, &NIGHT}, {5 * 60 + 50, &DAWN},     {7 * 60 + 30, &DAY},
    {17 * 60 + 30, &DAY}, {19 * 60 + 20, &DUSK}, {20 * 60 + 40, &EVENING}, {21 * 60 + 40, &NIGHT},
    {24 * 60, &NIGHT}};

constexpr double SUNRISE = 5 * 60 + 40;
constexpr double SUNSET = 19 * 60 + 50;
constexpr double MOONRISE = 20 * 60 + 30;
// Counted past midnight (1790) so that it lies after MOONRISE (1230) and the moon's way is a plain
// 560 minutes.
constexpr double MOONSET = 5 * 60 + 50 + 24 * 60;
constexpr double HORIZON = paintkit::WATER_TOP - 2;
// The highest the sun and the moon go.
constexpr double ZENITH = 10;

QColor blend(const char* a, const char* b, double t)
{
    return paintkit::mix(QColor::fromString(QLatin1String(a)), QColor::fromString(QLatin1String(b)),
                         t);
}

// Along an arc from the left of the far shore to its right, over the top.
QPointF arcAt(double t)
{
    // t = 0 gives (90, 228), t = 0.5 gives (320, 10) and t = 1 gives (550, 228).
    return {90 + 460 * t, HORIZON - (HORIZON - ZENITH) * std::sin(M_PI * t)};
}

} // namespace

DayLight DayLight::at(double minute)
{
    // fmod keeps the sign, hence the second round: -30 becomes 1410, and 1440 becomes 0.
    minute = std::fmod(std::fmod(minute, 1440) + 1440, 1440);
    const Moment* next = std::find_if(std::begin(DAY_MOMENTS), std::end(DAY_MOMENTS),
                                      [minute](const Moment& m) { return m.minute > minute; });
    if (next == std::end(DAY_MOMENTS))
        next = std::end(DAY_MOMENTS) - 1;
    const Moment* before = next == std::begin(DAY_MOMENTS) ? next : next - 1;
    const double span = next->minute - before->minute;
    // Smooth at both ends, so the change of light has no visible corner.
    double t = span > 0 ? (minute - before->minute) / span : 0;
    // At 18:25, halfway from DAY to DUSK, t stays 0.5 and ambient is 0.8; a quarter of the way,
    // 0.25 becomes about 0.16.
    t = t * t * (3 - 2 * t);
    const Palette& a = *before->palette;
    const Palette& b = *next->palette;

    DayLight light;
    light.skyTop = blend(a.skyTop, b.skyTop, t);
    light.skyMiddle = blend(a.skyMiddle, b.skyMiddle, t);
    light.skyLow = blend(a.skyLow, b.skyLow, t);
    light.hills = blend(a.hills, b.hills, t);
    light.trees = blend(a.trees, b.trees, t);
    light.waterTop = blend(a.waterTop, b.waterTop, t);
    light.waterDeep = blend(a.waterDeep, b.waterDeep, t);
    light.bank = blend(a.bank, b.bank, t);
    light.reeds = blend(a.reeds, b.reeds, t);
    light.glint = blend(a.glint, b.glint, t);
    light.stars = a.stars + (b.stars - a.stars) * t;
    light.ambient = a.ambient + (b.ambient - a.ambient) * t;

    if (minute >= SUNRISE && minute <= SUNSET) {
        const double s = (minute - SUNRISE) / (SUNSET - SUNRISE);
        light.sunAt = arcAt(s);
        // Low suns are big and warm; the midday sun is small and white.
        const double height = std::sin(M_PI * s);
        // From 22 at the horizon to 14 at the top of the arc, reached at 12:45.
        light.sunRadius = 22 - 8 * height;
        light.sunDisc =
            QColor::fromRgbF(1.0f, float(0.78 + 0.2 * height), float(0.5 + 0.45 * height));
    } else {
        // The hours before sunrise belong to the moon that rose last evening: 2:00 counts as 1560,
        // about 0.59 of its way.
        const double m = minute < SUNRISE ? minute + 24 * 60 : minute;
        if (m >= MOONRISE && m <= MOONSET) {
            light.moon = true;
            light.sunAt = arcAt((m - MOONRISE) / (MOONSET - MOONRISE));
            light.sunRadius = 13;
            light.sunDisc = QColor(QStringLiteral("#eef2ff"));
        } else {
            // Between 19:50 and 20:30 neither is up. Drawing code tests the disc's alpha for this,
            // and a default QColor would count as opaque.
            light.sunDisc = Qt::transparent;
        }
    }
    return light;
}
