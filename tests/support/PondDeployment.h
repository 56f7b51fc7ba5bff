#pragma once

#include "PeerProcess.h"
#include "PondProcess.h"
#include "RtmpServer.h"

#include <QString>

// The deployment the demo runs, on loopback: soketi, the pond pushing through
// it, and nginx-rtmp with a camera on rod 1 ("rod_01"). Stopped when the
// object goes.
class PondDeployment
{
public:
    // Starts all three and waits until the camera plays; false, with the reason
    // in errorString, when one of them does not come up.
    bool start();
    // Points the client's deployment settings and its signing secret at them.
    void apply() const;
    const QString& errorString() const { return _error; }

    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;

private:
    QString _error;
};
