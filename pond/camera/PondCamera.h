#pragma once

#include "CameraSettings.h"
#include "PondPainter.h"
#include "SceneFeed.h"
#include "SceneMotion.h"
#include "StreamEncoder.h"
#include "YuvFrame.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>

// One rod's camera: follows the rod's scene from the pond's feed, draws it 25
// times a second in the light of the hour and hands every picture to the
// encoder. The stream starts once its name is known (from the settings or the
// pond's first report) and goes on while the pond is away, showing the last
// scene, until the camera ends. Everything runs on the main thread; a picture
// takes a few milliseconds of the 40 between two.
//
// A change of the scene need not wait for the next tick: it is drawn at once
// as the stream's next picture, showing the moment that picture stands for,
// and that picture's own tick then passes without one. So the stream keeps
// its 25 pictures a second and is never more than one picture ahead of the
// wall clock, while a move of the rod is on its way within milliseconds.
class PondCamera : public QObject
{
    Q_OBJECT
public:
    explicit PondCamera(const CameraSettings& settings, QObject* parent = nullptr);

    void start();
    // Draws the picture at this moment of motion (seconds) over the last one;
    // returns where it changed. Before the stream starts (a snapshot) the
    // picture's clock stands at the hour asked for plus these seconds.
    QRegion draw(double seconds);
    const QImage& picture() const { return _frame; }
    // The scene from this moment of motion on, for a snapshot.
    void setScene(const SceneState& scene, double seconds);
    void onScene(const SceneState& scene);

private:
    void onTick();
    // The scene changed while streaming: its picture goes out now if the stream allows.
    void drawAhead();
    double minuteOfDay(double seconds) const;

    CameraSettings _settings;
    std::unique_ptr<SceneFeed> _feed;
    SceneMotion _motion;
    PondPainter _painter;
    StreamEncoder _encoder;
    QTimer _timer;
    QElapsedTimer _clock;
    QImage _frame;
    YuvFrame _yuv;
    int _lightKey = -1;
    qint64 _written = 0; // pictures handed over since the stream began
    qint64 _firstFrameMs = 0;
    int _clockShiftMs = 0; // from the local clock to the picture's
    bool _streaming = false;
};
