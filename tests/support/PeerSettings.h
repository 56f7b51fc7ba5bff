#pragma once

#include <QString>

class SoketiProcess;

// Points the client's deployment settings at peers on loopback: the service at
// `service` (its base address), the rod-control server on rodPort, the video
// server's application at videoUrl, and the realtime service `push`, which
// sees the service as the connection's origin.
namespace PeerSettings {

void apply(const QString& service, quint16 rodPort, const QString& videoUrl,
           const SoketiProcess& push);

} // namespace PeerSettings
