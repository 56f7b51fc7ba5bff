#include "StreamEncoder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

QStringList arguments(const QString& url)
{
    const QString size = QStringLiteral("%1x%2").arg(WIDTH).arg(HEIGHT);
    const QString rate = QString::number(StreamEncoder::FRAMES_PER_SECOND);
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), QStringLiteral("-video_size"), size,
            QStringLiteral("-framerate"), rate, QStringLiteral("-i"), QStringLiteral("pipe:0"),
            QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-tune"),
            QStringLiteral("zerolatency"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            // A key frame every second exactly, where a new player starts.
            QStringLiteral("-g"), rate, QStringLiteral("-keyint_min"), rate,
            QStringLiteral("-sc_threshold"), QStringLiteral("0"),
            // One thread keeps a small picture cheapest.
            QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-f"),
            QStringLiteral("flv"), url};
}

} // namespace

StreamEncoder::StreamEncoder(const QString& ffmpeg, QObject* parent)
    : QObject(parent), _ffmpeg(ffmpeg)
{
    _restart.setSingleShot(true);
    // The first wait doubles to this.
    _restart.setInterval(RESTART_MS / 2);
    connect(&_restart, &QTimer::timeout, this, &StreamEncoder::launch);
}

StreamEncoder::~StreamEncoder()
{
    stop();
}

void StreamEncoder::start(const QString& url)
{
    stop();
    _url = url;
    _wanted = true;
    launch();
}

void StreamEncoder::stop()
{
    _wanted = false;
    _restart.stop();
    if (!_process)
        return;
    _process->disconnect(this);
    // Its input ends: ffmpeg sends what it has and leaves.
    _process->closeWriteChannel();
    if (!_process->waitForFinished(2000)) {
        _process->kill();
        _process->waitForFinished(1000);
    }
    _process.reset();
}

void StreamEncoder::launch()
{
    if (!_wanted)
        return;
    _process = std::make_unique<QProcess>();
    _process->setChildProcessModifier([] {
        // ffmpeg must not outlive a camera that is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A picture goes through the pipe in one or two writes, not twenty.
        fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
    });
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process->setStandardOutputFile(QProcess::nullDevice());
    connect(_process.get(), &QProcess::finished, this, &StreamEncoder::onFinished);
    connect(_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFinished();
    });
    _running.start();
    _process->start(_ffmpeg, arguments(_url));
}

void StreamEncoder::onFinished()
{
    if (!_process)
        return;
    // A video server that stays away is asked less and less often.
    const int wait = _running.elapsed() < HEALTHY_MS
                         ? std::min(_restart.interval() * 2, MAX_RESTART_MS)
                         : RESTART_MS;
    _restart.setInterval(wait);
    std::fprintf(stderr, "pond-camera: ffmpeg stopped; trying again in %d s\n", wait / 1000);
    _process.release()->deleteLater();
    if (_wanted)
        _restart.start();
    emit restarted();
}

bool StreamEncoder::isRunning() const
{
    return _process && _process->state() == QProcess::Running;
}

qint64 StreamEncoder::processId() const
{
    return _process ? _process->processId() : 0;
}

bool StreamEncoder::write(const QByteArray& frame)
{
    if (!isRunning() || frame.size() != WIDTH * HEIGHT * 3 / 2)
        return false;
    // Still a whole picture behind: this one would only add delay.
    if (_process->bytesToWrite() >= frame.size())
        return false;
    return _process->write(frame) == frame.size();
}
