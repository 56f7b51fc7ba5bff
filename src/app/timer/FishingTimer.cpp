#include "app/timer/FishingTimer.h"

#include "platform/timer/MonotonicClock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

FishingTimer* FishingTimer::getInstance()
{
    // Never deleted: it lives as long as the application, like its other holders.
    static FishingTimer* instance = new FishingTimer();
    return instance;
}

FishingTimer::FishingTimer() : timeout(new QTimer(this))
{
    timeout->setSingleShot(true);
    // A coarse timer may be late by tens of milliseconds every second.
    timeout->setTimerType(Qt::PreciseTimer);
    connect(timeout, &QTimer::timeout, this, &FishingTimer::onTimeout);
}

void FishingTimer::setTime(int seconds)
{
    // The first tick shows one second less than given, as every step does.
    _deadlineMs = MonotonicClock::nowMs() + std::max<qint64>(qint64(seconds) - 1, 0) * STEP_MS;
    step();
}

void FishingTimer::setType(const QString& type)
{
    _type = type;
}

void FishingTimer::stopTimer()
{
    timeout->stop();
}

bool FishingTimer::isCounting() const
{
    return timeout->isActive();
}

void FishingTimer::onTimeout()
{
    const qint64 late = MonotonicClock::nowMs() - _dueMs;
    step();
    if (late > LATE_MS)
        Q_EMIT stepLate(late);
}

void FishingTimer::step()
{
    timeout->stop();
    const qint64 now = MonotonicClock::nowMs();
    // To the nearest second: a step a little early or late still shows its own.
    const qint64 left = std::max<qint64>(_deadlineMs - now, 0);
    _t = int(std::min<qint64>((left + STEP_MS / 2) / STEP_MS, std::numeric_limits<int>::max()));
    FishingTimerEvent event;
    if (_t > 0) {
        // On the deadline's whole seconds, so that lateness never adds up.
        _dueMs = _deadlineMs - qint64(_t - 1) * STEP_MS;
        timeout->start(int(std::clamp<qint64>(_dueMs - now, 0, STEP_MS * 2)));
        int min = _t / 60;
        const int hour = min / 60;
        event.data.sec = _t - 60 * min;
        min -= 60 * hour;
        event.data.hour = hour;
        event.data.min = min;
    }
    Q_EMIT tick(event);
}

QString FishingTimer::leadingZero(qint64 value, int width)
{
    QString digits = QString::number(value);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return digits;
}
