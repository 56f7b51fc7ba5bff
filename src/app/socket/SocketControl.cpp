#include "app/socket/SocketControl.h"

#include "app/log/Console.h"

#include "net/packets/PacketByteArray.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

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
// The round trip moves slowly; once a second is often enough to follow it.
constexpr int USER_TIMEOUT_FIT_MS = 1000;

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
    if (isBackedUp()) {
        // The path is not carrying them: this one would only arrive late.
        ++_dropped;
        return false;
    }
    const int cmd = codes.takeFirst();
    _packet.clear();
    _packet.packCommandProtocol(devId, ticket, cmd);
    _socket->write(_packet.bytes());
    _written += _packet.bytes().size();
    _waiting.append({_written, _clock.elapsed()});
    // A broken connection shows up here as an error and a disconnect, which
    // lost() turns into one deferred socketClose().
    _socket->flush();
    if (_phase != Phase::Open)
        return false;
    if (_clock.elapsed() - _fittedAt >= USER_TIMEOUT_FIT_MS)
        fitUserTimeout();
    return true;
}

bool SocketControl::isBackedUp()
{
    // Only what has not left this machine is judged. A packet in flight is on
    // its way however long the round trip; what waits here waits behind a
    // full window or a stalled path, and gets older with every tick. The rod
    // protocol has no reply, so what has left counts as delivered: a rod server
    // (or a TCP-terminating proxy in front of it, as some mobile carriers run)
    // that acknowledges but does not act gets the commands of a hold late, and
    // nothing here can tell.
    bool exact = false;
    const qint64 unsent = queuedBytes(exact);
    const qint64 firstUnsent = _written - unsent;
    while (!_waiting.isEmpty() && _waiting.first().end <= firstUnsent)
        _waiting.removeFirst();
    if (unsent >= qint64(BACKLOG_PACKETS) * PacketByteArray::PACKET_SIZE)
        return true;
    // Where the count takes in what is in flight too, or misses what waits in
    // the system's buffer, the age of its oldest byte says nothing of the path:
    // the count alone decides there.
    return exact && !_waiting.isEmpty() && _clock.elapsed() - _waiting.first().at >= STALE_MS;
}

qint64 SocketControl::unsentBytes() const
{
    bool exact = false;
    return queuedBytes(exact);
}

qint64 SocketControl::queuedBytes(bool& exact) const
{
    exact = false;
    qint64 queued = _socket->bytesToWrite();
#if defined(Q_OS_LINUX)
    const int fd = int(_socket->socketDescriptor());
    int inKernel = 0;
    if (fd >= 0 && ::ioctl(fd, SIOCOUTQNSD, &inKernel) == 0) {
        exact = true;
        return queued + inKernel;
    }
    // A system too old to tell unsent from sent: what is unacknowledged counts
    // too, which holds a hold back on a slow link but never lets it pile up.
    if (fd >= 0 && ::ioctl(fd, SIOCOUTQ, &inKernel) == 0)
        queued += inKernel;
#endif
    // Elsewhere only the socket's own buffer is seen.
    return queued;
}

int SocketControl::userTimeoutFor(qint64 rttUs, qint64 rttVarUs)
{
    // The system's own retransmission timeout, as it derives it from the same
    // figures: the smoothed round trip plus four deviations, at least 200 ms.
    const qint64 rtoMs =
        (std::max<qint64>(rttUs, 0) + std::max<qint64>(4 * std::max<qint64>(rttVarUs, 0), 200000)) /
        1000;
    // Each retransmission waits twice as long as the one before: a segment lost
    // n times in a row goes out once more (2^n - 1) timeouts after it was first
    // sent, and is acknowledged within one timeout of that, 2^n in all.
    const qint64 spanMs = rtoMs * ((qint64(1) << USER_TIMEOUT_LOSSES));
    return int(std::clamp<qint64>(spanMs, USER_TIMEOUT_MS, USER_TIMEOUT_MAX_MS));
}

void SocketControl::fitUserTimeout()
{
    _fittedAt = _clock.elapsed();
#if defined(Q_OS_LINUX)
    // A fixed few seconds ends a link on a slow lossy path after two or three
    // retransmissions of one segment, which at a few per cent of loss happens
    // within the hour; one that follows the round trip keeps such a link and
    // still finds a dead one within seconds on a fast path. The figures used
    // only change when data is acknowledged, so a path that has died does not
    // push its own timeout away.
    const int fd = int(_socket->socketDescriptor());
    if (fd < 0)
        return;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return;
    const int timeout = userTimeoutFor(info.tcpi_rtt, info.tcpi_rttvar);
    if (timeout == _userTimeout)
        return;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout) == 0)
        _userTimeout = timeout;
    else
        Console::msg(vessaraRod(), QStringLiteral("user timeout not set"));
#endif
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
#endif
    // The handshake has given a first measure of the round trip.
    fitUserTimeout();
}

void SocketControl::onConnected()
{
    if (_phase != Phase::Connecting)
        return;
    _connectTimer->stop();
    _clock.start();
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
