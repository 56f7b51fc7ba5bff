#pragma once

#include <QObject>
#include <QTimer>

// The wait between attempts to bring a lost connection back: firstMs before the
// first attempt, then twice the previous wait before each further one, never
// more than maxMs. due() comes when the wait is over; the owner makes its
// attempt then, and calls schedule() again if it fails or reset() once it has
// worked. Single-shot, on the owner's thread.
class BackOffTimer : public QObject
{
    Q_OBJECT
public:
    BackOffTimer(int firstMs, int maxMs, QObject* parent = nullptr);

    // Starts the next wait and returns its length; a wait already running is
    // replaced by it. spentMs of it have passed already (an attempt that took
    // that long before it failed): due() comes that much sooner, at once if the
    // attempt took the whole wait.
    int schedule(qint64 spentMs = 0);
    // Stops a running wait; the next schedule() waits firstMs again.
    void reset();
    // Stops a running wait; the next schedule() goes on from where it was.
    void stop();
    // reset(), as a screen part is taken down.
    void destroy() { reset(); }
    bool isScheduled() const { return _timer.isActive(); }
    // How many waits have started since the last reset().
    int attempts() const { return _attempts; }

Q_SIGNALS:
    void due();

private:
    int _firstMs;
    int _maxMs;
    int _nextMs;
    int _attempts = 0;
    QTimer _timer;
};
