#include "PondPainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The rod's butt is below the picture's lower right corner.
const QPointF ROD_BUTT(700, 575);
const QColor NIGHT_SHADE(QStringLiteral("#0a1020"));

// A small repeatable sequence: the same stars, trees and reeds in every picture.
double noise(int i)
{
    quint32 x = quint32(i) * 2654435761u + 97531u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (x & 0xffff) / 65535.0;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// How near a point of the water is, 0 at the far shore to 1 at the picture's foot.
double nearness(double y)
{
    return std::clamp((y - PondPainter::WATER_TOP) / (PondPainter::HEIGHT - PondPainter::WATER_TOP),
                      0.0, 1.0);
}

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

} // namespace

PondPainter::PondPainter()
{
    setLight(DayLight::at(12 * 60));
}

QColor PondPainter::lit(const QColor& color) const
{
    return mix(color, withAlpha(NIGHT_SHADE, color.alphaF()), (1 - _light.ambient) * 0.75);
}

double PondPainter::sunPath() const
{
    // Only a low sun or moon lays a path across the water towards the camera.
    if (_light.sunDisc.alpha() == 0)
        return 0;
    return std::clamp((_light.sunAt.y() - 40) / 140, 0.0, 1.0) * (_light.moon ? 0.55 : 0.85);
}

void PondPainter::setLight(const DayLight& light)
{
    _light = light;
    _backdrop = QImage(WIDTH, HEIGHT, QImage::Format_RGB32);
    QPainter p(&_backdrop);
    p.setRenderHint(QPainter::Antialiasing);
    drawSky(p);
    drawWater(p);
    drawFarShore(p);
    drawNearBank(p);
}

void PondPainter::drawSky(QPainter& p) const
{
    const QRectF sky(0, 0, WIDTH, WATER_TOP + 1);
    QLinearGradient gradient(sky.topLeft(), sky.bottomLeft());
    gradient.setColorAt(0, _light.skyTop);
    gradient.setColorAt(0.55, _light.skyMiddle);
    gradient.setColorAt(1, _light.skyLow);
    p.fillRect(sky, gradient);

    p.save();
    p.setClipRect(sky);
    p.setPen(Qt::NoPen);
    if (_light.stars > 0.01) {
        for (int i = 0; i < 90; ++i) {
            const QPointF at(noise(i) * WIDTH, noise(i + 500) * 150);
            const double r = 0.5 + noise(i + 900) * 0.9;
            p.setBrush(
                withAlpha(QColor(QStringLiteral("#e8f0ff")),
                          _light.stars * (0.15 + 0.6 * noise(i + 1300)) * (1 - at.y() / 190)));
            p.drawEllipse(at, r, r);
        }
    }
    if (_light.sunDisc.alpha() > 0) {
        const double r = _light.sunRadius;
        QRadialGradient halo(_light.sunAt, r * (_light.moon ? 4 : 6));
        halo.setColorAt(0, withAlpha(_light.sunDisc, _light.moon ? 0.35 : 0.6));
        halo.setColorAt(0.3, withAlpha(_light.sunDisc, _light.moon ? 0.1 : 0.22));
        halo.setColorAt(1, withAlpha(_light.sunDisc, 0));
        p.setBrush(halo);
        p.drawEllipse(_light.sunAt, r * 6, r * 6);
        p.setBrush(_light.sunDisc);
        p.drawEllipse(_light.sunAt, r, r);
        if (_light.moon) {
            // A few darker seas on the moon.
            p.setBrush(withAlpha(QColor(QStringLiteral("#b8c2d8")), 0.55));
            p.drawEllipse(_light.sunAt + QPointF(-3, -2), r * 0.32, r * 0.26);
            p.drawEllipse(_light.sunAt + QPointF(4, 3), r * 0.22, r * 0.2);
        }
    }
    p.restore();
}

