#include "app/state/CommandLoop.h"

#include "app/state/KeyState.h"
#include "config/AppConfig.h"

#include <QTimer>

#include <algorithm>

CommandLoop::CommandLoop(Send send, QObject* parent)
    : QObject(parent), _send(std::move(send)), _timer(new QTimer(this))
{
    // Coarse timers may slip by 5 %; a held arrow should move the rod evenly.
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &CommandLoop::onTick);
}

void CommandLoop::start()
{
    _running = true;
    _clock.start();
    _tick = 1;
    _ticksRun = 0;
    _lastSent = 0;
    _timer->start(AppConfig::PASS_DELAY);
}

void CommandLoop::pressed()
{
    if (!_running || _clock.elapsed() - _lastSent < AppConfig::PASS_DELAY)
        return;
    if (chooseCommand() < 0)
        return;
    // The grid starts again here: the next packet of a hold follows in one period.
    _clock.restart();
    _tick = 1;
    _timer->start(AppConfig::PASS_DELAY);
    sendHeld();
}

bool CommandLoop::sendHeld()
{
    const int command = chooseCommand();
    if (command < 0 || !_send)
        return false;
    _lastSent = _clock.elapsed();
    _send(command);
    return true;
}

void CommandLoop::stop()
{
    _running = false;
    _timer->stop();
}

bool CommandLoop::isRunning() const
{
    return _running;
}

int CommandLoop::chooseCommand()
{
    if (KeyState::isLeft && KeyState::isUp)
        return AppConfig::MOVE_NW;
    if (KeyState::isRight && KeyState::isUp)
        return AppConfig::MOVE_NE;
    if (KeyState::isLeft && KeyState::isDown)
        return AppConfig::MOVE_SW;
    if (KeyState::isRight && KeyState::isDown)
        return AppConfig::MOVE_SE;
    if (KeyState::isRight)
        return AppConfig::MOVE_E;
    if (KeyState::isLeft)
        return AppConfig::MOVE_W;
    if (KeyState::isUp)
        return AppConfig::MOVE_N;
    if (KeyState::isDown)
        return AppConfig::MOVE_S;
    if (KeyState::isRelease)
        return AppConfig::RELEASE;
    if (KeyState::isPull)
        return AppConfig::PULL;
    return -1;
}

CommandLoop::Next CommandLoop::nextTick(qint64 tick, qint64 now, int period)
{
    qint64 next = tick + 1;
    // Whole periods missed: only the latest of them is still worth a packet.
    const qint64 latestDue = now / period;
    if (latestDue > next)
        next = latestDue;
    const qint64 earliest = now + period / 2;
    return {next, std::max(next * period, earliest)};
}

void CommandLoop::onTick()
{
    ++_ticksRun;
    sendHeld();
    // Sending may have stopped the loop (the socket closed under it).
    if (!_running)
        return;
    const qint64 now = _clock.elapsed();
    const Next next = nextTick(_tick, now, AppConfig::PASS_DELAY);
    _tick = next.tick;
    _timer->start(int(std::max<qint64>(0, next.at - now)));
}
