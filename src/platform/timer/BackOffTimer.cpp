/*
 * Keeps the next wait computed ahead: schedule() arms the timer with it and stores the doubled
 * value for the following call.
 */
#include "platform/timer/BackOffTimer.h"

#include <algorithm>

BackOffTimer::BackOffTimer(int firstMs, int maxMs, QObject* parent)
    : QObject(parent), _firstMs(std::max(firstMs, 0)), _maxMs(std::max(maxMs, _firstMs)),
      _nextMs(_firstMs)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &BackOffTimer::due);
}

int BackOffTimer::schedule(qint64 spentMs)
{
    const int wait = _nextMs;
    // Widened so doubling cannot overflow before the cap; the 1 lets a zero wait grow, if _maxMs
    // allows.
    _nextMs = int(std::min<qint64>(std::max<qint64>(qint64(wait) * 2, 1), _maxMs));
    ++_attempts;
    // A wait of 2000 with 500 spent runs 1500, though 2000 is returned.
    _timer.start(int(std::clamp<qint64>(wait - spentMs, 0, wait)));
    return wait;
}

void BackOffTimer::reset()
{
    _timer.stop();
    _nextMs = _firstMs;
    _attempts = 0;
}

void BackOffTimer::stop()
{
    _timer.stop();
}
