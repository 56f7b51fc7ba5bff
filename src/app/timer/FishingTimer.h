#pragma once

#include "app/events/FishingTimerEvent.h"

#include <QObject>
#include <QString>

class QTimer;

// The fishing countdown, one for the whole application: the seconds left of
// the user's fishing period ("catch") or until a reserved period begins
// ("reserve"). The service's statistics set it; the user info panel shows it.
//
// Each step lowers the seconds left by one and sends tick(); while time is left
// the next step follows a second later. setTime() runs a step at once, so it
// ticks with one second less than it was given, and replaces whatever count
// was running: only one step is ever pending. The last tick shows all zeros
// and schedules nothing.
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

private:
    FishingTimer();
    void step();

    int _t = 0;
    QTimer* timeout;
    QString _type;
};
