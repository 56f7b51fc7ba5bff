/*
 * Accepts loopback connections and gathers the bytes of each, driven by socket notifiers on the
 * event loop. stopReading() switches the notifiers off, so data fills the kernel's receive buffer
 * and then holds up the sender. startReading() marks what was read and what waits in that buffer
 * before it drains it, and the packet counts are worked out from these marks. Connections stay in
 * the list after their peer closes, so an index keeps its meaning.
 */
#include "StallingRodServer.h"

#include "net/packets/PacketByteArray.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// When a step fails, the constructor returns with _listener still -1, which isListening() reports.
StallingRodServer::StallingRodServer(int receiveBuffer) : _receiveBuffer(receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Before listen(): accepted connections take it over, and the window they
    // offer is sized by it from the first byte.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &_receiveBuffer, sizeof _receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below reads it back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    _listener = fd;
    _port = ntohs(address.sin_port);
    _accepts = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(_accepts.get(), &QSocketNotifier::activated, this, &StallingRodServer::onNewConnection);
}

StallingRodServer::~StallingRodServer()
{
    for (auto& c : _connections) {
        // The notifier goes before its descriptor is closed, so it does not watch a closed or
        // reused number.
        c->notifier.reset();
        if (c->fd >= 0)
            ::close(c->fd);
    }
    _accepts.reset();
    if (_listener >= 0)
        ::close(_listener);
}

void StallingRodServer::onNewConnection()
{
    for (;;) {
        const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // A connection accepted while reading is stopped stalls from its start.
        connection->notifier->setEnabled(_reading);
        // The lambda may keep this pointer: the connection is on the heap and does not move when
        // the vector grows.
        Connection* c = connection.get();
        connect(connection->notifier.get(), &QSocketNotifier::activated, this,
                [this, c] { readFrom(*c); });
        _connections.push_back(std::move(connection));
    }
}

void StallingRodServer::readFrom(Connection& connection)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(connection.fd, buffer, sizeof buffer);
        if (n > 0) {
            connection.received.append(buffer, qsizetype(n));
            continue;
        }
        // Zero is the peer's end of stream. The notifier has to go off then, or it would fire
        // again and again; the descriptor itself stays open until the destructor.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            connection.open = false;
            connection.notifier->setEnabled(false);
        }
        return;
    }
}

void StallingRodServer::stopReading()
{
    _reading = false;
    for (auto& c : _connections)
        if (c->open)
            c->notifier->setEnabled(false);
}

void StallingRodServer::startReading()
{
    _reading = true;
    for (auto& c : _connections) {
        // Both marks have to be taken before readFrom() moves the waiting bytes over. With 2
        // packets in the buffer and 5 more arriving later, packetsSinceReadingAgain() gives 7,
        // packetsBufferedHere() 2 and packetsFromTheClientsQueue() 5.
        c->receivedWhenReadingAgain = c->received.size();
        int unread = 0;
        if (c->open && ::ioctl(c->fd, FIONREAD, &unread) == 0)
            c->bufferedWhenReadingAgain = unread / PacketByteArray::PACKET_SIZE;
        else
            c->bufferedWhenReadingAgain = 0;
        if (!c->open)
            continue;
        c->notifier->setEnabled(true);
        readFrom(*c);
    }
}

QByteArray StallingRodServer::received(int connection) const
{
    if (connection < 0 || connection >= connections())
        return {};
    return _connections[size_t(connection)]->received;
}

bool StallingRodServer::isOpen(int connection) const
{
    return connection >= 0 && connection < connections() && _connections[size_t(connection)]->open;
}

QList<int> StallingRodServer::commands(int connection) const
{
    QList<int> out;
    const QByteArray bytes = received(connection);
    // An incomplete packet at the end is left out. The cast to quint8 keeps command bytes above
    // 127 from turning negative.
    for (qsizetype i = 0; i + PacketByteArray::PACKET_SIZE <= bytes.size();
         i += PacketByteArray::PACKET_SIZE)
        out.append(quint8(bytes.at(i + PacketByteArray::CMD_POS)));
    return out;
}

int StallingRodServer::packets(int connection) const
{
    return int(received(connection).size() / PacketByteArray::PACKET_SIZE);
}

int StallingRodServer::packetsBufferedHere(int connection) const
{
    if (connection < 0 || connection >= connections())
        return 0;
    return _connections[size_t(connection)]->bufferedWhenReadingAgain;
}

int StallingRodServer::packetsSinceReadingAgain(int connection) const
{
    if (connection < 0 || connection >= connections())
        return 0;
    const Connection& c = *_connections[size_t(connection)];
    return int((c.received.size() - c.receivedWhenReadingAgain) / PacketByteArray::PACKET_SIZE);
}
