#pragma once

#include "SceneState.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

// The pond's reports of one rod's scene, read from its camera feed (a
// WebSocket at /admin/camera on the pond's HTTP port, with the admin token in
// a header). sceneReceived comes once on every connection and after every
// change. A lost or refused connection is tried again every second, for as
// long as the camera runs; the last scene stays meanwhile.
class SceneFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr int RETRY_MS = 1000;

    SceneFeed(const QUrl& pond, const QString& adminToken, int rod, QObject* parent = nullptr);

    void start();
    bool isConnected() const { return _connected; }

signals:
    void sceneReceived(const SceneState& scene);
    void connectedChanged(bool connected);

private:
    void open();
    void onText(const QString& text);
    void onClosed();

    QWebSocket _socket;
    QTimer _retry;
    QUrl _url;
    QByteArray _token;
    int _rod;
    bool _connected = false;
};
