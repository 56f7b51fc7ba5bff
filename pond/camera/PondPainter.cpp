/*
 * Turns a Pose into pixels on a frame that still holds the last picture. paint first asks partsOf
 * for each part's area and a text of what its look depends on, and compares these with the ones
 * kept in _drawn. Where a text differs, the old and new areas are wiped with the backdrop, and the
 * parts touching them are drawn again from back to front. The geometry helpers serve both partsOf
 * and the draw methods, so an area and what is drawn in it must be changed together. setLight must
 * come before paint, which the constructor sees to, and it empties _drawn because a new light
 * alters everything.
 */
#include "PondPainter.h"

#include "PaintKit.h"
#include "PondBackdrop.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace paintkit;

namespace {

// The rod's butt is below the picture's lower right corner.
const QPointF ROD_BUTT(700, 575);
// Both setLight, which gathers the shimmer's area, and drawShimmer run over this count, so that
// each stroke drawn has its place in the area.
constexpr int SHIMMER_STROKES = 34;
// Antialiased edges reach a little beyond a shape's outline.
constexpr int EDGE = 3;

// Colours and size of one kind of fish. The pointers are to string literals, which outlive any
// copy. length and depth are in pixels, length running down the picture since the fish hangs head
// up.
struct FishLook
{
    const char* back;
    const char* side;
    const char* belly;
    const char* fins;
    double length;
    double depth;
    bool stripes;
};

// A kind that matches none of the names gets the last look, so there is no failing case for
// callers to handle.
FishLook fishLook(const QString& kind)
{
    if (kind == QLatin1String("roach"))
        return {"#34475a", "#c4ccd6", "#f4f4f0", "#d4452e", 40, 14, false};
    if (kind == QLatin1String("bream"))
        return {"#4a3f2a", "#b4965a", "#e4d4a4", "#5e4c3a", 44, 22, false};
    if (kind == QLatin1String("carp"))
        return {"#5a4716", "#c89e3e", "#f2da94", "#a2702e", 52, 22, false};
    return {"#3b5628", "#9aa648", "#ece2b2", "#e2622a", 46, 16, true}; // perch
}

// Rounds outwards to whole pixels before it widens. A rectangle from x 10.4 to 15.4 becomes 10 to
// 16, and with the default margin 7 to 19.
QRect padded(const QRectF& r, int by = EDGE)
{
    return r.toAlignedRect().adjusted(-by, -by, by, by);
}

// Exact: a part that moves by a hair is drawn again, or hairs would add up to a smear.
QByteArray numbers(std::initializer_list<double> values)
{
    // Seventeen digits tell any two different doubles apart, and the space after each keeps 1, 23
    // from reading the same as 12, 3.
    QByteArray out;
    for (double v : values)
        out += QByteArray::number(v, 'g', 17) + ' ';
    return out;
}

} // namespace

PondPainter::PondPainter()
{
    // Gives paint a backdrop to copy from even if no caller sets a light first.
    setLight(DayLight::at(12 * 60));
}

QColor PondPainter::lit(const QColor& color) const
{
    // The namespace must be written out: inside the class a plain lit finds this method, which
    // takes one argument.
    return paintkit::lit(color, _light);
}

void PondPainter::setLight(const DayLight& light)
{
    // Set before the loop below, as shimmerStroke reads _light to find the sun's path.
    _light = light;
    _backdrop = PondBackdrop::draw(light);
    _shimmerArea = QRegion();
    for (int i = 0; i < SHIMMER_STROKES; ++i) {
        // The time is of no matter for height and size, which depend on the index and the light
        // alone. The alpha is ignored, so strokes that are dark at this moment are counted too.
        const Stroke s = shimmerStroke(i, 0);
        // It sways by three pixels either way.
        _shimmerArea += padded(s.rect.adjusted(-3, 0, 3, 0));
    }
    // The frame still shows the old backdrop everywhere, so comparing parts would not be enough.
    _drawn.reset();
}

