/*
 * Keeps for each rod the tip, the line and a fish that goes from none to biting to hooked.
 * Commands, orders and rod status changes come in from outside, while two single-shot timers per
 * rod drive the fish: settle() starts the wait, bite() shows the fish, and hook() records it with
 * the model. The model's running ticket decides whether a fish may come at all. The float's
 * position is not stored but worked out from tip and line whenever it is needed.
 */
#include "RodScenes.h"

#include "PondModel.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// Where the tip may go: against the sky over the far shore's trees, below the
// top of the open band, never over the picture's edges.
constexpr double TIP_LEFT = 170;
constexpr double TIP_RIGHT = 530;
constexpr double TIP_TOP = RodScenes::BAND_TOP + 12;
constexpr double TIP_BOTTOM = RodScenes::WATER_TOP - 46;
const QPointF TIP_HOME(380, 150);
constexpr double LINE_HOME = 0.5;
// The float lies between these rows: far out near the shore, close in above
// the foot of the open band (the float stands some 30 pixels over its row).
constexpr double FLOAT_NEAR_Y = RodScenes::BAND_BOTTOM - 16;
constexpr double FLOAT_FAR_Y = RodScenes::WATER_TOP + 24;
// A splash rises a few pixels over where the drops fall.
constexpr double SPLASH_LOWEST = RodScenes::BAND_BOTTOM - 10;
// A hooked fish hangs this far under the tip.
constexpr double FISH_DROP = 84;

constexpr int STATUS = 0;
constexpr int MOVE_N = 1;
constexpr int MOVE_NW = 8;
constexpr int PULL = 9;
constexpr int RELEASE = 10;

// Unit steps of the eight directions, north first, clockwise; y grows downwards.
const QPointF DIRECTIONS[] = {{0, -1}, {M_SQRT1_2, -M_SQRT1_2}, {1, 0},  {M_SQRT1_2, M_SQRT1_2},
                              {0, 1},  {-M_SQRT1_2, M_SQRT1_2}, {-1, 0}, {-M_SQRT1_2, -M_SQRT1_2}};

const char* const FISH_KINDS[] = {"perch", "roach", "bream", "carp"};

QString fishState(RodScenes::Fish fish)
{
    switch (fish) {
    case RodScenes::Fish::Biting:
        return QStringLiteral("biting");
    case RodScenes::Fish::Hooked:
        return QStringLiteral("hooked");
    case RodScenes::Fish::None:
        break;
    }
    return QStringLiteral("none");
}

QJsonObject point(const QPointF& p)
{
    return {{QStringLiteral("x"), qRound(p.x())}, {QStringLiteral("y"), qRound(p.y())}};
}

} // namespace

// The limits are put in order first: 5000 and 3000 become 5000 and 5000, and a negative minimum
// becomes 0. _biteMaxMs reads _biteMinMs, so the latter must stay declared first.
RodScenes::RodScenes(PondModel* model, int biteMinMs, int biteMaxMs, QObject* parent)
    : QObject(parent), _model(model), _biteMinMs(std::max(0, biteMinMs)),
      _biteMaxMs(std::max(_biteMinMs, biteMaxMs))
{
    for (int n = 1; n <= model->rodCount(); ++n) {
        auto scene = std::make_unique<Scene>();
        scene->number = n;
        scene->biteTimer.setSingleShot(true);
        scene->hookTimer.setSingleShot(true);
        scene->hookTimer.setInterval(BITE_SHOW_MS);
        // The timer handlers hold this raw pointer. It stays valid when the vector grows because
        // only the unique_ptr moves, not the Scene.
        Scene* s = scene.get();
        connect(&scene->biteTimer, &QTimer::timeout, this, [this, s] { bite(*s); });
        connect(&scene->hookTimer, &QTimer::timeout, this, [this, s] { hook(*s); });
        restore(*scene);
        _scenes.push_back(std::move(scene));
    }
}

RodScenes::~RodScenes() = default;

RodScenes::Scene* RodScenes::find(int rod)
{
    if (rod < 1 || rod > int(_scenes.size()))
        return nullptr;
    // Rods are numbered from 1, so rod 1 is element 0.
    return _scenes[size_t(rod - 1)].get();
}

const RodScenes::Scene* RodScenes::find(int rod) const
{
    if (rod < 1 || rod > int(_scenes.size()))
        return nullptr;
    return _scenes[size_t(rod - 1)].get();
}

// Stops both timers so that an earlier wait cannot put a fish on the restored scene. It emits
// nothing, which leaves the signal to reset() and keeps the constructor quiet.
void RodScenes::restore(Scene& scene)
{
    scene.biteTimer.stop();
    scene.hookTimer.stop();
    scene.tip = TIP_HOME;
    scene.line = LINE_HOME;
    scene.fish = Fish::None;
    scene.fishKind.clear();
    scene.splashes = 0;
    scene.splashAt = {};
    scene.catches = 0;
}

