#include "SceneMotion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TIP_LAG = 0.06; // seconds to close most of the way
constexpr double FLOAT_LAG = 0.35;
constexpr double BEND_LAG = 0.25;
constexpr double SPLASH_DROPS_LIFE = 0.9;
constexpr double FISH_RISE = 0.7;
constexpr double FISH_FADE = 0.25;
constexpr int SPLASH_DROPS = 24;
constexpr double SPLASH_WHITE_LIFE = 0.6;
const QPointF FISH_BELOW_TIP(4, 84);

// Most of the way in a lag's time; there once within a hundredth of a pixel,
// so that a thing at rest is not drawn again.
QPointF ease(const QPointF& from, const QPointF& to, double dt, double lag)
{
    const QPointF step = (to - from) * (1 - std::exp(-dt / lag));
    const QPointF next = from + step;
    return std::abs(to.x() - next.x()) + std::abs(to.y() - next.y()) < 0.01 ? to : next;
}

double length(const QPointF& p)
{
    return std::hypot(p.x(), p.y());
}

// A small repeatable sequence, so a splash looks the same in every picture.
double noise(int seed, int i)
{
    quint32 x = quint32(seed) * 2654435761u + quint32(i) * 40503u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (x & 0xffff) / 65535.0;
}

} // namespace

void SceneMotion::setTarget(const SceneState& scene, double now)
{
    const SceneState before = _target;
    _target = scene;
    if (!_started) {
        // The first report is where things are, not something that happened.
        _started = true;
        _last = now;
        _tip = scene.tip;
        _float = scene.floatAt;
        if (scene.fish == SceneState::Fish::Hooked) {
            _fishBorn = now - FISH_RISE;
            _fishFrom = scene.tip + FISH_BELOW_TIP;
        }
        return;
    }
    if (scene.splashes != before.splashes && scene.splashes > 0) {
        _splashBorn = now;
        _splashAt = scene.splashAt;
        _splashSeed = scene.splashes;
        addRing(scene.splashAt, now, 2.2, 1.6);
        addRing(scene.splashAt, now + 0.25, 2.0, 1.2);
        addRing(scene.splashAt, now + 0.5, 1.8, 0.8);
        // The pellets land around it a moment later.
        for (int i = 0; i < 5; ++i) {
            const QPointF off((noise(_splashSeed, 100 + i) - 0.5) * 70,
                              (noise(_splashSeed, 200 + i) - 0.5) * 24);
            addRing(scene.splashAt + off, now + 0.3 + 0.1 * i, 1.2, 0.5);
        }
    }
    if (scene.fish == SceneState::Fish::Hooked && before.fish != SceneState::Fish::Hooked) {
        _fishBorn = now;
        _fishFrom = _float;
        addRing(_float, now, 1.8, 1.4);
        addRing(_float, now + 0.2, 1.6, 1.0);
    } else if (scene.fish != SceneState::Fish::Hooked && before.fish == SceneState::Fish::Hooked) {
        _fishGone = now;
        _goneKind = before.fishKind;
        _fishBorn = -100;
    }
    if (scene.fish == SceneState::Fish::Biting && before.fish != SceneState::Fish::Biting)
        _biteBorn = now;
}

void SceneMotion::addRing(const QPointF& at, double now, double life, double strength)
{
    _rings.push_back(Ring{at, now, life, strength});
}

