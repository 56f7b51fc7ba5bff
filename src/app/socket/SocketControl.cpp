#include "app/socket/SocketControl.h"

#include "app/log/Console.h"

#include "net/packets/PacketByteArray.h"

#include <QTcpSocket>
#include <QTimer>

#if defined(Q_OS_LINUX)
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace {

// A hostile or chatty server must not make the client build long log texts.
constexpr int LOGGED_REPLY_BYTES = 16;

} // namespace

SocketControl::SocketControl(const QString& server, int port, const QString& policyHost,
                             QObject* parent)
    : QObject(parent), _server(server), _port(port), _policyHost(policyHost),
      _socket(new QTcpSocket(this)), _connectTimer(new QTimer(this))
{
    _connectTimer->setSingleShot(true);
    QObject::connect(_connectTimer, &QTimer::timeout, this, &SocketControl::onConnectTimeout);
    QObject::connect(_socket, &QTcpSocket::connected, this, &SocketControl::onConnected);
    QObject::connect(_socket, &QTcpSocket::disconnected, this, &SocketControl::onDisconnected);
    QObject::connect(_socket, &QTcpSocket::errorOccurred, this, &SocketControl::onErrorOccurred);
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &SocketControl::onReadyRead);
}

SocketControl::~SocketControl()
{
    detachSocket();
    _socket->abort();
}

void SocketControl::connect()
{
    if (_phase != Phase::Made)
        return;
    if (_port <= 0 || _port > 65535 || _server.isEmpty()) {
        _phase = Phase::Connecting;
        failToOpen(QStringLiteral("no rod-control address"));
        return;
    }
    _phase = Phase::Connecting;
    _connectTimer->start(_connectTimeout);
    _socket->connectToHost(_server, quint16(_port));
}

void SocketControl::close()
{
    const Phase was = _phase;
    _phase = Phase::Closed;
    _connectTimer->stop();
    detachSocket();
    // The owner has given up on this connection: a failure still on its way
    // is of no interest any more.
    _infoPending = false;
    if (was == Phase::Open) {
        connected = false;
        _socket->disconnectFromHost();
        Q_EMIT socketClose();
    } else if (was == Phase::Connecting) {
        _socket->abort();
    } else if (_closePending) {
        // The connection broke and the report is still on its way: hand it over
        // now, so that the owner hears of the end before close() returns.
        deliverClose();
    }
}

bool SocketControl::writeByteToSocket(QList<int> codes, const QString& ticket, unsigned devId)
{
    if (codes.isEmpty() || !connected || _phase != Phase::Open)
        return false;
    const qint64 backlog = unacknowledgedBytes();
    if (backlog >= qint64(BACKLOG_PACKETS) * PacketByteArray::PACKET_SIZE) {
        // The path is not carrying them: this one would only arrive late.
        ++_dropped;
        return false;
    }
    const int cmd = codes.takeFirst();
    _packet.clear();
    _packet.packCommandProtocol(devId, ticket, cmd);
    _socket->write(_packet.bytes());
    // A broken connection shows up here as an error and a disconnect, which
    // lost() turns into one deferred socketClose().
    _socket->flush();
    return _phase == Phase::Open;
}

qint64 SocketControl::unacknowledgedBytes() const
{
    qint64 queued = _socket->bytesToWrite();
#if defined(Q_OS_LINUX)
    int inKernel = 0;
    const int fd = int(_socket->socketDescriptor());
    if (fd >= 0 && ::ioctl(fd, SIOCOUTQ, &inKernel) == 0)
        queued += inKernel;
#endif
    return queued;
}

void SocketControl::tuneConnection()
{
    // Each packet goes out as it is written, not held back to be sent with the next.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(Q_OS_LINUX)
    const int fd = int(_socket->socketDescriptor());
    if (fd < 0)
        return;
    const auto set = [fd](int option, int value) {
        if (::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value) != 0)
            Console::msg(vessaraRod(), QStringLiteral("socket option %1 not set").arg(option));
    };
    set(TCP_KEEPIDLE, KEEPALIVE_IDLE_S);
    set(TCP_KEEPINTVL, KEEPALIVE_INTERVAL_S);
    set(TCP_KEEPCNT, KEEPALIVE_COUNT);
    set(TCP_USER_TIMEOUT, USER_TIMEOUT_MS);
#endif
}

void SocketControl::onConnected()
{
    if (_phase != Phase::Connecting)
        return;
    _connectTimer->stop();
    tuneConnection();
    _phase = Phase::Open;
    connected = true;
    _packet.clear();
    Q_EMIT socketOpen();
}

void SocketControl::onDisconnected()
{
    lost(QStringLiteral("closed by the server"));
}

void SocketControl::onErrorOccurred(QAbstractSocket::SocketError error)
{
    const QString reason = _socket->errorString();
    if (_phase == Phase::Connecting) {
        if (error == QAbstractSocket::SocketAccessError) {
            Console::msg(vessaraRod(),
                         QStringLiteral("Exception when trying to connect: ") + reason);
            return;
        }
        failToOpen(reason);
    } else if (_phase == Phase::Open) {
        // RemoteHostClosedError is followed by disconnected(); every other error
        // on an open connection ends it too, and lost() reports it only once.
        lost(reason);
    } else {
        Console::msg(vessaraRod(), QStringLiteral("socket error: ") + reason);
    }
}

void SocketControl::onReadyRead()
{
    const QByteArray reply = _socket->readAll();
    for (int i = 0; i < reply.size() && i < LOGGED_REPLY_BYTES; ++i)
        Console::msg(vessaraRod(),
                     QStringLiteral("Responce: ") + QString::number(qint8(reply.at(i))));
}

void SocketControl::onConnectTimeout()
{
    if (_phase != Phase::Connecting)
        return;
    _socket->abort();
    failToOpen(QStringLiteral("connection timed out"));
}

void SocketControl::failToOpen(const QString& reason)
{
    Console::msg(vessaraRod(), QStringLiteral("rod-control connection failed: ") + reason);
    _connectTimer->stop();
    _phase = Phase::Closed;
    connected = false;
    // Reported from the event loop: a failure can surface inside connect().
    _infoPending = true;
    QMetaObject::invokeMethod(this, &SocketControl::deliverInfo, Qt::QueuedConnection);
}

void SocketControl::lost(const QString& reason)
{
    if (_phase != Phase::Open)
        return;
    Console::msg(vessaraRod(), QStringLiteral("rod-control connection ended: ") + reason);
    _phase = Phase::Closed;
    connected = false;
    detachSocket();
    _closePending = true;
    QMetaObject::invokeMethod(this, &SocketControl::deliverClose, Qt::QueuedConnection);
}

void SocketControl::deliverClose()
{
    if (!_closePending)
        return;
    _closePending = false;
    // Qt has usually dropped the connection already; make sure of it here, out
    // of the socket's own call chain.
    _socket->abort();
    Q_EMIT socketClose();
}

void SocketControl::deliverInfo()
{
    if (!_infoPending)
        return;
    _infoPending = false;
    Q_EMIT messageInfo(ErrorInfoEvent(ErrorInfoEvent::MESSAGE_INFO, OPEN_ERROR));
}

void SocketControl::detachSocket()
{
    _socket->disconnect(this);
}
