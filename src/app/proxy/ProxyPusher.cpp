/*
 * Runs a push connection over a PusherClient and turns its signals into one-time callbacks and Qt
 * signals. The constructor opens the client; onConnected() and onConnectionFailed() record the
 * outcome in flags, so that a connection made by prepare() without callbacks can still report it
 * once adopt() supplies them. A prepared connection waits in one static pointer until
 * takePrepared() or dropPrepared() empties it. subscribeChannel() fills _channels, which
 * isListening(), unsubscribeChannel() and destroy() work from.
 */
#include "app/proxy/ProxyPusher.h"

#include "app/log/Console.h"
#include "platform/pusher/PusherClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

ProxyPusher::ProxyPusher(Success success, Fail fail, const PusherOptions& options, QObject* parent)
    : QObject(parent), _success(std::move(success)), _fail(std::move(fail)),
      _pusher(new PusherClient(options, this))
{
    connect(_pusher, &PusherClient::connected, this, &ProxyPusher::onConnected);
    connect(_pusher, &PusherClient::connectionFailed, this, &ProxyPusher::onConnectionFailed);
    connect(_pusher, &PusherClient::disconnected, this, [this] {
        Console::msg(vessaraPush(), QStringLiteral("ProxyPusher: connection lost"));
        Q_EMIT connectionLost();
    });
    // Opened after the connections are made, so that a signal raised during open() already finds
    // its slot.
    _pusher->open();
}

ProxyPusher::~ProxyPusher() = default;

namespace {

// A QPointer, so that it turns null by itself when the application deletes its child before a
// screen took it.
QPointer<ProxyPusher>& prepared()
{
    static QPointer<ProxyPusher> connection;
    return connection;
}

// Two option sets mean the same connection when scheme, host, port, key and origin all agree; a
// difference in one makes it another.
QString addressOf(const PusherOptions& options)
{
    return QStringLiteral("%1://%2:%3/%4 %5")
        .arg(options.encrypted ? QStringLiteral("wss") : QStringLiteral("ws"), options.host)
        .arg(options.port)
        .arg(options.key, options.origin);
}

} // namespace

void ProxyPusher::prepare(const PusherOptions& options)
{
    if (prepared() && prepared()->_address == addressOf(options))
        return;
    dropPrepared();
    // The application holds it until a screen takes it.
    prepared() = new ProxyPusher({}, {}, options, QCoreApplication::instance());
    prepared()->_address = addressOf(options);
}

ProxyPusher* ProxyPusher::takePrepared(const PusherOptions& options)
{
    ProxyPusher* taken = prepared();
    if (!taken)
        return nullptr;
    if (taken->_address != addressOf(options)) {
        dropPrepared();
        return nullptr;
    }
    prepared() = nullptr;
    taken->setParent(nullptr);
    return taken;
}

void ProxyPusher::dropPrepared()
{
    ProxyPusher* left = prepared();
    // Emptied first, so that whatever destroy() sets off no longer finds this connection here.
    prepared() = nullptr;
    if (left) {
        left->destroy();
        left->deleteLater();
    }
}

void ProxyPusher::adopt(Success success, Fail fail)
{
    if (_destroyed)
        return;
    _success = std::move(success);
    _fail = std::move(fail);
    // Told as it would have been, but never inside the caller's own call.
    QTimer::singleShot(0, this, [this] {
        // onConnected() may have told the new callbacks in the meantime; _successTold then makes
        // this do nothing. An established connection hides an earlier failure: first attempt
        // failed, retry succeeded, then adopt() gives success alone.
        if (_established) {
            tellEstablished();
        } else if (_failReported && !_failTold) {
            _failTold = true;
            if (const Fail told = _fail)
                told(_failedWith);
        }
    });
}

void ProxyPusher::subscribeChannel(const QString& channel, const QString& event, QObject* receiver,
                                   Handler handler)
{
    if (!receiver || !handler || event.isEmpty() || _destroyed)
        return;
    PusherChannel* subscribed = _pusher->subscribe(channel);
    if (!subscribed) {
        Console::msg(vessaraPush(),
                     QStringLiteral("ProxyPusher: not a public channel name: ") + channel);
        return;
    }
    subscribed->bind(event, receiver, std::move(handler));
    // Connected once per channel: a second event or receiver on it must not make each confirmation
    // signal twice.
    if (!_channels.contains(channel)) {
        // The first confirmation is the subscription itself; every later one
        // follows a new connection.
        auto confirmations = std::make_shared<int>(subscribed->isSubscribed() ? 1 : 0);
        connect(subscribed, &PusherChannel::subscribed, this, [this, channel, confirmations] {
            QPointer<ProxyPusher> self(this);
            // Counting from 0, the first confirmation gives listening() alone, the second
            // resubscribed() and then listening(). A slot on resubscribed() may delete this
            // object, hence the check of self.
            if ((*confirmations)++ > 0)
                Q_EMIT resubscribed(channel);
            if (self)
                Q_EMIT listening(channel);
        });
    }
    _channels.insert(channel, subscribed);
}

bool ProxyPusher::isListening(const QString& channel) const
{
    const PusherChannel* subscribed = _channels.value(channel);
    return subscribed && subscribed->isSubscribed();
}

void ProxyPusher::unsubscribeChannel(const QString& channel, const QString& event,
                                     QObject* receiver)
{
    PusherChannel* subscribed = _channels.take(channel);
    if (!subscribed)
        return;
    subscribed->unbind(event, receiver);
    _pusher->unsubscribe(channel);
}

void ProxyPusher::watchClosely(int idleMs, int pongMs)
{
    if (!_destroyed)
        _pusher->setLivenessCheck(idleMs, pongMs);
}

void ProxyPusher::destroy()
{
    if (_destroyed)
        return;
    _destroyed = true;
    _success = {};
    _fail = {};
    // Cut before close(), so that the end asked for here is not announced as connectionLost().
    _pusher->disconnect(this);
    for (const QString& channel : _channels.keys())
        _pusher->unsubscribe(channel);
    _channels.clear();
    _pusher->close();
}

void ProxyPusher::onConnected(const QString& socketId)
{
    // Later connections stop here, so _socketId stays that of the first one.
    if (_established)
        return;
    _established = true;
    _socketId = socketId;
    Console::msg(vessaraPush(), QStringLiteral("ProxyPusher: connection established"));
    tellEstablished();
}

void ProxyPusher::tellEstablished()
{
    // Once, to whoever holds the callbacks by then.
    if (_successTold || !_success)
        return;
    _successTold = true;
    // A copy: the callback may destroy this object.
    const Success success = _success;
    success(_socketId);
}

void ProxyPusher::onConnectionFailed(const QString& reason)
{
    if (_failReported)
        return;
    const bool refused = _pusher->state() == PusherClient::State::Failed;
    if (_established && !refused)
        return;
    _failReported = true;
    _failedWith = reason;
    Console::msg(vessaraPush(), QStringLiteral("ProxyPusher: connection failed: ") + reason);
    // With no callback yet, _failTold stays false and adopt() passes on _failedWith later.
    if (const Fail fail = _fail) {
        _failTold = true;
        fail(reason);
    }
}
