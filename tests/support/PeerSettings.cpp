/*
 * Overwrites the client's global AppConfig with the addresses and push key of running peers, so
 * they must have started before apply() reads their ports.
 */
#include "PeerSettings.h"

#include "PeerProcess.h"

#include "config/AppConfig.h"

namespace PeerSettings {

void apply(const QString& service, quint16 rodPort, const QString& videoUrl,
           const SoketiProcess& push)
{
    AppConfig::PHP_SERVER = service;
    AppConfig::SERVER = QStringLiteral("127.0.0.1");
    AppConfig::PORT = rodPort;
    AppConfig::DOMAIN_POLICY_PATH = QStringLiteral("127.0.0.1");
    AppConfig::VIDEO_URL = videoUrl;
    AppConfig::PUSHER_OPTIONS.key = push.key();
    AppConfig::PUSHER_OPTIONS.host = QStringLiteral("127.0.0.1");
    AppConfig::PUSHER_OPTIONS.port = push.port();
    // SoketiProcess::launch() configures no TLS, so the client connects in plain text.
    AppConfig::PUSHER_OPTIONS.encrypted = false;
    AppConfig::PUSHER_OPTIONS.origin = service;
}

} // namespace PeerSettings