void RodScenes::reset()
{
    for (auto& scene : _scenes) {
        restore(*scene);
        emit sceneChanged(scene->number);
    }
}

QPointF RodScenes::floatAt(const Scene& scene) const
{
    // A raised tip and a longer line both put the float farther out, where the
    // picture shows it higher and nearer the middle.
    const double raised = (TIP_BOTTOM - scene.tip.y()) / (TIP_BOTTOM - TIP_TOP);
    // At the home position raised is (184 - 150) / 60 = 0.57, so with half the line out far is
    // 0.325 + 0.198 = 0.52. The float then lies at about (356, 301).
    const double far = std::clamp(0.65 * scene.line + 0.35 * raised, 0.0, 1.0);
    const double y = FLOAT_NEAR_Y - (FLOAT_NEAR_Y - FLOAT_FAR_Y) * far;
    // The farther out the float is, the more its sideways offset from the middle shrinks, from the
    // full offset at far 0 to 0.8 of it at far 1.
    const double x = WIDTH / 2.0 + (scene.tip.x() - WIDTH / 2.0) * (0.8 + 0.2 * (1 - far)) - 18;
    return {x, y};
}

QPointF RodScenes::fishAt(const Scene& scene) const
{
    return scene.tip + QPointF(4, FISH_DROP);
}

QJsonObject RodScenes::scene(int rod) const
{
    const Scene* s = find(rod);
    if (!s)
        return {};
    QJsonObject fish{{QStringLiteral("state"), fishState(s->fish)}};
    if (s->fish != Fish::None)
        fish.insert(QStringLiteral("kind"), s->fishKind);
    // Only a hooked fish has a position; a biting one is given by state and kind alone.
    if (s->fish == Fish::Hooked) {
        const QJsonObject at = point(fishAt(*s));
        fish.insert(QStringLiteral("x"), at.value(QStringLiteral("x")));
        fish.insert(QStringLiteral("y"), at.value(QStringLiteral("y")));
    }
    QJsonObject splash = point(s->splashAt);
    splash.insert(QStringLiteral("count"), s->splashes);
    // The line is rounded to three places so that the error gathered by repeated steps of 0.025
    // does not show.
    return {{QStringLiteral("rod"), s->number},
            {QStringLiteral("stream_name"), _model->streamName(s->number)},
            {QStringLiteral("fishing"), !_model->runningTicket(s->number).isEmpty()},
            {QStringLiteral("tip"), point(s->tip)},
            {QStringLiteral("line"), std::round(s->line * 1000) / 1000},
            {QStringLiteral("float"), point(floatAt(*s))},
            {QStringLiteral("fish"), fish},
            {QStringLiteral("splash"), splash},
            {QStringLiteral("catches"), s->catches}};
}

QJsonObject RodScenes::report() const
{
    QJsonArray scenes;
    for (const auto& s : _scenes)
        scenes.append(scene(s->number));
    return {{QStringLiteral("result"), true}, {QStringLiteral("scenes"), scenes}};
}

QJsonObject RodScenes::forceCatch(int rod)
{
    Scene* s = find(rod);
    if (!s)
        return {{QStringLiteral("result"), false},
                {QStringLiteral("message"), QStringLiteral("no such rod")}};
    if (_model->runningTicket(rod).isEmpty())
        return {{QStringLiteral("result"), false},
                {QStringLiteral("message"), QStringLiteral("no period runs on this rod")}};
    if (s->fish == Fish::Hooked)
        return {{QStringLiteral("result"), false},
                {QStringLiteral("message"), QStringLiteral("a fish is on the line already")}};
    // A fish that is already biting keeps its kind, so the one shown is the one landed.
    if (s->fish == Fish::None)
        s->fishKind = QLatin1String(
            FISH_KINDS[QRandomGenerator::global()->bounded(int(std::size(FISH_KINDS)))]);
    hook(*s);
    QJsonObject answer = scene(rod);
    answer.insert(QStringLiteral("result"), true);
    return answer;
}

