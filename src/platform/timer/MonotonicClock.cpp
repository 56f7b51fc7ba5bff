/*
 * Reads the system's monotonic time in milliseconds and adds an offset that skip() can only raise.
 */
#include "platform/timer/MonotonicClock.h"

#include <QElapsedTimer>

#include <atomic>

#if defined(Q_OS_LINUX)
#include <time.h>
#endif

namespace {

std::atomic<qint64> skipped{0};

qint64 systemMs()
{
#if defined(Q_OS_LINUX) && defined(CLOCK_BOOTTIME)
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
    // Also reached when clock_gettime fails. The static is started once, so the count begins at
    // the first call that gets here.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

} // namespace

qint64 MonotonicClock::nowMs()
{
    return systemMs() + skipped.load();
}

void MonotonicClock::skip(qint64 ms)
{
    if (ms > 0)
        skipped += ms;
}
