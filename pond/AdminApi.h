#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class PondModel;
class PondRequest;
class PusherPublisher;
class RodScenes;
class RodServer;
class QHostAddress;
class QHttpServerRequest;
class QHttpServerResponder;

// The operator's side of the pond under /admin/..., for tests and the demo:
// service hours, periods, operator and chat messages, what the rod server and
// the push service got, and a reset. Every call needs the admin token given at
// start (parameter "token" or header X-Admin-Token) and must come from
// loopback; without a token configured every call is refused.
class AdminApi : public QObject
{
    Q_OBJECT
public:
    AdminApi(PondModel* model, RodServer* rods, RodScenes* scenes, PusherPublisher* publisher,
             const QString& token, QObject* parent = nullptr);

    static bool serves(const QString& path);
    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // Whether a caller from this address with this token may use the admin side.
    bool allows(const QHostAddress& peer, const QByteArray& token) const;

private:
    QJsonObject dispatch(const QString& path, const PondRequest& r);
    QJsonObject setService(const PondRequest& r);
    QJsonObject startPeriod(const PondRequest& r);
    QJsonObject operatorMessage(const PondRequest& r);
    QJsonObject chat(const PondRequest& r);
    bool tokenMatches(const QByteArray& given) const;

    PondModel* _model;
    RodServer* _rods;
    RodScenes* _scenes;
    PusherPublisher* _publisher;
    QByteArray _token;
};
