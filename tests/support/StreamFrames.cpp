/*
 * Runs ffmpeg on a thread, cuts its raw output into pictures of a fixed size and queues them under
 * a mutex. next() takes the oldest and waits when there is none; fresh() empties the queue first.
 * Only the newest 50 are kept, so a slow reader loses old pictures instead of holding up the pipe.
 */
#include "StreamFrames.h"

#include "PeerProcess.h"

#include <QMutexLocker>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// 640 × 480 × 3 = 921600 bytes.
constexpr int FRAME_BYTES = StreamFrames::WIDTH * StreamFrames::HEIGHT * 3;
constexpr size_t KEPT = 50;

} // namespace

StreamFrames::~StreamFrames()
{
    stop();
}

qint64 StreamFrames::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StreamFrames::start(const QString& url)
{
    _url = url;
    _stopping = false;
    QThread::start();
}

void StreamFrames::stop()
{
    // run() uses the members, so the thread has to end before they go.
    _stopping = true;
    wait();
}

bool StreamFrames::next(QImage* frame, int timeoutMs, qint64* arrivedMs)
{
    QMutexLocker lock(&_mutex);
    QDeadlineTimer deadline(timeoutMs);
    // A wakeup does not promise a picture, so the queue is checked again; the one deadline covers
    // all the waits.
    while (_frames.empty()) {
        if (!_arrived.wait(&_mutex, deadline))
            return false;
    }
    *frame = _frames.front().image;
    if (arrivedMs)
        *arrivedMs = _frames.front().arrivedMs;
    _frames.pop_front();
    return true;
}

bool StreamFrames::fresh(QImage* frame, int timeoutMs)
{
    {
        // Released before next(), which locks the same mutex.
        QMutexLocker lock(&_mutex);
        _frames.clear();
    }
    return next(frame, timeoutMs);
}

void StreamFrames::run()
{
    // Made here so that it belongs to this thread, which has no event loop and uses the blocking
    // waits.
    QProcess ffmpeg;
    ffmpeg.setChildProcessModifier([] {
        // A player must not outlive its test.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A picture comes through in one read or two, not in sixty-four kilobyte steps.
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    });
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-fflags"), QStringLiteral("nobuffer"),
                  QStringLiteral("-flags"), QStringLiteral("low_delay"),
                  QStringLiteral("-rtmp_live"), QStringLiteral("live"), QStringLiteral("-i"), _url,
                  QStringLiteral("-an"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                  QStringLiteral("-flush_packets"), QStringLiteral("1"), QStringLiteral("-")});
    QByteArray buffer;
    while (!_stopping && ffmpeg.state() != QProcess::NotRunning) {
        if (!ffmpeg.waitForReadyRead(100))
            continue;
        buffer.append(ffmpeg.readAllStandardOutput());
        const qint64 arrived = nowMs();
        qsizetype used = 0;
        // From 2000000 bytes two pictures are cut, with the same arrival time, and 156800 bytes
        // stay for the next read.
        for (; buffer.size() - used >= FRAME_BYTES; used += FRAME_BYTES) {
            // This image only points into the buffer, hence the copy before remove() shifts the
            // bytes.
            const QImage image(reinterpret_cast<const uchar*>(buffer.constData() + used), WIDTH,
                               HEIGHT, WIDTH * 3, QImage::Format_RGB888);
            QMutexLocker lock(&_mutex);
            _frames.push_back(Frame{image.copy(), arrived});
            while (_frames.size() > KEPT)
                _frames.pop_front();
            _arrived.wakeAll();
        }
        buffer.remove(0, used);
    }
    peers::stopProcess(ffmpeg);
}
