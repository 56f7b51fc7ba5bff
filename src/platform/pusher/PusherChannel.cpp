/*
 * Keeps an ordered list of handlers, each tied to an event name and a receiver, and runs the
 * matching ones when an event is delivered. A receiver has one destroyed() connection however many
 * bindings it has: bind() makes it with the first and unbind() drops it with the last. deliver()
 * walks a copy but checks the live list, so handlers may change bindings or delete the channel.
 */
#include "platform/pusher/PusherChannel.h"

#include <algorithm>

PusherChannel::PusherChannel(const QString& name, QObject* parent) : QObject(parent), _name(name) {}

void PusherChannel::bind(const QString& eventName, QObject* receiver, Handler handler)
{
    if (!receiver || eventName.isEmpty() || !handler)
        return;
    const bool known = std::any_of(_bindings.begin(), _bindings.end(),
                                   [receiver](const Binding& b) { return b.receiver == receiver; });
    if (!known)
        connect(receiver, &QObject::destroyed, this, &PusherChannel::onReceiverDestroyed);
    // Repeats are kept: the same event and receiver bound twice run twice, and one unbind()
    // removes both.
    _bindings.push_back({eventName, receiver, std::move(handler)});
}

void PusherChannel::unbind(const QString& eventName, QObject* receiver)
{
    _bindings.erase(std::remove_if(_bindings.begin(), _bindings.end(),
                                   [&](const Binding& b) {
                                       return b.receiver == receiver && b.eventName == eventName;
                                   }),
                    _bindings.end());
    const bool stillBound =
        std::any_of(_bindings.begin(), _bindings.end(),
                    [receiver](const Binding& b) { return b.receiver == receiver; });
    if (receiver && !stillBound)
        disconnect(receiver, &QObject::destroyed, this, &PusherChannel::onReceiverDestroyed);
}

void PusherChannel::setSubscribed(bool subscribed)
{
    if (_subscribed == subscribed)
        return;
    // Stored before the signal, so handlers read the new value. Losing the subscription is silent.
    _subscribed = subscribed;
    if (subscribed)
        emit this->subscribed();
}

void PusherChannel::deliver(const QString& eventName, const QJsonObject& data)
{
    // A copy: handlers may change the bindings, and only those bound when the
    // event arrived receive it.
    std::vector<Binding> bindings;
    for (const Binding& b : _bindings) {
        if (b.eventName == eventName && b.receiver)
            bindings.push_back(b);
    }
    QPointer<PusherChannel> self(this);
    for (const Binding& b : bindings) {
        if (!self)
            return;
        // Skip handlers unbound by an earlier handler of this same event.
        const bool stillBound =
            std::any_of(_bindings.begin(), _bindings.end(), [&b](const Binding& current) {
                // If handler A unbinds B during the event, B is still in the copy but no longer
                // here, and is skipped.
                return current.receiver == b.receiver && current.eventName == b.eventName;
            });
        if (stillBound && b.receiver)
            b.handler(data);
    }
}

void PusherChannel::onReceiverDestroyed(QObject* receiver)
{
    _bindings.erase(std::remove_if(_bindings.begin(), _bindings.end(),
                                   [receiver](const Binding& b) {
                                       // QPointers are already null when destroyed() is emitted,
                                       // so the null test is what finds the dead receiver's
                                       // bindings.
                                       return b.receiver == receiver || !b.receiver;
                                   }),
                    _bindings.end());
}
