#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The movement command loop of a fishing period: every PASS_DELAY ms it turns the
// held controls (KeyState) into at most one command and hands it to `send`.
// Nothing is sent on a tick with nothing held.
//
// Ticks keep to a fixed grid on the monotonic clock, origin + n × PASS_DELAY, so
// that lateness never adds up. A tick that comes late (the UI thread was busy)
// is still run, and the next one keeps its place on the grid but never follows
// sooner than half a period after it: a held arrow moves the rod evenly and
// never in a burst. Ticks missed whole are dropped but for the latest.
//
// A press need not wait for the next tick: pressed() sends the held command at
// once when nothing went out for a whole period (nor was the loop started, which
// the status packet goes with, in that time), and the grid then runs on from
// that moment, so a hold keeps its even cadence from its first packet. A press
// within a period of the last packet waits for the tick, as before: the rod
// never gets two commands closer than the grid allows.
class CommandLoop : public QObject
{
    Q_OBJECT
public:
    using Send = std::function<void(int command)>;

    explicit CommandLoop(Send send, QObject* parent = nullptr);

    void start();
    void stop();
    // A control has just been pressed: send now if the grid allows it.
    void pressed();
    bool isRunning() const;
    // Ticks run since start().
    qint64 ticks() const { return _ticksRun; }

    // The command for the held controls, or -1 when none applies. Diagonals win
    // over single directions, directions over release and pull.
    static int chooseCommand();

    // Where the next tick goes, for a tick that has just run at `now` (ms since
    // start) in place of grid tick number `tick`: the grid number of the next
    // one and the time to run it at.
    struct Next
    {
        qint64 tick;
        qint64 at;
    };
    static Next nextTick(qint64 tick, qint64 now, int period);

private:
    void onTick();
    // Sends the held command, if any; true when one went out.
    bool sendHeld();

    Send _send;
    QTimer* _timer;
    // Runs from the grid's origin: the start, or the last press sent at once.
    QElapsedTimer _clock;
    // When the last command went out, on _clock.
    qint64 _lastSent = 0;
    qint64 _tick = 0;
    qint64 _ticksRun = 0;
    bool _running = false;
};
