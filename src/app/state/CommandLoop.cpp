#include "app/state/CommandLoop.h"

#include "app/state/KeyState.h"
#include "config/AppConfig.h"

#include <QTimer>

CommandLoop::CommandLoop(Send send, QObject* parent)
    : QObject(parent), _send(std::move(send)), _timer(new QTimer(this))
{
    // Coarse timers may slip by 5 %; a held arrow should move the rod evenly.
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setInterval(AppConfig::PASS_DELAY);
    connect(_timer, &QTimer::timeout, this, &CommandLoop::onTick);
}

void CommandLoop::start()
{
    _timer->start();
}

void CommandLoop::stop()
{
    _timer->stop();
}

bool CommandLoop::isRunning() const
{
    return _timer->isActive();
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

void CommandLoop::onTick()
{
    const int command = chooseCommand();
    if (command >= 0 && _send)
        _send(command);
}
