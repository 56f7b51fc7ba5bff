#pragma once

#include "PeerProcess.h"
#include "PondCameras.h"
#include "PondProcess.h"
#include "RtmpServer.h"

#include <QString>
#include <QStringList>

// The deployment the demo runs, on loopback: soketi, the pond pushing through
// it, and nginx-rtmp with a camera on rod 1 ("rod_01"): a test picture, or
// the pond's own cameras. Stopped when the object goes.
class PondDeployment
{
public:
    struct Options
    {
        // More of the pond's arguments, and lines of its settings file.
        QStringList pondArguments;
        QString pondConfig;
        // Rods 1..cameras watched by the pond's cameras, given these
        // arguments; none: a test picture on rod 1.
        int cameras = 0;
        QStringList cameraArguments;
    };

    // Starts them all and waits until rod 1's camera plays; false, with the
    // reason in errorString, when one of them does not come up.
    bool start() { return start(Options()); }
    bool start(const Options& options);
    // Points the client's deployment settings and its signing secret at them.
    void apply() const;
    const QString& errorString() const { return _error; }

    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;
    PondCameras cameras;

private:
    QString _error;
};
