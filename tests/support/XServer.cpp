/*
 * Starts Xvfb on a display number the server picks itself and points this process's environment at
 * it. start() writes the cookie file, forks the server, waits on a pipe for the number and only
 * then sets the variables, so it has to run before the Qt application object is made. A failure on
 * the way goes through fail(), which uses stop() to end the process and remove the directory. The
 * variables stay set after stop(). click() talks to the server over a short connection of its own.
 */
#include "XServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

constexpr int READY_MS = 15000;

// The length goes first in two bytes, high byte first: the 18 characters of MIT-MAGIC-COOKIE-1 are
// preceded by 0x00 0x12, and an empty field is two zero bytes.
void appendField(QByteArray& out, const QByteArray& field)
{
    out.append(char(field.size() >> 8));
    out.append(char(field.size() & 0xff));
    out.append(field);
}

// One entry of an X authority file that any display of this machine matches
// (family "wild", no display number), holding the cookie. The server accepts
// the cookie of every entry of its file whatever its number, and a client
// finds this one for the display the server picks after it has started.
QByteArray authorityEntry(const QByteArray& cookie)
{
    QByteArray out;
    out.append(char(0xff));
    out.append(char(0xff));
    // The order is fixed by the file format: address, display number, name of the method, its
    // data.
    appendField(out, QByteArray());
    appendField(out, QByteArray());
    appendField(out, QByteArrayLiteral("MIT-MAGIC-COOKIE-1"));
    appendField(out, cookie);
    return out;
}

QByteArray randomCookie()
{
    QByteArray cookie(16, Qt::Uninitialized);
    for (char& c : cookie)
        c = char(QRandomGenerator::system()->bounded(256));
    return cookie;
}

// The display number the server writes once it accepts connections; -1 when
// none comes in time or the server ends first (its end of the pipe closes).
int readDisplayNumber(int fd)
{
    QByteArray text;
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        // Worked out anew on each round, so interrupted polls and split reads share one limit:
        // after 4000 ms the next poll waits at most 11000.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent >= READY_MS)
            return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(READY_MS - spent));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        // Zero comes once every write end is closed, which is why start() closes its own copy
        // before calling this.
        if (n <= 0)
            return -1;
        text.append(buffer, int(n));
        // The number may arrive in pieces; without the newline, the 1 of 12 could pass for the
        // whole.
        if (text.contains('\n')) {
            bool ok = false;
            const int number = text.trimmed().toInt(&ok);
            return ok ? number : -1;
        }
    }
}

} // namespace

XServer::~XServer()
{
    stop();
}

bool XServer::fail(const QString& why)
{
    _error = why;
    // Leaves _error as it is, so the reason outlasts the cleanup.
    stop();
    return false;
}

bool XServer::start(const QSize& screen)
{
    stop();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return fail(QStringLiteral("Xvfb is not installed (tools/deps.sh installs it)"));

    // Readable by this user alone: whoever holds the cookie may use the display.
    const QString dir = QDir::tempPath() + QStringLiteral("/vessara-x-XXXXXX");
    // mkdtemp() writes the final name over the X's, so it needs bytes it may change.
    QByteArray dirName = QFile::encodeName(dir);
    if (!::mkdtemp(dirName.data()))
        return fail(QStringLiteral("cannot make a directory for the X server's cookie"));
    // Set before the next step can fail, because stop() finds the directory to remove through this
    // path.
    _authFile = QFile::decodeName(dirName) + QStringLiteral("/Xauthority");
    {
        // The end of the block closes the file, so the cookie is on disk before the server looks
        // for it.
        QFile file(_authFile);
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write the X server's cookie"));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(authorityEntry(randomCookie()));
    }

    int ready[2];
    // Close-on-exec keeps both ends out of other child processes; a stray write end there would
    // hide the server's death from the reader.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return fail(QStringLiteral("cannot make a pipe for the X server"));
    // The strings are made before the fork: in a process with several threads, the child may hang
    // on a lock if it allocates memory before exec.
    const QByteArray executable = QFile::encodeName(program);
    const QByteArray fd = QByteArray::number(ready[1]);
    const QByteArray auth = QFile::encodeName(_authFile);
    const QByteArray geometry =
        QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + "x24";
    const QByteArray log = QFile::encodeName(QFile::decodeName(dirName) + QStringLiteral("/log"));

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return fail(QStringLiteral("cannot start Xvfb"));
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The pipe's end stays open in the server: it writes the display there.
        ::fcntl(ready[1], F_SETFD, 0);
        // A failed start quotes the last three lines of this file.
        const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        const char* argv[] = {executable.constData(),
                              "-displayfd",
                              fd.constData(),
                              "-auth",
                              auth.constData(),
                              "-nolisten",
                              "tcp",
                              "-noreset",
                              "-screen",
                              "0",
                              geometry.constData(),
                              nullptr};
        ::execv(executable.constData(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    // Kept before the wait, so that fail() can end a server that gives no number.
    _pid = pid;
    ::close(ready[1]);
    const int number = readDisplayNumber(ready[0]);
    ::close(ready[0]);
    if (number < 0) {
        // Read before fail(), which deletes the log with its directory. If the program could not
        // be executed the log is empty, and the message falls back to the general one.
        QFile output(QFile::decodeName(log));
        QString said;
        if (output.open(QIODevice::ReadOnly))
            said =
                QString::fromLocal8Bit(output.readAll()).trimmed().section(QLatin1Char('\n'), -3);
        return fail(QStringLiteral("Xvfb did not start: ") +
                    (said.isEmpty() ? QStringLiteral("no display in time") : said));
    }
    _display = QStringLiteral(":%1").arg(number);
    qputenv("DISPLAY", _display.toLatin1());
    qputenv("XAUTHORITY", auth);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void XServer::stop()
{
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        bool ended = false;
        // Up to 300 steps of 10 ms, about three seconds, before SIGKILL. waitpid() also reaps the
        // child; an error other than an interruption means there is no child left to wait for.
        for (int i = 0; i < 300 && !ended; ++i) {
            const pid_t gone = ::waitpid(_pid, nullptr, WNOHANG);
            ended = gone == _pid || (gone < 0 && errno != EINTR);
            if (!ended)
                ::usleep(10000);
        }
        if (!ended) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
    }
    // Only after the server has ended, so it no longer uses the files.
    if (!_authFile.isEmpty()) {
        QDir(QFileInfo(_authFile).absolutePath()).removeRecursively();
        _authFile.clear();
    }
    _display.clear();
}

bool XServer::click(const QPoint& onScreen) const
{
    if (!isRunning())
        return false;
    // The result is not null even on failure, and a failed connection has to be released with
    // xcb_disconnect() too.
    xcb_connection_t* c = xcb_connect(_display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // With detail 0 the position is absolute on the root window. The press and release carry no
    // position and act where the pointer now stands.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(onScreen.x()),
                        qint16(onScreen.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has handled everything sent before it.
    xcb_generic_error_t* error = nullptr;
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error));
    // Says that the round trip worked, not that a window has already reacted to the click.
    const bool taken = !error && !xcb_connection_has_error(c);
    free(error);
    xcb_disconnect(c);
    return taken;
}
