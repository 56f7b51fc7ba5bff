#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <memory>

// Publishes pictures to the video server through ffmpeg: raw 640 × 480 YUV 4:2:0
// pictures on its standard input, out as H.264 (libx264, ultrafast, zero latency,
// yuv420p, a key frame every 25 pictures, i.e. every second) in FLV to an RTMP
// address. A picture that finds ffmpeg still busy with the one before is
// dropped rather than queued, so the stream never lags behind the pond. When
// ffmpeg ends (the video server went away, say) it is started again a second
// later, then after 2, 4 and at most 8 s while it keeps failing, for as long as
// the encoder runs. ffmpeg ends with the camera.
class StreamEncoder : public QObject
{
    Q_OBJECT
public:
    static constexpr int FRAMES_PER_SECOND = 25;
    static constexpr int RESTART_MS = 1000;
    static constexpr int MAX_RESTART_MS = 8000;
    // Running this long, ffmpeg had found the video server.
    static constexpr int HEALTHY_MS = 5000;

    explicit StreamEncoder(const QString& ffmpeg, QObject* parent = nullptr);
    ~StreamEncoder() override;

    void start(const QString& url);
    void stop();
    // frame: 640 × 480 planar YUV 4:2:0. False when it was dropped.
    bool write(const QByteArray& frame);
    bool isRunning() const;
    qint64 processId() const;

signals:
    void restarted();

private:
    void launch();
    void onFinished();

    QString _ffmpeg;
    QString _url;
    std::unique_ptr<QProcess> _process;
    QTimer _restart;
    QElapsedTimer _running;
    bool _wanted = false;
};