// Takes a stroke's place, size and rhythm from its index and only the sway and brightness from
// time. This counts on noise giving the same value for the same argument; otherwise strokes would
// jump about and leave _shimmerArea. The different offsets keep one stroke's properties from
// following each other.
PondPainter::Stroke PondPainter::shimmerStroke(int i, double time) const
{
    const double path = sunPath(_light);
    // The power crowds strokes towards the far water: a noise of 0.5 becomes about 0.33 and lands
    // some 92 pixels below the top of the range instead of 140.
    const double y = WATER_TOP + 6 + std::pow(noise(i + 2000), 1.6) * 280;
    const double near = nearness(y);
    double x = noise(i + 2100) * WIDTH;
    double strength = 0.16;
    // Only even strokes move into the path, so the odd ones keep the rest of the water alive. The
    // path brightens them once it is above about 0.29, where 0.55 * path passes 0.16.
    if (path > 0.05 && i % 2 == 0) {
        // The path widens towards the viewer, from 40 pixels at nearness 0 to 160 at nearness 1.
        x = _light.sunAt.x() + (noise(i + 2200) - 0.5) * (40 + 120 * near);
        strength = std::max(strength, 0.55 * path);
    }
    const double phase = noise(i + 2300) * 6.28;
    const double wave = std::sin(time * (0.9 + noise(i + 2400) * 1.3) + phase);
    const double w = (6 + 22 * near) * (0.6 + 0.4 * noise(i + 2500));
    // The wave's negative half is cut to zero, so a stroke is dark for half of its cycle and then
    // comes up again.
    return {QRectF(x - w / 2 + 3 * std::sin(time * 0.7 + phase), y, w, 1 + near * 1.5),
            strength * std::max(0.0, wave)};
}

void PondPainter::drawShimmer(QPainter& p, double time) const
{
    // Light catching small waves: short strokes that come and go, gathering in
    // the path of a low sun or moon.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < SHIMMER_STROKES; ++i) {
        const Stroke s = shimmerStroke(i, time);
        if (s.alpha <= 0.01)
            continue;
        p.setBrush(withAlpha(_light.glint, s.alpha));
        p.drawRoundedRect(s.rect, 1, 1);
    }
}

void PondPainter::drawRings(QPainter& p, const Pose& pose) const
{
    p.setBrush(Qt::NoBrush);
    for (const Pose::Ring& ring : pose.rings) {
        // Fades evenly to nothing at age 1. A splash's first ring has strength 1.6, which is held
        // to 1.2 here and starts at about 0.5, while ringRect still uses the full strength for its
        // size.
        const double alpha = (1 - ring.age) * 0.42 * std::min(ring.strength, 1.2);
        p.setPen(QPen(withAlpha(mix(_light.glint, Qt::white, 0.3), alpha), 1.1));
        p.drawEllipse(ringRect(ring));
    }
}

QRectF PondPainter::ringRect(const Pose::Ring& ring)
{
    // Flattened by the view along the water, the more the farther out.
    const double near = nearness(ring.at.y());
    // With age 0.5, strength 1 and nearness 0.5, r is 18 * 0.95 = 17.1 and h is 17.1 * 0.29, about
    // 5.
    const double r = (3 + 30 * ring.age * ring.strength) * (0.55 + 0.8 * near);
    const double h = r * (0.22 + 0.14 * near);
    return {ring.at.x() - r, ring.at.y() - h, 2 * r, 2 * h};
}

// The path must end at the float or the fish, because partsOf reads the end back from it. A fish
// holds the line only while the float is off the water. The 24 is also what SceneMotion uses to
// place the float along the line, so change both together.
QPainterPath PondPainter::linePath(const Pose& pose)
{
    const QPointF end = pose.fish && !pose.floatOnWater ? pose.fishAt - QPointF(0, 24)
                                                        : pose.floatAt + QPointF(0, -1);
    QPainterPath line;
    line.moveTo(pose.tip);
    // Slack sags a little; a fish pulls it straight.
    const double sag = pose.floatOnWater ? 14 : 2;
    // A quadratic curve's middle moves half as far as its control point: a sag of 14 lowers the
    // line by 7 pixels.
    line.quadTo((pose.tip + end) / 2 + QPointF(-6, sag), end);
    return line;
}

void PondPainter::drawLine(QPainter& p, const Pose& pose) const
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(QColor(QStringLiteral("#e6ecf2")), 0.3 + 0.45 * _light.ambient), 1.0));
    p.drawPath(linePath(pose));
}

