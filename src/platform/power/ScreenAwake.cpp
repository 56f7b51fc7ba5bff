/*
 * Turns hold() and release() into platform requests to keep the screen on. _held records what the
 * owner wants, while inhibit() and uninhibit() carry it out: on Android through a counter shared
 * by the instances and a window flag, elsewhere through D-Bus calls whose cookie is needed to undo
 * them. The D-Bus answer comes later, so onInhibitAnswer() looks at _held as it stands by then and
 * either keeps the cookie or returns it.
 */
#include "platform/power/ScreenAwake.h"

#include <QCoreApplication>
#include <QPointer>

#if defined(Q_OS_ANDROID)
#include <QJniObject>
#include <QtCore/qcoreapplication_platform.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

#if defined(Q_OS_ANDROID)

// Holders across the application: the root's, and the fishing screen's.
int g_holders = 0;

void keepScreenOn(bool on)
{
    // Android lets only its main thread change a window's flags, so the work is handed over there,
    // with the flag's direction captured by value.
    QNativeInterface::QAndroidApplication::runOnAndroidMainThread([on] {
        QJniObject activity(QNativeInterface::QAndroidApplication::context());
        if (!activity.isValid())
            return;
        QJniObject window = activity.callObjectMethod("getWindow", "()Landroid/view/Window;");
        if (!window.isValid())
            return;
        // android.view.WindowManager.LayoutParams.FLAG_KEEP_SCREEN_ON
        const jint keepScreenOnFlag = 0x00000080;
        window.callMethod<void>(on ? "addFlags" : "clearFlags", "(I)V", keepScreenOnFlag);
    });
}

#else

const QString SERVICE = QStringLiteral("org.freedesktop.ScreenSaver");
const QString PATH = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString INTERFACE = QStringLiteral("org.freedesktop.ScreenSaver");

#endif

} // namespace

ScreenAwake::ScreenAwake(QObject* parent) : QObject(parent) {}

ScreenAwake::~ScreenAwake()
{
    release();
}

bool ScreenAwake::forWholeRun()
{
#if defined(Q_OS_ANDROID)
    return true;
#else
    return false;
#endif
}

void ScreenAwake::hold(const QString& reason)
{
    if (_held)
        return;
    // Set before inhibit(), which may emit at once, so a handler sees isHeld() as true. It stays
    // set after a refusal, so asking again takes a release() first.
    _held = true;
    inhibit(reason);
}

void ScreenAwake::release()
{
    if (!_held)
        return;
    // Cleared first: if the answer is still pending, uninhibit() finds no cookie and
    // onInhibitAnswer() relies on this to give it back.
    _held = false;
    uninhibit();
}

#if defined(Q_OS_ANDROID)

void ScreenAwake::inhibit(const QString&)
{
    // Only the first holder sets the flag and only the last clears it: counts 0 to 1 and 1 to 0
    // reach the window, 1 to 2 and back do not.
    if (g_holders++ == 0)
        keepScreenOn(true);
    Q_EMIT inhibited();
}

void ScreenAwake::uninhibit()
{
    if (g_holders > 0 && --g_holders == 0)
        keepScreenOn(false);
}

#else

static void giveBack(uint cookie)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().send(call);
}

void ScreenAwake::inhibit(const QString& reason)
{
    // After hold(), release() and hold() in quick succession the first call is still pending. No
    // second one is sent; its answer finds _held true and serves the new hold.
    if (_asking || _cookie != 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Q_EMIT refused();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    _asking = true;
    // The answer may come after this object is gone: the watcher belongs to
    // nobody, so that a granted inhibition is always given back.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [self = QPointer<ScreenAwake>(this)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<uint> reply = *finished;
                         // An error becomes 0, which stands for no cookie from here on and is
                         // reported as a refusal.
                         const uint cookie = reply.isError() ? 0 : reply.value();
                         if (!self) {
                             if (cookie != 0)
                                 giveBack(cookie);
                             return;
                         }
                         self->onInhibitAnswer(cookie);
                     });
}

void ScreenAwake::onInhibitAnswer(uint cookie)
{
    // Cleared before the signals, so that a handler of refused() can release and hold again.
    _asking = false;
    if (cookie == 0) {
        Q_EMIT refused();
        return;
    }
    if (!_held) {
        // Released meanwhile.
        giveBack(cookie);
        return;
    }
    _cookie = cookie;
    Q_EMIT inhibited();
}

void ScreenAwake::uninhibit()
{
    if (_cookie == 0)
        return;
    giveBack(_cookie);
    _cookie = 0;
}

#endif
