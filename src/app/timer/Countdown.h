#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The clock of the closed notice: counts down from the service's present time to
// the next opening, on its own clock (the device's clock does not enter into it),
// and writes the time left every second. Sends timerStopped() once, when the
// opening is reached or when stopped.
class Countdown : public QObject
{
    Q_OBJECT
public:
    static inline const QString TIMER_STOPPED = QStringLiteral("timerStopped");

    using Writer = std::function<void(const QString&)>;

    // now and event: whole seconds of Unix time, each taken within ±LIMIT;
    // tfield: where the time left goes.
    static constexpr qint64 LIMIT = 1'000'000'000'000; // some 31 700 years
    Countdown(qint64 now, qint64 event, Writer tfield, QObject* parent = nullptr);

    // Writes the first value at once, then one every interval (1000 ms by default).
    void startTimer(int intervalMs = 1000);
    void stopTimer();
    bool isRunning() const;

    // The time left as hours (may exceed 23), minutes and seconds, two digits each.
    static QString format(qint64 secondsLeft);

    qint64 nowDate() const { return _nowDate; }

Q_SIGNALS:
    void timerStopped();

private:
    void update();

    qint64 _nowDate;   // milliseconds
    qint64 _eventDate; // milliseconds
    Writer _tfield;
    QTimer* _timer;
};
