#pragma once

#include "app/events/FishingTimerEvent.h"

#include <QObject>
#include <QString>

class QTimer;

// The fishing countdown, one for the whole application: the seconds left of
// the user's fishing period ("catch") or until a reserved period begins
// ("reserve"). The service's statistics set it; the user info panel shows it.
//
// setTime(n) sets a deadline n - 1 seconds from now on the MonotonicClock and
// ticks at once (so it shows one second less than it was given); every further
// step comes on the deadline's whole seconds and shows the deadline less the
// time now, so a step that comes late (a process stopped, a phone asleep, a
// busy thread) shows the right time, not one second less than the step
// before. A step more than LATE_MS late also reports stepLate() after its
// tick: whoever set the count may want the service's word again. setTime()
// replaces whatever count was running: only one step is ever pending. The last
// tick shows all zeros and schedules nothing.
//
// Everything runs on the application's thread. The countdown outlives every
// screen; leaving the fishing screen only stops the panel listening to it.
class FishingTimer : public QObject
{
    Q_OBJECT
public:
    static inline const QString CATCH = QStringLiteral("catch");
    static inline const QString RESERVE = QStringLiteral("reserve");
    static constexpr int STEP_MS = 1000;
    static constexpr qint64 LATE_MS = 2000;

    static FishingTimer* getInstance();

    void setTime(int seconds);
    // No tick: the next tick is judged under the new type.
    void setType(const QString& type);
    // Cancels the pending step; the seconds left and the type stay.
    void stopTimer();

    int t() const { return _t; }
    const QString& type() const { return _type; }
    bool isCounting() const;

    // The digits of value with "0" in front up to width digits; longer values
    // keep all their digits.
    static QString leadingZero(qint64 value, int width = 2);

Q_SIGNALS:
    void tick(const FishingTimerEvent& event);
    // The step just ticked came lateMs after its time.
    void stepLate(qint64 lateMs);

private:
    FishingTimer();
    void step();
    void onTimeout();

    int _t = 0;
    QTimer* timeout;
    QString _type;
    // On the MonotonicClock: the end of the count, and when the pending step is due.
    qint64 _deadlineMs = 0;
    qint64 _dueMs = 0;
};
