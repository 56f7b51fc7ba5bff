#pragma once

#include "RodRecorder.h"

#include "support/PeerProcess.h"
#include "support/PondCameras.h"
#include "support/PondProcess.h"
#include "support/RtmpServer.h"

#include <QString>
#include <QTemporaryDir>

namespace bench {

// Every peer the whole client needs, on loopback: soketi, the pond, nginx-rtmp
// publishing STREAM and a rod-control server that notes when packets arrive;
// and the client's settings file pointing at them, as a deployment gives it.
//
// With the pond's camera, STREAM is what the camera of rod 1 draws (at midday,
// no fish biting) and the rod-control server is the pond's own, behind the
// recorder: a packet the client sends moves the rod tip in the picture.
struct BenchPeers
{
    static inline const QString STREAM = QStringLiteral("rod_01");

    enum class Video
    {
        TestPicture,
        PondCamera
    };

    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;
    PondCameras cameras;
    RodRecorder rod;
    QTemporaryDir dir;
    // The settings file for `vessara --config`.
    QString settings;

    // False, with the reason on stderr, when a peer does not start.
    bool start(Video video = Video::TestPicture);
};

} // namespace bench
