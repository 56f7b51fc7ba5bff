#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class HttpExchange;

// One HTTP request of a social provider to a network's server, GET or POST
// with form-encoded variables, through HttpExchange under the limits of every
// service call (ProxyLayer's). Exactly one of answered (a 2xx status, with the
// body) and failed (any other status, with the body the server sent, or no
// answer at all) follows each request. Starting a new request, cancel() or
// deleting the object abandons the one under way: nothing is reported for it.
//
// A GET reads (a user's record, a token's owner); a POST is sent as a call that
// changes something (a code traded for a token is spent once). A redirect is
// followed only on the same host, from http to https at most: the requests
// carry tokens, secrets and signatures meant for that network alone, and none
// of its API calls is answered from another host.
class OAuthRequest : public QObject
{
    Q_OBJECT
public:
    struct Failure
    {
        int status = 0;  // the HTTP status; 0 when no answer came
        QByteArray body; // what the server sent with it
        QString type;    // "httpStatus" or "ioError"
        QString description;
    };

    explicit OAuthRequest(QObject* parent = nullptr);
    ~OAuthRequest() override;

    // The variables go into the address's query, after any it already has.
    void get(const QString& url, const QJsonObject& variables = {});
    void post(const QString& url, const QJsonObject& variables);
    void cancel();
    bool isBusy() const { return !_exchange.isNull() || _pendingFailure; }

Q_SIGNALS:
    void answered(const QString& body);
    void failed(const OAuthRequest::Failure& failure);

private:
    void send(const QString& url, const QJsonObject& variables, bool post);
    void onAnswered(const QByteArray& body, int status);
    void onFailed(const QString& reason);

    QPointer<HttpExchange> _exchange;
    bool _pendingFailure = false;
    int _generation = 0;
};
