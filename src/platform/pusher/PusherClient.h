#pragma once

#include "platform/pusher/PusherOptions.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class PusherChannel;
class QWebSocket;

// A Pusher-protocol client (protocol 5) over one QWebSocket: public channels
// only, listening only (it sends nothing but subscriptions and keep-alives).
//
// Owns: the socket of the current attempt, the channels (PusherChannel objects
// it makes in subscribe() and deletes in unsubscribe() or with itself) and its
// timers. Lives on, and is used from, one thread; every signal and handler
// runs there.
//
// The connection stays up by itself once open() was called: a drop, a silent
// server (no answer to our ping, or no "pusher:connection_established" within
// establishTimeoutMs of the WebSocket's opening) or a close code that allows
// it leads to a new attempt with back-off, and every channel is subscribed
// again when the new connection is established. Closes with a code from 4000 to 4099 are final
// (the server refuses us as we are). subscribe() works at any time: channels
// asked for while the connection is down are subscribed when it comes up.
//
// Signals, in order, for one attempt:
//   connected(socketId)                  "pusher:connection_established"
//   PusherChannel::subscribed            per channel, as the server confirms
//   errorReceived(code, message)         any "pusher:error", at any time
//   disconnected(closeCode)              an established connection ended
// or, when the attempt ends before it was established:
//   connectionFailed(reason)             once per outage, not per attempt
// and after either, unless the close was final or close() was called:
//   reconnectScheduled(delayMs)          the next attempt starts after delayMs
// A final refusal sets the state to Failed and emits connectionFailed.
//
// Keep-alive: after the server's activity_timeout (or the options' own, if
// shorter) without a message the client pings, and a connection that gives no
// answer within pongTimeoutMs is dead. setLivenessCheck() tightens both for a
// time, and the wait for "pusher:connection_established" with them, for an
// owner that cannot afford to miss a message on a connection that went silent
// without a close (a path that forwards nothing, a server that accepts the
// WebSocket and says nothing).
// Incoming frames that are not well-formed protocol messages, events for
// channels that are not subscribed and messages longer than maxMessageLength
// are dropped; the connection stays.
class PusherClient : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Initialized,
        Connecting,
        Connected,
        // Between attempts, waiting for the back-off to pass.
        Unavailable,
        // Refused for good; open() again to retry.
        Failed,
        // close() was called.
        Disconnected
    };
    Q_ENUM(State)

    explicit PusherClient(const PusherOptions& options, QObject* parent = nullptr);
    ~PusherClient() override;

    void open();
    // Ends the connection; no reconnection follows.
    void close();

    State state() const { return _state; }
    const QString& socketId() const { return _socketId; }
    // The address the client connects to, without secrets beyond the public key.
    QUrl url() const;

    // The channel of that name, made if needed; subscribed now if the
    // connection is up, else when it comes up. Null for a name the protocol
    // does not allow.
    PusherChannel* subscribe(const QString& channelName);
    // Tells the server (when connected) and deletes the channel with its handlers.
    void unsubscribe(const QString& channelName);
    PusherChannel* channel(const QString& channelName) const;
    QList<PusherChannel*> channels() const { return _channels.values(); }

    static bool isValidChannelName(const QString& channelName);

    // From now on a ping after idleMs without a message, and the connection
    // dead when no answer comes within pongMs, or when an open WebSocket is not
    // established within pongMs; each no longer than the options' own timing.
    // 0 for both: the options' own timing again.
    void setLivenessCheck(int idleMs, int pongMs);

signals:
    void connected(const QString& socketId);
    void connectionFailed(const QString& reason);
    void disconnected(int closeCode);
    void errorReceived(int code, const QString& message);
    void reconnectScheduled(int delayMs);
    void stateChanged(PusherClient::State state);

private:
    void startAttempt();
    void endAttempt(int closeCode, const QString& reason);
    void scheduleReconnect(int closeCode);
    void setState(State state);
    void closeSocket();
    void send(const QString& event, const QJsonObject& data);
    void sendSubscribe(const QString& channelName);
    void restartActivityTimer();
    int idleLimitMs() const;
    int pongLimitMs() const;
    int establishLimitMs() const;
    // The WebSocket is open and "pusher:connection_established" has not come.
    bool awaitsEstablished() const;

    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketError();
    void onTextMessage(const QString& message);
    void onBinaryMessage();
    void onConnectionEstablished(const QJsonObject& data);
    void onProtocolError(const QJsonObject& data);
    void onActivityTimeout();
    void onPongTimeout();
    void onConnectTimeout();

    PusherOptions _options;
    State _state = State::Initialized;
    std::unique_ptr<QWebSocket, void (*)(QWebSocket*)> _socket;
    QString _socketId;
    bool _established = false;
    // Failed attempts since the last established connection.
    int _failedAttempts = 0;
    bool _outageReported = false;
    int _activityTimeoutMs = 0;
    int _checkIdleMs = 0;
    int _checkPongMs = 0;
    QHash<QString, PusherChannel*> _channels;
    QTimer _activityTimer;
    QTimer _pongTimer;
    QTimer _connectTimer;
    QTimer _reconnectTimer;
};
