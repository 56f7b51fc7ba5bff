#include "app/timer/Countdown.h"

#include <QTimer>

#include <algorithm>

namespace {

// In milliseconds, far from where the arithmetic below would overflow.
qint64 millisecondsOf(qint64 seconds)
{
    return std::clamp(seconds, -Countdown::LIMIT, Countdown::LIMIT) * 1000;
}

} // namespace

Countdown::Countdown(qint64 now, qint64 event, Writer tfield, QObject* parent)
    : QObject(parent), _nowDate(millisecondsOf(now)), _eventDate(millisecondsOf(event)),
      _tfield(std::move(tfield)), _timer(new QTimer(this))
{
    connect(_timer, &QTimer::timeout, this, &Countdown::update);
}

void Countdown::startTimer(int intervalMs)
{
    _timer->setInterval(intervalMs);
    _timer->start();
    update();
}

void Countdown::stopTimer()
{
    const bool wasRunning = _timer->isActive();
    _timer->stop();
    if (wasRunning)
        Q_EMIT timerStopped();
}

bool Countdown::isRunning() const
{
    return _timer->isActive();
}

QString Countdown::format(qint64 secondsLeft)
{
    const qint64 h = secondsLeft / 3600;
    const qint64 m = secondsLeft / 60 % 60;
    const qint64 s = secondsLeft % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

void Countdown::update()
{
    _nowDate += 1000;
    // The real difference of the two instants: a Monday opening seen on a Saturday
    // is more than a day away, and the notice must not close a day early.
    const qint64 left = (_eventDate - _nowDate) / 1000;
    if (left <= 0) {
        stopTimer();
        return;
    }
    if (_tfield)
        _tfield(format(left));
}
