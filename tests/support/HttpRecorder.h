#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QHttpServerResponder;

// A real HTTP server on loopback that records every request and answers as the
// test tells it: a status, a body, an optional delay, or no answer at all; or
// as a hostile server would: the body a byte at a time, the connection reset
// (TCP RST) or closed before or in the middle of the answer, a flood of header
// lines, or bytes of the test's own in place of an answer (a broken status
// line). Every request that arrives is recorded, a request sent again too.
// An answer can also be held until the test lets it go (releaseHeld()), so
// that a test puts it after the events it wants it to cross.
class HttpRecorder
{
public:
    struct Request
    {
        QString method;
        QString path;
        // Decoded name/value pairs of the query (GET) or of the form body (POST).
        QList<QPair<QString, QString>> params;
        QByteArray rawQuery;
        QByteArray body;
        QByteArray contentType;
        QByteArray acceptLanguage;

        QString param(const QString& name) const;
        bool hasParam(const QString& name) const;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        bool silent = false; // never answer
        // The body one byte at a time, this many milliseconds apart, after
        // headers that announce its whole length.
        int dripMs = 0;
        // Ends the connection after this many bytes of the body (the headers
        // first, unless it is 0); -1 never. By a reset (TCP RST) unless
        // `reset` is false, then by an orderly close.
        int cutAfter = -1;
        bool reset = true;
        // This many header lines of some 100 bytes each before the answer's
        // own headers.
        int extraHeaderLines = 0;
        // Written as it stands in place of the answer that the fields above
        // would make, then the connection is closed in order.
        QByteArray raw = {};
        // Status and body kept until releaseHeld().
        bool held = false;
    };
    using Handler = std::function<Answer(const Request&)>;

    HttpRecorder();
    ~HttpRecorder();

    quint16 port() const { return _port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    void setHandler(Handler handler) { _handler = std::move(handler); }
    void answerWith(const QByteArray& body, int status = 200);

    const QList<Request>& requests() const { return _requests; }
    QList<Request> requestsTo(const QString& path) const;
    void clear() { _requests.clear(); }
    // Writes the answers held so far, in the order they were held; those whose
    // client has gone are dropped. How many were written.
    int releaseHeld();
    int heldCount() const { return int(_held.size()); }

private:
    QHttpServer _server;
    quint16 _port = 0;
    Handler _handler;
    QList<Request> _requests;
    // Requests held without an answer; dropped before the server goes.
    std::vector<std::unique_ptr<QHttpServerResponder>> _parked;
    struct Held;
    std::vector<std::unique_ptr<Held>> _held;
};
