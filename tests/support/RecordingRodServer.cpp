/*
 * Accepts rod connections on loopback and files their bytes under the connection's number, counted
 * from 0 in order of arrival. The socket signals fill the public lists, so the thread's event loop
 * must run for anything to show up; the packet readers then cut those raw bytes into fixed-size
 * packets on each call.
 */
#include "RecordingRodServer.h"

#include "net/packets/PacketByteArray.h"

#include <QTcpSocket>

RecordingRodServer::RecordingRodServer(quint16 port) : _port(port)
{
    if (port == 0)
        _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all are taken.
        while (QTcpSocket* s = _server.nextPendingConnection()) {
            // The lists only grow, so this number stays right for the connection's signals even
            // after others have closed.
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
    // A port the system chose is known only to the server, as _port stays 0 then.
    return _port ? _port : _server.serverPort();
}

bool RecordingRodServer::listen()
{
    return _server.listen(QHostAddress::LocalHost, _port);
}

void RecordingRodServer::stopListening()
{
    // Only new connections are refused; those already accepted stay open until endAll() or the
    // peer ends them.
    _server.close();
}

void RecordingRodServer::endAll(bool reset)
{
    for (QTcpSocket* s : std::as_const(_sockets)) {
        if (!s || s->state() != QAbstractSocket::ConnectedState)
            continue;
        if (reset)
            s->abort();
        else
            s->disconnectFromHost();
    }
}

QList<int> RecordingRodServer::commands(int connection) const
{
    QList<int> out;
    const QByteArray& bytes = received.value(connection);
    // A packet that has come only in part is left out: two and a half packets give two entries. An
    // unknown connection gives an empty list.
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
