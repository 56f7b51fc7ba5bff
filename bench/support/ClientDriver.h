#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QTimer;
class vessara_android;

namespace bench {

// The whole client in its window, as `vessara` starts it (the settings file,
// the root, the first screen), walked by a user's taps: sign in with the demo
// account, take the rod, buy the first period, hold the up arrow. It reports
// each goal on stdout as one line: "login NS RSS THREADS ENGINE" when the sign-in
// form has been painted and "fishing NS RSS THREADS ENGINE" when the arrow is held
// on a live socket (NS the monotonic clock in nanoseconds, RSS the peak resident
// memory in MiB so far, THREADS the threads it has, ENGINE 1 when the web engine's
// library is mapped into it, else 0). The goal Ready stops short of holding the
// arrow, makes the window the one keys go to and says "ready NS RSS THREADS
// ENGINE X Y W H", with where the video's picture is on the screen.
class ClientDriver : public QObject
{
    Q_OBJECT
public:
    enum class Goal
    {
        LoginDrawn,
        Fishing,
        Ready
    };

    ClientDriver(const QString& settingsFile, const QSize& size, Goal goal);
    ~ClientDriver() override;

    // Makes the client and starts walking it; the event loop does the rest.
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();
    void report(const char* what, const QString& more = {});
    void saveScreenshots(const QString& base);

    QString _settings;
    QSize _size;
    Goal _goal;
    std::unique_ptr<vessara_android> _root;
    QTimer* _poll = nullptr;
    int _stage = 0;
    bool _loginPainted = false;
};

// The client driver's own command-line: --client SETTINGS WxH (login|fishing|ready).
// Returns the exit code when the arguments ask for it, or -1 when they do not.
int runClientIfAsked(int argc, char* argv[]);

} // namespace bench
