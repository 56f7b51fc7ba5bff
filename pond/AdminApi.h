#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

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
// loopback; without a token configured every call is refused, and so is a call
// that a browser sent for another site.
class AdminApi : public QObject
{
    Q_OBJECT
public:
    AdminApi(PondModel* model, RodServer* rods, RodScenes* scenes, PusherPublisher* publisher,
             const QString& token, QObject* parent = nullptr);

    static bool serves(const QString& path);
    // An admin call served by another part of the pond, behind the same checks.
    using Call = std::function<QJsonObject(const PondRequest&)>;
    void addCall(const QString& path, Call call) { _calls[path] = std::move(call); }
    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // Whether a caller from this address with this token may use the admin side.
    bool allows(const QHostAddress& peer, const QByteArray& token) const;

signals:
    // An operator's line, as the user's operator chat shows it, pushed on the
    // ticket channel of a period.
    void operatorLine(const QString& guid, const QString& line);

private:
    QJsonObject dispatch(const QString& path, const PondRequest& r);
    QJsonObject setService(const PondRequest& r);
    QJsonObject startPeriod(const PondRequest& r);
    QJsonObject operatorMessage(const PondRequest& r);
    QJsonObject chat(const PondRequest& r);
    QJsonObject orders(const PondRequest& r);
    QJsonObject baits(const PondRequest& r);
    bool tokenMatches(const QByteArray& given) const;

    PondModel* _model;
    RodServer* _rods;
    RodScenes* _scenes;
    PusherPublisher* _publisher;
    QByteArray _token;
    std::map<QString, Call> _calls;
};