void RodScenes::onCommand(int rod, int command)
{
    Scene* s = find(rod);
    if (!s || command == STATUS || command > RELEASE)
        return;
    if (command >= MOVE_N && command <= MOVE_NW) {
        // A diagonal step is as long as a straight one: code 2 moves the tip about 2.83 pixels
        // right and 2.83 up.
        const QPointF step = DIRECTIONS[command - MOVE_N] * MOVE_STEP;
        const QPointF tip(std::clamp(s->tip.x() + step.x(), TIP_LEFT, TIP_RIGHT),
                          std::clamp(s->tip.y() + step.y(), TIP_TOP, TIP_BOTTOM));
        // A tip held at its limit has not moved, so the wait for a bite runs on and no signal goes
        // out.
        if (tip == s->tip)
            return;
        s->tip = tip;
    } else {
        // The strike uses up the packet: the line keeps its length, and hook() emits the signal
        // itself.
        if (command == PULL && s->fish == Fish::Biting) {
            // A strike in time.
            hook(*s);
            return;
        }
        // Pulling shortens the line, so 20 pulls take it from 0.5 to 0.
        const double line =
            std::clamp(s->line + (command == PULL ? -LINE_STEP : LINE_STEP), 0.0, 1.0);
        if (line == s->line)
            return;
        s->line = line;
    }
    settle(*s);
    emit sceneChanged(rod);
}

void RodScenes::onOrder(int rod, const QString& kind, const QString& detail)
{
    Q_UNUSED(detail);
    Scene* s = find(rod);
    if (!s)
        return;
    if (kind == QLatin1String("lure")) {
        splash(*s);
    } else if (kind == QLatin1String("take_off")) {
        // Without this check an order on an empty hook would restart the wait for a bite through
        // takeOff().
        if (s->fish == Fish::None)
            return;
        takeOff(*s);
    } else {
        return;
    }
    emit sceneChanged(rod);
}

void RodScenes::onRodStatusChanged(int rod)
{
    Scene* s = find(rod);
    if (!s)
        return;
    // takeOff() ends in settle(), which starts no new wait here because no ticket is running. With
    // no fish on, a wait may still be under way and is stopped below.
    if (_model->runningTicket(rod).isEmpty()) {
        // The operator clears the line between users.
        if (s->fish != Fish::None)
            takeOff(*s);
        s->biteTimer.stop();
    } else if (s->fish == Fish::None && !s->biteTimer.isActive()) {
        // Reached only when no wait is running, so repeated status changes do not keep putting the
        // bite off.
        settle(*s);
    }
    emit sceneChanged(rod);
}

void RodScenes::settle(Scene& scene)
{
    // Fish come to a float that lies still; every movement starts the wait again.
    if (scene.fish != Fish::None || _biteMaxMs <= 0 ||
        _model->runningTicket(scene.number).isEmpty())
        return;
    // The upper bound is exclusive, hence the + 1: limits of 3000 and 5000 can give exactly 5000.
    // Starting an active timer restarts it.
    scene.biteTimer.start(QRandomGenerator::global()->bounded(_biteMinMs, _biteMaxMs + 1));
}

void RodScenes::bite(Scene& scene)
{
    // Checked again because the scene or the period may have changed since settle() started the
    // timer.
    if (scene.fish != Fish::None || _model->runningTicket(scene.number).isEmpty())
        return;
    scene.fish = Fish::Biting;
    scene.fishKind =
        QLatin1String(FISH_KINDS[QRandomGenerator::global()->bounded(int(std::size(FISH_KINDS)))]);
    scene.hookTimer.start();
    emit sceneChanged(scene.number);
}

// Reached when the bite has been shown long enough, on a pull during the bite, and from
// forceCatch(). Both timers are stopped first so that one fish cannot be recorded twice. fishKind
// must be set before the call.
void RodScenes::hook(Scene& scene)
{
    scene.hookTimer.stop();
    scene.biteTimer.stop();
    // Only a catch the operator's list knows of goes on the line.
    if (!_model->recordCatch(scene.number, scene.fishKind)) {
        scene.fish = Fish::None;
        scene.fishKind.clear();
    } else {
        scene.fish = Fish::Hooked;
        ++scene.catches;
    }
    emit sceneChanged(scene.number);
}

// The fish must be cleared before settle(), which returns at once while one is on. The catch count
// stays, and the signal is left to the callers.
void RodScenes::takeOff(Scene& scene)
{
    scene.hookTimer.stop();
    scene.fish = Fish::None;
    scene.fishKind.clear();
    settle(scene);
}

void RodScenes::splash(Scene& scene)
{
    auto* random = QRandomGenerator::global();
    // Upper bounds are exclusive, so the splash falls up to 36 pixels to either side, and from 14
    // above to 10 below the float.
    const QPointF at = floatAt(scene) + QPointF(random->bounded(-36, 37), random->bounded(-14, 11));
    scene.splashAt = {std::clamp(at.x(), 20.0, WIDTH - 20.0),
                      std::clamp(at.y(), WATER_TOP + 24.0, SPLASH_LOWEST)};
    ++scene.splashes;
    // Ground-bait draws the fish: the wait for a bite is halved.
    if (scene.biteTimer.isActive())
        scene.biteTimer.start(scene.biteTimer.remainingTime() / 2);
}
