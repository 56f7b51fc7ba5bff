#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class BackOffTimer;
class CommandLoop;
class SocketControl;

// The rod-control link of a fishing period: the connection to the rod-control
// server, kept up for as long as the period runs, and the command loop that
// turns the held controls into packets while it is open.
//
// start() connects to SERVER and PORT of AppConfig, read at each attempt, so
// that a setting changed meanwhile holds from the next one. When the
// connection opens, the status packet goes out, the command loop starts and
// opened() follows. A connection that closes or cannot be made stops the loop
// and is made again, first after RETRY_FIRST_MS, then after twice the previous
// wait, up to RETRY_MAX_MS; lost() comes at the first break of a run of them
// (the link is lost until it is open again), so that the owner can ask whether
// the period still runs: a period that ends closes its connection too. The
// first wait lets that word come first.
//
// While the period runs an attempt begins at least every RETRY_MAX_MS, however
// long the outage, so that the rod moves again within about that long of its
// server coming back: an attempt is one handshake, cheap beside a period the
// user pays for. An attempt that gets no answer (a path that drops what is
// sent) is given up after ATTEMPT_TIMEOUT_MS and the next begins at once: the
// wait counts from the start of the attempt that failed. A path whose
// handshake takes longer than that would carry no hold anyway.
//
// Every packet carries the ticket and the device number given to start().
// stop() ends the connection, the loop and any attempt to come, and nothing is
// reported after it; start() may follow for the next period. A start() while a
// period's link runs begins afresh with the new ticket.
class RodLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int RETRY_FIRST_MS = 500;
    static constexpr int RETRY_MAX_MS = 2000;
    static constexpr int ATTEMPT_TIMEOUT_MS = 2000;

    explicit RodLink(QObject* parent = nullptr);
    ~RodLink() override;

    void start(const QString& ticket, unsigned device);
    void stop();
    // stop(), as a screen part is taken down.
    void destroy() { stop(); }
    // A control has just been pressed: its command goes at once if the loop's
    // grid allows it, else at the next tick.
    void pressed();

    // Between start() and stop().
    bool isRunning() const { return _running; }
    bool isOpen() const;
    // The connection broke or could not be made, and is being made again.
    bool isLost() const { return _lost; }
    // The next attempt is waiting for its time.
    bool isWaiting() const;
    // Attempts started since the connection was last open, or since start().
    int attempts() const;
    // The connection of the latest attempt, while running.
    SocketControl* socket() const { return skContol; }

Q_SIGNALS:
    void opened();
    void lost();

private:
    void connectSocket();
    void onOpen();
    void onClosed();
    void onAttemptFailed();
    // The link is down; the next attempt comes once the wait, less spentMs, is over.
    void broken(qint64 spentMs);
    void onRetryDue();
    void send(int command);

    QString _ticket;
    unsigned _device = 0;
    bool _running = false;
    bool _lost = false;
    QPointer<SocketControl> skContol;
    CommandLoop* keyTimer;
    BackOffTimer* _retry;
    // Since the latest attempt began.
    QElapsedTimer _attempt;
};
