/*
 * Carries bytes between each accepted connection and a second socket to the peer, or holds, cuts
 * or answers them as the current mode says. Every accepted client gets a Link, which stays in
 * _links until drop() takes it out and deletes it. The mode is looked at when a socket's signal
 * arrives, not when its connection was made, so setMode() changes connections already open too.
 * The work hangs on signals, so the thread's event loop has to run.
 */
#include "FaultProxy.h"

#include <QTcpSocket>

namespace {

// Held in Qt's buffers while stalled: beyond it the proxy stops reading, and
// the sender's system buffers fill as they would behind a dead path.
constexpr qint64 STALL_BUFFER = 64 * 1024;

// Content-Length counts the body's bytes: 4 for the opening tag, 25 for the text and 5 for the
// closing tag make 34.
const QByteArray ANSWER_500 = "HTTP/1.1 500 Internal Server Error\r\n"
                              "Content-Type: text/html\r\n"
                              "Content-Length: 34\r\n"
                              "Connection: close\r\n"
                              "\r\n"
                              "<h1>500 Internal Server Error</h1>";

} // namespace

struct FaultProxy::Link
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> peer;
    // Until this is set, what the client sends waits in its socket; the peer's connected signal
    // then carries it.
    bool peerConnected = false;
    bool answered = false;
};

FaultProxy::FaultProxy(const QString& peerHost, quint16 peerPort, QObject* parent)
    : QObject(parent), _peerHost(peerHost), _peerPort(peerPort)
{
    connect(&_server, &QTcpServer::newConnection, this, &FaultProxy::onNewConnection);
    listen();
}

FaultProxy::~FaultProxy()
{
    for (Link* link : std::as_const(_links)) {
        for (QTcpSocket* s : {link->client.data(), link->peer.data()})
            if (s) {
                // Aborting emits disconnected, which would run drop() and change _links under this
                // loop, so the signals are cut first.
                s->disconnect(this);
                s->abort();
                delete s;
            }
        delete link;
    }
    _links.clear();
}

bool FaultProxy::listen()
{
    if (_server.isListening())
        return true;
    // The first call passes port 0 and the system picks one; later calls ask for that same port,
    // so clients find the proxy again after Refuse.
    if (!_server.listen(QHostAddress::LocalHost, _port))
        return false;
    _port = _server.serverPort();
    return true;
}

int FaultProxy::open() const
{
    int n = 0;
    for (const Link* link : _links)
        n += link->client && link->client->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void FaultProxy::setMode(Mode mode)
{
    _mode = mode;
    if (mode == Mode::Refuse)
        _server.close();
    else
        listen();
    // drop() removes links from _links, so the loop walks a copy.
    const QList<Link*> links = _links;
    for (Link* link : links) {
        switch (mode) {
        case Mode::Pass:
            // readyRead does not come again for bytes already buffered, so what waited during a
            // stall has to be moved here.
            carry(link);
            break;
        case Mode::Stall:
            break;
        case Mode::Refuse:
        case Mode::Answer500:
            // A connection kept alive would reach the peer all the same.
            drop(link, true);
            break;
        }
    }
}

void FaultProxy::setPeer(const QString& peerHost, quint16 peerPort)
{
    _peerHost = peerHost;
    _peerPort = peerPort;
}

void FaultProxy::onNewConnection()
{
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        client->setParent(nullptr);
        ++_accepted;
        auto* link = new Link;
        link->client = client;
        _links.append(link);
        client->setReadBufferSize(STALL_BUFFER);
        connect(client, &QTcpSocket::readyRead, this, [this, link] {
            if (_mode == Mode::Answer500)
                answer500(link);
            else
                carry(link);
        });
        connect(client, &QTcpSocket::disconnected, this, [this, link] { drop(link, false); });
        if (_mode == Mode::Answer500) {
            answer500(link);
            continue;
        }
        auto* peer = new QTcpSocket;
        peer->setReadBufferSize(STALL_BUFFER);
        link->peer = peer;
        connect(peer, &QTcpSocket::connected, this, [this, link] {
            link->peerConnected = true;
            carry(link);
        });
        connect(peer, &QTcpSocket::readyRead, this, [this, link] { carry(link); });
        connect(peer, &QTcpSocket::disconnected, this, [this, link] { drop(link, false); });
        // A peer that cannot be reached never emits disconnected, so a failed connect ends the
        // link here.
        connect(peer, &QTcpSocket::errorOccurred, this, [this, link](QAbstractSocket::SocketError) {
            if (link->peer && link->peer->state() == QAbstractSocket::UnconnectedState)
                drop(link, false);
        });
        peer->connectToHost(_peerHost, _peerPort);
    }
}

void FaultProxy::carry(Link* link)
{
    if (_mode != Mode::Pass || !link->client || !link->peer || !link->peerConnected)
        return;
    if (link->client->bytesAvailable() > 0)
        link->peer->write(link->client->readAll());
    if (link->peer->bytesAvailable() > 0)
        link->client->write(link->peer->readAll());
}

void FaultProxy::answer500(Link* link)
{
    if (!link->client)
        return;
    // Whatever was asked: the answer is the same.
    link->client->readAll();
    if (link->answered)
        return;
    link->answered = true;
    ++_answered500;
    link->client->write(ANSWER_500);
    link->client->disconnectFromHost();
}

void FaultProxy::drop(Link* link, bool reset)
{
    // The signals of both sockets lead here; a link no longer in the list is passed over without
    // being read.
    if (!_links.contains(link))
        return;
    // What the one side still sent goes to the other before it hears of the end.
    if (!reset)
        carry(link);
    _links.removeOne(link);
    for (QTcpSocket* s : {link->client.data(), link->peer.data()}) {
        if (!s)
            continue;
        s->disconnect(this);
        if (reset)
            s->abort();
        else
            s->disconnectFromHost();
        // drop() may be running inside a signal of this very socket, so the deletion waits for the
        // event loop.
        s->deleteLater();
    }
    delete link;
}