void PondPainter::drawFarShore(QPainter& p) const
{
    p.setPen(Qt::NoPen);
    // Low hills far away, then the tree line on the far bank.
    QPainterPath hills;
    hills.moveTo(0, WATER_TOP);
    for (int x = 0; x <= WIDTH; x += 8) {
        const double y = 146 + 7 * std::sin(x * 0.011 + 0.6) + 5 * std::sin(x * 0.027 + 2.1);
        hills.lineTo(x, y);
    }
    hills.lineTo(WIDTH, WATER_TOP);
    hills.closeSubpath();
    p.setBrush(mix(_light.hills, _light.skyLow, 0.25));
    p.drawPath(hills);

    QPainterPath trees;
    trees.setFillRule(Qt::WindingFill);
    trees.addRect(0, 166, WIDTH, WATER_TOP - 166 + 0.5);
    for (int i = 0; i < 56; ++i) {
        const double x = -10 + i * 12 + noise(i + 40) * 8;
        const double h = 6 + noise(i + 80) * 14;
        const double rx = 9 + noise(i + 120) * 8;
        trees.addEllipse(QPointF(x, 168 - h * 0.5), rx, h);
    }
    // A few firs stand above the rest.
    for (int i = 0; i < 7; ++i) {
        const double x = 40 + i * 88 + noise(i + 300) * 40;
        const double top = 128 + noise(i + 320) * 16;
        QPolygonF fir;
        fir << QPointF(x, top) << QPointF(x + 11, 170) << QPointF(x - 11, 170);
        trees.addPolygon(fir);
    }
    p.setBrush(_light.trees);

    // Their reflection, and a faint bright line where the shore meets the water.
    const QPainterPath shore = trees.simplified();
    p.drawPath(shore);
    p.save();
    p.translate(0, WATER_TOP);
    p.scale(1, -0.45);
    p.translate(0, -WATER_TOP);
    p.setBrush(withAlpha(mix(_light.trees, _light.waterTop, 0.3), 0.75));
    p.drawPath(shore);
    p.restore();
    p.setBrush(withAlpha(_light.glint, 0.22));
    p.drawRect(QRectF(0, WATER_TOP, WIDTH, 1.2));
}

void PondPainter::drawWater(QPainter& p) const
{
    const QRectF water(0, WATER_TOP, WIDTH, HEIGHT - WATER_TOP);
    QLinearGradient gradient(water.topLeft(), water.bottomLeft());
    gradient.setColorAt(0, mix(_light.waterTop, _light.skyLow, 0.25));
    gradient.setColorAt(0.3, _light.waterTop);
    gradient.setColorAt(1, _light.waterDeep);
    p.fillRect(water, gradient);

    // The sun's or the moon's path on the water, when it stands low enough to be seen there.
    if (_light.sunDisc.alpha() > 0 && _light.sunAt.y() > -20) {
        const double x = _light.sunAt.x();
        const double strength =
            std::clamp((_light.sunAt.y() + 20) / 190, 0.0, 1.0) * (_light.moon ? 0.5 : 0.8);
        QRadialGradient path(QPointF(x, WATER_TOP + 10), 1);
        path.setCoordinateMode(QGradient::LogicalMode);
        QTransform stretch;
        stretch.translate(x, WATER_TOP + 4);
        stretch.scale(60, 260);
        path.setCenter(0, 0);
        path.setFocalPoint(0, 0);
        path.setColorAt(0, withAlpha(_light.glint, 0.45 * strength));
        path.setColorAt(0.5, withAlpha(_light.glint, 0.12 * strength));
        path.setColorAt(1, withAlpha(_light.glint, 0));
        QBrush brush(path);
        brush.setTransform(stretch);
        p.fillRect(water, brush);
    }

    // Lily pads near the left bank.
    p.setPen(Qt::NoPen);
    const QColor pad = lit(mix(_light.reeds, QColor(QStringLiteral("#4f8a3a")), 0.5));
    const QPointF pads[] = {{96, 352}, {148, 380}, {70, 410}, {188, 344}, {122, 318}};
    for (int i = 0; i < int(std::size(pads)); ++i) {
        const double s = 0.6 + nearness(pads[i].y());
        QRectF r(pads[i].x() - 14 * s, pads[i].y() - 4.5 * s, 28 * s, 9 * s);
        p.setBrush(mix(pad, _light.waterDeep, 0.15 * i));
        // A pad with its notch.
        p.drawPie(r, int((30 + 60 * noise(i + 700)) * 16), 330 * 16);
        p.setBrush(withAlpha(_light.glint, 0.12));
        p.drawEllipse(QRectF(r.left() + r.width() * 0.25, r.top() + 1, r.width() * 0.3, 2));
    }
}

