/*
 * Holds at most one socket at a time and moves on by its signals. connectSocket() replaces the
 * socket; its opening leads to onOpen(), while a close or a failed attempt ends in broken(), which
 * stops the command loop and has the back-off timer bring connectSocket() round again. _running
 * gates each retry, and _lost folds a run of breaks into a single lost().
 */
#include "app/state/RodLink.h"

#include "app/socket/SocketControl.h"
#include "app/state/CommandLoop.h"
#include "config/AppConfig.h"
#include "platform/display/ScreenParts.h"
#include "platform/timer/BackOffTimer.h"

RodLink::RodLink(QObject* parent)
    : QObject(parent), keyTimer(new CommandLoop([this](int command) { send(command); }, this)),
      _retry(new BackOffTimer(RETRY_FIRST_MS, RETRY_MAX_MS, this))
{
    connect(_retry, &BackOffTimer::due, this, &RodLink::onRetryDue);
}

RodLink::~RodLink()
{
    stop();
}

void RodLink::start(const QString& ticket, unsigned device)
{
    _ticket = ticket;
    _device = device;
    _running = true;
    _lost = false;
    keyTimer->stop();
    _retry->reset();
    connectSocket();
}

void RodLink::stop()
{
    _running = false;
    _lost = false;
    keyTimer->stop();
    _retry->reset();
    takeDown(skContol);
}

void RodLink::pressed()
{
    keyTimer->pressed();
}

bool RodLink::isOpen() const
{
    return skContol && skContol->connected;
}

bool RodLink::isWaiting() const
{
    return _retry->isScheduled();
}

int RodLink::attempts() const
{
    return _retry->attempts();
}

void RodLink::connectSocket()
{
    // Disconnects the old socket first, so a late signal from it cannot be taken for one from the
    // new attempt.
    takeDown(skContol);
    skContol =
        new SocketControl(AppConfig::SERVER, AppConfig::PORT, AppConfig::DOMAIN_POLICY_PATH, this);
    connect(skContol, &SocketControl::socketOpen, this, &RodLink::onOpen);
    connect(skContol, &SocketControl::socketClose, this, &RodLink::onClosed);
    connect(skContol, &SocketControl::messageInfo, this, &RodLink::onAttemptFailed);
    skContol->setConnectTimeout(ATTEMPT_TIMEOUT_MS);
    _attempt.start();
    skContol->connect();
}

void RodLink::onOpen()
{
    _retry->reset();
    _lost = false;
    skContol->writeByteToSocket({AppConfig::STATUS}, _ticket, _device);
    keyTimer->start();
    emit opened();
}

void RodLink::onClosed()
{
    // A connection that was open: the first wait lets the period's end be heard.
    broken(0);
}

void RodLink::onAttemptFailed()
{
    // Time already spent counts towards the wait: an attempt refused after 300 ms of a 500 ms wait
    // leaves 200 ms, and one timed out at 2000 ms leaves none.
    broken(_attempt.elapsed());
}

void RodLink::broken(qint64 spentMs)
{
    // Nothing is sent until the link is back; what is held then counts at once.
    keyTimer->stop();
    if (!_running)
        return;
    if (!_lost) {
        _lost = true;
        emit lost();
        // The owner may have stopped the link on hearing of it.
        if (!_running)
            return;
    }
    _retry->schedule(spentMs);
}

void RodLink::onRetryDue()
{
    if (_running)
        connectSocket();
}

void RodLink::send(int command)
{
    // A command that comes while the link is down is dropped, not queued.
    if (isOpen())
        skContol->writeByteToSocket({command}, _ticket, _device);
}
