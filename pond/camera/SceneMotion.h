#pragma once

#include "SceneState.h"

#include <QPointF>
#include <QString>

#include <vector>

// What one picture shows at one moment: the reported scene with motion laid
// over it. The rod tip catches up with a new position within a few pictures,
// the float drags behind it leaving rings, a bite makes the float bob and dip,
// a hooked fish rises out of the water and swings under the tip, and a
// ground-bait order bursts into drops and rings where the pond put it.
struct Pose
{
    struct Ring
    {
        QPointF at;
        double age = 0; // 0..1 of its life
        double strength = 1;
    };
    struct Drop
    {
        QPointF at;
        double radius = 1;
        double alpha = 1;
    };

    double time = 0; // seconds; drives the water's shimmer
    QPointF tip;
    double bend = 0; // how much the rod bows, 0..1
    QPointF floatAt; // where the float meets the water, or its place on the line
    bool floatOnWater = true;
    double floatDip = 0; // pixels pulled under
    bool fish = false;
    QString fishKind;
    QPointF fishAt;       // the fish's middle
    double fishSwing = 0; // degrees
    double fishAlpha = 0;
    std::vector<Ring> rings;
    std::vector<Drop> drops;
    // The white water where ground-bait struck, while it lasts.
    QPointF splashAt;
    double splashAge = -1; // 0..1, or -1 for none
};

class SceneMotion
{
public:
    // Times are seconds of a clock that only goes forward.
    void setTarget(const SceneState& scene, double now);
    Pose advance(double now);
    const SceneState& target() const { return _target; }

private:
    struct Ring
    {
        QPointF at;
        double born;
        double life;
        double strength;
    };

    void addRing(const QPointF& at, double now, double life, double strength);

    SceneState _target;
    bool _started = false;
    double _last = 0;
    QPointF _tip{380, 100};
    QPointF _float{340, 330};
    double _bend = 0.12;
    double _nextRing = 0;
    std::vector<Ring> _rings;
    // Ground-bait: when it landed, where, and the seed of its drops.
    double _splashBorn = -100;
    QPointF _splashAt;
    int _splashSeed = 0;
    // The fish: when it came out of the water, or went.
    double _fishBorn = -100;
    double _fishGone = -100;
    QString _goneKind;
    QPointF _fishFrom;
    double _biteBorn = -100;
};
