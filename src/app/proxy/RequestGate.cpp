/*
 * Decides when the owner's send function runs, from two flags: one request on its way, one
 * waiting. ask(), answered() and a due retry lead to sendNow(), and answered() must follow each
 * send, or later asks only set the waiting flag.
 */
#include "app/proxy/RequestGate.h"

#include "platform/timer/BackOffTimer.h"

RequestGate::RequestGate(Send send, QObject* parent) : QObject(parent), _send(std::move(send)) {}

RequestGate::~RequestGate() = default;

void RequestGate::setRetry(int firstMs, int maxMs)
{
    delete _retry;
    _retry = new BackOffTimer(firstMs, maxMs, this);
    connect(_retry, &BackOffTimer::due, this, &RequestGate::onRetryDue);
}

bool RequestGate::isRetrying() const
{
    return _retry && _retry->isScheduled();
}

void RequestGate::ask()
{
    if (_destroyed)
        return;
    if (_onItsWay) {
        _waiting = true;
        return;
    }
    // A newer reason to ask: the request it makes takes the place of a retry.
    if (_retry)
        _retry->stop();
    sendNow();
}

void RequestGate::answered(bool readable)
{
    if (!_onItsWay || _destroyed)
        return;
    _onItsWay = false;
    if (readable && _retry)
        _retry->reset();
    // A waiting request goes at once, also after an unreadable answer, and no retry is scheduled
    // then.
    if (_waiting) {
        _waiting = false;
        if (_retry)
            _retry->stop();
        sendNow();
        return;
    }
    if (!readable && _retry) {
        _retryInMs = _retry->schedule();
        Q_EMIT retryScheduled(_retryInMs);
    }
}

void RequestGate::stop()
{
    // _onItsWay is left as it is: until that answer comes, ask() only waits.
    _waiting = false;
    if (_retry)
        _retry->reset();
}

void RequestGate::destroy()
{
    stop();
    _destroyed = true;
    _send = {};
}

void RequestGate::sendNow()
{
    // Set before sending, so that an answer reported from inside send() is not ignored.
    _onItsWay = true;
    ++_sent;
    // A copy: sending may end in a callback that destroys the gate's owner.
    if (const Send send = _send)
        send();
}

void RequestGate::onRetryDue()
{
    if (_onItsWay) {
        _waiting = true;
        return;
    }
    sendNow();
}
