/*
 * Records the bytes of each connection under an index given in order of acceptance, and reads them
 * back as fixed-size packets. To stop answering, it fills the system's accept queue with
 * connections of its own, which the newConnection handler later recognises by port and throws
 * away. Everything runs on signals, so the event loop must turn for bytes to be recorded.
 */
#include "RecordingRodServer.h"

#include "net/packets/PacketByteArray.h"

#include <QTcpSocket>

RecordingRodServer::RecordingRodServer(quint16 port) : _port(port)
{
    if (port == 0)
        _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = _server.nextPendingConnection()) {
            // A filler's local port is the peer port seen here. Both ends are dropped before the
            // lists below grow, so fillers never shift the index of a real connection.
            if (const auto filler = _fillers.take(s->peerPort()); filler) {
                filler->abort();
                filler->deleteLater();
                s->abort();
                s->deleteLater();
                continue;
            }
            // The three lists grow together, so one index serves them all; entries stay after a
            // disconnect.
            const int index = int(received.size());
            received.append(QByteArray());
            open.append(true);
            _sockets.append(s);
            connect(s, &QTcpSocket::readyRead, this,
                    [this, s, index] { received[index] += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, index] { open[index] = false; });
        }
    });
}

quint16 RecordingRodServer::port() const
{
    return _port ? _port : _server.serverPort();
}

bool RecordingRodServer::listen()
{
    return _server.listen(QHostAddress::LocalHost, _port);
}

void RecordingRodServer::stopListening()
{
    _server.close();
}

bool RecordingRodServer::stopAnswering()
{
    // A queue of one, and one more than it holds: with it full, the system
    // drops a new handshake rather than answer it.
    constexpr int QUEUE = 1;
    // Read before close(), after which serverPort() would give 0 for a port the system chose.
    const quint16 at = port();
    _server.close();
    // The backlog size takes effect only at listen(), hence the close and the new listen.
    _server.setListenBacklogSize(QUEUE);
    if (!_server.listen(QHostAddress::LocalHost, at))
        return false;
    // Otherwise Qt would take the fillers off the queue as they came and leave room in it.
    _server.pauseAccepting();
    for (int i = 0; i <= QUEUE; ++i) {
        auto* filler = new QTcpSocket(this);
        filler->connectToHost(QHostAddress::LocalHost, at);
        if (!filler->waitForConnected(2000))
            return false;
        _fillers.insert(filler->localPort(), filler);
    }
    return true;
}

void RecordingRodServer::answerAgain()
{
    _server.resumeAccepting();
}

void RecordingRodServer::endAll(bool reset)
{
    for (QTcpSocket* s : std::as_const(_sockets)) {
        // The pointer is null once its socket is deleted; connections already ending are left
        // alone.
        if (!s || s->state() != QAbstractSocket::ConnectedState)
            continue;
        if (reset)
            s->abort();
        else
            s->disconnectFromHost();
    }
}

// A partial packet at the end is left out, so two and a half packets give two commands; an unknown
// connection gives an empty list.
QList<int> RecordingRodServer::commands(int connection) const
{
    QList<int> out;
    const QByteArray& bytes = received.value(connection);
    for (int i = 0; i + PacketByteArray::PACKET_SIZE <= bytes.size();
         i += PacketByteArray::PACKET_SIZE)
        out.append(quint8(bytes.at(i + PacketByteArray::CMD_POS)));
    return out;
}

QList<RecordingRodServer::Packet> RecordingRodServer::packets(int connection) const
{
    QList<Packet> out;
    const QByteArray& bytes = received.value(connection);
    for (int i = 0; i + PacketByteArray::PACKET_SIZE <= bytes.size();
         i += PacketByteArray::PACKET_SIZE)
        out.append(
            {bytes.mid(i + PacketByteArray::TICKET_POS, PacketByteArray::TICKET_SIZE).toHex(),
             quint8(bytes.at(i + PacketByteArray::DEV_POS)),
             quint8(bytes.at(i + PacketByteArray::CMD_POS))});
    return out;
}
