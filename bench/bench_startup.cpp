// Start-up of the whole client, from starting the process to the sign-in form
// painted in its window (not the first backdrop), against the pond and soketi,
// beside a plain Qt Widgets program with a small form started the same way in
// the same run; the peak resident memory and the threads of both there, whether
// the web engine is in the client's process, and the client's memory while
// fishing. See bench/README.md.

#include "BenchPeers.h"
#include "BenchSupport.h"
#include "ClientDriver.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>

namespace {

struct Started
{
    double seconds = NAN;
    double peakRss = NAN;
    double threads = NAN;
    // The web engine's library mapped (the client says; -1 when not said).
    int engine = -1;
};

// Starts a program and waits for its line "WHAT NS RSS [THREADS [ENGINE]]".
Started startAndWait(const QString& program, const QStringList& arguments, const QByteArray& what,
                     const bench::Display& display)
{
    QProcess process;
    bench::dieWithParent(process);
    process.setProcessEnvironment(display.environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    QByteArray out;
    const QByteArray prefix = what + ' ';
    const qint64 startNs = bench::monotonicNs();
    process.start(program, arguments);
    bench::waitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains(prefix) && out.indexOf('\n', out.indexOf(prefix)) > 0;
        },
        30000);
    Started result;
    const int at = int(out.indexOf(prefix));
    if (at >= 0) {
        const QList<QByteArray> fields = out.mid(at).split('\n').first().split(' ');
        result.seconds = double(fields.value(1).toLongLong() - startNs) / 1e9;
        result.peakRss = fields.value(2).toDouble();
        if (fields.size() > 3)
            result.threads = fields.value(3).toDouble();
        if (fields.size() > 4)
            result.engine = fields.value(4).toInt();
    }
    bench::stopProcess(process);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    const int client = bench::runClientIfAsked(argc, argv);
    if (client >= 0)
        return client;
    QCoreApplication app(argc, argv);
    int runs = 10;
    bool offscreen = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[i + 1].toInt());
        offscreen = offscreen || args[i] == QLatin1String("--offscreen");
    }
    bench::Display display;
    display.start(offscreen);

    bench::BenchPeers peers;
    if (!peers.start())
        return 1;
    const QString& settings = peers.settings;
    const QString self = QCoreApplication::applicationFilePath();
    const QString reference = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("bench_reference_widgets"));
    const QString size = QStringLiteral("800x480");

    std::printf("process start -> sign-in form painted, %d runs each, interleaved; %s\n\n", runs,
                qPrintable(display.describe()));
    // One start of each first, so that both find their libraries in the cache.
    startAndWait(self, {QStringLiteral("--client"), settings, size, QStringLiteral("login")},
                 "login", display);
    startAndWait(reference, {QStringLiteral("--size"), size}, "drawn", display);
    std::vector<double> ours, theirs, oursRss, theirsRss, oursThreads, theirsThreads;
    int withEngine = 0;
    for (int run = 0; run < runs; ++run) {
        const Started o = startAndWait(
            self, {QStringLiteral("--client"), settings, size, QStringLiteral("login")}, "login",
            display);
        const Started t =
            startAndWait(reference, {QStringLiteral("--size"), size}, "drawn", display);
        ours.push_back(o.seconds);
        theirs.push_back(t.seconds);
        oursRss.push_back(o.peakRss);
        theirsRss.push_back(t.peakRss);
        oursThreads.push_back(o.threads);
        theirsThreads.push_back(t.threads);
        withEngine += o.engine != 0 ? 1 : 0;
    }
    peers.pond.admin(QStringLiteral("/admin/reset"));
    const Started fishing =
        startAndWait(self, {QStringLiteral("--client"), settings, size, QStringLiteral("fishing")},
                     "fishing", display);

    bench::header("ours", "bare Qt form");
    bench::row("start -> form painted, median", bench::median(ours), bench::median(theirs), "s");
    bench::row("start -> form painted, 90th pct", bench::percentile(ours, 0.9),
               bench::percentile(theirs, 0.9), "s");
    bench::row("peak RSS at the form, median", bench::median(oursRss), bench::median(theirsRss),
               "MiB");
    bench::row("threads at the form, median", bench::median(oursThreads),
               bench::median(theirsThreads), "");
    std::printf("%-40s %d of %d starts\n", "web engine mapped at the form", withEngine, runs);
    std::printf("%-40s %10.1f  MiB (signed in, video playing, arrow held; web engine %s)\n",
                "peak RSS while fishing", fishing.peakRss,
                fishing.engine == 0 ? "not mapped" : "mapped");
    return 0;
}
