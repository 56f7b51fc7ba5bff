#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Sends HTTP requests with form-encoded parameters and hands each answer, read as
// text, to one success callback; a transport failure goes to the failure callback
// instead. Exactly one of the two runs for each request. Answers are not matched
// to requests: with several in flight, they arrive in the order the server
// answers. Only a success status (2xx) brings an answer: an error status fails
// the request like a broken connection does, whatever body it carries, since
// the call was not carried out (a status asked for, an order, a purchase); so
// does a connection that breaks before the body is whole. A request that
// has not been answered in full within TIMEOUT_MS fails, however the server
// spaces out what it sends, so that no screen waits forever; so does an answer
// whose body grows beyond MAX_BODY, which no answer of the service comes near.
// destroy() (or deleting the object) abandons the requests in flight: no
// callback runs for them, nor for any request after it.
class ProxyLayer : public QObject
{
    Q_OBJECT
public:
    using Params = QVariantMap;
    using Success = std::function<void(const QString& body)>;
    using Fail = std::function<void(const QString& error)>;

    static constexpr int TIMEOUT_MS = 60000;
    static constexpr qint64 MAX_BODY = 1024 * 1024;
    // What a new request object starts with; tests give a shorter limit.
    static inline int defaultTimeoutMs = TIMEOUT_MS;

    ProxyLayer(Success success, Fail fail, QObject* parent = nullptr);
    ~ProxyLayer() override;

    void request(const QString& url, const Params& variables = {},
                 const QString& method = QStringLiteral("GET"));

    // Abandons the requests in flight and lets go of the callbacks; requests
    // made afterwards are not sent. Safe to call twice.
    virtual void destroy();

    // name=value pairs joined by "&", names and values percent-encoded as UTF-8
    // (a space is %20), booleans as true/false.
    static QByteArray encode(const Params& variables);

    // Shared by every request object of the client.
    static QNetworkAccessManager* network();

    // How long a request may take, from sending to the last byte of its answer,
    // before it fails; defaultTimeoutMs unless set.
    void setTimeout(int ms) { _timeoutMs = ms; }

    // The limits above, for a reply sent by other means (the social networks'
    // requests): the client gives it up (aborts it) once timeoutMs have passed
    // or its body grows beyond MAX_BODY.
    static void bound(QNetworkReply* reply, int timeoutMs = defaultTimeoutMs);
    // For a finished reply, before its body is read: "" when it brought an
    // answer (an HTTP error status with its body is one), else why not: given
    // up, the connection broke, or the body is shorter than announced.
    static QString failureOf(const QNetworkReply* reply);

Q_SIGNALS:
    // A request has ended and its callback has returned.
    void finished();

private:
    void onFinished(QNetworkReply* reply);
    // Ends a reply as a transport failure with this reason.
    static void giveUp(QNetworkReply* reply, const QString& reason);

    Success _success;
    Fail _fail;
    int _timeoutMs = defaultTimeoutMs;
    bool _destroyed = false;
};
