#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// An HTTP/1.1 server on loopback that keeps its connections open between
// requests, as a production web server does, and counts them: every accepted
// connection, every request with the connection it came on. How it answers is
// the test's to say per request: a sound keep-alive answer, one that asks to
// close or is HTTP/1.0, a body with no length (read to the close), a close
// right after the answer, or a close after reading the request with no answer.
class KeepAliveServer : public QObject
{
public:
    enum class Ending
    {
        KeepOpen,
        ConnectionClose, // says `Connection: close`, then closes
        Http10,          // an HTTP/1.0 answer, then closes
        NoLength,        // no Content-Length: the body ends with the connection
        CloseAfter,      // a sound keep-alive answer, then the server closes
        CloseUnanswered  // reads the request and closes without a word
    };
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QByteArray head;   // the whole request head
        QByteArray body;
        int connection = 0; // 1 for the first connection accepted
    };
    struct Reply
    {
        Ending ending = Ending::KeepOpen;
        int status = 200;
        QByteArray body = "{\"result\":true}";
        QByteArray extraHeaders; // whole lines, each ending in \r\n
    };
    using Handler = std::function<Reply(const Request&)>;

    KeepAliveServer();

    QString base() const;
    void setHandler(Handler handler) { _handler = std::move(handler); }

    int accepted() const { return _accepted; }
    // Connections the server has seen end, by its close or the client's.
    int closed() const { return _closed; }
    const QList<Request>& requests() const { return _requests; }
    int requestsTo(const QByteArray& path) const;

private:
    void onReadyRead(QTcpSocket* socket, int connection);

    QTcpServer _server;
    Handler _handler;
    int _accepted = 0;
    int _closed = 0;
    QList<Request> _requests;
};
