#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QAbstractSocket;
class QTimer;

// One HTTP/1.1 request and its answer. The request is written once and never
// again: a connection that closes, breaks or answers badly ends the exchange
// as failed, and whether to ask again is the caller's to decide. (Qt's own
// HTTP layer sends a request again, whatever its method, when its connection
// closes before the answer's status line, and has no setting to stop it.)
//
// The connection comes from HttpConnectionPool: one kept alive from an earlier
// exchange with the same origin when the pool has one that is open, else a new
// one (through the system's proxy, resuming the origin's TLS session). Only a
// call marked Call::Reading takes any open connection; a Call::Changing one
// takes only a connection the server has had no reason to close yet, else a
// new one. A kept connection that is found closed before the request is
// written is put aside for another; once written, a failure is a failure.
// A connection is kept after an exchange only when its answer was whole and
// sound, HTTP/1.1, delimited by its length or its chunks, not followed by
// anything, and the server did not say `Connection: close`; a broken answer
// never leaves a connection behind for a later request.
//
// The answer is read under limits that no sound server comes near: its header
// block (every line before the body, interim answers and trailers included) at
// most headerLines lines and headerBytes bytes, its body at most bodyBytes, the
// whole exchange at most timeoutMs from start(). The body ends as
// Content-Length says, at the last chunk of a chunked body, or else when the
// server closes the connection. No content coding is asked for and none is
// accepted. Redirects are followed up to MAX_REDIRECTS times, as far as the
// Redirects policy lets them go and never from https to http; a 303 (or a
// 301/302 to a POST) turns the request into a GET without a body, as browsers
// do. A redirect the policy refuses fails the exchange: what the request
// carries (a password, a signed parameter, a form) is for its own server.
//
// Exactly one of answered() and failed() follows start(), never within it, on
// the thread that called it, unless abort() (or deleting the exchange) comes
// first: then neither. A handler may delete the exchange.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int headerLines = 100;
        qint64 headerBytes = 64 * 1024;
        qint64 bodyBytes = 1024 * 1024;
        int timeoutMs = 60000;
    };
    struct Answer
    {
        int status = 0;
        // As they came, names and values trimmed.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The first value of a header named so, in any case; empty if none.
        QByteArray header(QByteArrayView name) const;
    };

    // Whether the call changes something at the server (a purchase, an order,
    // a sign-in), which decides the connection it may go on.
    enum class Call
    {
        Reading,
        Changing
    };
    enum class Redirects
    {
        // The same scheme, host and port only.
        SameOrigin,
        // The same origin, or the same host from http to https.
        SameHost,
        // Anywhere but from https to http.
        NoLessSafe
    };

    static constexpr int MAX_REDIRECTS = 5;

    explicit HttpExchange(QObject* parent = nullptr);
    ~HttpExchange() override;

    // method: "GET" or "POST"; a POST carries body with contentType. An
    // exchange is started once.
    void start(const QByteArray& method, const QUrl& url, const Limits& limits,
               const QByteArray& body = {}, const QByteArray& contentType = {});
    // Ends the exchange at once, its connection closed; nothing is reported.
    void abort();

    // Before start(); Call::Changing and Redirects::SameOrigin unless set.
    void setCall(Call call) { _call = call; }
    void setRedirects(Redirects redirects) { _redirects = redirects; }

    // What the client asks the server to answer in, from the system's language.
    static QByteArray acceptLanguage();

Q_SIGNALS:
    void answered(const HttpExchange::Answer& answer);
    // A short reason, in English, without the address.
    void failed(const QString& reason);

private:
    enum class Phase
    {
        StatusLine,
        Headers,
        Body,
        UntilClose,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        Ended
    };

    void connectTo(const QUrl& url);
    void watch(QAbstractSocket* socket);
    void sendRequest();
    void onReadyRead();
    void onClosed();
    // Reads what has arrived as far as it goes; false once the exchange has ended.
    bool parse();
    // The next whole line of the header block, without its line end.
    bool takeHeaderLine(QByteArray* line);
    bool onStatusLine(const QByteArray& line);
    bool onHeaderLine(const QByteArray& line);
    bool onHeadersEnd();
    bool onChunkSizeLine(const QByteArray& line);
    bool takeBody(qint64 count);
    bool redirect();
    bool allowed(const QUrl& next) const;
    void finish();
    // Hands the connection to the pool when it may serve another exchange.
    void keepConnection();
    void fail(const QString& reason);
    void failLater(const QString& reason);
    void dropSocket();

    QByteArray _method;
    QUrl _url;
    QByteArray _body;
    QByteArray _contentType;
    Limits _limits;
    Call _call = Call::Changing;
    Redirects _redirects = Redirects::SameOrigin;
    int _redirected = 0;
    QAbstractSocket* _socket = nullptr;
    // Counted by the pool as one of the origin's kept connections.
    bool _counted = false;
    // Whether the answer leaves the connection fit for another exchange.
    bool _reusable = false;
    QTimer* _limit = nullptr;

    // What has arrived and not been taken yet, from _pos on.
    QByteArray _in;
    qsizetype _pos = 0;
    bool _heard = false;
    Phase _phase = Phase::StatusLine;
    int _lines = 0;
    qint64 _headerBytes = 0;
    // What is still to come of the body, or of the chunk being read.
    qint64 _remaining = 0;
    Answer _answer;
    bool _ended = false;
};

Q_DECLARE_METATYPE(HttpExchange::Answer)
