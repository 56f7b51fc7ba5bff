#include "PondDeployment.h"

#include "PeerSettings.h"

#include "config/AppConfig.h"

bool PondDeployment::start()
{
    const QString stream = QStringLiteral("rod_01");
    if (!soketi.start())
        _error = soketi.errorString();
    else if (!pond.start(soketi))
        _error = pond.errorString();
    else if (!rtmp.start() || !rtmp.publish(stream) || !rtmp.waitPlayable(stream))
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