double PondPainter::floatScale(const Pose& pose)
{
    // On the water the size follows the distance, 1.15 at nearness 0.5. In the air the float hangs
    // under the rod and has one fixed size.
    return pose.floatOnWater ? 0.7 + 0.9 * nearness(pose.floatAt.y()) : 1.2;
}

void PondPainter::drawFloat(QPainter& p, const Pose& pose) const
{
    const QPointF at = pose.floatAt;
    const double s = floatScale(pose);
    // Positive is downwards. In the air there is no surface to dip under, so it counts as zero.
    const double dip = pose.floatOnWater ? pose.floatDip : 0;
    const QColor top = lit(QColor(QStringLiteral("#ff5a24")));
    const QColor band = lit(QColor(QStringLiteral("#f4efe4")));
    const QColor body = lit(QColor(QStringLiteral("#2e5a3c")));

    // Saved so that restore can bring back the clip from paint before the halo is drawn; otherwise
    // the halo would be cut off at the water line.
    p.save();
    p.setPen(Qt::NoPen);
    if (pose.floatOnWater) {
        // Only what is above the surface shows; a bite pulls it under.
        p.setClipRect(QRectF(0, 0, WIDTH, at.y() + 0.5));
        p.setBrush(withAlpha(_light.waterDeep.darker(130), 0.7));
        p.drawEllipse(at, 5 * s, 1.6 * s);
    }
    // The dip moves the float but not the clip above, which stays at the surface. That is how a
    // bite makes the float sink instead of just sliding down the picture.
    const QPointF base = at + QPointF(0, dip);
    // Antenna, then the painted top, the white band and, out of the water, the body.
    p.setBrush(top);
    p.drawRoundedRect(QRectF(base.x() - 1.4 * s, base.y() - 24 * s, 2.8 * s, 10 * s), 1.4 * s,
                      1.4 * s);
    // Each piece begins a little inside the one above it, here at -15 where the antenna ends at
    // -14, so that no backdrop shows through antialiased seams.
    QPainterPath shoulder;
    shoulder.moveTo(base.x() - 1.4 * s, base.y() - 15 * s);
    shoulder.lineTo(base.x() + 1.4 * s, base.y() - 15 * s);
    shoulder.lineTo(base.x() + 3.6 * s, base.y() - 6 * s);
    shoulder.lineTo(base.x() - 3.6 * s, base.y() - 6 * s);
    shoulder.closeSubpath();
    p.drawPath(shoulder);
    p.setBrush(band);
    p.drawRect(QRectF(base.x() - 3.6 * s, base.y() - 6.5 * s, 7.2 * s, 4 * s));
    p.setBrush(body);
    QPainterPath belly;
    belly.moveTo(base.x() - 3.6 * s, base.y() - 2.6 * s);
    belly.lineTo(base.x() + 3.6 * s, base.y() - 2.6 * s);
    belly.quadTo(base.x() + 3 * s, base.y() + 8 * s, base.x(), base.y() + 16 * s);
    belly.quadTo(base.x() - 3 * s, base.y() + 8 * s, base.x() - 3.6 * s, base.y() - 2.6 * s);
    p.drawPath(belly);
    p.restore();

    // The glow is 0 at an ambient of 0.75 and 1 at 0.32, so the light comes up gradually at dusk
    // with no jump at the threshold.
    if (_light.ambient < 0.75) {
        // After dark the antenna carries a light.
        const double glow = (0.75 - _light.ambient) / 0.43;
        const QPointF light = base + QPointF(0, -21 * s);
        // Centred 21 * s above the base with radius 12 * s, it reaches 33 * s up and 12 * s
        // sideways, just inside the 34 and 13 that partsOf allows. A larger halo needs a larger
        // area there.
        QRadialGradient halo(light, 12 * s);
        halo.setColorAt(0, withAlpha(QColor(QStringLiteral("#e4ff7a")), 0.9 * glow));
        halo.setColorAt(0.25, withAlpha(QColor(QStringLiteral("#b4f050")), 0.35 * glow));
        halo.setColorAt(1, withAlpha(QColor(QStringLiteral("#b4f050")), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(light, 12 * s, 12 * s);
    }
}

// Builds the rod as a quadratic curve from ROD_BUTT to the tip, sampled at STEPS + 1 points. The
// tip must not lie on ROD_BUTT, as the chord is divided by its length.
PondPainter::RodShape PondPainter::rodShape(const Pose& pose)
{
    const QPointF tip = pose.tip;
    const QPointF chord = tip - ROD_BUTT;
    const double length = std::hypot(chord.x(), chord.y());
    const QPointF along = chord / length;
    // Bowed upwards: the tip droops under the line's pull.
    const QPointF up(-along.y(), along.x());
    // Of the two perpendiculars this takes the one with negative y, since y grows downwards in the
    // picture.
    const QPointF bowSide = up.y() < 0 ? up : -up;
    // The curve's middle moves by half of the offset: about 16 pixels at the resting bend of 0.12,
    // about 39 at 0.55 with a fish on.
    const QPointF control = (ROD_BUTT + tip) / 2 + bowSide * (18 + 110 * pose.bend);

    RodShape shape;
    // The half width falls quickly and then levels off: 12 at the butt, 4.1 halfway and 1.2 at the
    // tip.
    for (int i = 0; i <= RodShape::STEPS; ++i) {
        const double t = double(i) / RodShape::STEPS;
        shape.points[i] = (1 - t) * (1 - t) * ROD_BUTT + 2 * (1 - t) * t * control + t * t * tip;
        // The curve's derivative, which gives its direction at t. Turned by a right angle and
        // scaled to length 1 it is the normal, and the guard leaves a zero normal where the
        // direction vanishes.
        const QPointF d = 2 * (1 - t) * (control - ROD_BUTT) + 2 * t * (tip - control);
        const double dl = std::hypot(d.x(), d.y());
        shape.normals[i] = QPointF(-d.y(), d.x()) / (dl > 0 ? dl : 1);
        // Half its thickness, from the butt to the tip.
        shape.halfWidths[i] = (20 * (1 - t) * (1 - t) + 4 * (1 - t) + 2.4 * t) / 2;
    }
    // Out to the tip along one edge and back along the other, so that the outline is a single
    // closed shape that can be filled.
    for (int i = 0; i <= RodShape::STEPS; ++i) {
        const QPointF q = shape.points[i] + shape.normals[i] * shape.halfWidths[i];
        if (i == 0)
            shape.outline.moveTo(q);
        else
            shape.outline.lineTo(q);
    }
    for (int i = RodShape::STEPS; i >= 0; --i)
        shape.outline.lineTo(shape.points[i] - shape.normals[i] * shape.halfWidths[i]);
    shape.outline.closeSubpath();
    return shape;
}

void PondPainter::drawRod(QPainter& p, const Pose& pose) const
{
    const RodShape shape = rodShape(pose);
    constexpr int STEPS = RodShape::STEPS;
    const auto& points = shape.points;
    const auto& normals = shape.normals;
    const QPointF tip = pose.tip;
    const QPainterPath& rod = shape.outline;
    p.setPen(Qt::NoPen);
    p.setBrush(
        mix(QColor(QStringLiteral("#121418")), QColor(QStringLiteral("#2c3038")), _light.ambient));
    p.drawPath(rod);

    // A sheen along its upper side, and the line's guides.
    QPainterPath sheen;
    // Leaves out both ends, and stays at 0.45 of the half width so that the stroke lies within the
    // rod.
    for (int i = 2; i <= STEPS - 1; ++i) {
        const QPointF q = points[i] + normals[i] * (shape.halfWidths[i] * 0.45);
        if (i == 2)
            sheen.moveTo(q);
        else
            sheen.lineTo(q);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(mix(_light.glint, Qt::white, 0.5), 0.12 + 0.25 * _light.ambient), 1.0));
    p.drawPath(sheen);
    p.setPen(QPen(lit(QColor(QStringLiteral("#9aa2ae"))), 1.2));
    // The guides shrink and crowd together towards the tip. The place is rounded down to a sampled
    // point: 0.42 gives point 11 of 28 with a radius of about 3.2, and 0.96 gives point 26 with
    // about 1.3.
    for (double t : {0.42, 0.6, 0.75, 0.87, 0.96}) {
        const int i = int(t * STEPS);
        const double r = 3.4 * (1 - t) + 1.2;
        p.drawEllipse(points[i] - normals[i] * (r + 1), r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(lit(QColor(QStringLiteral("#d8dde4"))));
    p.drawEllipse(tip, 1.6, 1.6);
}

void PondPainter::drawFish(QPainter& p, const Pose& pose) const
{
    // The same test as in partsOf, where a fish that fails it gets no area.
    if (!pose.fish || pose.fishAlpha <= 0)
        return;
    const FishLook look = fishLook(pose.fishKind);
    const double L = look.length;
    const double H = look.depth;
    const QColor back = lit(QColor(QLatin1String(look.back)));
    const QColor side = lit(QColor(QLatin1String(look.side)));
    const QColor belly = lit(QColor(QLatin1String(look.belly)));
    const QColor fins = lit(QColor(QLatin1String(look.fins)));

    p.save();
    p.setOpacity(pose.fishAlpha);
    // Hung by the mouth, head up: the mouth is the pivot of its swing.
    const QPointF mouth = pose.fishAt - QPointF(0, L / 2);
    // The last transform acts first on what is drawn: the shapes below are centred on the fish's
    // middle, are moved so that the mouth is at the origin, turned there, and then put in place.
    // With no swing the middle falls on fishAt.
    p.translate(mouth);
    p.rotate(pose.fishSwing);
    p.translate(0, L / 2);
    p.setPen(Qt::NoPen);

    // Tail fin, then the fins on the sides, then the body over them.
    QPainterPath tail;
    tail.moveTo(0, L * 0.38);
    tail.lineTo(-H * 0.55, L * 0.62);
    tail.quadTo(0, L * 0.54, H * 0.55, L * 0.62);
    tail.closeSubpath();
    p.setBrush(fins);
    p.drawPath(tail);
    QPainterPath dorsal;
    // The back is on the negative x side and the belly on the positive, for the fins as well as
    // for the shading.
    dorsal.moveTo(-H * 0.45, -L * 0.1);
    dorsal.quadTo(-H * 0.95, L * 0.02, -H * 0.42, L * 0.22);
    dorsal.closeSubpath();
    p.drawPath(dorsal);
    QPainterPath pelvic;
    pelvic.moveTo(H * 0.42, L * 0.02);
    pelvic.quadTo(H * 0.8, L * 0.1, H * 0.36, L * 0.2);
    pelvic.closeSubpath();
    p.drawPath(pelvic);

    QPainterPath body;
    body.moveTo(0, -L * 0.5);
    // The control points lie up to 0.75 * H out, but the curve itself comes only about H / 2 from
    // the axis, which is the span of the gradient below.
    body.cubicTo(H * 0.75, -L * 0.32, H * 0.62, L * 0.28, 0, L * 0.42);
    body.cubicTo(-H * 0.62, L * 0.28, -H * 0.75, -L * 0.32, 0, -L * 0.5);
    QLinearGradient shade(QPointF(-H / 2, 0), QPointF(H / 2, 0));
    shade.setColorAt(0, back);
    shade.setColorAt(0.45, side);
    shade.setColorAt(1, belly);
    p.setBrush(shade);
    p.drawPath(body);
    if (look.stripes) {
        p.save();
        // The bars start at -H, outside the body, and the clip trims them to the curve of the
        // back. They end just past the middle, so the belly stays plain.
        p.setClipPath(body);
        p.setBrush(withAlpha(back.darker(140), 0.75));
        for (int i = 0; i < 5; ++i) {
            // For a length of 46 the bars begin at -9.2 and follow about every 5 pixels, each
            // about 2 high.
            const double y = -L * 0.2 + i * L * 0.11;
            p.drawRect(QRectF(-H, y, H * 1.05, L * 0.045));
        }
        p.restore();
    }
    // Gill line, eye and a wet gleam.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(back.darker(160), 0.8), 1));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from the right: from 200 to 340
    // degrees is the lower side of the ellipse.
    p.drawArc(QRectF(-H * 0.42, -L * 0.36, H * 0.84, L * 0.16), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(lit(QColor(QStringLiteral("#f4f0e0"))));
    p.drawEllipse(QPointF(-H * 0.12, -L * 0.38), 2.3, 2.3);
    p.setBrush(QColor(QStringLiteral("#101010")));
    p.drawEllipse(QPointF(-H * 0.12, -L * 0.38), 1.2, 1.2);
    p.setBrush(withAlpha(Qt::white, 0.18 + 0.2 * _light.ambient));
    p.drawEllipse(QRectF(H * 0.05, -L * 0.2, H * 0.18, L * 0.3));
    p.restore();
}

void PondPainter::drawDrops(QPainter& p, const Pose& pose) const
{
    p.setPen(Qt::NoPen);
    const QColor water = mix(_light.glint, Qt::white, 0.55);
    // A negative age means that there is no splash to draw.
    if (pose.splashAge >= 0) {
        // A crown of white water that opens and sinks back.
        const double a = pose.splashAge;
        const double r = 8 + 20 * a;
        QRadialGradient foam(pose.splashAt, r);
        foam.setColorAt(0, withAlpha(water, 0.75 * (1 - a)));
        foam.setColorAt(0.6, withAlpha(water, 0.45 * (1 - a)));
        foam.setColorAt(1, withAlpha(water, 0));
        p.setBrush(foam);
        p.drawEllipse(pose.splashAt, r, r * 0.45);
        // The column is highest at an age of about 0.36 and down again at about 0.71, before the
        // foam has faded out.
        const double h = 22 * std::sin(M_PI * std::min(1.0, a * 1.4));
        p.setBrush(withAlpha(water, 0.55 * (1 - a)));
        p.drawEllipse(QRectF(pose.splashAt.x() - 6, pose.splashAt.y() - h, 12, h + 2));
    }
    for (const Pose::Drop& drop : pose.drops) {
        p.setBrush(withAlpha(water, 0.85 * drop.alpha));
        p.drawEllipse(drop.at, drop.radius, drop.radius * 1.3);
    }
}

void PondPainter::drawCaption(QPainter& p, const QString& caption, const QString& clock) const
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // A pixel size, so that the text fits its boxes whatever the screen's resolution.
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    // The 28 pixels kept free at the right are for the recording light, whose centre is 10 pixels
    // past the text and whose radius is 4.
    const QRectF left(CAPTION_LEFT_BOX.adjusted(12, 8, -28, -8));
    const QRectF right(CAPTION_RIGHT_BOX.adjusted(8, 8, -12, -8));
    // The dark copy goes first, one pixel down and right, as a shadow that keeps the white text
    // readable on a bright sky.
    for (const auto& [offset, color] : {std::pair{QPointF(1, 1), QColor(0, 0, 0, 170)},
                                        std::pair{QPointF(0, 0), QColor(255, 255, 255, 225)}}) {
        p.setPen(color);
        p.drawText(left.translated(offset), Qt::AlignLeft | Qt::AlignVCenter, caption);
        p.drawText(right.translated(offset), Qt::AlignRight | Qt::AlignVCenter, clock);
    }
    // The recording light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 40, 40, 220));
    const QFontMetricsF metrics(font);
    p.drawEllipse(QPointF(left.left() + metrics.horizontalAdvance(caption) + 10, left.center().y()),
                  4, 4);
}

// A state must hold every value from the pose that its draw method uses; one left out would leave
// a stale part on the frame. The light is not among them because setLight forces a whole picture.
PondPainter::Parts PondPainter::partsOf(const Pose& pose, const QString& caption,
                                        const QString& clock) const
{
    Parts parts;
    // The time changes with each moment, so the shimmer is redrawn in every picture with a new
    // time.
    parts[SHIMMER] = {_shimmerArea, numbers({pose.time})};

    QRegion rings;
    for (const Pose::Ring& ring : pose.rings) {
        const QRectF r = ringRect(ring);
        rings += padded(r);
    }
    // Without rings the text is empty, so pictures without them compare equal. When the last ring
    // ends, the text changes once more and its old area is wiped.
    parts[RINGS] = {rings, pose.rings.empty() ? QByteArray() : numbers({pose.time})};

    const QPainterPath line = linePath(pose);
    const QPointF lineEnd = line.currentPosition();
    parts[LINE] = {padded(line.boundingRect()),
                   numbers({pose.tip.x(), pose.tip.y(), lineEnd.x(), lineEnd.y(),
                            pose.floatOnWater ? 1.0 : 0.0})};

    const double s = floatScale(pose);
    const double dip = pose.floatOnWater ? pose.floatDip : 0;
    // The float, its foot below the water line, and the light it carries at night.
    const QRectF floatRect(pose.floatAt.x() - 13 * s, pose.floatAt.y() + dip - 34 * s, 26 * s,
                           52 * s);
    parts[FLOAT] = {padded(floatRect), numbers({pose.floatAt.x(), pose.floatAt.y(), dip, s,
                                                pose.floatOnWater ? 1.0 : 0.0})};

    // Otherwise the entry stays empty in both area and text, and a fish that has just gone is
    // wiped through the area kept from the picture before.
    if (pose.fish && pose.fishAlpha > 0) {
        const double length = fishLook(pose.fishKind).length;
        const QPointF mouth = pose.fishAt - QPointF(0, length / 2);
        // Hung from the mouth, it swings; its tail reaches past its length.
        const double reach = 1.25 * length;
        // Square around the mouth so that it holds for any swing. For the bream, length 44, a tail
        // corner is about 51 pixels from the mouth and the reach is 55.
        parts[FISH] = {padded(QRectF(mouth.x() - reach, mouth.y() - reach, 2 * reach, 2 * reach)),
                       numbers({pose.fishAt.x(), pose.fishAt.y(), pose.fishSwing, pose.fishAlpha}) +
                           pose.fishKind.toLatin1()};
    }

    const QPainterPath rod = rodShape(pose).outline;
    // Wider than EDGE, because the guides hang outside the outline: the largest reaches about 7.3
    // pixels from the rod's centre line, plus half its pen.
    parts[ROD] = {padded(rod.boundingRect(), 8), numbers({pose.tip.x(), pose.tip.y(), pose.bend})};

    QRegion drops;
    for (const Pose::Drop& drop : pose.drops)
        drops += padded(QRectF(drop.at.x() - drop.radius, drop.at.y() - drop.radius * 1.3,
                               2 * drop.radius, 2.6 * drop.radius));
    // Room for the splash at its largest: 28 pixels to each side, 22 up for the column and about
    // 13 down for the foam.
    if (pose.splashAge >= 0)
        drops += padded(QRectF(pose.splashAt.x() - 30, pose.splashAt.y() - 26, 60, 40));
    parts[DROPS] = {drops, drops.isEmpty() ? QByteArray() : numbers({pose.time})};

    parts[CAPTION] = {QRegion(CAPTION_LEFT_BOX) + QRegion(CAPTION_RIGHT_BOX),
                      (caption + clock).toUtf8()};
    return parts;
}

QRegion PondPainter::paint(QImage& frame, const Pose& pose, const QString& caption,
                           const QString& clock)
{
    const Parts now = partsOf(pose, caption, clock);
    QRegion changed;
    if (!_drawn) {
        changed = QRegion(0, 0, WIDTH, HEIGHT);
    } else {
        for (size_t i = 0; i < now.size(); ++i) {
            // The old area is needed as well, or a part that moved would leave its last image
            // behind.
            if (now[i].state != (*_drawn)[i].state)
                changed += now[i].area + (*_drawn)[i].area;
        }
        // Areas may reach past the picture, and the row copy below has no bounds check of its own.
        changed &= QRegion(0, 0, WIDTH, HEIGHT);
    }
    // Kept even when nothing changed, as the texts are then equal anyway.
    _drawn = now;
    if (changed.isEmpty())
        return changed;

    // The still picture back where anything was or is, then everything over it there.
    const qsizetype line = frame.bytesPerLine();
    for (const QRect& r : changed) {
        // QRect::bottom is the last row inside the rectangle, so the loop includes it. The copy
        // takes four bytes a pixel in both images.
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(frame.scanLine(y) + r.left() * 4, _backdrop.constScanLine(y) + r.left() * 4,
                        size_t(r.width()) * 4);
    }
    Q_UNUSED(line);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRegion(changed);
    // Goes by area and not by state: a part that did not change has still been wiped where a
    // neighbour's area crosses it, as when a ring spreads under a still float. The order of the
    // calls below is the depth order, later parts covering earlier ones.
    auto shows = [&](Part part) { return changed.intersects(now[part].area); };
    if (shows(SHIMMER))
        drawShimmer(p, pose.time);
    if (shows(RINGS))
        drawRings(p, pose);
    if (shows(LINE))
        drawLine(p, pose);
    if (shows(FLOAT))
        drawFloat(p, pose);
    if (shows(FISH))
        drawFish(p, pose);
    if (shows(ROD))
        drawRod(p, pose);
    if (shows(DROPS))
        drawDrops(p, pose);
    if (shows(CAPTION))
        drawCaption(p, caption, clock);
    return changed;
}
