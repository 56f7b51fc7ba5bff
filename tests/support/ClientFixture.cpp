#include "ClientFixture.h"

#include "app/proxy/ProxyPusher.h"

#include "FishingSession.h"

#include <QCoreApplication>

void ClientFixture::closeClient()
{
    FishingSession::end(root);
    // A push connection opened at a sign-in that no fishing screen took.
    ProxyPusher::dropPrepared();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
