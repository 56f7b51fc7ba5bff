#pragma once

#include "platform/http/HttpExchange.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <type_traits>
#include <utility>

// Sends HTTP requests with form-encoded parameters and hands each answer, read as
// text, to one success callback; a transport failure goes to the failure callback
// instead. Exactly one of the two runs for each request. Answers are not matched
// to requests: with several in flight, they arrive in the order the server
// answers.
//
// Every request goes out once (HttpExchange) and is never sent again by this
// layer: a request that reached the service may have been carried out (a
// purchase, an order, a chat line) even when its answer is lost, and only the
// caller can tell whether asking again is safe. The caller says whether a call
// changes something: one that changes nothing (Call::Reading) may go on any
// connection kept open from an earlier call to the same service host, one that
// does only on a connection the server cannot have closed yet, or a new one.
// Only a whole, sound answer leaves its connection for the next request, so a
// broken answer cannot hold one up. A redirect is followed only to the same
// scheme, host and port: the sign-in's password, the signed parameters and the
// forms are for the service alone.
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
    using Call = HttpExchange::Call;
    struct Failure
    {
        // Why, in English, for the log: the transport's reason, or the error status.
        QString reason;
        // The service's refusal in its own words, when an error answer gave one;
        // empty otherwise, when the user is to hear of a connection error.
        QString message;
    };
    using FailWithMessage = std::function<void(const Failure& failure)>;

    // HttpExchange's limits, which every request of the client keeps.
    static constexpr int TIMEOUT_MS = HttpExchange::Limits{}.timeoutMs;
    static constexpr qint64 MAX_BODY = HttpExchange::Limits{}.bodyBytes;
    static constexpr int MAX_HEADER_LINES = HttpExchange::Limits{}.headerLines;
    static constexpr qint64 MAX_HEADER_BYTES = HttpExchange::Limits{}.headerBytes;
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

    // A call that changes something unless said otherwise: the safe guess.
    void request(const QString& url, const Params& variables = {},
                 const QString& method = QStringLiteral("GET"), Call call = Call::Changing);

    // Abandons the requests in flight and lets go of the callbacks; requests
    // made afterwards are not sent. Safe to call twice.
    virtual void destroy();

    // name=value pairs joined by "&", names and values percent-encoded as UTF-8
    // (a space is %20), booleans as true/false.
    static QByteArray encode(const Params& variables);

    // How long a request may take, from sending to the last byte of its answer,
    // before it fails; defaultTimeoutMs unless set.
    void setTimeout(int ms) { _timeoutMs = ms; }

Q_SIGNALS:
    // A request has ended and its callback has returned.
    void finished();

private:
    ProxyLayer(Success success, FailWithMessage fail, QObject* parent, int);
    void onAnswered(HttpExchange* exchange, const HttpExchange::Answer& answer);
    void onFailed(HttpExchange* exchange, const QString& reason);
    // Runs the callback of an ended request, then reports finished().
    void end(const QString& body, const QString& failure, const QString& message = {});

    Success _success;
    FailWithMessage _fail;
    int _timeoutMs = defaultTimeoutMs;
    bool _destroyed = false;
};
