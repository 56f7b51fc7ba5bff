#pragma once

#include <QObject>
#include <QString>

// Keeps the screen from dimming, blanking or locking while held, so that a paid
// period does not go dark under the user.
//
//   Android: the activity's window keeps FLAG_KEEP_SCREEN_ON while any
//   ScreenAwake of the application holds; the system drops it by itself when
//   the application goes to the background.
//   A desktop with a freedesktop screen saver (org.freedesktop.ScreenSaver on
//   the session bus, as GNOME, KDE and most others offer): Inhibit while held,
//   UnInhibit on release. The desktop also drops the inhibition of a process
//   that has ended.
//   Anything else, a desktop without such a service, or no session bus: nothing,
//   silently.
//
// hold() and release() return at once: the bus answers later, on this thread.
// A release that comes before the desktop has answered the hold gives the
// inhibition back as soon as it arrives.
class ScreenAwake : public QObject
{
    Q_OBJECT
public:
    explicit ScreenAwake(QObject* parent = nullptr);
    // Releases.
    ~ScreenAwake() override;

    // Whether the platform keeps the screen awake for the whole run rather than
    // only while the user fishes: true on a phone, where that is the system's
    // own way and costs nothing in the background.
    static bool forWholeRun();

    // reason: what the desktop may show in its list of inhibitions. A second
    // hold() while held changes nothing.
    void hold(const QString& reason);
    void release();
    // release(), as a screen part is taken down.
    void destroy() { release(); }
    bool isHeld() const { return _held; }

Q_SIGNALS:
    // The desktop has taken the request.
    void inhibited();
    // There is no screen saver to ask, or it refused: the screen is left as it is.
    void refused();

private:
    void inhibit(const QString& reason);
    void onInhibitAnswer(uint cookie);
    void uninhibit();

    bool _held = false;
    // The desktop's cookie for the inhibition in force, 0 for none.
    uint _cookie = 0;
    // An Inhibit call is on its way.
    bool _asking = false;
};
