#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

// One public channel of a PusherClient, made and owned by the client: handlers
// bound per event name, each under a receiver that identifies it for unbind()
// and whose destruction unbinds it, so a handler never runs for an object that
// is gone. Handlers run on the client's thread, in the order they were bound.
// The channel outlives reconnections: the client subscribes it again each time
// the connection comes up, and `subscribed` follows each confirmation.
class PusherChannel : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QJsonObject& data)>;

    const QString& name() const { return _name; }
    // The server has confirmed the subscription on the current connection.
    bool isSubscribed() const { return _subscribed; }

    // A null receiver or an empty event name binds nothing.
    void bind(const QString& eventName, QObject* receiver, Handler handler);
    // Removes the receiver's handlers for that event name.
    void unbind(const QString& eventName, QObject* receiver);
    int bindingCount() const { return int(_bindings.size()); }

signals:
    void subscribed();

private:
    friend class PusherClient;

    struct Binding
    {
        QString eventName;
        QPointer<QObject> receiver;
        Handler handler;
    };

    PusherChannel(const QString& name, QObject* parent);
    void setSubscribed(bool subscribed);
    // Runs the handlers bound for eventName; a handler may unbind, unsubscribe
    // or destroy the client while this runs.
    void deliver(const QString& eventName, const QJsonObject& data);
    void onReceiverDestroyed(QObject* receiver);

    QString _name;
    bool _subscribed = false;
    std::vector<Binding> _bindings;
};
