#pragma once

#include "config/AppConfig.h"
#include "events/ErrorInfoEvent.h"
#include "net/packets/PacketByteArray.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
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
// all at once when it clears, long after the user let go. What is bounded is
// how stale a command may get before it leaves this machine, not how many are
// in flight: a packet that has left is on time however long the round trip,
// so a held arrow keeps its full rate on a slow link. A packet is written only
// while fewer than BACKLOG_PACKETS are still unsent (the socket's own buffer
// and, on Linux and Android, the system's queue of bytes not yet sent,
// SIOCOUTQNSD) and none of those has waited STALE_MS or more; others are
// dropped, not queued. Where the system cannot tell unsent from sent, the
// count alone is the rule: fewer than BACKLOG_PACKETS still unsent or
// unacknowledged (SIOCOUTQ), or, where it tells neither, in the socket's own
// buffer.
//
// A connection that stays stalled is given up: TCP keepalive finds a silent
// path when nothing is sent, TCP_USER_TIMEOUT one that does not acknowledge
// what was, and the loss is reported as socketClose(). The timeout follows the
// round trip the connection measures (userTimeoutFor()): USER_TIMEOUT_MS on a
// fast link, longer on a slow lossy one, never more than USER_TIMEOUT_MAX_MS.
class SocketControl : public QObject
{
    Q_OBJECT
public:
    static inline const QString SOCKET_OPEN = QStringLiteral("SocketOpen");
    static inline const QString SOCKET_CLOSE = QStringLiteral("SocketClose");
    static inline const QString OPEN_ERROR = QStringLiteral("Ошибка открытия сокета");
    static constexpr int CONNECT_TIMEOUT = 90000;
    // Packets still unsent, and the age of the oldest of them, at which the
    // next one is dropped: one grid period of the command loop.
    static constexpr int BACKLOG_PACKETS = 3;
    static constexpr int STALE_MS = AppConfig::PASS_DELAY;
    // Sent data unacknowledged this long ends the connection: at least the
    // first, at most the second, and in between as many retransmission
    // timeouts as let one segment be lost USER_TIMEOUT_LOSSES times in a row.
    static constexpr int USER_TIMEOUT_MS = 5000;
    static constexpr int USER_TIMEOUT_MAX_MS = 20000;
    static constexpr int USER_TIMEOUT_LOSSES = 4;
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
    // while what was written before has not left this machine (see above).
    // Returns whether a packet went to the socket.
    bool writeByteToSocket(QList<int> codes, const QString& ticket, unsigned devId);
    // Bytes written that have not left this machine yet (where the system
    // cannot tell, those not yet acknowledged), and how many packets were
    // dropped for them.
    qint64 unsentBytes() const;
    int droppedPackets() const { return _dropped; }
    // The TCP_USER_TIMEOUT in force on the open connection (0 where the system
    // has none), and the one for a connection whose smoothed round trip and
    // its mean deviation are these (microseconds, as the system reports them).
    int userTimeout() const { return _userTimeout; }
    static int userTimeoutFor(qint64 rttUs, qint64 rttVarUs);

    const QString& server() const { return _server; }
    int port() const { return _port; }
    const QString& policyHost() const { return _policyHost; }
    int connectTimeout() const { return _connectTimeout; }
    // Takes effect at the next connect().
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
    // Sets TCP_USER_TIMEOUT from the round trip measured so far.
    void fitUserTimeout();
    // Whether the packet about to be written would only arrive late.
    bool isBackedUp();
    // unsentBytes(), and whether they are exactly what has not left.
    qint64 queuedBytes(bool& exact) const;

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
    int _userTimeout = 0;
    // Since the connection opened: when the timeout was last fitted, and for
    // each packet that may not have left yet, where it ends in the stream of
    // bytes written and when it was written.
    QElapsedTimer _clock;
    qint64 _fittedAt = 0;
    struct Written
    {
        qint64 end;
        qint64 at;
    };
    QList<Written> _waiting;
    qint64 _written = 0;
};
