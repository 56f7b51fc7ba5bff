#include "platform/pusher/PusherClient.h"

#include "platform/pusher/PusherChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace {

// The WebSocket code for a connection lost without a close frame; it is never sent over the wire.
// Here it also stands for local failures such as timeouts.
constexpr int CLOSE_ABNORMAL = 1006;

void deleteSocket(QWebSocket* socket)
{
    if (!socket)
        return;
    // Cuts off the receivers first, so that abort() cannot call back into the client and end the
    // same attempt twice.
    socket->disconnect();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    // The socket may be the sender of the signal being handled right now.
    socket->deleteLater();
}

bool isFinalClose(int code)
{
    // In the Pusher protocol these codes mean that connecting again unchanged is pointless, so
    // endAttempt() goes to Failed and schedules nothing.
    return code >= 4000 && code <= 4099;
}

bool isImmediateClose(int code)
{
    // Codes that invite an immediate reconnect; scheduleReconnect() honours them only while no
    // attempt has failed since the last established connection.
    return code >= 4200 && code <= 4299;
}

// The `data` member of a protocol message, which servers send as JSON text and
// occasionally as an object already. Missing data or text that is not JSON
// fails; JSON that is no object (a number, null, an array) decodes to an
// empty object: nothing in it can be read, but the event itself still counts.
bool decodeData(const QJsonValue& value, QJsonObject* out)
{
    if (value.isObject()) {
        *out = value.toObject();
        return true;
    }
    if (value.isNull() || value.isArray() || value.isDouble() || value.isBool()) {
        *out = {};
        return true;
    }
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Blank text would parse as an empty array below and fail the one-element test, so it is
    // accepted here as no data.
    if (text.trimmed().isEmpty()) {
        *out = {};
        return true;
    }
    // Wrapped in an array so that any JSON value, not only objects and
    // arrays, parses; exactly one element means the text was one value.
    QJsonParseError error;
    // For example, the text 5 becomes [5], one element that is no object, and yields an empty
    // object; the text 1,2 becomes [1,2], two elements, and fails.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return false;
    *out = doc.array().at(0).toObject();
    return true;
}

} // namespace

PusherClient::PusherClient(const PusherOptions& options, QObject* parent)
    : QObject(parent), _options(options), _socket(nullptr, deleteSocket)
{
    // With single-shot timers nothing repeats by itself: each handler decides whether another wait
    // begins.
    _activityTimer.setSingleShot(true);
    _pongTimer.setSingleShot(true);
    _connectTimer.setSingleShot(true);
    _reconnectTimer.setSingleShot(true);
    connect(&_activityTimer, &QTimer::timeout, this, &PusherClient::onActivityTimeout);
    connect(&_pongTimer, &QTimer::timeout, this, &PusherClient::onPongTimeout);
    connect(&_connectTimer, &QTimer::timeout, this, &PusherClient::onConnectTimeout);
    connect(&_reconnectTimer, &QTimer::timeout, this, &PusherClient::startAttempt);
}

PusherClient::~PusherClient()
{
    closeSocket();
}

void PusherClient::closeSocket()
{
    if (!_socket)
        return;
    // From here the socket owns its own end. It has no parent, so it can finish the closing
    // handshake even after the client is destroyed, and the client's slots see a null _socket.
    QWebSocket* socket = _socket.release();
    // Only the client's connections are cut; the deletion hooks added below must still fire.
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        deleteSocket(socket);
        return;
    }
    // A close frame tells the server we left on purpose; the socket goes once
    // the server has answered it, or after a grace period.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the timer lapses if the socket is deleted first.
    QTimer::singleShot(5000, socket, &QObject::deleteLater);
    socket->close();
}

