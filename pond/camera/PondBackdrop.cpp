/*
 * Paints the still scenery into a fresh image, back to front, with the colours of one DayLight.
 * Sky and water fill the whole picture first; the far shore then goes over their seam, so that its
 * reflection lies on the water, and the near bank covers what is behind it. Shapes are scattered
 * with the repeatable noise sequence, so a redraw in new light changes the colours but leaves each
 * tree and reed in place.
 */
#include "PondBackdrop.h"

#include "PaintKit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <iterator>

using namespace paintkit;

QImage PondBackdrop::draw(const DayLight& light)
{
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Holds only a reference to light, which is enough because it does not outlive this call.
    const PondBackdrop backdrop(light);
    backdrop.drawSky(p);
    backdrop.drawWater(p);
    backdrop.drawFarShore(p);
    backdrop.drawNearBank(p);
    return image;
}

QColor PondBackdrop::lit(const QColor& color) const
{
    // The qualified name is needed, as a bare lit finds this member. At night, with ambient 0.32,
    // a colour goes 0.51 of the way to the shade; by full day it is unchanged.
    return paintkit::lit(color, _light);
}

void PondBackdrop::drawSky(QPainter& p) const
{
    // One row further than the shoreline, so sky and water overlap and leave no unpainted seam.
    const QRectF sky(0, 0, WIDTH, WATER_TOP + 1);
    QLinearGradient gradient(sky.topLeft(), sky.bottomLeft());
    gradient.setColorAt(0, _light.skyTop);
    gradient.setColorAt(0.55, _light.skyMiddle);
    gradient.setColorAt(1, _light.skyLow);
    p.fillRect(sky, gradient);

    p.save();
    // A sun at y 228 with radius 22 reaches 20 pixels below the shoreline, and its halo further
    // still.
    p.setClipRect(sky);
    p.setPen(Qt::NoPen);
    if (_light.stars > 0.01) {
        for (int i = 0; i < 90; ++i) {
            // Each property reads noise at its own offset, so a star's place, size and brightness
            // do not follow one another.
            const QPointF at(noise(i) * WIDTH, noise(i + 500) * (WATER_TOP - 30));
            const double r = 0.5 + noise(i + 900) * 0.9;
            // Stars fade towards the horizon: the lowest, near y 200, keep about a sixth of their
            // strength.
            p.setBrush(withAlpha(QColor(QStringLiteral("#e8f0ff")),
                                 _light.stars * (0.15 + 0.6 * noise(i + 1300)) *
                                     (1 - at.y() / (WATER_TOP + 10))));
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
        // The moon's halo ends at 4 radii, but the gradient's last colour has alpha 0, so the
        // larger circle adds nothing.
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

void PondBackdrop::drawFarShore(QPainter& p) const
{
    p.setPen(Qt::NoPen);
    // Low hills far away, then the tree line on the far bank.
    QPainterPath hills;
    hills.moveTo(0, WATER_TOP);
    // WIDTH is a multiple of 8, so the last point falls on the right edge. The crest stays between
    // y 184 and 208.
    for (int x = 0; x <= WIDTH; x += 8) {
        const double y =
            WATER_TOP - 34 + 7 * std::sin(x * 0.011 + 0.6) + 5 * std::sin(x * 0.027 + 2.1);
        hills.lineTo(x, y);
    }
    hills.lineTo(WIDTH, WATER_TOP);
    hills.closeSubpath();
    p.setBrush(mix(_light.hills, _light.skyLow, 0.25));
    p.drawPath(hills);

    QPainterPath trees;
    // Crowns, firs and the base strip overlap; the default odd-even rule would leave holes where
    // they do.
    trees.setFillRule(Qt::WindingFill);
    // A low line, so that the tip has the sky behind it down to a little above it.
    trees.addRect(0, WATER_TOP - 12, WIDTH, 12.5);
    // Crowns start left of the picture and end right of it, so no edge is bare. h is a half
    // height: at its largest, 14, a crown spans y 199 to 227.
    for (int i = 0; i < 56; ++i) {
        const double x = -10 + i * 12 + noise(i + 40) * 8;
        const double h = 5 + noise(i + 80) * 9;
        const double rx = 9 + noise(i + 120) * 8;
        trees.addEllipse(QPointF(x, WATER_TOP - 10 - h * 0.5), rx, h);
    }
    // A few firs stand above the rest.
    for (int i = 0; i < 7; ++i) {
        const double x = 40 + i * 88 + noise(i + 300) * 40;
        const double top = WATER_TOP - 40 + noise(i + 320) * 10;
        QPolygonF fir;
        fir << QPointF(x, top) << QPointF(x + 9, WATER_TOP - 8) << QPointF(x - 9, WATER_TOP - 8);
        trees.addPolygon(fir);
    }
    p.setBrush(_light.trees);

    // Their reflection, and a faint bright line where the shore meets the water.
    const QPainterPath shore = trees.simplified();
    p.drawPath(shore);
    p.save();
    // Points pass through these calls from the last to the first, which mirrors them about the
    // shoreline and flattens them: a treetop at y 190 lands at 248.
    p.translate(0, WATER_TOP);
    p.scale(1, -0.45);
    p.translate(0, -WATER_TOP);
    p.setBrush(withAlpha(mix(_light.trees, _light.waterTop, 0.3), 0.75));
    p.drawPath(shore);
    p.restore();
    p.setBrush(withAlpha(_light.glint, 0.22));
    p.drawRect(QRectF(0, WATER_TOP, WIDTH, 1.2));
}

void PondBackdrop::drawWater(QPainter& p) const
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
        // A sun at y 228 gives the full 0.8, one at the top of its arc (y 10) only 0.1.
        const double strength = std::clamp((_light.sunAt.y() + 20) / (WATER_TOP + 10), 0.0, 1.0) *
                                (_light.moon ? 0.5 : 0.8);
        QRadialGradient path(QPointF(x, WATER_TOP + 10), 1);
        path.setCoordinateMode(QGradient::LogicalMode);
        // The gradient is a unit circle about the origin, so centre and focal point both move
        // there. The brush's transform stretches it to 60 pixels each side and 260 down, past the
        // picture's foot; filling only the water cuts off the upper half.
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
        // Nearer pads are larger: the one at y 318 has scale 0.95, the one at y 410 has 1.32.
        const double s = 0.6 + nearness(pads[i].y());
        QRectF r(pads[i].x() - 14 * s, pads[i].y() - 4.5 * s, 28 * s, 9 * s);
        p.setBrush(mix(pad, _light.waterDeep, 0.15 * i));
        // A pad with its notch.
        p.drawPie(r, int((30 + 60 * noise(i + 700)) * 16), 330 * 16);
        p.setBrush(withAlpha(_light.glint, 0.12));
        p.drawEllipse(QRectF(r.left() + r.width() * 0.25, r.top() + 1, r.width() * 0.3, 2));
    }
}

void PondBackdrop::drawNearBank(QPainter& p) const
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
        // The foot follows the falling bank, and leaves get shorter to the right: at x 100 the
        // foot is at 445 and the height 80 to 210.
        const double foot = 400 + x * 0.45;
        const double height = 120 + noise(i + 1650) * 130 - x * 0.4;
        // From -12 to 28 pixels, so more leaves bend right than left.
        const double lean = (noise(i + 1700) - 0.3) * 40;
        QPainterPath leaf;
        leaf.moveTo(x - 2.2, foot + 30);
        // Two curves meet at the tip, tapering the leaf from 4.4 pixels at its base to a point.
        leaf.quadTo(x + lean * 0.3, foot - height * 0.6, x + lean, foot - height);
        leaf.quadTo(x + lean * 0.3 + 2.4, foot - height * 0.6, x + 2.2, foot + 30);
        leaf.closeSubpath();
        p.setBrush(mix(reeds, bank, 0.2 + 0.5 * noise(i + 1750)));
        p.drawPath(leaf);
        if (i % 5 == 2) {
            // A bulrush: a thin stem and its brown head.
            const QPointF top(x + lean * 0.25, foot - height * 0.85);
            p.setPen(QPen(mix(reeds, bank, 0.3), 1.3));
            // Without this the open stem curve would be filled as well as stroked.
            p.setBrush(Qt::NoBrush);
            QPainterPath stem;
            stem.moveTo(x, foot + 20);
            // The stem ends 8 pixels above the head, which is drawn over it and leaves a short
            // spike showing.
            stem.quadTo(x + lean * 0.05, foot - height * 0.4, top.x(), top.y() - 8);
            p.drawPath(stem);
            // Back to no outline, for the head and for the leaves of the next rounds.
            p.setPen(Qt::NoPen);
            p.setBrush(lit(QColor(QStringLiteral("#5a3a22"))));
            p.drawRoundedRect(QRectF(top.x() - 2.8, top.y(), 5.6, 19), 2.8, 2.8);
        }
    }
}
