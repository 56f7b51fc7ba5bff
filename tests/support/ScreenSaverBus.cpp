/*
 * Runs a private dbus-daemon as a child process, puts the address it prints into
 * DBUS_SESSION_BUS_ADDRESS and answers screen saver calls there from this object. The service side
 * has a named connection of its own, so offering and withdrawing it leave the process's shared
 * session bus connection alone. Inhibit and UnInhibit come in as slots over that connection and
 * keep the lists, which stop() does not clear.
 */
#include "ScreenSaverBus.h"

#include "PeerProcess.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.ScreenSaver");
const QString PATH = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString CONNECTION = QStringLiteral("screen saver stand-in");

} // namespace

ScreenSaverBus::ScreenSaverBus() = default;

ScreenSaverBus::~ScreenSaverBus()
{
    stop();
}

bool ScreenSaverBus::start(bool withService)
{
    // An old connection has to go first: connectToBus() hands back an existing connection of the
    // same name whatever the address.
    stop();
    _daemon = std::make_unique<QProcess>();
    peers::dieWithParent(*_daemon);
    _daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _daemon->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:tmpdir=/tmp")});
    if (!_daemon->waitForStarted(5000)) {
        _error = QStringLiteral("dbus-daemon did not start (is it installed?)");
        return false;
    }
    QDeadlineTimer deadline(10000);
    // Waits for a whole line, since the address may come in pieces.
    while (!_daemon->canReadLine() && !deadline.hasExpired())
        _daemon->waitForReadyRead(100);
    _address = QString::fromUtf8(_daemon->readLine()).trimmed();
    if (_address.isEmpty()) {
        _error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
    return !withService || offerService();
}

bool ScreenSaverBus::offerService()
{
    QDBusConnection bus = QDBusConnection::connectToBus(_address, CONNECTION);
    if (!bus.isConnected()) {
        _error = bus.lastError().message();
        return false;
    }
    // The object comes before the name, so a client that sees the name appear finds the object
    // there.
    if (!bus.registerObject(PATH, this, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(SERVICE)) {
        _error = bus.lastError().message();
        return false;
    }
    _offered = true;
    return true;
}

void ScreenSaverBus::withdrawService()
{
    if (!_offered)
        return;
    QDBusConnection bus(CONNECTION);
    bus.unregisterService(SERVICE);
    bus.unregisterObject(PATH);
    _offered = false;
}

void ScreenSaverBus::stop()
{
    if (!_daemon)
        return;
    // Both need the daemon still running.
    withdrawService();
    QDBusConnection::disconnectFromBus(CONNECTION);
    peers::stopProcess(*_daemon);
    _daemon.reset();
}

uint ScreenSaverBus::Inhibit(const QString& application, const QString& reason)
{
    const uint cookie = _nextCookie++;
    _inhibitions.append({cookie, application, reason});
    return cookie;
}

void ScreenSaverBus::UnInhibit(uint cookie)
{
    // Noted even when no inhibition matches: giving 100 back twice leaves 100 here twice, and the
    // second changes nothing else.
    _released.append(cookie);
    for (qsizetype i = 0; i < _inhibitions.size(); ++i) {
        if (_inhibitions.at(i).cookie == cookie) {
            _inhibitions.removeAt(i);
            return;
        }
    }
}
