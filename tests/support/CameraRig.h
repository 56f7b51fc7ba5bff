#pragma once

#include "PeerProcess.h"
#include "PondCameras.h"
#include "PondProcess.h"
#include "RtmpServer.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>

// The pond's cameras with the peers they need, for tests and benchmarks:
// nginx-rtmp, the pond (without pushes, and without fish biting unless told)
// and one camera per rod, publishing rod_01, rod_02, ... Everything runs on
// free loopback ports, dies with the process that started it, and is stopped
// when the rig goes.
class CameraRig
{
public:
    ~CameraRig();

    // pondArguments go to the pond, cameraArguments to every camera.
    bool start(int cameras, const QStringList& cameraArguments = {},
               const QStringList& pondArguments = {});
    void stop();

    // Starts a camera of rod 1 against another pond's address (any service
    // speaking the camera feed), with this rig's token and video server.
    bool startCamera(QProcess& camera, quint16 pondPort, int rod,
                     const QStringList& arguments = {});

    RtmpServer& rtmp() { return _rtmp; }
    QProcess& camera(int rod) { return _cameras.camera(rod); }
    quint16 httpPort() const { return _pond.httpPort(); }
    quint16 rodPort() const { return _pond.rodPort(); }
    const QString& adminToken() const { return _pond.adminToken(); }
    const QString& errorString() const { return _error; }

    // A call of the pond's API, and one with the admin token.
    QJsonObject call(const QString& path, const QList<QPair<QString, QString>>& params = {});
    QJsonObject admin(const QString& path, QList<QPair<QString, QString>> params = {});
    // The auth_hash of the demo account.
    QString signIn();
    // count rod-control packets of the command for rod 1's period with this ticket.
    static QByteArray packets(const QString& ticket, int command, int count);
    // Sends them, and waits until the rod server has counted them all.
    bool sendPackets(const QString& ticket, int command, int count);

private:
    RtmpServer _rtmp;
    SoketiProcess _noPushes; // never started: the pond drops its pushes
    PondProcess _pond;
    PondCameras _cameras;
    QNetworkAccessManager _network;
    QString _error;
};
