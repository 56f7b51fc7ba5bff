/*
 * Runs one pond-camera child process per rod, kept in a vector at the rod number less one. start()
 * first ends the cameras of an earlier call, then has startOne() write a settings file and launch
 * each program.
 */
#include "PondCameras.h"

#include "PeerProcess.h"

#include <QFile>

PondCameras::~PondCameras()
{
    stop();
}

bool PondCameras::start(int count, quint16 pondPort, const QString& adminToken,
                        const QString& videoUrl, const QStringList& arguments)
{
    stop();
    for (int rod = 1; rod <= count; ++rod) {
        // Stored before it is launched, so a camera that fails midway is still covered by stop(),
        // as are those started before it.
        _cameras.push_back(std::make_unique<QProcess>());
        if (!startOne(*_cameras.back(), rod, pondPort, adminToken, videoUrl, arguments))
            return false;
    }
    return true;
}

bool PondCameras::startOne(QProcess& camera, int rod, quint16 pondPort, const QString& adminToken,
                           const QString& videoUrl, const QStringList& arguments)
{
    // The token goes in a file of the camera's settings, not on its command line.
    const QString config = _dir.filePath(QStringLiteral("camera-%1.ini").arg(peers::randomHex(6)));
    // The random part of the name gives each launch its own file, even for the same rod.
    QFile f(config);
    if (!_dir.isValid() || !f.open(QIODevice::WriteOnly)) {
        _error = QStringLiteral("cannot write the camera's settings");
        return false;
    }
    // Access is narrowed to the owner before the token is written.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QStringLiteral("pond=http://127.0.0.1:%1\nadmin-token=%2\nvideo-url=%3\n")
                .arg(pondPort)
                .arg(adminToken, videoUrl)
                .toUtf8());
    f.close();
    peers::dieWithParent(camera);
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    camera.start(peers::binaryPath(QStringLiteral("pond/pond-camera")),
                 QStringList{QStringLiteral("--config"), config, QStringLiteral("--rod"),
                             QString::number(rod)} +
                     arguments);
    if (!camera.waitForStarted(5000)) {
        _error = QStringLiteral("the camera did not start");
        return false;
    }
    return true;
}

void PondCameras::stop()
{
    for (auto& camera : _cameras)
        peers::stopProcess(*camera);
    _cameras.clear();
}
