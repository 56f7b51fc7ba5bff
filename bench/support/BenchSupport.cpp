/*
 * Works out summary figures, reads CPU time, memory, threads and mappings of processes from /proc,
 * runs helper processes and prints the comparison table. A figure that cannot be had comes back as
 * NAN, or as 0 for a thread count, so a process that has gone does not break off a run. Display
 * owns an optional Xvfb child, and whether that child exists decides what environment(), useHere()
 * and describe() give, so start() has to come before them. Its child is tied to this process by
 * dieWithParent() and ended by stopProcess().
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <unistd.h>

namespace bench {

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // The empty case has returned above, so n / 2 - 1 cannot wrap round. {1, 2, 3, 10} has n = 4
    // and gives (2 + 3) / 2 = 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    // Adding 0.5 before the cast rounds to the nearest index: 10 samples and p = 0.99 give 0.99 *
    // 9 + 0.5 = 9.41, so index 9. The min caps the index at the last sample.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double maxOf(const std::vector<double>& v)
{
    return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

void wait(int ms)
{
    QEventLoop loop;
    // A coarse timer may be off by 5 %, half a second in a wait of ten.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left. Between tests events run for 20 ms, so the answer can come about that much late.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

double cpuFromStat(const QString& path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return NAN;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Counted from the state letter as 0, user time is entry 11 and system time entry 12, so at
    // least 13 are needed.
    if (fields.size() < 13)
        return NAN;
    // Both are in clock ticks: 150 and 50 at 100 ticks a second make 2 seconds.
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

double processCpuSeconds(qint64 pid)
{
    return cpuFromStat(QStringLiteral("/proc/%1/stat").arg(pid));
}

double threadCpuSeconds(const QByteArray& name, qint64 pid)
{
    const QString base =
        pid ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task");
    const QStringList tasks = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    double sum = 0;
    bool found = false;
    for (const QString& task : tasks) {
        QFile comm(base + QLatin1Char('/') + task + QStringLiteral("/comm"));
        // comm ends in a newline, hence the trimming. Linux keeps only 15 characters of a thread's
        // name, so a longer `name` cannot match.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        const double cpu = cpuFromStat(base + QLatin1Char('/') + task + QStringLiteral("/stat"));
        // Threads of the same name are added up. `found` tells threads that have used no CPU yet
        // (0) from no such thread (NAN).
        if (!std::isnan(cpu)) {
            sum += cpu;
            found = true;
        }
    }
    return found ? sum : NAN;
}

double peakRssMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives this in kB: "VmHWM: 204800 kB" becomes 204800 / 1024 = 200 MiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return NAN;
}

int threadCount(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

bool mapsLibrary(qint64 pid, const QByteArray& name)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

void dieWithParent(QProcess& process)
{
    // This runs in the child between fork and exec, so it has to be set before the process is
    // started. Linux sends the signal when the thread that started the child ends, so that thread
    // must live as long as the child is needed.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        // SIGKILL cannot be ignored, but the child still has to be reaped before the QProcess is
        // destroyed. With both waits a call can block for about six seconds.
        process.waitForFinished(3000);
    }
}

Display::~Display()
{
    if (_xvfb)
        stopProcess(*_xvfb);
}

bool Display::start(bool offscreen)
{
    if (offscreen)
        return false;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    _xvfb = std::make_unique<QProcess>();
    dieWithParent(*_xvfb);
    _xvfb->setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: Xvfb picks a free display and writes its number once it listens.
    _xvfb->start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    // Blocking reads: this may run before the application object exists.
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // The newline shows that the number is complete: stopping at the "9" of "99" would name
    // another display. The loop also ends early when Xvfb exits.
    while (!out.contains('\n') && !deadline.hasExpired() &&
           _xvfb->state() != QProcess::NotRunning) {
        _xvfb->waitForReadyRead(100);
        out += _xvfb->readAllStandardOutput();
    }
    const bool ready = out.contains('\n');
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ready || !ok) {
        stopProcess(*_xvfb);
        // A null _xvfb is what the other methods take for "no X", so a failed start leaves the
        // object in its offscreen state.
        _xvfb.reset();
        return false;
    }
    _display = QStringLiteral(":%1").arg(number);
    return true;
}

QProcessEnvironment Display::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (_xvfb) {
        env.insert(QStringLiteral("DISPLAY"), _display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Chromium, which Qt WebEngine is built on, refuses to run as root with its sandbox on.
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

void Display::useHere() const
{
    const QProcessEnvironment env = environment();
    // Qt picks its platform when the application object is made, so this has an effect only before
    // that.
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty())
            qputenv(name, value.toUtf8());
    }
}

QString Display::describe() const
{
    return _xvfb ? QStringLiteral("a real X window (Xvfb %1)").arg(_display)
                 : QStringLiteral("offscreen (no Xvfb)");
}

void header(const char* oursName, const char* theirsName)
{
    std::printf("%-40s %10s %10s %7s\n", "", oursName, theirsName, "ratio");
}

void row(const char* what, double ours, double theirs, const char* unit)
{
    // Below 1 our figure is the smaller one: 3 against 4 prints 0.75. A NAN on either side carries
    // through to the ratio.
    std::printf("%-40s %10.3f %10.3f %7.2f  %s\n", what, ours, theirs, ours / theirs, unit);
    std::fflush(stdout);
}

} // namespace bench
