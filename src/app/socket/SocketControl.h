#pragma once

#include "events/ErrorInfoEvent.h"
#include "net/packets/PacketByteArray.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// The rod-control connection of one fishing period: a plain TCP connection to
// the rod-control server that carries 18-byte command packets.
//
// Made (not connected) -> connect() -> connecting -> open -> closed. A closed
// SocketControl is not reused; each fishing period makes a new one.
//
// Reports, all on the UI thread:
//   socketOpen()   ("SocketOpen")   the connection is open; packets may be written.
//   socketClose()  ("SocketClose")  an open connection has ended: the server
//                  closed it, it broke, or close() was called. Exactly once per
//                  open connection, never before socketOpen(), never after close()
//                  has returned.
//   messageInfo()  ("MessageInfo")  the connection could not be made (refused,
//                  unreachable, timed out); no socketClose() follows, and
//                  none of it arrives once close() has been called.
// A connection that breaks while a packet is being written is reported from the
// event loop, not from inside writeByteToSocket(), so the caller may safely tear
// things down in its handler.
//
// Whatever the server sends is read and dropped: the client gives it no meaning.
//
// Commands never pile up: a path that stops carrying them (a rod server that
// no longer reads, a radio link that went quiet) would otherwise deliver them
// all at once when it clears, long after the user let go. A packet is written
// only while fewer than BACKLOG_PACKETS are still unsent or unacknowledged
// (the socket's own buffer and, on Linux and Android, the system's send queue,
// SIOCOUTQ); others are dropped, not queued. And a connection that stays
// stalled is given up: TCP keepalive finds a silent path when nothing is sent,
// TCP_USER_TIMEOUT one that does not acknowledge what was, within a few
// seconds either way, and the loss is reported as socketClose().
class SocketControl : public QObject
{
    Q_OBJECT
public:
    static inline const QString SOCKET_OPEN = QStringLiteral("SocketOpen");
    static inline const QString SOCKET_CLOSE = QStringLiteral("SocketClose");
    static inline const QString OPEN_ERROR = QStringLiteral("Ошибка открытия сокета");
    static constexpr int CONNECT_TIMEOUT = 90000;
    static constexpr int BACKLOG_PACKETS = 3;
    // Sent data unacknowledged this long ends the connection.
    static constexpr int USER_TIMEOUT_MS = 5000;
    // Keepalive probes: after this long without traffic, then this often, this many.
    static constexpr int KEEPALIVE_IDLE_S = 3;
    static constexpr int KEEPALIVE_INTERVAL_S = 1;
    static constexpr int KEEPALIVE_COUNT = 3;

    // policyHost is kept as given: this platform has no socket policy to fetch.
    SocketControl(const QString& server, int port, const QString& policyHost,
                  QObject* parent = nullptr);
    ~SocketControl() override;

    // Whether the connection is open.
    bool connected = false;

    // Starts connecting; only the first call on a fresh object does anything.
    void connect();
    // Ends an open connection and reports socketClose(); gives up a connection
    // still being made, silently. Nothing is reported afterwards.
    void close();
    // close(), as a screen part is taken down.
    void destroy() { close(); }
    // Writes one packet carrying the first code of the list; the other codes are
    // not sent. Nothing is written for an empty list, while not connected, or
    // while BACKLOG_PACKETS are still on their way. Returns whether a packet
    // went to the socket.
    bool writeByteToSocket(QList<int> codes, const QString& ticket, unsigned devId);
    // Bytes written that the server has not acknowledged yet (or -1 where the
    // system cannot tell), and how many packets were dropped for it.
    qint64 unacknowledgedBytes() const;
    int droppedPackets() const { return _dropped; }

    const QString& server() const { return _server; }
    int port() const { return _port; }
    const QString& policyHost() const { return _policyHost; }
    int connectTimeout() const { return _connectTimeout; }
    // Tests use a short timeout; takes effect at the next connect().
    void setConnectTimeout(int ms) { _connectTimeout = ms; }

Q_SIGNALS:
    void socketOpen();
    void socketClose();
    void messageInfo(const ErrorInfoEvent& event);

private:
    enum class Phase
    {
        Made,
        Connecting,
        Open,
        Closed
    };

    void onConnected();
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onConnectTimeout();
    void failToOpen(const QString& reason);
    // The open connection has ended without close(): report it once.
    void lost(const QString& reason);
    void deliverClose();
    void deliverInfo();
    void detachSocket();
    void tuneConnection();

    QString _server;
    int _port;
    QString _policyHost;
    int _connectTimeout = CONNECT_TIMEOUT;
    QTcpSocket* _socket;
    QTimer* _connectTimer;
    PacketByteArray _packet;
    Phase _phase = Phase::Made;
    bool _closePending = false;
    bool _infoPending = false;
    int _dropped = 0;
};