void PondPainter::drawNearBank(QPainter& p) const
{
    p.setPen(Qt::NoPen);
    const QColor bank = lit(_light.bank);
    QPainterPath ground;
    ground.moveTo(0, 392);
    ground.cubicTo(60, 408, 120, 440, 168, 480);
    ground.lineTo(0, 480);
    ground.closeSubpath();
    p.setBrush(bank);
    p.drawPath(ground);

    // Reeds at the left edge: leaves and a few brown heads.
    const QColor reeds = lit(_light.reeds);
    for (int i = 0; i < 26; ++i) {
        const double x = -6 + i * 5.2 + noise(i + 1600) * 6;
        const double foot = 400 + x * 0.45;
        const double height = 120 + noise(i + 1650) * 130 - x * 0.4;
        const double lean = (noise(i + 1700) - 0.3) * 40;
        QPainterPath leaf;
        leaf.moveTo(x - 2.2, foot + 30);
        leaf.quadTo(x + lean * 0.3, foot - height * 0.6, x + lean, foot - height);
        leaf.quadTo(x + lean * 0.3 + 2.4, foot - height * 0.6, x + 2.2, foot + 30);
        leaf.closeSubpath();
        p.setBrush(mix(reeds, bank, 0.2 + 0.5 * noise(i + 1750)));
        p.drawPath(leaf);
        if (i % 5 == 2) {
            // A bulrush: a thin stem and its brown head.
            const QPointF top(x + lean * 0.25, foot - height * 0.85);
            p.setPen(QPen(mix(reeds, bank, 0.3), 1.3));
            p.setBrush(Qt::NoBrush);
            QPainterPath stem;
            stem.moveTo(x, foot + 20);
            stem.quadTo(x + lean * 0.05, foot - height * 0.4, top.x(), top.y() - 8);
            p.drawPath(stem);
            p.setPen(Qt::NoPen);
            p.setBrush(lit(QColor(QStringLiteral("#5a3a22"))));
            p.drawRoundedRect(QRectF(top.x() - 2.8, top.y(), 5.6, 19), 2.8, 2.8);
        }
    }
}

void PondPainter::drawShimmer(QPainter& p, double time) const
{
    // Light catching small waves: short strokes that come and go, gathering in
    // the path of a low sun or moon.
    p.setPen(Qt::NoPen);
    const double path = sunPath();
    for (int i = 0; i < 34; ++i) {
        const double y = WATER_TOP + 6 + std::pow(noise(i + 2000), 1.6) * 280;
        const double near = nearness(y);
        double x = noise(i + 2100) * WIDTH;
        double strength = 0.16;
        if (path > 0.05 && i % 2 == 0) {
            x = _light.sunAt.x() + (noise(i + 2200) - 0.5) * (40 + 120 * near);
            strength = std::max(strength, 0.55 * path);
        }
        const double phase = noise(i + 2300) * 6.28;
        const double wave = std::sin(time * (0.9 + noise(i + 2400) * 1.3) + phase);
        const double alpha = strength * std::max(0.0, wave);
        if (alpha <= 0.01)
            continue;
        const double w = (6 + 22 * near) * (0.6 + 0.4 * noise(i + 2500));
        p.setBrush(withAlpha(_light.glint, alpha));
        p.drawRoundedRect(
            QRectF(x - w / 2 + 3 * std::sin(time * 0.7 + phase), y, w, 1 + near * 1.5), 1, 1);
    }
}

void PondPainter::drawRings(QPainter& p, const Pose& pose) const
{
    p.setBrush(Qt::NoBrush);
    for (const Pose::Ring& ring : pose.rings) {
        const double near = nearness(ring.at.y());
        const double r = (3 + 30 * ring.age * ring.strength) * (0.55 + 0.8 * near);
        const double alpha = (1 - ring.age) * 0.42 * std::min(ring.strength, 1.2);
        p.setPen(QPen(withAlpha(mix(_light.glint, Qt::white, 0.3), alpha), 1.1));
        p.drawEllipse(ring.at, r, r * (0.22 + 0.14 * near));
    }
}

void PondPainter::drawLine(QPainter& p, const Pose& pose) const
{
    const QPointF end = pose.fish && !pose.floatOnWater ? pose.fishAt - QPointF(0, 24)
                                                        : pose.floatAt + QPointF(0, -1);
    QPainterPath line;
    line.moveTo(pose.tip);
    // Slack sags a little; a fish pulls it straight.
    const double sag = pose.floatOnWater ? 14 : 2;
    line.quadTo((pose.tip + end) / 2 + QPointF(-6, sag), end);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(QColor(QStringLiteral("#e6ecf2")), 0.3 + 0.45 * _light.ambient), 1.0));
    p.drawPath(line);
}

