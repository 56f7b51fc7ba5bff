// The whole client on its fishing screen (live video, frame, leaves, controls and
// the panels the screen has), with the up arrow held, against the pond, soketi and
// nginx-rtmp, in a real window (Xvfb when it is installed, offscreen otherwise):
// CPU per minute beside `ffmpeg` decoding the same stream to null in the same
// run, and the command loop's cadence at the rod server, also with two busy
// processes beside the client. See bench/README.md.

#include "BenchPeers.h"
#include "BenchSupport.h"
#include "ClientDriver.h"
#include "RodRecorder.h"

#include "config/AppConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr int WARM_UP_MS = 3000;

struct Options
{
    int rounds = 3;
    int seconds = 20;
    int hogSeconds = 60;
    bool offscreen = false;
    std::vector<QSize> sizes{QSize(800, 480), QSize(960, 540)};
};

// A process that only burns one core, until it is stopped or its parent goes.
int runHog()
{
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}

using Peers = bench::BenchPeers;
const QString STREAM = bench::BenchPeers::STREAM;

struct Sample
{
    double cpuPerMinute = NAN;
    double serverCpuPerMinute = NAN;
    double readerCpuPerMinute = NAN;
    double poolCpuPerMinute = NAN;
    double peakRss = NAN;
    bench::Cadence cadence;
};

// One run of the client: walked to fishing, then measured for `seconds`.
bool measureClient(Peers& peers, const bench::Display& display, const QSize& size, int seconds,
                   Sample& sample)
{
    peers.pond.admin(QStringLiteral("/admin/reset"));
    QProcess client;
    bench::dieWithParent(client);
    client.setProcessEnvironment(display.environment());
    client.setStandardErrorFile(
        qEnvironmentVariable("VESSARA_BENCH_CLIENT_STDERR", QStringLiteral("/dev/null")));
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--client"), peers.settings,
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                  QStringLiteral("fishing")});
    QByteArray out;
    const bool fishing = bench::waitFor(
        [&] {
            out += client.readAllStandardOutput();
            return out.contains("fishing ") || client.state() == QProcess::NotRunning;
        },
        60000);
    if (!fishing || !out.contains("fishing ")) {
        std::fprintf(stderr, "the client did not get to fishing\n");
        bench::stopProcess(client);
        return false;
    }
    bench::wait(WARM_UP_MS);
    const qint64 pid = client.processId();
    const qint64 from = bench::monotonicNs();
    const double cpu0 = bench::processCpuSeconds(pid);
    const double server0 = bench::processCpuSeconds(display.serverPid());
    const double reader0 = bench::threadCpuSeconds("video reader", pid);
    const double pool0 = bench::threadCpuSeconds("Thread (pooled)", pid);
    QElapsedTimer clock;
    clock.start();
    bench::wait(seconds * 1000);
    const double minutes = double(clock.nsecsElapsed()) / 1e9 / 60.0;
    sample.cpuPerMinute = (bench::processCpuSeconds(pid) - cpu0) / minutes;
    if (display.isX())
        sample.serverCpuPerMinute =
            (bench::processCpuSeconds(display.serverPid()) - server0) / minutes;
    sample.readerCpuPerMinute = (bench::threadCpuSeconds("video reader", pid) - reader0) / minutes;
    // Qt spreads large blends over its pool; threads that came and went are missed.
    sample.poolCpuPerMinute =
        (bench::threadCpuSeconds("Thread (pooled)", pid) - (std::isnan(pool0) ? 0 : pool0)) /
        minutes;
    sample.peakRss = bench::peakRssMiB(pid);
    sample.cadence.add(peers.rod.packetsSince(from), AppConfig::MOVE_N, AppConfig::PASS_DELAY);
    bench::stopProcess(client);
    return true;
}

