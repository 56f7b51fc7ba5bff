// vessara-web: the browser of the client's social sign-in, started by the
// client and driven over its standard input and output (see WebProgram).

#include "WebProgram.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // The reports go to a descriptor of their own, kept from the browser's
    // helper processes; whatever else writes to the standard output (the
    // engine's own messages) ends up with the diagnostics instead.
    const int reports = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reports < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("vessara-web");
        return 1;
    }
    // A client that has gone is noticed as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);

    // The engine draws with a context shared with the window's, which must be
    // asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vessara-web"));
    // The page's window is not the program's: closing it ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);

    WebProgram program(reports);
    program.start();
    return app.exec();
}
