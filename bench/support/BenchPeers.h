#pragma once

#include "RodRecorder.h"

#include "support/PeerProcess.h"
#include "support/PondProcess.h"
#include "support/RtmpServer.h"

#include <QString>
#include <QTemporaryDir>

namespace bench {

// Every peer the whole client needs, on loopback: soketi, the pond, nginx-rtmp
// publishing STREAM and a rod-control server that notes when packets arrive;
// and the client's settings file pointing at them, as a deployment gives it.
struct BenchPeers
{
    static inline const QString STREAM = QStringLiteral("rod_01");

    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;
    RodRecorder rod;
    QTemporaryDir dir;
    // The settings file for `vessara --config`.
    QString settings;

    // False, with the reason on stderr, when a peer does not start.
    bool start();
};

} // namespace bench
