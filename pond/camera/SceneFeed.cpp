/*
 * Keeps a connection going in a loop: open dials, and a disconnect or an error that leaves the
 * socket unconnected leads to onClosed, which arms the one-shot _retry that calls open again.
 * Nothing is dialled until start is called.
 */
#include "SceneFeed.h"

#include <QNetworkRequest>
#include <QUrlQuery>

SceneFeed::SceneFeed(const QUrl& pond, const QString& adminToken, int rod, QObject* parent)
    : QObject(parent), _token(adminToken.toUtf8()), _rod(rod)
{
    _url = pond;
    // Any scheme other than https gives an unencrypted socket. The path and query of the given
    // address are replaced below.
    _url.setScheme(pond.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                           : QStringLiteral("ws"));
    _url.setPath(QStringLiteral("/admin/camera"));
    _url.setQuery(QUrlQuery{{QStringLiteral("rod"), QString::number(rod)}});
    _retry.setSingleShot(true);
    _retry.setInterval(RETRY_MS);
    connect(&_retry, &QTimer::timeout, this, &SceneFeed::open);
    connect(&_socket, &QWebSocket::connected, this, [this] {
        _connected = true;
        emit connectedChanged(true);
    });
    connect(&_socket, &QWebSocket::disconnected, this, &SceneFeed::onClosed);
    connect(&_socket, &QWebSocket::textMessageReceived, this, &SceneFeed::onText);
    // A refused connection reports an error and no disconnect.
    connect(&_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this] {
                if (_socket.state() == QAbstractSocket::UnconnectedState)
                    onClosed();
            });
}

void SceneFeed::start()
{
    open();
}

void SceneFeed::open()
{
    QNetworkRequest request(_url);
    // In a header, so that the token shows in no address and no log line.
    request.setRawHeader("X-Admin-Token", _token);
    _socket.open(request);
}

void SceneFeed::onText(const QString& text)
{
    const std::optional<SceneState> scene = SceneState::fromJson(text.toUtf8());
    // Text that does not parse, or that is about another rod, is dropped without closing the
    // connection.
    if (!scene || scene->rod != _rod)
        return;
    emit sceneReceived(*scene);
}

void SceneFeed::onClosed()
{
    // One failure may arrive here by both signals. The flag lets the change be told once, and the
    // timer check keeps a second call from putting off the retry.
    if (_connected) {
        _connected = false;
        emit connectedChanged(false);
    }
    if (!_retry.isActive())
        _retry.start();
}
