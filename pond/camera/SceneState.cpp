/*
 * Reads a pond report by starting from the defaults of SceneState and overwriting one field after
 * another, so a missing or mistyped field costs only itself. Just two things reject the whole
 * text: it is not a JSON object, or it has no number for the rod. The order of reading matters,
 * because the tip and the float serve as fallbacks for the fish and the splash and must be settled
 * first.
 */
#include "SceneState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double WIDTH = 640;
constexpr double HEIGHT = 480;

// Both coordinates must be numbers, or the fallback is taken whole: a reported x is never paired
// with a fallback y. For x 700 and y -5 the result is (640, 0).
QPointF pointOf(const QJsonValue& value, const QPointF& fallback)
{
    const QJsonObject o = value.toObject();
    if (!o.value(QStringLiteral("x")).isDouble() || !o.value(QStringLiteral("y")).isDouble())
        return fallback;
    return {std::clamp(o.value(QStringLiteral("x")).toDouble(), 0.0, WIDTH),
            std::clamp(o.value(QStringLiteral("y")).toDouble(), 0.0, HEIGHT)};
}

} // namespace

std::optional<SceneState> SceneState::fromJson(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    if (!o.value(QStringLiteral("rod")).isDouble())
        return std::nullopt;
    SceneState s;
    s.rod = o.value(QStringLiteral("rod")).toInt();
    // The name goes into the video server's address.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // A missing name reads as an empty string, which fails the pattern as well and leaves
    // streamName empty.
    const QString name = o.value(QStringLiteral("stream_name")).toString();
    if (plainName.match(name).hasMatch())
        s.streamName = name;
    s.fishing = o.value(QStringLiteral("fishing")).toBool();
    s.tip = pointOf(o.value(QStringLiteral("tip")), s.tip);
    s.line = std::clamp(o.value(QStringLiteral("line")).toDouble(s.line), 0.0, 1.0);
    s.floatAt = pointOf(o.value(QStringLiteral("float")), s.floatAt);
    const QJsonObject fish = o.value(QStringLiteral("fish")).toObject();
    const QString state = fish.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("biting"))
        s.fish = Fish::Biting;
    else if (state == QLatin1String("hooked"))
        s.fish = Fish::Hooked;
    s.fishKind = fish.value(QStringLiteral("kind")).toString().left(32);
    // Without a place of its own the fish hangs below the tip just read: a tip at (380, 150) puts
    // it at (384, 234).
    s.fishAt = pointOf(fish, s.tip + QPointF(4, 84));
    const QJsonObject splash = o.value(QStringLiteral("splash")).toObject();
    s.splashes = std::max(0, splash.value(QStringLiteral("count")).toInt());
    s.splashAt = pointOf(splash, s.floatAt);
    s.catches = std::max(0, o.value(QStringLiteral("catches")).toInt());
    return s;
}
