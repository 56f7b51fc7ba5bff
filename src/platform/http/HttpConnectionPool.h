#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

class QAbstractSocket;
class QTimer;

// The connections HttpExchange keeps from one exchange to the next, on the
// application's thread. Per origin (scheme, host, port) at most MAX_PER_ORIGIN
// connections are kept open, in use or idle; an exchange that finds them all
// busy goes on a connection of its own that it closes when it ends.
//
// An idle connection is the pool's. It is dropped as soon as it turns readable
// (a server that closes sends its end of stream; anything else on an idle
// connection is no answer to anything), breaks, or has been idle for as long
// as the server said it would keep it (Keep-Alive: timeout=N, less a margin for
// the way there), IDLE_MS when it said nothing. Before a connection is handed
// out it is checked once more, without waiting: one whose end of stream or
// bytes have arrived but not yet been seen is dropped then, before anything is
// written on it.
//
// A call that changes something is handed only a connection that the server
// has no reason to have closed yet: idle for less than the time it announced,
// or CHANGING_IDLE_MS without word, shorter than any common server's idle
// limit. Otherwise it gets no connection and opens a fresh one. Either way its
// request is written once; what the exchange does after a failure is not the
// pool's to decide.
//
// The pool also keeps each origin's TLS session, so that a new connection
// resumes it in place of a full handshake, and finds the system's proxy for an
// address.
class HttpConnectionPool : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_PER_ORIGIN = 2;
    static constexpr int IDLE_MS = 30000;
    static constexpr int CHANGING_IDLE_MS = 3000;
    // Taken off a server's announced keep time: our request is on its way for
    // up to a round trip of a bad mobile link, and its clock is not ours.
    static constexpr int KEEP_MARGIN_MS = 1500;

    // The pool of the application's thread.
    static HttpConnectionPool* shared();

    // "scheme://host:port", the key of everything kept.
    static QString origin(const QUrl& url);

    // An idle connection to url's origin, alive as far as can be told without
    // waiting, or nullptr. The caller owns it from then on and tells
    // giveBack() or closed() when done.
    QAbstractSocket* take(const QUrl& url, bool changing);
    // Whether a new connection to url's origin may be kept afterwards; if so it
    // is counted until giveBack() or closed().
    bool admit(const QUrl& url);
    // A counted connection whose exchange ended soundly, with the time the
    // server said it keeps an idle connection (0 when it did not say).
    void giveBack(const QUrl& url, QAbstractSocket* socket, int announcedMs);
    // A counted connection that will not be given back.
    void closed(const QUrl& url);

    // The TLS session ticket of the origin's latest connection, or empty.
    QByteArray sessionTicket(const QUrl& url) const;
    void keepSessionTicket(const QUrl& url, const QByteArray& ticket);

    // The proxy the system names for url, one that can carry a connection
    // (CONNECT or SOCKS); no proxy when it names none. A proxy the program
    // has set wins over the system's.
    static QNetworkProxy proxyFor(const QUrl& url);

    // Whether a connection that seems open is, as far as the system has been
    // told: no end of stream, no error, and nothing waiting to be read.
    static bool looksOpen(QAbstractSocket* socket);

    // Every idle connection closed, every TLS session forgotten.
    void clear();
    int idleCount(const QUrl& url) const;

private:
    struct Idle
    {
        QAbstractSocket* socket = nullptr;
        QTimer* expiry = nullptr;
        QElapsedTimer since;
        // How long a call that changes something may still be handed it.
        int changingMs = 0;
    };

    explicit HttpConnectionPool(QObject* parent = nullptr);
    // An idle connection that turned readable, broke or expired.
    void drop(const QString& key, QAbstractSocket* socket);
    // Out of the pool's watch.
    void release(Idle& idle);
    // Closed, and no longer counted.
    void forget(const QString& key, QAbstractSocket* socket);
    void uncount(const QString& key);

    QHash<QString, QList<Idle>> _idle;
    QHash<QString, int> _open;
    QHash<QString, QByteArray> _tickets;
};