void PondPainter::drawFloat(QPainter& p, const Pose& pose) const
{
    const QPointF at = pose.floatAt;
    const double s = pose.floatOnWater ? 0.7 + 0.9 * nearness(at.y()) : 1.2;
    const double dip = pose.floatOnWater ? pose.floatDip : 0;
    const QColor top = lit(QColor(QStringLiteral("#ff5a24")));
    const QColor band = lit(QColor(QStringLiteral("#f4efe4")));
    const QColor body = lit(QColor(QStringLiteral("#2e5a3c")));

    p.save();
    p.setPen(Qt::NoPen);
    if (pose.floatOnWater) {
        // Only what is above the surface shows; a bite pulls it under.
        p.setClipRect(QRectF(0, 0, WIDTH, at.y() + 0.5));
        p.setBrush(withAlpha(_light.waterDeep.darker(130), 0.7));
        p.drawEllipse(at, 5 * s, 1.6 * s);
    }
    const QPointF base = at + QPointF(0, dip);
    // Antenna, then the painted top, the white band and, out of the water, the body.
    p.setBrush(top);
    p.drawRoundedRect(QRectF(base.x() - 1.4 * s, base.y() - 24 * s, 2.8 * s, 10 * s), 1.4 * s,
                      1.4 * s);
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

    if (_light.ambient < 0.75) {
        // After dark the antenna carries a light.
        const double glow = (0.75 - _light.ambient) / 0.43;
        const QPointF light = base + QPointF(0, -21 * s);
        QRadialGradient halo(light, 12 * s);
        halo.setColorAt(0, withAlpha(QColor(QStringLiteral("#e4ff7a")), 0.9 * glow));
        halo.setColorAt(0.25, withAlpha(QColor(QStringLiteral("#b4f050")), 0.35 * glow));
        halo.setColorAt(1, withAlpha(QColor(QStringLiteral("#b4f050")), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(light, 12 * s, 12 * s);
    }
}

void PondPainter::drawRod(QPainter& p, const Pose& pose) const
{
    const QPointF tip = pose.tip;
    const QPointF chord = tip - ROD_BUTT;
    const double length = std::hypot(chord.x(), chord.y());
    const QPointF along = chord / length;
    // Bowed upwards: the tip droops under the line's pull.
    const QPointF up(-along.y(), along.x());
    const QPointF bowSide = up.y() < 0 ? up : -up;
    const QPointF control = (ROD_BUTT + tip) / 2 + bowSide * (18 + 110 * pose.bend);

    constexpr int STEPS = 28;
    QPointF points[STEPS + 1];
    QPointF normals[STEPS + 1];
    for (int i = 0; i <= STEPS; ++i) {
        const double t = double(i) / STEPS;
        points[i] = (1 - t) * (1 - t) * ROD_BUTT + 2 * (1 - t) * t * control + t * t * tip;
        const QPointF d = 2 * (1 - t) * (control - ROD_BUTT) + 2 * t * (tip - control);
        const double dl = std::hypot(d.x(), d.y());
        normals[i] = QPointF(-d.y(), d.x()) / (dl > 0 ? dl : 1);
    }
    // Half its thickness, from the butt to the tip.
    auto width = [](int i) {
        const double t = double(i) / STEPS;
        return (20 * (1 - t) * (1 - t) + 4 * (1 - t) + 2.4 * t) / 2;
    };
    QPainterPath rod;
    for (int i = 0; i <= STEPS; ++i) {
        const double w = width(i);
        const QPointF q = points[i] + normals[i] * w;
        if (i == 0)
            rod.moveTo(q);
        else
            rod.lineTo(q);
    }
    for (int i = STEPS; i >= 0; --i) {
        rod.lineTo(points[i] - normals[i] * width(i));
    }
    rod.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(
        mix(QColor(QStringLiteral("#121418")), QColor(QStringLiteral("#2c3038")), _light.ambient));
    p.drawPath(rod);

    // A sheen along its upper side, and the line's guides.
    QPainterPath sheen;
    for (int i = 2; i <= STEPS - 1; ++i) {
        const QPointF q = points[i] + normals[i] * (width(i) * 0.45);
        if (i == 2)
            sheen.moveTo(q);
        else
            sheen.lineTo(q);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(mix(_light.glint, Qt::white, 0.5), 0.12 + 0.25 * _light.ambient), 1.0));
    p.drawPath(sheen);
    p.setPen(QPen(lit(QColor(QStringLiteral("#9aa2ae"))), 1.2));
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
        p.setClipPath(body);
        p.setBrush(withAlpha(back.darker(140), 0.75));
        for (int i = 0; i < 5; ++i) {
            const double y = -L * 0.2 + i * L * 0.11;
            p.drawRect(QRectF(-H, y, H * 1.05, L * 0.045));
        }
        p.restore();
    }
    // Gill line, eye and a wet gleam.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(back.darker(160), 0.8), 1));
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
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    const QRectF left(12, 8, 200, 20);
    const QRectF right(WIDTH - 212, 8, 200, 20);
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
    p.drawEllipse(QPointF(12 + metrics.horizontalAdvance(caption) + 10, 18), 4, 4);
}

void PondPainter::paint(QImage& frame, const Pose& pose, const QString& caption,
                        const QString& clock) const
{
    std::memcpy(frame.bits(), _backdrop.constBits(), size_t(_backdrop.sizeInBytes()));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    drawShimmer(p, pose.time);
    drawRings(p, pose);
    drawLine(p, pose);
    drawFloat(p, pose);
    drawFish(p, pose);
    drawRod(p, pose);
    drawDrops(p, pose);
    drawCaption(p, caption, clock);
}
