#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What the benchmarks share: figures, the CPU and memory of processes read from
// /proc, a display to show real windows on, and the printing of our figure
// beside the reference's.
namespace bench {

double median(std::vector<double> v);
// p in 0..1; the nearest rank.
double percentile(std::vector<double> v, double p);
double maxOf(const std::vector<double>& v);

// Runs the event loop for ms milliseconds.
void wait(int ms);
// Runs the event loop until done() or the time is up; false when it timed out.
template <typename Done> bool waitFor(Done done, int timeoutMs);
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// The monotonic clock every process of the machine shares, in nanoseconds.
qint64 monotonicNs();

// User plus system CPU seconds of a process (NAN when it is gone).
double processCpuSeconds(qint64 pid);
// Of the threads of a process with the given name (0 for this process).
double threadCpuSeconds(const QByteArray& name, qint64 pid = 0);
// Peak resident memory of a process (VmHWM), in MiB.
double peakRssMiB(qint64 pid);
// The threads a process has now; 0 when it is gone.
int threadCount(qint64 pid);
// Whether a library whose file name holds `name` is mapped into the process.
bool mapsLibrary(qint64 pid, const QByteArray& name);

// A peer must not outlive a benchmark that was interrupted.
void dieWithParent(QProcess& process);
void stopProcess(QProcess& process);

// An X server to show windows in: Xvfb on a display of its choosing when it is
// installed, else nothing (and windows go offscreen).
class Display
{
public:
    ~Display();
    // Starts Xvfb unless `offscreen`; true when there is an X display to use.
    bool start(bool offscreen);
    bool isX() const { return _xvfb != nullptr; }
    qint64 serverPid() const { return _xvfb ? _xvfb->processId() : 0; }
    // What the benchmark's children are started with: DISPLAY and the platform.
    QProcessEnvironment environment() const;
    // Makes this process use it too.
    void useHere() const;
    QString describe() const;

private:
    std::unique_ptr<QProcess> _xvfb;
    QString _display;
};

// One line of a table: the measure, our figure, the reference's, the ratio.
void row(const char* what, double ours, double theirs, const char* unit);
void header(const char* oursName, const char* theirsName);

} // namespace bench

template <typename Done> bool bench::waitFor(Done done, int timeoutMs)
{
    return waitUntil(std::function<bool()>(done), timeoutMs);
}
