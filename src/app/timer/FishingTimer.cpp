#include "app/timer/FishingTimer.h"

#include <QTimer>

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
    connect(timeout, &QTimer::timeout, this, &FishingTimer::step);
}

void FishingTimer::setTime(int seconds)
{
    _t = seconds;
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

void FishingTimer::step()
{
    timeout->stop();
    // Never below zero: a count given a negative time stays at its last tick.
    _t = _t > 0 ? _t - 1 : 0;
    FishingTimerEvent event;
    if (_t > 0) {
        timeout->start(STEP_MS);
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