Pose SceneMotion::advance(double now)
{
    const double dt = std::clamp(now - _last, 0.0, 0.5);
    _last = now;
    Pose pose;
    pose.time = now;

    const bool hooked = _target.fish == SceneState::Fish::Hooked;
    const bool biting = _target.fish == SceneState::Fish::Biting;
    _tip = ease(_tip, _target.tip, dt, TIP_LAG);
    pose.tip = _tip;

    const QPointF before = _float;
    _float = ease(_float, _target.floatAt, dt, FLOAT_LAG);
    const double speed = dt > 0 ? length(_float - before) / dt : 0;

    double bendTarget = 0.12;
    if (hooked)
        bendTarget = 0.55 + 0.05 * std::sin(now * 7);
    else if (biting)
        bendTarget = 0.16 + 0.06 * std::abs(std::sin(now * 9));
    _bend += (bendTarget - _bend) * (1 - std::exp(-dt / BEND_LAG));
    if (std::abs(bendTarget - _bend) < 0.0001)
        _bend = bendTarget;
    pose.bend = _bend;

    // Rings: a slow one now and then on a still float, a wake when it drags,
    // quick ones while a fish tugs at it.
    if (!hooked && now >= _nextRing) {
        if (biting) {
            addRing(_float, now, 1.4, 1.0);
            _nextRing = now + 0.35;
        } else if (speed > 6) {
            addRing(_float, now, 1.3, 0.6);
            _nextRing = now + 0.14;
        } else {
            addRing(_float, now, 2.6, 0.45);
            _nextRing = now + 1.8;
        }
    }
    _rings.erase(std::remove_if(_rings.begin(), _rings.end(),
                                [now](const Ring& r) { return now - r.born > r.life; }),
                 _rings.end());
    for (const Ring& r : _rings) {
        if (now >= r.born)
            pose.rings.push_back(Pose::Ring{r.at, (now - r.born) / r.life, r.strength});
    }

    // The fish comes up out of the water to hang under the tip, and swings.
    const QPointF hang = _tip + FISH_BELOW_TIP;
    if (hooked && _fishBorn > -100) {
        const double rise = std::clamp((now - _fishBorn) / FISH_RISE, 0.0, 1.0);
        const double eased = 1 - (1 - rise) * (1 - rise);
        pose.fish = true;
        pose.fishKind = _target.fishKind;
        pose.fishAt = _fishFrom + (hang - _fishFrom) * eased;
        pose.fishAlpha = std::min(1.0, 0.4 + rise);
        pose.fishSwing = 12 * std::sin(now * 2.3) + 7 * std::sin(now * 11.0) * (1.2 - rise);
    } else if (now - _fishGone < FISH_FADE) {
        pose.fish = true;
        pose.fishKind = _goneKind;
        pose.fishAt = hang;
        pose.fishAlpha = 1 - (now - _fishGone) / FISH_FADE;
    }

    if (pose.fish && hooked) {
        // The float rides on the line above the fish.
        const QPointF mouth = pose.fishAt - QPointF(0, 24);
        pose.floatOnWater = false;
        pose.floatAt = _tip + (mouth - _tip) * 0.45;
        _float = _target.floatAt;
    } else {
        pose.floatAt = _float;
        // A gentle rise and fall on the water; a bite pulls it down hard, now and then under.
        double dip = 0.8 * std::sin(now * 1.7);
        if (biting) {
            const double t = now - _biteBorn;
            dip = 4 * std::sin(t * 13) + (std::fmod(t, 1.1) < 0.35 ? 9 : 0);
        }
        pose.floatDip = dip;
    }

    // Drops thrown up by the ground-bait fall back within a second.
    const double age = now - _splashBorn;
    if (age >= 0 && age < SPLASH_WHITE_LIFE) {
        pose.splashAt = _splashAt;
        pose.splashAge = age / SPLASH_WHITE_LIFE;
    }
    if (age >= 0 && age < SPLASH_DROPS_LIFE) {
        for (int i = 0; i < SPLASH_DROPS; ++i) {
            const double angle = M_PI * (0.12 + 0.76 * noise(_splashSeed, i));
            const double v = 80 + 110 * noise(_splashSeed, 50 + i);
            const double x = std::cos(angle) * v * age * 0.9;
            const double y = -std::sin(angle) * v * age + 300 * age * age;
            pose.drops.push_back(Pose::Drop{_splashAt + QPointF(x, std::min(y, 2.0)),
                                            1.6 + 2.4 * noise(_splashSeed, 80 + i),
                                            1 - age / SPLASH_DROPS_LIFE});
        }
    }
    return pose;
}
