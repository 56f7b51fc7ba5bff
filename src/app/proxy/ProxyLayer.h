#pragma once

#include "platform/http/HttpExchange.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <type_traits>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// Sends HTTP requests with form-encoded parameters and hands each answer, read as
// text, to one success callback; a transport failure goes to the failure callback
// instead. Exactly one of the two runs for each request. Answers are not matched
// to requests: with several in flight, they arrive in the order the server
// answers.
//
// Every request goes out once, on a connection of its own (HttpExchange), and is
// never sent again by this layer: a request that reached the service may have
// been carried out (a purchase, an order, a chat line) even when its answer is
// lost, and only the caller can tell whether asking again is safe. A connection
// is never kept for the next request, so a broken answer cannot hold one up.
//
// Only a success status (2xx) brings an answer: an error status fails the
// request like a broken connection does, whatever body it carries, since the
// call was not carried out (a status asked for, an order, a purchase); so does a
// connection that closes or breaks before the answer is whole. A request that
// has not been answered in full within TIMEOUT_MS fails, however the server
// spaces out what it sends, so that no screen waits forever; so does an answer
// whose header block passes MAX_HEADER_LINES lines or MAX_HEADER_BYTES bytes, or
// whose body passes MAX_BODY, which no answer of the service comes near.
// destroy() (or deleting the object) abandons the requests in flight: no
// callback runs for them, nor for any request after it.
//
// An error answer's body is read for one thing only: the service's own words of
// refusal (ServiceAnswer::refusalMessage), which a failure callback taking a
// Failure is given to show. Any other body, an HTML page from a proxy on the way
// or a JSON answer that claims success, is as good as none.
class ProxyLayer : public QObject
{
    Q_OBJECT
public:
    using Params = QVariantMap;
    using Success = std::function<void(const QString& body)>;
    using Fail = std::function<void(const QString& error)>;
    struct Failure
    {
        // Why, in English, for the log: the transport's reason, or the error status.
        QString reason;
        // The service's refusal in its own words, when an error answer gave one;
        // empty otherwise, when the user is to hear of a connection error.
        QString message;
    };
    using FailWithMessage = std::function<void(const Failure& failure)>;

    static constexpr int TIMEOUT_MS = 60000;
    static constexpr qint64 MAX_BODY = 1024 * 1024;
    // The service answers with about a dozen header lines in well under a
    // kilobyte. A hundred lines and 64 KiB leave room for cookies and for
    // proxies on the way (Qt's own reader takes at most 100 fields of 8 KiB,
    // common servers 100 request lines of 8 KiB), and none for a flood.
    static constexpr int MAX_HEADER_LINES = 100;
    static constexpr qint64 MAX_HEADER_BYTES = 64 * 1024;
    // What a new request object starts with; tests give a shorter limit.
    static inline int defaultTimeoutMs = TIMEOUT_MS;

    ProxyLayer(Success success, Fail fail, QObject* parent = nullptr);
    // fail hears the service's message of an error answer as well. (A template,
    // so that a fail given as {} or nullptr still means the one above.)
    template <typename F, std::enable_if_t<std::is_invocable_v<F&, const Failure&>, int> = 0>
    ProxyLayer(Success success, F fail, QObject* parent = nullptr)
        : ProxyLayer(std::move(success), FailWithMessage(std::move(fail)), parent, 0)
    {
    }
    ~ProxyLayer() override;

    void request(const QString& url, const Params& variables = {},
                 const QString& method = QStringLiteral("GET"));

    // Abandons the requests in flight and lets go of the callbacks; requests
    // made afterwards are not sent. Safe to call twice.
    virtual void destroy();

    // name=value pairs joined by "&", names and values percent-encoded as UTF-8
    // (a space is %20), booleans as true/false.
    static QByteArray encode(const Params& variables);

    // For the requests that go to other servers (the social networks, the
    // avatars): shared by every part of the client that makes them.
    static QNetworkAccessManager* network();

    // How long a request may take, from sending to the last byte of its answer,
    // before it fails; defaultTimeoutMs unless set.
    void setTimeout(int ms) { _timeoutMs = ms; }

    // The limits above, for a reply sent through network() (the social
    // networks' requests): the client gives it up (aborts it, which closes its
    // connection) once timeoutMs have passed, its body grows beyond MAX_BODY,
    // or its header block has been refused by Qt's reader (which then reads
    // the body as if no header had come, until the server closes).
    static void bound(QNetworkReply* reply, int timeoutMs = defaultTimeoutMs);
    // For a finished reply, before its body is read: "" when it brought an
    // answer (an HTTP error status with its body is one), else why not: given
    // up, the connection broke, or the body is shorter than announced.
    static QString failureOf(const QNetworkReply* reply);

Q_SIGNALS:
    // A request has ended and its callback has returned.
    void finished();

private:
    ProxyLayer(Success success, FailWithMessage fail, QObject* parent, int);
    void onAnswered(HttpExchange* exchange, const HttpExchange::Answer& answer);
    void onFailed(HttpExchange* exchange, const QString& reason);
    // Runs the callback of an ended request, then reports finished().
    void end(const QString& body, const QString& failure, const QString& message = {});
    // Ends a reply as a transport failure with this reason.
    static void giveUp(QNetworkReply* reply, const QString& reason);

    Success _success;
    FailWithMessage _fail;
    int _timeoutMs = defaultTimeoutMs;
    bool _destroyed = false;
};
