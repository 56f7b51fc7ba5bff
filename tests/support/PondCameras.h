#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The pond's cameras (pond-camera), each drawing one rod's scene and publishing
// it to a video server as the rod's stream (rod_01, rod_02, ...). Each camera
// dies with the process that started it, and is stopped when this object goes.
class PondCameras
{
public:
    ~PondCameras();

    // Starts a camera for each of rods 1..count against the pond at pondPort,
    // with its admin token, publishing to the video server's application
    // videoUrl; arguments go to every camera. Waiting for their streams is the
    // caller's.
    bool start(int count, quint16 pondPort, const QString& adminToken, const QString& videoUrl,
               const QStringList& arguments = {});
    // One camera of `rod` in a process the caller keeps.
    bool startOne(QProcess& camera, int rod, quint16 pondPort, const QString& adminToken,
                  const QString& videoUrl, const QStringList& arguments = {});
    void stop();

    QProcess& camera(int rod) { return *_cameras.at(size_t(rod - 1)); }
    const QString& errorString() const { return _error; }

private:
    QTemporaryDir _dir;
    std::vector<std::unique_ptr<QProcess>> _cameras;
    QString _error;
};
