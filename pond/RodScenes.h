#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class PondModel;

// What each rod's camera shows, kept by the pond so that the picture, the
// operator's lists and the admin calls tell one story: where the rod tip is,
// how much line is out and so where the float lies, what is on the hook, and
// the last ground-bait splash. Positions are pixels of the camera's 640 × 480
// picture, whose far shore meets the water at y WATER_TOP: the tip stays above
// it, the float, the splashes and a hooked fish below.
//
// The picture is framed for the fishing screen, whose user info panel covers
// its top and whose tools panel its foot: the tip, the float and the splashes
// keep to the rows between, BAND_TOP to BAND_BOTTOM, however the rod is driven.
//
// The rod server's packets move the tip (codes 1-8, 4 pixels a packet) and pull
// in or let out the line (9, 10); the tool orders "lure" (a splash near the
// float) and "take_off" (the fish goes) change it too. The pond decides when a
// fish bites: a while after the float last moved, only during a running period.
// A bite shows for a moment, then the fish is hooked and the catch is recorded
// with the model; pulling during a bite hooks it at once. A period's end takes
// any fish off. sceneChanged follows every change. Runs on the model's thread.
class RodScenes : public QObject
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    static constexpr int WATER_TOP = 230;
    static constexpr int BAND_TOP = 112;
    static constexpr int BAND_BOTTOM = 368;
    static constexpr double MOVE_STEP = 4;
    static constexpr double LINE_STEP = 0.025;
    static constexpr int BITE_SHOW_MS = 2500;

    enum class Fish
    {
        None,
        Biting,
        Hooked
    };

    // Natural bites come biteMinMs to biteMaxMs after the float settles; 0 for
    // none (the admin call still lands a fish).
    RodScenes(PondModel* model, int biteMinMs, int biteMaxMs, QObject* parent = nullptr);
    ~RodScenes() override;

    // One rod's scene as the cameras read it; an empty object for no such rod.
    QJsonObject scene(int rod) const;
    // Every rod's scene, for the admin call.
    QJsonObject report() const;
    // Lands a fish on the rod now; refused without a running period.
    QJsonObject forceCatch(int rod);
    // Every rod back to its first position, nothing on the hooks, counts zero.
    void reset();

    void onCommand(int rod, int command);
    void onOrder(int rod, const QString& kind, const QString& detail);
    void onRodStatusChanged(int rod);

signals:
    void sceneChanged(int rod);

private:
    struct Scene
    {
        int number = 0;
        QPointF tip;
        double line = 0.5; // 0 drawn in .. 1 let out
        Fish fish = Fish::None;
        QString fishKind;
        int splashes = 0;
        QPointF splashAt;
        int catches = 0;
        QTimer biteTimer;
        QTimer hookTimer;
    };

    Scene* find(int rod);
    const Scene* find(int rod) const;
    void restore(Scene& scene);
    QPointF floatAt(const Scene& scene) const;
    QPointF fishAt(const Scene& scene) const;
    void settle(Scene& scene);
    void bite(Scene& scene);
    void hook(Scene& scene);
    void takeOff(Scene& scene);
    void splash(Scene& scene);

    PondModel* _model;
    int _biteMinMs;
    int _biteMaxMs;
    std::vector<std::unique_ptr<Scene>> _scenes;
};
