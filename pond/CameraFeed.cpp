/*
 * Streams rod scenes as JSON text to WebSocket clients accepted on the HTTP server's port. The
 * route lets an upgrade request through unanswered, onNewConnection() then checks the socket and
 * sends the first scenes, and onSceneChanged() sends the later ones. Accepted sockets are owned by
 * _cameras until drop() takes them out on disconnection.
 */
#include "CameraFeed.h"

#include "AdminApi.h"
#include "RodScenes.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

CameraFeed::CameraFeed(QHttpServer* server, const AdminApi* access, const RodScenes* scenes,
                       QObject* parent)
    : QObject(parent), _server(server), _access(access), _scenes(scenes)
{
    // The HTTP server turns a request into a WebSocket only when someone listens
    // here and a route took the request. The route answers anything but a
    // WebSocket request; the rest waits for the hand-over, where it is checked.
    connect(server, &QAbstractHttpServer::newWebSocketConnection, this,
            &CameraFeed::onNewConnection);
    server->route(QStringLiteral("/admin/camera"), [](const QHttpServerRequest& request,
                                                      QHttpServerResponder&& responder) {
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return;
        const QJsonObject answer{
            {QStringLiteral("result"), false},
            {QStringLiteral("message"), QStringLiteral("a WebSocket is served here")}};
        responder.write(QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json",
                        QHttpServerResponder::StatusCode::BadRequest);
    });
}

// Destroying a socket can still emit disconnected, and QObject would cut the connection only after
// _cameras is gone. Cutting it here keeps drop() from running on a vector that is being destroyed.
CameraFeed::~CameraFeed()
{
    for (Camera& camera : _cameras)
        camera.socket->disconnect(this);
}

void CameraFeed::onNewConnection()
{
    // Takes all waiting sockets, as several may have queued up by the time the signal is handled.
    while (_server->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = _server->nextPendingWebSocketConnection();
        if (!socket)
            continue;
        const QNetworkRequest request = socket->request();
        const QUrlQuery query(request.url());
        QByteArray token = request.rawHeader("X-Admin-Token");
        if (token.isEmpty())
            token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
        // toInt() gives 0 for "rod=abc", which would read as "every rod"; numbered tells that case
        // from a real 0 or a missing parameter.
        bool numbered = true;
        const int rod = query.hasQueryItem(QStringLiteral("rod"))
                            ? query.queryItemValue(QStringLiteral("rod")).toInt(&numbered)
                            : 0;
        const bool known = rod == 0 || !_scenes->scene(rod).isEmpty();
        if (!_access->allows(socket->peerAddress(), token) ||
            request.url().path() != QLatin1String("/admin/camera") || !numbered || !known ||
            int(_cameras.size()) >= MAX_CAMERAS) {
            // Once the hand-over that brought it here is done with it.
            QWebSocket* refused = socket.release();
            // The socket was released from its unique_ptr, which would otherwise delete it at the
            // end of this pass. The queued call now has the duty to dispose of it.
            QMetaObject::invokeMethod(
                refused,
                [refused] {
                    refused->close(QWebSocketProtocol::CloseCodePolicyViolated);
                    refused->deleteLater();
                },
                Qt::QueuedConnection);
            continue;
        }
        QWebSocket* raw = socket.get();
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
        _cameras.push_back(Camera{std::move(socket), rod});
        Camera& camera = _cameras.back();
        if (rod != 0) {
            send(camera, rod);
        } else {
            // Rods are taken to be numbered from 1 without gaps: the first empty scene ends the
            // loop.
            for (int n = 1; !_scenes->scene(n).isEmpty(); ++n)
                send(camera, n);
        }
    }
}

void CameraFeed::send(Camera& camera, int rod)
{
    const QJsonObject scene = _scenes->scene(rod);
    camera.socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(scene).toJson(QJsonDocument::Compact)));
}

void CameraFeed::onSceneChanged(int rod)
{
    for (Camera& camera : _cameras) {
        if (camera.rod == 0 || camera.rod == rod)
            send(camera, rod);
    }
}

void CameraFeed::drop(QWebSocket* socket)
{
    // The signal carries a bare pointer, so the owning entry is found by address; an unknown
    // socket is ignored.
    auto it = std::find_if(_cameras.begin(), _cameras.end(),
                           [socket](const Camera& c) { return c.socket.get() == socket; });
    if (it == _cameras.end())
        return;
    // Its own signal is still running: it goes once that returns.
    it->socket.release()->deleteLater();
    _cameras.erase(it);
}
