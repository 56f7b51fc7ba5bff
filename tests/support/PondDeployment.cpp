/*
 * Brings up the peers in the order they need each other, since the pond takes the running soketi
 * and the cameras take the pond's port and token.
 */
#include "PondDeployment.h"

#include "PeerSettings.h"

#include "config/AppConfig.h"

bool PondDeployment::start(const Options& options)
{
    const QString stream = QStringLiteral("rod_01");
    // The first failure ends the chain and supplies the error; peers already started are not
    // stopped here.
    if (!soketi.start())
        _error = soketi.errorString();
    else if (!pond.start(soketi, options.pondArguments, options.pondConfig))
        _error = pond.errorString();
    else if (!rtmp.start())
        _error = rtmp.errorString();
    else if (options.cameras > 0 &&
             !cameras.start(options.cameras, pond.httpPort(), pond.adminToken(),
                            rtmp.applicationUrl(), options.cameraArguments))
        _error = cameras.errorString();
    else if ((options.cameras <= 0 && !rtmp.publish(stream)) || !rtmp.waitPlayable(stream, 30000))
        _error = rtmp.errorString();
    else
        return true;
    return false;
}

void PondDeployment::apply() const
{
    PeerSettings::apply(pond.base(), pond.rodPort(), rtmp.applicationUrl(), soketi);
    AppConfig::SECRET_KEY = pond.secret();
}