QUrl PusherClient::url() const
{
    QUrl url;
    url.setScheme(_options.encrypted ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(_options.host);
    url.setPort(_options.port);
    // The key is encoded by hand so that a slash in it stays within one path segment. StrictMode
    // keeps that encoding, whereas the default mode would turn %2F into %252F.
    url.setPath(QStringLiteral("/app/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(_options.key)),
                QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("5"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("vessara"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral(VESSARA_VERSION));
    url.setQuery(query);
    return url;
}

void PusherClient::open()
{
    // Unavailable counts as open because a retry is already planned; calling open() then neither
    // hurries it nor resets the back-off.
    if (_state == State::Connecting || _state == State::Connected || _state == State::Unavailable)
        return;
    _failedAttempts = 0;
    _outageReported = false;
    startAttempt();
}

void PusherClient::close()
{
    _reconnectTimer.stop();
    _activityTimer.stop();
    _pongTimer.stop();
    _connectTimer.stop();
    closeSocket();
    _established = false;
    _socketId.clear();
    // The channels and their bindings stay, to be subscribed again after the next open(). Setting
    // false emits nothing, so no handler can alter the map during the loop.
    for (PusherChannel* channel : std::as_const(_channels))
        channel->setSubscribed(false);
    // Comes last, since a handler may reopen or delete the client.
    setState(State::Disconnected);
}

bool PusherClient::isValidChannelName(const QString& channelName)
{
    if (channelName.isEmpty() || channelName.size() > 200)
        return false;
    // Private and presence channels need an authentication this client does not do.
    if (channelName.startsWith(QLatin1String("private-")) ||
        channelName.startsWith(QLatin1String("presence-")))
        return false;
    // Compares against ASCII ranges because QChar's own letter tests would let other alphabets
    // through. So news-1 passes, while a space or a # fails.
    return std::all_of(channelName.begin(), channelName.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               QStringLiteral("_-=@,.;").contains(c);
    });
}

PusherChannel* PusherClient::subscribe(const QString& channelName)
{
    if (!isValidChannelName(channelName))
        return nullptr;
    // Callers naming the same channel share one object, so a single unsubscribe() ends it for all
    // of them.
    if (PusherChannel* existing = _channels.value(channelName))
        return existing;
    auto* channel = new PusherChannel(channelName, this);
    _channels.insert(channelName, channel);
    // Otherwise the request waits for onConnectionEstablished(), which subscribes whatever is in
    // the map.
    if (_state == State::Connected)
        sendSubscribe(channelName);
    return channel;
}

void PusherClient::unsubscribe(const QString& channelName)
{
    // Taken out of the map before it is deleted, so no lookup can return a dying channel.
    PusherChannel* channel = _channels.take(channelName);
    if (!channel)
        return;
    if (_state == State::Connected)
        send(QStringLiteral("pusher:unsubscribe"), {{QStringLiteral("channel"), channelName}});
    // Safe inside one of the channel's own handlers: delivery stops when it goes.
    delete channel;
}

PusherChannel* PusherClient::channel(const QString& channelName) const
{
    return _channels.value(channelName);
}

void PusherClient::startAttempt()
{
    _reconnectTimer.stop();
    _socket.reset(new QWebSocket(_options.origin, QWebSocketProtocol::VersionLatest));
    // Qt closes the connection beyond these; below them an over-long message is
    // merely dropped, so the connection survives one bad message.
    const qint64 hardLimit = qint64(std::max(_options.maxMessageLength, 1)) * 16;
    _socket->setMaxAllowedIncomingMessageSize(quint64(hardLimit));
    _socket->setMaxAllowedIncomingFrameSize(quint64(hardLimit));
    connect(_socket.get(), &QWebSocket::connected, this, &PusherClient::onSocketConnected);
    connect(_socket.get(), &QWebSocket::disconnected, this, &PusherClient::onSocketDisconnected);
    connect(_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &PusherClient::onSocketError);
    connect(_socket.get(), &QWebSocket::textMessageReceived, this, &PusherClient::onTextMessage);
    connect(_socket.get(), &QWebSocket::binaryMessageReceived, this,
            &PusherClient::onBinaryMessage);
    setState(State::Connecting);
    // Covers the whole way to "pusher:connection_established", not just the WebSocket handshake,
    // so a server that accepts and then stays silent is also given up.
    _connectTimer.start(_options.connectTimeoutMs);
    _socket->open(QNetworkRequest(url()));
}

void PusherClient::endAttempt(int closeCode, const QString& reason)
{
    // One break can raise both an error and a disconnect; the second arrival finds no socket and
    // stops here.
    if (!_socket)
        return;
    _socket.reset();
    _activityTimer.stop();
    _pongTimer.stop();
    _connectTimer.stop();
    // Remembered before the reset below, because the count and the signals depend on whether this
    // was a lost connection or a failed attempt.
    const bool wasEstablished = _established;
    _established = false;
    _socketId.clear();
    for (PusherChannel* channel : std::as_const(_channels))
        channel->setSubscribed(false);
    // Losing an established connection is not a failed attempt, so the count stays at 0 and the
    // first retry waits the shortest delay.
    if (!wasEstablished)
        ++_failedAttempts;

    const bool final = isFinalClose(closeCode);
    QPointer<PusherClient> self(this);
    if (final)
        setState(State::Failed);
    else
        setState(State::Unavailable);
    if (!self)
        return;
    if (wasEstablished) {
        emit disconnected(closeCode);
        if (!self)
            return;
    }
    // An outage is reported once: the first failed attempt emits connectionFailed() and later ones
    // are silent until a connection is established or open() starts afresh. A final close is
    // reported regardless. After a lost connection disconnected() comes first, and
    // connectionFailed() follows only if a retry fails.
    if (final || (!wasEstablished && !_outageReported)) {
        _outageReported = true;
        emit connectionFailed(reason);
        if (!self)
            return;
    }
    // A handler may have closed or reopened the client meanwhile.
    if (!final && _state == State::Unavailable && !_socket)
        scheduleReconnect(closeCode);
}

void PusherClient::scheduleReconnect(int closeCode)
{
    int delay = 0;
    // An immediate-reconnect code gives delay 0 only right after an established connection; if
    // attempts are failing, it backs off like the rest, so the server is not hammered.
    if (!isImmediateClose(closeCode) || _failedAttempts > 0) {
        qint64 backOff = std::max(_options.reconnectDelayMs, 0);
        // With a base of 1000 and a maximum of 10000, failures 1 to 5 wait 1000, 2000, 4000, 8000
        // and 10000 ms. Doubling stops at the maximum, so the value cannot overflow however long
        // the outage lasts.
        for (int i = 1; i < _failedAttempts && backOff < _options.maxReconnectDelayMs; ++i)
            backOff *= 2;
        delay = int(std::min<qint64>(backOff, std::max(_options.maxReconnectDelayMs, 0)));
    }
    _reconnectTimer.start(delay);
    emit reconnectScheduled(delay);
}

void PusherClient::setState(State state)
{
    if (_state == state)
        return;
    // Stored before the signal so that handlers read the new state. A handler may delete the
    // client, so callers must not touch members afterwards without a check.
    _state = state;
    emit stateChanged(state);
}

void PusherClient::send(const QString& event, const QJsonObject& data)
{
    if (!_socket)
        return;
    const QJsonObject message{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    _socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void PusherClient::sendSubscribe(const QString& channelName)
{
    send(QStringLiteral("pusher:subscribe"), {{QStringLiteral("channel"), channelName}});
}

void PusherClient::restartActivityTimer()
{
    // Whatever arrives counts as the awaited answer, not just a pong. Before the connection is
    // established only the connect timer runs.
    _pongTimer.stop();
    if (_established)
        _activityTimer.start(idleLimitMs());
}

int PusherClient::idleLimitMs() const
{
    // The liveness check can only shorten the wait: a check of 10000 against a timeout of 30000
    // gives 10000, a check of 60000 still gives 30000, and 0 turns it off.
    return _checkIdleMs > 0 ? std::min(_checkIdleMs, _activityTimeoutMs) : _activityTimeoutMs;
}

int PusherClient::pongLimitMs() const
{
    return _checkPongMs > 0 ? std::min(_checkPongMs, _options.pongTimeoutMs)
                            : _options.pongTimeoutMs;
}

int PusherClient::establishLimitMs() const
{
    // A server that keeps an open socket silent is as dead as one that does
    // not answer a ping.
    return _checkPongMs > 0 ? std::min(_checkPongMs, _options.establishTimeoutMs)
                            : _options.establishTimeoutMs;
}

bool PusherClient::awaitsEstablished() const
{
    return _socket && !_established && _socket->state() == QAbstractSocket::ConnectedState;
}

void PusherClient::setLivenessCheck(int idleMs, int pongMs)
{
    _checkIdleMs = std::max(idleMs, 0);
    _checkPongMs = std::max(pongMs, 0);
    // A silence already under way counts towards the new limit.
    if (_activityTimer.isActive()) {
        const int spent = _activityTimer.interval() - _activityTimer.remainingTime();
        _activityTimer.start(std::max(idleLimitMs() - spent, 0));
    }
    if (_pongTimer.isActive()) {
        const int spent = _pongTimer.interval() - _pongTimer.remainingTime();
        _pongTimer.start(std::max(pongLimitMs() - spent, 0));
    }
    if (awaitsEstablished() && _connectTimer.isActive()) {
        const int spent = _connectTimer.interval() - _connectTimer.remainingTime();
        _connectTimer.start(std::max(establishLimitMs() - spent, 0));
    }
}

void PusherClient::onSocketConnected()
{
    // The WebSocket is open; the attempt succeeds with "pusher:connection_established",
    // which the server owes us now.
    _connectTimer.start(establishLimitMs());
}

void PusherClient::onSocketDisconnected()
{
    if (!_socket)
        return;
    int code = int(_socket->closeCode());
    QString reason = _socket->closeReason();
    if (reason.isEmpty())
        reason = _socket->errorString();
    // A close without a close frame.
    if (code == 0)
        code = CLOSE_ABNORMAL;
    endAttempt(code, reason);
}

// An error on a socket that is not yet unconnected is left to onSocketDisconnected(), which has
// the close code.
void PusherClient::onSocketError()
{
    // A refused or failed connect ends without a disconnected() of its own.
    if (_socket && _socket->state() == QAbstractSocket::UnconnectedState)
        endAttempt(CLOSE_ABNORMAL, _socket->errorString());
}

void PusherClient::onTextMessage(const QString& message)
{
    // Done before the message is examined, because even an oversized or malformed one proves that
    // the connection is alive.
    restartActivityTimer();
    if (message.size() > _options.maxMessageLength)
        return;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject frame = doc.object();
    // A missing or non-text event reads as an empty string and is dropped below.
    const QString event = frame.value(QStringLiteral("event")).toString();
    if (event.isEmpty())
        return;
    const QJsonValue channelValue = frame.value(QStringLiteral("channel"));

    // Without a channel the message concerns the connection itself; events other than the three
    // below are ignored.
    if (channelValue.isUndefined()) {
        QJsonObject data;
        if (event == QLatin1String("pusher:ping")) {
            send(QStringLiteral("pusher:pong"), {});
        } else if (event == QLatin1String("pusher:connection_established")) {
            if (decodeData(frame.value(QStringLiteral("data")), &data))
                onConnectionEstablished(data);
        } else if (event == QLatin1String("pusher:error")) {
            if (decodeData(frame.value(QStringLiteral("data")), &data))
                onProtocolError(data);
        }
        return;
    }

    if (!channelValue.isString())
        return;
    // A message for a channel unsubscribed a moment ago can still be on its way; it finds no entry
    // and is dropped.
    PusherChannel* channel = _channels.value(channelValue.toString());
    if (!channel)
        return;
    if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
        channel->setSubscribed(true);
        return;
    }
    // Other protocol-internal events (member lists, cache misses) mean nothing
    // on a public channel.
    if (event.startsWith(QLatin1String("pusher_internal:")) ||
        event.startsWith(QLatin1String("pusher:")))
        return;
    QJsonObject data;
    if (!decodeData(frame.value(QStringLiteral("data")), &data))
        return;
    // Must stay the last step, as a handler may destroy the client.
    channel->deliver(event, data);
}

void PusherClient::onBinaryMessage()
{
    // The protocol speaks text only; still a sign of life.
    restartActivityTimer();
}

void PusherClient::onConnectionEstablished(const QJsonObject& data)
{
    // A repeated message must not reset the state or subscribe the channels a second time.
    if (_established)
        return;
    _connectTimer.stop();
    _established = true;
    _failedAttempts = 0;
    _outageReported = false;
    _socketId = data.value(QStringLiteral("socket_id")).toString();
    const int serverSeconds = data.value(QStringLiteral("activity_timeout")).toInt();
    _activityTimeoutMs = _options.activityTimeoutMs;
    // The server may shorten the configured timeout but not lengthen it: with 120000 configured,
    // 30 seconds gives 30000 and 300 seconds stays at 120000. The product is 64-bit so that a huge
    // value cannot overflow.
    if (serverSeconds > 0)
        _activityTimeoutMs =
            int(std::min<qint64>(qint64(serverSeconds) * 1000, _activityTimeoutMs));
    // Needs both _established and _activityTimeoutMs, so it follows their assignment.
    restartActivityTimer();
    // Before anyone hears of the connection, so that channels a handler of
    // connected() adds are not subscribed twice.
    for (PusherChannel* channel : std::as_const(_channels))
        sendSubscribe(channel->name());
    QPointer<PusherClient> self(this);
    setState(State::Connected);
    if (!self)
        return;
    emit connected(_socketId);
}

void PusherClient::onProtocolError(const QJsonObject& data)
{
    const QJsonValue code = data.value(QStringLiteral("code"));
    // Only reports, with 0 for a code that is not a number; ending the connection is left to the
    // close that may follow.
    emit errorReceived(code.isDouble() ? code.toInt() : 0,
                       data.value(QStringLiteral("message")).toString());
}

void PusherClient::onActivityTimeout()
{
    if (!_established)
        return;
    send(QStringLiteral("pusher:ping"), {});
    // If anything arrives in time, restartActivityTimer() stops this timer and a new silence is
    // measured; otherwise onPongTimeout() gives the connection up.
    _pongTimer.start(pongLimitMs());
}

void PusherClient::onPongTimeout()
{
    // A half-open connection may never raise a socket signal, so the attempt is ended from here
    // and goes the usual way to a retry.
    endAttempt(CLOSE_ABNORMAL, QStringLiteral("no answer to ping"));
}

void PusherClient::onConnectTimeout()
{
    endAttempt(CLOSE_ABNORMAL, awaitsEstablished() ? QStringLiteral("connection not established")
                                                   : QStringLiteral("connection timed out"));
}
