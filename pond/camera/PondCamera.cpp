#include "PondCamera.h"

#include <QDateTime>

#include <cstdio>

namespace {

constexpr int FRAME_MS = 1000 / StreamEncoder::FRAMES_PER_SECOND;
// Further behind than this (the machine stalled) the stream's clock starts again.
constexpr qint64 MAX_BEHIND = StreamEncoder::FRAMES_PER_SECOND / 2;

} // namespace

PondCamera::PondCamera(const CameraSettings& settings, QObject* parent)
    : QObject(parent), _settings(settings), _encoder(settings.ffmpeg),
      _frame(PondPainter::WIDTH, PondPainter::HEIGHT, QImage::Format_RGB32),
      _yuv(PondPainter::WIDTH, PondPainter::HEIGHT)
{
    _clock.start();
    if (settings.clock.isValid()) {
        const int now = QTime::currentTime().msecsSinceStartOfDay();
        _clockShiftMs = settings.clock.msecsSinceStartOfDay() - now / 60000 * 60000;
    }
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(FRAME_MS);
    connect(&_timer, &QTimer::timeout, this, &PondCamera::onTick);
    SceneState home;
    home.rod = settings.rod;
    _motion.setTarget(home, 0);
}

void PondCamera::start()
{
    _feed = std::make_unique<SceneFeed>(_settings.pond, _settings.adminToken, _settings.rod, this);
    connect(_feed.get(), &SceneFeed::sceneReceived, this, &PondCamera::onScene);
    connect(_feed.get(), &SceneFeed::connectedChanged, this, [this](bool connected) {
        std::fprintf(stderr, "pond-camera %d: %s the pond\n", _settings.rod,
                     connected ? "following" : "lost");
    });
    _feed->start();
    if (!_settings.stream.isEmpty()) {
        // Without waiting for the pond: a picture of the home scene meanwhile.
        onScene(_motion.target());
    }
}

void PondCamera::setScene(const SceneState& scene, double seconds)
{
    _motion.setTarget(scene, seconds);
}

void PondCamera::onScene(const SceneState& scene)
{
    _motion.setTarget(scene, _clock.elapsed() / 1000.0);
    if (_streaming) {
        drawAhead();
        return;
    }
    if (!_feed)
        return;
    const QString name = _settings.stream.isEmpty() ? scene.streamName : _settings.stream;
    if (name.isEmpty())
        return;
    _streaming = true;
    _encoder.start(_settings.videoUrl + QLatin1Char('/') + name);
    _firstFrameMs = _clock.elapsed();
    _written = 0;
    _timer.start();
    onTick();
}

double PondCamera::minuteOfDay(double seconds) const
{
    if (!_streaming)
        return (_settings.clock.isValid() ? _settings.clock.msecsSinceStartOfDay() / 60000.0
                                          : 720) +
               seconds / 60;
    // The local clock, moved to the hour asked for: its seconds still turn with the wall clock's.
    constexpr int DAY_MS = 24 * 3600 * 1000;
    const int ms =
        ((QTime::currentTime().msecsSinceStartOfDay() + _clockShiftMs) % DAY_MS + DAY_MS) % DAY_MS;
    return ms / 60000.0;
}

QRegion PondCamera::draw(double seconds)
{
    const double minute = minuteOfDay(seconds);
    if (DayLight::key(minute) != _lightKey) {
        _lightKey = DayLight::key(minute);
        _painter.setLight(DayLight::at(minute));
    }
    const int whole = int(minute * 60) % (24 * 3600);
    const QString clock = QTime(0, 0).addSecs(whole).toString(QStringLiteral("HH:mm:ss"));
    const Pose pose = _motion.advance(seconds);
    return _painter.paint(
        _frame, pose, QStringLiteral("CAM %1").arg(_settings.rod, 2, 10, QLatin1Char('0')), clock);
}

void PondCamera::drawAhead()
{
    const qint64 now = _clock.elapsed();
    const qint64 due = (now - _firstFrameMs) / FRAME_MS + 1;
    if (_written < due) {
        // This moment's own picture has not gone yet (its tick is late).
        onTick();
        return;
    }
    if (_written > due)
        return;
    // The next picture, drawn for its own moment: the motion it shows is the
    // one the stream's clock gives it.
    _yuv.update(_frame, draw(double(_firstFrameMs + due * FRAME_MS) / 1000.0));
    // One the encoder has no room for is left to the tick.
    if (_encoder.write(_yuv.data()))
        ++_written;
}

void PondCamera::onTick()
{
    const qint64 now = _clock.elapsed();
    const qint64 due = (now - _firstFrameMs) / FRAME_MS + 1;
    if (due - _written > MAX_BEHIND)
        _written = due - 1;
    if (due <= _written)
        return;
    _yuv.update(_frame, draw(now / 1000.0));
    // The stream's clock counts pictures: one that fell behind is made up by
    // sending the same picture twice, so what is shown keeps to the wall clock.
    for (int copies = 0; copies < 2 && _written < due; ++copies) {
        _encoder.write(_yuv.data());
        ++_written;
    }
}
