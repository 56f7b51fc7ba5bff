/*
 * Ends the client, then carries out its deferred deletes at once.
 */
#include "ClientFixture.h"

#include "FishingSession.h"

#include <QCoreApplication>

void ClientFixture::closeClient()
{
    FishingSession::end(root);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
