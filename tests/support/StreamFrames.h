#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>

// A live stream as a player sees it: ffmpeg plays it with little buffering and
// hands over every picture as 640 × 480 RGB. A thread of its own reads them as
// fast as they come, so that a test or benchmark busy elsewhere never falls
// behind the stream; the last two seconds of pictures wait in arrival order,
// each with the moment it arrived (milliseconds of the steady clock).
class StreamFrames : public QThread
{
public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;

    ~StreamFrames() override;

    void start(const QString& url);
    void stop();

    // The next picture in arrival order; false when none comes in time.
    bool next(QImage* frame, int timeoutMs, qint64* arrivedMs = nullptr);
    // A picture that arrives after this call.
    bool fresh(QImage* frame, int timeoutMs);

    // Waits for a picture for which test holds and gives it; on failure the
    // last picture seen.
    template <typename Test>
    bool waitFor(Test test, QImage* frame, int timeoutMs = 20000, qint64* arrivedMs = nullptr)
    {
        QDeadlineTimer deadline(timeoutMs);
        QImage picture;
        while (next(&picture, int(qMax<qint64>(1, deadline.remainingTime())), arrivedMs)) {
            *frame = picture;
            if (test(picture))
                return true;
        }
        return false;
    }

    // Milliseconds of the clock the arrival times are given in.
    static qint64 nowMs();

protected:
    void run() override;

private:
    struct Frame
    {
        QImage image;
        qint64 arrivedMs;
    };

    QString _url;
    std::atomic<bool> _stopping{false};
    QMutex _mutex;
    QWaitCondition _arrived;
    std::deque<Frame> _frames;
};
