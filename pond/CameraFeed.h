#pragma once

#include <QObject>

#include <memory>
#include <vector>

class AdminApi;
class QHttpServer;
class QWebSocket;
class RodScenes;

// The cameras' view of the rods: a WebSocket on the HTTP port at
// "/admin/camera" (optionally "?rod=N" for one rod), open to loopback callers
// with the admin token (header X-Admin-Token, or parameter "token"). A camera
// gets the scene of each of its rods as a JSON text at once and again after
// every change, so that what it draws follows a packet within a picture or two.
// Anything a camera sends is ignored. Runs on the model's thread.
class CameraFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_CAMERAS = 64;

    CameraFeed(QHttpServer* server, const AdminApi* access, const RodScenes* scenes,
               QObject* parent = nullptr);
    ~CameraFeed() override;

    void onSceneChanged(int rod);

private:
    struct Camera
    {
        std::unique_ptr<QWebSocket> socket;
        int rod = 0; // 0: every rod
    };

    void onNewConnection();
    void send(Camera& camera, int rod);
    void drop(QWebSocket* socket);

    QHttpServer* _server;
    const AdminApi* _access;
    const RodScenes* _scenes;
    std::vector<Camera> _cameras;
};
