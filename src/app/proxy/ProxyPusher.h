#pragma once

#include "platform/pusher/PusherChannel.h"
#include "platform/pusher/PusherOptions.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class PusherClient;

// The fishing screen's one push connection: it connects as soon as it is made,
// tells its owner once whether the connection came up, and subscribes channels
// with one event name and one handler each. It only listens.
//
// Owns the Pusher-protocol client (and through it the channel objects listed in
// channels()). Used from the UI thread; callbacks and handlers run there.
//
// Callbacks: `success` runs once, when the connection is first established;
// `fail` runs at most once: when the first attempt fails before that, or when
// the service refuses the client for good. Between the two, the client keeps
// trying, so `success` may still follow a `fail`. Later drops are not reported:
// the client reconnects and subscribes every channel again by itself, and
// resubscribed(channel) follows each time the service confirms a channel again
// (events pushed while the connection was down are not delivered afterwards).
// Subscriptions made before the connection is up are made when it comes up.
//
// connectionLost() follows each end of an established connection, before the
// client tries again. listening(channel) follows each confirmation of a
// channel, the first included; isListening() says whether the channel's pushes
// reach the handlers now (never, while no connection is established: one that
// opens and never establishes is no path). watchClosely() makes the client find
// a connection that went silent, or that opened and says nothing, sooner than
// the protocol's keep-alive would.
//
// A handler is identified by its receiver: unsubscribeChannel() with the same
// receiver removes it, and a receiver that is destroyed is unbound by itself.
// destroy() ends the connection: no callback and no handler runs after it.
//
// prepare() opens the connection before the fishing screen needs it (at
// sign-in: on a phone's link that is a handful of round trips the screen does
// not wait for); takePrepared() hands it to the screen, which gives it its
// callbacks with adopt(). dropPrepared() ends one nobody took.
class ProxyPusher : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(const QString& socketId)>;
    using Fail = std::function<void(const QString& error)>;
    using Handler = PusherChannel::Handler;

    static inline const QString PUSHER_MSG = QStringLiteral("msg");
    static inline const QString PUSHER_CHANGE_STATE = QStringLiteral("change_status");

    ProxyPusher(Success success, Fail fail, const PusherOptions& options,
                QObject* parent = nullptr);
    ~ProxyPusher() override;

    void subscribeChannel(const QString& channel, const QString& event, QObject* receiver,
                          Handler handler);
    void unsubscribeChannel(const QString& channel, const QString& event, QObject* receiver);

    // A ping after idleMs without a message and the connection given up when
    // no answer comes within pongMs; 0, 0: the protocol's own keep-alive.
    void watchClosely(int idleMs, int pongMs);

    // Unsubscribes what is still subscribed and closes the connection. Safe to
    // call twice.
    void destroy();

    // The connection made ahead of the screen, with these options, unless one is.
    static void prepare(const PusherOptions& options);
    // That connection, now the caller's to own; null when none was prepared
    // with these options (one prepared with others is dropped).
    static ProxyPusher* takePrepared(const PusherOptions& options);
    static void dropPrepared();
    // The owner's callbacks, for a connection made without them: what they
    // would have heard already (the connection established, or its first
    // attempt failed) follows from the event loop.
    void adopt(Success success, Fail fail);
    bool isEstablished() const { return _established; }

    const QHash<QString, PusherChannel*>& channels() const { return _channels; }
    // The channel is confirmed on the connection now established.
    bool isListening(const QString& channel) const;

Q_SIGNALS:
    // A channel subscribed before has been confirmed again on a new connection.
    void resubscribed(const QString& channel);
    // A channel has been confirmed, the first time or again: its pushes arrive.
    void listening(const QString& channel);
    // An established connection has ended; pushes sent from now on are lost
    // until the channels are confirmed again.
    void connectionLost();

private:
    void onConnected(const QString& socketId);
    void onConnectionFailed(const QString& reason);
    void tellEstablished();

    Success _success;
    Fail _fail;
    PusherClient* _pusher = nullptr;
    QHash<QString, PusherChannel*> _channels;
    bool _established = false;
    QString _socketId;
    // Where it connects, to tell a prepared connection from another's.
    QString _address;
    QString _failedWith;
    bool _successTold = false;
    bool _failTold = false;
    bool _failReported = false;
    bool _destroyed = false;
};
