#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <sys/types.h>

// An X server of the test's own (Xvfb) for tests that need real windows: the
// client's window and the browser's on one screen, their pictures read back
// from the server, input going the way a window system delivers it.
//
// start() runs before the application object is made: it starts Xvfb on a
// display nobody uses, lets in only clients that hold this run's cookie (kept
// in a file only this user can read), and points DISPLAY, XAUTHORITY and the
// Qt platform at it. When no server can start it changes nothing and says
// why; the test then skips. The server ends with the object, and with the test
// process however that ends.
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool start(const QSize& screen);
    void stop();

    bool isRunning() const { return _pid > 0; }
    // A press and release of the first mouse button at a point of the screen,
    // made by the server itself: it goes to whichever window is there, of
    // whatever process, as a user's click does. True once the server has
    // taken it.
    bool click(const QPoint& onScreen) const;
    // ":N".
    const QString& display() const { return _display; }
    const QString& errorString() const { return _error; }

private:
    bool fail(const QString& why);

    pid_t _pid = -1;
    QString _display;
    QString _authFile;
    QString _error;
};
