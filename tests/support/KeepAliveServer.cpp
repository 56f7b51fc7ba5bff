/*
 * Takes loopback connections, cuts what arrives on each into whole HTTP requests and writes back
 * the reply the handler picks. Bytes of an unfinished request wait on their own socket, so
 * requests may come split or several at once. A request is recorded before the handler runs, so
 * the handler already finds it in requests().
 */
#include "KeepAliveServer.h"

#include <QTcpSocket>

namespace {
const char* const PENDING = "keepAlivePending";
}

KeepAliveServer::KeepAliveServer()
{
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // Captured by value below, so each request carries the number of its own socket
            // however many are accepted later.
            const int connection = ++_accepted;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, connection] { onReadyRead(socket, connection); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++_closed;
                socket->deleteLater();
            });
        }
    });
}

QString KeepAliveServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

// Counts the path with or without a query: "/a" matches "/a" and "/a?x=1" but not "/ab".
int KeepAliveServer::requestsTo(const QByteArray& path) const
{
    int n = 0;
    for (const Request& r : _requests)
        n += r.target == path || r.target.startsWith(path + '?');
    return n;
}

void KeepAliveServer::onReadyRead(QTcpSocket* socket, int connection)
{
    QByteArray in = socket->property(PENDING).toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headEnd = in.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        Request request;
        request.head = in.left(headEnd);
        request.connection = connection;
        const QList<QByteArray> words = request.head.left(request.head.indexOf("\r\n")).split(' ');
        request.method = words.value(0);
        request.target = words.value(1);
        qsizetype length = 0;
        // Without this header the length stays 0 and the request ends with its head.
        for (const QByteArray& line : request.head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // With headEnd 40 and a length of 10, 54 bytes are needed; with fewer, nothing is consumed
        // and the head is parsed again when more arrives.
        if (in.size() < headEnd + 4 + length)
            break;
        request.body = in.mid(headEnd + 4, length);
        in.remove(0, headEnd + 4 + length);
        _requests.append(request);

        const Reply reply = _handler ? _handler(request) : Reply();
        if (reply.ending == Ending::CloseUnanswered) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray out = (reply.ending == Ending::Http10 ? "HTTP/1.0 " : "HTTP/1.1 ") +
                         QByteArray::number(reply.status) + " X\r\n" + reply.extraHeaders;
        if (reply.ending == Ending::ConnectionClose)
            out += "Connection: close\r\n";
        // Without a length the client can find the end of the body only by the close below.
        if (reply.ending != Ending::NoLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "\r\n" + reply.body;
        socket->write(out);
        // disconnectFromHost() sends what is still buffered before it closes, so the reply is not
        // cut short.
        if (reply.ending != Ending::KeepOpen) {
            socket->disconnectFromHost();
            return;
        }
    }
    socket->setProperty(PENDING, in);
}
