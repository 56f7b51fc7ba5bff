#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// nginx with the RTMP module on a free loopback port, serving the application
// "flvplayback", and ffmpeg test-picture publishers feeding it. Everything runs
// as the current user with its state in a temporary directory and is stopped
// when the object goes.
//
// Live mode: a stream nobody publishes is answered "No such stream"
// (NetStream.Play.StreamNotFound). On-demand mode serves an empty directory
// instead, so a missing stream is answered "Video on demand stream not found";
// nginx sends that answer on every play there, so nothing live plays in it.
class RtmpServer
{
public:
    enum class Mode
    {
        Live,
        OnDemand
    };

    RtmpServer();
    ~RtmpServer();

    bool start(Mode mode = Mode::Live);
    void stop();
    // Starts nginx again on the same port and in the same mode, as a video
    // server coming back after a crash; the publishers are not started again.
    bool restart();

    // Publishes a 25 fps test picture with a key frame every second.
    bool publish(const QString& name, const QSize& size = QSize(640, 480));
    // Publishes a picture that is `first` for about `seconds`, then `second`,
    // in one unbroken stream (the size changes in-band, as a camera that is
    // reconfigured would do it).
    bool publishResizing(const QString& name, const QSize& first, const QSize& second,
                         int seconds = 2);
    // Waits until a player gets a picture of the stream.
    bool waitPlayable(const QString& name, int timeoutMs = 15000);

    quint16 port() const { return _port; }
    QString applicationUrl() const;
    QString streamUrl(const QString& name) const;
    const QString& errorString() const { return _error; }
    // nginx's.
    qint64 processId() const { return _nginx ? _nginx->processId() : 0; }
    // The publisher of the stream `name` started last, 0 when there is none.
    qint64 publisherId(const QString& name) const;

private:
    bool startPublisher(const QString& name, const QStringList& arguments);
    bool launchNginx();

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _nginx;
    std::vector<std::unique_ptr<QProcess>> _publishers;
    std::vector<QString> _publisherNames;
    quint16 _port = 0;
    QString _error;
};
