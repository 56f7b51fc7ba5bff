#include "platform/http/HttpConnectionPool.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSslSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif

HttpConnectionPool::HttpConnectionPool(QObject* parent) : QObject(parent) {}

HttpConnectionPool* HttpConnectionPool::shared()
{
    // Never deleted: idle connections may outlive every owner of an exchange,
    // and the system closes them with the process.
    static HttpConnectionPool* pool = new HttpConnectionPool();
    return pool;
}

QString HttpConnectionPool::origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(port);
}

bool HttpConnectionPool::looksOpen(QAbstractSocket* socket)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState ||
        socket->bytesAvailable() > 0)
        return false;
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        if (!ssl->isEncrypted() || ssl->encryptedBytesAvailable() > 0)
            return false;
#ifdef Q_OS_UNIX
    // The event loop may not have seen yet what the system already holds: a
    // server's close, or bytes that answer nothing.
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return false;
    char byte = 0;
    const ssize_t peeked = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked >= 0)
        return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
#else
    return true;
#endif
}

QAbstractSocket* HttpConnectionPool::take(const QUrl& url, bool changing)
{
    const QString key = origin(url);
    auto it = _idle.find(key);
    if (it == _idle.end())
        return nullptr;
    QList<Idle>& list = it.value();
    QAbstractSocket* found = nullptr;
    // The most recently used first: the least likely to have been closed.
    for (qsizetype i = list.size() - 1; i >= 0 && !found; --i) {
        if (!looksOpen(list.at(i).socket)) {
            Idle idle = list.takeAt(i);
            release(idle);
            forget(key, idle.socket);
            continue;
        }
        // One the server may have given up on is kept for the calls that
        // change nothing.
        if (changing && list.at(i).since.elapsed() >= list.at(i).changingMs)
            continue;
        Idle idle = list.takeAt(i);
        release(idle);
        found = idle.socket;
    }
    if (list.isEmpty())
        _idle.erase(it);
    return found;
}

bool HttpConnectionPool::admit(const QUrl& url)
{
    int& open = _open[origin(url)];
    if (open >= MAX_PER_ORIGIN)
        return false;
    ++open;
    return true;
}

void HttpConnectionPool::giveBack(const QUrl& url, QAbstractSocket* socket, int announcedMs)
{
    const QString key = origin(url);
    Idle idle;
    idle.socket = socket;
    idle.since.start();
    const int keepMs = announcedMs > 0 ? announcedMs - KEEP_MARGIN_MS : IDLE_MS;
    idle.changingMs = announcedMs > 0 ? keepMs : CHANGING_IDLE_MS;
    if (keepMs <= 0 || !looksOpen(socket)) {
        forget(key, socket);
        return;
    }
    socket->setParent(this);
    idle.expiry = new QTimer(socket);
    idle.expiry->setSingleShot(true);
    connect(idle.expiry, &QTimer::timeout, this, [this, key, socket] { drop(key, socket); });
    connect(socket, &QIODevice::readyRead, this, [this, key, socket] { drop(key, socket); });
    connect(socket, &QAbstractSocket::disconnected, this,
            [this, key, socket] { drop(key, socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, key, socket] { drop(key, socket); });
    idle.expiry->start(keepMs);
    _idle[key].append(idle);
}

void HttpConnectionPool::closed(const QUrl& url)
{
    uncount(origin(url));
}

void HttpConnectionPool::uncount(const QString& key)
{
    auto it = _open.find(key);
    if (it != _open.end() && --it.value() <= 0)
        _open.erase(it);
}

void HttpConnectionPool::forget(const QString& key, QAbstractSocket* socket)
{
    uncount(key);
    // Its own signal may be what brought us here: it goes once that returns.
    socket->disconnect(this);
    socket->setParent(nullptr);
    socket->abort();
    socket->deleteLater();
}

void HttpConnectionPool::release(Idle& idle)
{
    // The connection leaves the pool's watch.
    idle.socket->disconnect(this);
    delete idle.expiry;
    idle.expiry = nullptr;
    idle.socket->setParent(nullptr);
}

void HttpConnectionPool::drop(const QString& key, QAbstractSocket* socket)
{
    auto it = _idle.find(key);
    if (it == _idle.end())
        return;
    QList<Idle>& list = it.value();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).socket != socket)
            continue;
        Idle idle = list.takeAt(i);
        release(idle);
        if (list.isEmpty())
            _idle.erase(it);
        forget(key, socket);
        return;
    }
}

QByteArray HttpConnectionPool::sessionTicket(const QUrl& url) const
{
    return _tickets.value(origin(url));
}

void HttpConnectionPool::keepSessionTicket(const QUrl& url, const QByteArray& ticket)
{
    if (!ticket.isEmpty())
        _tickets.insert(origin(url), ticket);
}

QNetworkProxy HttpConnectionPool::proxyFor(const QUrl& url)
{
    // Asked for the address itself: a socket left to find its own proxy asks
    // for a bare host and port, which the system's settings (by scheme) never
    // name. Qt answers with the program's own proxy when it has set one, else
    // with the system's.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
        if (proxy.capabilities() & QNetworkProxy::TunnelingCapability)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

void HttpConnectionPool::clear()
{
    for (auto it = _idle.begin(); it != _idle.end(); ++it) {
        for (Idle& idle : it.value()) {
            release(idle);
            forget(it.key(), idle.socket);
        }
    }
    _idle.clear();
    _tickets.clear();
}

int HttpConnectionPool::idleCount(const QUrl& url) const
{
    return int(_idle.value(origin(url)).size());
}
