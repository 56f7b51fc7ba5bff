/*
 * Listens on the local host and cuts each connection's byte stream into fixed-size packets. A
 * packet counts only if its ticket is the one running on its device; it is then tallied and passed
 * on through commandReceived. The first accepted packet ties the connection to that period, and
 * onPeriodEnded() and dropConnections() later find the sockets to close by this tie.
 */
#include "RodServer.h"

#include "PondModel.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {
constexpr int MAX_CONNECTIONS = 64;
} // namespace

RodServer::RodServer(const PondModel* model, QObject* parent) : QObject(parent), _model(model)
{
    connect(&_server, &QTcpServer::newConnection, this, &RodServer::onNewConnection);
}

bool RodServer::listen(quint16 port)
{
    return _server.listen(QHostAddress::LocalHost, port);
}

void RodServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        // Turned away before it gets an entry or handlers, so nothing else has to be undone.
        if (_connections.size() >= MAX_CONNECTIONS) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void RodServer::onReadyRead(QTcpSocket* socket)
{
    auto it = _connections.find(socket);
    if (it == _connections.end())
        return;
    it->buffer.append(socket->readAll());
    qsizetype offset = 0;
    // TCP keeps no packet boundaries. Two packets and five bytes give two rounds, and the five
    // bytes wait for the next read. Ignored packets are consumed too, which keeps the stream
    // aligned.
    for (; offset + PACKET_SIZE <= it->buffer.size(); offset += PACKET_SIZE) {
        if (accept(it->buffer.mid(offset, PACKET_SIZE), *it))
            ++_accepted;
        else
            ++_ignored;
    }
    it->buffer.remove(0, offset);
}

bool RodServer::accept(const QByteArray& packet, Connection& connection)
{
    // The cast keeps bytes from 128 up from turning negative where char is signed.
    const int device = quint8(packet.at(0));
    const int command = quint8(packet.at(PACKET_SIZE - 1));
    // Byte 0 is the device, the next 16 are the ticket, compared as 32 hex digits, and the last is
    // the command.
    const QString ticket = QString::fromLatin1(packet.mid(1, 16).toHex());
    const QString running = _model->runningTicket(device);
    if (command > MAX_COMMAND || running.isEmpty() || running.compare(ticket, Qt::CaseInsensitive))
        return false;
    // One connection drives one period; a ticket of another period on it is a stray.
    if (!connection.guid.isEmpty() && connection.guid != running)
        return false;
    // Stores the model's spelling of the ticket, so later comparisons can be exact.
    connection.guid = running;
    ++_counts[device][command];
    emit commandReceived(device, command);
    return true;
}

void RodServer::onPeriodEnded(int rod, const QString& guid)
{
    Q_UNUSED(rod);
    if (!_closeEnded)
        return;
    // A copy of the keys, since the disconnected handler removes entries from _connections.
    const QList<QTcpSocket*> sockets = _connections.keys();
    for (QTcpSocket* socket : sockets) {
        if (_connections.value(socket).guid == guid)
            socket->disconnectFromHost();
    }
}

int RodServer::dropConnections(int rod, bool reset)
{
    const QString running = _model->runningTicket(rod);
    // Connections not yet tied to a period have an empty guid and would all match an empty ticket.
    if (running.isEmpty())
        return 0;
    int dropped = 0;
    const QList<QTcpSocket*> sockets = _connections.keys();
    for (QTcpSocket* socket : sockets) {
        if (_connections.value(socket).guid != running)
            continue;
        ++dropped;
        if (reset) {
            // A zero linger makes the close a reset, as a crashed or cut-off
            // server's would be.
            const ::linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            // The entry goes first, so the disconnected handler finds nothing left to remove when
            // abort() closes the socket.
            _connections.remove(socket);
            socket->abort();
            socket->deleteLater();
        } else {
            socket->disconnectFromHost();
        }
    }
    return dropped;
}

QJsonObject RodServer::report() const
{
    QJsonObject rods;
    // Rod and command numbers become JSON keys: three packets of code 9 on rod 2 read as {"2":
    // {"9": 3}}.
    for (auto rod = _counts.cbegin(); rod != _counts.cend(); ++rod) {
        QJsonObject commands;
        for (auto command = rod->cbegin(); command != rod->cend(); ++command)
            commands.insert(QString::number(command.key()), command.value());
        rods.insert(QString::number(rod.key()), commands);
    }
    return {{QStringLiteral("result"), true},
            {QStringLiteral("rods"), rods},
            {QStringLiteral("accepted"), _accepted},
            {QStringLiteral("ignored"), _ignored},
            {QStringLiteral("connections"), int(_connections.size())}};
}

// Open connections stay, and so do their ties to a period.
void RodServer::reset()
{
    _closeEnded = true;
    _counts.clear();
    _accepted = 0;
    _ignored = 0;
}
