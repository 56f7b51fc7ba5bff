/*
 * Brings up the servers the client talks to, one after another, and then writes the settings file
 * that points at them. The order matters: the pond is given the running soketi, the cameras need
 * the pond's port and token and the RTMP address, and the file needs the ports and keys of them
 * all. The first failure ends the start with its reason on stderr.
 */
#include "BenchPeers.h"

#include <QFile>

#include <cstdio>

namespace bench {

namespace {

// Returns false so that a caller can report and give up in one statement.
bool fail(const char* what, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(why));
    return false;
}

} // namespace

bool BenchPeers::start(Video video)
{
    const bool camera = video == Video::PondCamera;
    if (!soketi.start())
        return fail("soketi", soketi.errorString());
    // Nothing but the user moves the camera's rod.
    if (!pond.start(soketi, camera
                                ? QStringList{QStringLiteral("--bite-seconds"), QStringLiteral("0")}
                                : QStringList{}))
        return fail("pond", pond.errorString());
    if (!rtmp.start())
        return fail("nginx-rtmp", rtmp.errorString());
    if (camera) {
        // Midday: the dark rod stands out against the sky.
        if (!cameras.start(1, pond.httpPort(), pond.adminToken(), rtmp.applicationUrl(),
                           {QStringLiteral("--clock"), QStringLiteral("12:00")}))
            return fail("pond-camera", cameras.errorString());
    } else if (!rtmp.publish(STREAM)) {
        return fail("nginx-rtmp", rtmp.errorString());
    }
    // One check for both sources, the published test picture and the camera, since either must be
    // playing before a client connects.
    if (!rtmp.waitPlayable(STREAM, 30000))
        return fail("nginx-rtmp", rtmp.errorString());
    if (!rod.start(camera ? pond.rodPort() : 0))
        return fail("rod server", QStringLiteral("cannot listen"));
    settings = dir.filePath(QStringLiteral("vessara.ini"));
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        return fail("settings", settings);
    // It holds the service's signing secret.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Written only after the permissions are narrowed, so the secret is never in a file open to
    // others. The placeholders are filled from the lowest number up, so the order of the arg calls
    // must follow %1 to %6.
    file.write(QStringLiteral("PHP_SERVER=%1\nVIDEO_URL=%2\nSERVER=127.0.0.1\nPORT=%3\n"
                              "DOMAIN_POLICY_PATH=127.0.0.1\nPUSHER_KEY=%4\n"
                              "PUSHER_HOST=127.0.0.1\nPUSHER_PORT=%5\nSECRET_KEY=%6\n")
                   .arg(pond.base(), rtmp.applicationUrl())
                   .arg(rod.port())
                   .arg(soketi.key())
                   .arg(soketi.port())
                   .arg(pond.secret())
                   .toUtf8());
    return true;
}

} // namespace bench
