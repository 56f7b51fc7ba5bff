#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <optional>

// One rod's scene as the pond reports it, in pixels of the 640 × 480 picture.
// Read from the pond's JSON text; positions outside the picture are brought
// inside it and unknown words read as nothing on the hook, so a faulty report
// can move things but never break the drawing.
struct SceneState
{
    enum class Fish
    {
        None,
        Biting,
        Hooked
    };

    int rod = 0;
    QString streamName;
    bool fishing = false;
    QPointF tip{380, 150};
    double line = 0.5;
    QPointF floatAt{356, 301};
    Fish fish = Fish::None;
    QString fishKind;
    QPointF fishAt;
    int splashes = 0;
    QPointF splashAt;
    int catches = 0;

    // Empty when the text is no scene at all.
    static std::optional<SceneState> fromJson(const QByteArray& text);
};
