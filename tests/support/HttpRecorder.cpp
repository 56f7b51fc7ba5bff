/*
 * Serves HTTP on a loopback port, records each request and answers it as the test's handler
 * decides. No routes are set, so every request reaches the missing handler, which stores it first
 * and then asks for an Answer. That answer is kept for releaseHeld(), left unanswered, written
 * byte by byte on the bare socket, or written through the responder, at once or after a delay. The
 * branches are tried in that order and the first that fits wins, so a held answer ignores its
 * delay.
 */
#include "HttpRecorder.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include <sys/socket.h>

namespace {

// Splits before decoding, so an escaped & or = stays inside its value. Order and duplicates are
// kept, and only the first = divides: "a=1=2&b" gives (a, "1=2") and (b, ""). A plus sign stays a
// plus. Empty input returns early because split() would yield one nameless pair.
QList<QPair<QString, QString>> decodePairs(const QByteArray& encoded)
{
    QList<QPair<QString, QString>> out;
    if (encoded.isEmpty())
        return out;
    for (const QByteArray& pair : encoded.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return out;
}

const char* methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

// Closing with a zero linger time sends a reset instead of an orderly end.
void resetConnection(QTcpSocket* socket)
{
    // The option needs the open descriptor, so it is set before abort() closes it.
    const struct linger now = {1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket->abort();
}

void endConnection(QTcpSocket* socket, bool reset)
{
    if (reset)
        resetConnection(socket);
    else
        socket->disconnectFromHost();
}

// Writes the answer on the socket itself, headers and all, as dripMs,
// cutAfter, extraHeaderLines and raw ask.
void answerRaw(QTcpSocket* socket, const HttpRecorder::Answer& a)
{
    if (!a.raw.isEmpty()) {
        socket->write(a.raw);
        socket->disconnectFromHost();
        return;
    }
    if (a.cutAfter == 0) {
        endConnection(socket, a.reset);
        return;
    }
    QByteArray head = QByteArray("HTTP/1.1 ") + QByteArray::number(a.status) + " Answer\r\n";
    const QByteArray filler(80, 'x');
    // Each of the first ten lines adds 94 bytes: 12 for the name and colon, 80 of filler and 2 for
    // the line end.
    for (int i = 0; i < a.extraHeaderLines; ++i)
        head += "X-Filler-" + QByteArray::number(i) + ": " + filler + "\r\n";
    // The length is that of the whole body even when it will be cut: with 10 bytes and cutAfter 4,
    // the client is promised 10 and gets 4.
    socket->write(head + "Content-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(a.body.size()) + "\r\n\r\n");
    if (a.dripMs <= 0 && a.cutAfter < 0) {
        socket->write(a.body);
        return;
    }
    if (a.cutAfter > 0) {
        socket->write(a.body.left(a.cutAfter));
        // Let the client read what came before the end arrives.
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(100, socket, [alive, reset = a.reset] {
            if (alive)
                endConnection(alive, reset);
        });
        return;
    }
    // One byte goes out per tick, the first after dripMs: 5 bytes at 200 ms take a second. The
    // timer is the socket's child and ends with it.
    auto* drip = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = a.body] {
        if (*sent >= body.size()) {
            drip->stop();
            return;
        }
        socket->write(body.mid(*sent, 1));
        ++*sent;
    });
    drip->start(a.dripMs);
}

} // namespace

// An answer waiting for releaseHeld(), with the responder that can still write it and the socket
// that tells whether the client is still there.
struct HttpRecorder::Held
{
    QPointer<QTcpSocket> socket;
    QHttpServerResponder responder;
    Answer answer;
};

// The first value when a name is repeated. An absent name gives an empty string, as an empty value
// does; hasParam() tells them apart.
QString HttpRecorder::Request::param(const QString& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return {};
}

bool HttpRecorder::Request::hasParam(const QString& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return true;
    return false;
}

HttpRecorder::HttpRecorder()
{
    _server.setMissingHandler(
        [this](const QHttpServerRequest& req, QHttpServerResponder&& responder) {
            Request r;
            r.method = QString::fromLatin1(methodName(req.method()));
            r.path = req.url().path();
            r.rawQuery = req.url().query(QUrl::FullyEncoded).toLatin1();
            r.body = req.body();
            r.contentType = req.value("Content-Type");
            r.acceptLanguage = req.value("Accept-Language");
            // A POST is read from its body whatever its content type; its query is then found in
            // rawQuery only.
            r.params = decodePairs(r.method == QLatin1String("POST") ? r.body : r.rawQuery);
            // Recorded before the handler runs, so a handler that counts requests finds the
            // current one included.
            _requests.append(r);

            const Answer a = _handler ? _handler(r) : Answer{};
            if (a.held) {
                // The socket is taken before the responder is moved away.
                QPointer<QTcpSocket> socket(responder.socket());
                _held.push_back(std::unique_ptr<Held>(new Held{socket, std::move(responder), a}));
                return;
            }
            if (a.silent) {
                // Keep the connection open without answering.
                _parked.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                return;
            }
            if (a.dripMs > 0 || a.cutAfter >= 0 || a.extraHeaderLines > 0 || !a.raw.isEmpty()) {
                QTcpSocket* socket = responder.socket();
                // The responder is kept but not written to, as answerRaw() puts the bytes on its
                // socket directly.
                _parked.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                answerRaw(socket, a);
                return;
            }
            const auto status = QHttpServerResponder::StatusCode(a.status);
            if (a.delayMs <= 0) {
                responder.write(a.body, "application/json", status);
                return;
            }
            // The client may give up before the answer is due.
            QPointer<QTcpSocket> socket(responder.socket());
            // A responder can be moved but not copied, so the timer's lambda shares it through a
            // pointer.
            auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
            // To the millisecond: answers delayed alike come in the order
            // their requests came, however close (a coarse timer may swap
            // two that came a few milliseconds apart).
            QTimer::singleShot(a.delayMs, Qt::PreciseTimer, [held, socket, a, status] {
                if (socket && socket->state() == QAbstractSocket::ConnectedState)
                    held->write(a.body, "application/json", status);
            });
        });
    // Port 0 lets the system pick a free one, so several recorders can run side by side.
    _port = _server.listen(QHostAddress::LocalHost, 0);
}

// Defined here, where Held is complete, as its unique_ptr needs for deletion.
HttpRecorder::~HttpRecorder() = default;

// Answers in the order the requests came and returns how many were written: with three held and
// one client gone, 2. The list is emptied first, so each is released once, and a request held
// meanwhile waits for the next call.
int HttpRecorder::releaseHeld()
{
    int written = 0;
    std::vector<std::unique_ptr<Held>> held;
    held.swap(_held);
    for (const std::unique_ptr<Held>& h : held) {
        if (!h->socket || h->socket->state() != QAbstractSocket::ConnectedState)
            continue;
        h->responder.write(h->answer.body, "application/json",
                           QHttpServerResponder::StatusCode(h->answer.status));
        ++written;
    }
    return written;
}

QList<HttpRecorder::Request> HttpRecorder::requestsTo(const QString& path) const
{
    QList<Request> out;
    for (const Request& r : _requests)
        if (r.path == path)
            out.append(r);
    return out;
}

// Replaces the handler set before; the same answer then goes to every path.
void HttpRecorder::answerWith(const QByteArray& body, int status)
{
    setHandler([body, status](const Request&) { return Answer{status, body, 0, false}; });
}