double measureFfmpeg(const Peers& peers, int seconds)
{
    QProcess ffmpeg;
    bench::dieWithParent(ffmpeg);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                  peers.rtmp.streamUrl(STREAM), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    ffmpeg.waitForStarted();
    bench::wait(WARM_UP_MS);
    const double cpu0 = bench::processCpuSeconds(ffmpeg.processId());
    QElapsedTimer clock;
    clock.start();
    bench::wait(seconds * 1000);
    const double cpu = bench::processCpuSeconds(ffmpeg.processId()) - cpu0;
    bench::stopProcess(ffmpeg);
    return cpu * 60.0 / (double(clock.nsecsElapsed()) / 1e9);
}

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == QLatin1String("--rounds"))
            o.rounds = std::max(1, next.toInt());
        else if (args[i] == QLatin1String("--seconds"))
            o.seconds = std::max(2, next.toInt());
        else if (args[i] == QLatin1String("--hog-seconds"))
            o.hogSeconds = std::max(0, next.toInt());
        else if (args[i] == QLatin1String("--offscreen"))
            o.offscreen = true;
        else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = next.split(QLatin1Char('x'));
            o.sizes = {QSize(wh.value(0).toInt(), wh.value(1).toInt())};
        }
    }
    return o;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && QByteArray(argv[1]) == "--hog")
        return runHog();
    const int client = bench::runClientIfAsked(argc, argv);
    if (client >= 0)
        return client;

    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    bench::Display display;
    display.start(options.offscreen);
    Peers peers;
    if (!peers.start())
        return 1;

    std::printf("the fishing screen with live video (640x480, 25 fps, key frame every second), "
                "the up arrow held; %s\n",
                qPrintable(display.describe()));
    std::printf("%d rounds per size, each: our client %d s, then ffmpeg -i URL -f null - %d s "
                "(after %d s of warm-up each); %u cores\n\n",
                options.rounds, options.seconds, options.seconds, WARM_UP_MS / 1000,
                std::thread::hardware_concurrency());

    double lastRss = NAN;
    for (const QSize& size : options.sizes) {
        std::vector<double> ours, theirs, server;
        bench::Cadence cadence;
        for (int round = 0; round < options.rounds; ++round) {
            Sample sample;
            if (!measureClient(peers, display, size, options.seconds, sample))
                return 1;
            const double ffmpeg = measureFfmpeg(peers, options.seconds);
            std::printf("  %dx%d round %d: ours %.2f CPU s/min (video reader %.2f, Qt's pool "
                        "%.2f), ffmpeg %.2f CPU s/min\n",
                        size.width(), size.height(), round + 1, sample.cpuPerMinute,
                        sample.readerCpuPerMinute, sample.poolCpuPerMinute, ffmpeg);
            ours.push_back(sample.cpuPerMinute);
            theirs.push_back(ffmpeg);
            server.push_back(sample.serverCpuPerMinute);
            cadence.intervalsMs.insert(cadence.intervalsMs.end(),
                                       sample.cadence.intervalsMs.begin(),
                                       sample.cadence.intervalsMs.end());
            cadence.packets += sample.cadence.packets;
            cadence.skipped += sample.cadence.skipped;
            cadence.longGaps += sample.cadence.longGaps;
            cadence.bursts += sample.cadence.bursts;
            lastRss = sample.peakRss;
        }
        std::printf("\n%dx%d\n", size.width(), size.height());
        bench::header("ours", "ffmpeg");
        bench::row("CPU per minute, median of rounds", bench::median(ours), bench::median(theirs),
                   "CPU s");
        if (display.isX())
            std::printf("%-40s %10.3f  CPU s (the X server drawing our window, not counted)\n",
                        "  X server while ours ran", bench::median(server));
        cadence.print("command loop at the rod server");
        std::printf("peak RSS while fishing: %.1f MiB\n\n", lastRss);
    }

    if (options.hogSeconds > 0) {
        const unsigned hogs = 2;
        std::vector<std::unique_ptr<QProcess>> running;
        for (unsigned i = 0; i < hogs; ++i) {
            auto hog = std::make_unique<QProcess>();
            bench::dieWithParent(*hog);
            hog->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hog")});
            running.push_back(std::move(hog));
        }
        Sample sample;
        const QSize size = options.sizes.front();
        const bool ok = measureClient(peers, display, size, options.hogSeconds, sample);
        for (auto& hog : running)
            bench::stopProcess(*hog);
        if (!ok)
            return 1;
        std::printf("with %u busy processes beside it, %dx%d, %d s: CPU %.2f s/min\n", hogs,
                    size.width(), size.height(), options.hogSeconds, sample.cpuPerMinute);
        sample.cadence.print("command loop at the rod server");
    }
    return 0;
}
