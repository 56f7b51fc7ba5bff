// The whole client on its fishing screen (live video, frame, leaves, controls and
// the panels the screen has), with the up arrow held, against the pond, soketi and
// nginx-rtmp, in a real window (Xvfb when it is installed, offscreen otherwise):
// CPU per minute (the player's and the X server's) and peak memory beside the
// players that do what it does with the same stream in a window of the same
// size (ffplay on SDL's software renderer, mpv drawing with plain X11 images)
// and beside `ffmpeg` decoding it to null, interleaved in the same run; and the
// command loop's cadence at the rod server, also with two busy processes
// beside the client. See bench/README.md.

#include "BenchPeers.h"
#include "BenchSupport.h"
#include "ClientDriver.h"
#include "RodRecorder.h"

#include "config/AppConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Counted for the client from the moment it reports fishing, but for a reference player from its
// process start, so there it also covers connecting and opening the window.
constexpr int WARM_UP_MS = 3000;

struct Options
{
    int rounds = 3;
    int seconds = 20;
    // Zero leaves out the last run, the one beside the busy processes.
    int hogSeconds = 60;
    bool offscreen = false;
    std::vector<QSize> sizes{QSize(800, 480), QSize(960, 540)};
    // The window the stage is shown in, when it is not the stage's own size.
    QSize window;
};

// A process that only burns one core, until it is stopped or its parent goes.
int runHog()
{
    // The volatile access counts as a side effect, so the compiler may not drop the endless loop;
    // the counter is unsigned and simply wraps round.
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}

using Peers = bench::BenchPeers;
const QString STREAM = bench::BenchPeers::STREAM;

// What one run measured. NAN stands for a figure that was not taken, so it shows up as nan in the
// output instead of passing for a cost of zero.
struct Sample
{
    double cpuPerMinute = NAN;
    // The player and the X server drawing its window.
    double totalPerMinute() const
    {
        // Offscreen there is no server figure, and the total is then the player's own: 12 with NAN
        // gives 12, 12 with 3 gives 15. A missing player figure still makes the total NAN.
        return cpuPerMinute + (std::isnan(serverCpuPerMinute) ? 0 : serverCpuPerMinute);
    }
    // Filled for X displays alone; the reader, pool and cadence figures below are filled for our
    // client and stay untouched for the reference players.
    double serverCpuPerMinute = NAN;
    double readerCpuPerMinute = NAN;
    double poolCpuPerMinute = NAN;
    double peakRss = NAN;
    bench::Cadence cadence;
};

// One run of the client: walked to fishing, then measured for `seconds`.
bool measureClient(Peers& peers, const bench::Display& display, const QSize& size,
                   const QSize& window, int seconds, Sample& sample)
{
    peers.pond.admin(QStringLiteral("/admin/reset"));
    QProcess client;
    bench::dieWithParent(client);
    QProcessEnvironment environment = display.environment();
    // A default QSize is invalid, so without --window the variable is not set here and the stage's
    // own size applies.
    if (window.isValid())
        environment.insert(QStringLiteral("VESSARA_BENCH_WINDOW"),
                           QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));
    client.setProcessEnvironment(environment);
    client.setStandardErrorFile(
        qEnvironmentVariable("VESSARA_BENCH_CLIENT_STDERR", QStringLiteral("/dev/null")));
    // The client is this same executable started again, which main hands to runClientIfAsked. In a
    // process of its own, its CPU and memory are kept apart from the benchmark's.
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--client"), peers.settings,
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                  QStringLiteral("fishing")});
    QByteArray out;
    // The output is gathered in one buffer because the word may arrive split between two reads.
    // The wait also ends when the client exits, so a crash does not cost the full minute; that is
    // why the word is looked for once more afterwards.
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
    // Taken after the warm-up, so that packets sent while the client was still settling stay out
    // of the cadence.
    const qint64 from = bench::monotonicNs();
    // These counters run from the start of the process or thread, so a first reading is kept here
    // and subtracted after the wait.
    const double cpu0 = bench::processCpuSeconds(pid);
    const double server0 = bench::processCpuSeconds(display.serverPid());
    const double reader0 = bench::threadCpuSeconds("video reader", pid);
    // May be NAN, which the subtraction below takes as zero: pool threads that first appear during
    // the measure then count in full. The video reader has no such fallback, and a NAN there
    // carries through to its figure.
    const double pool0 = bench::threadCpuSeconds("Thread (pooled)", pid);
    QElapsedTimer clock;
    clock.start();
    bench::wait(seconds * 1000);
    // The time that really passed, since the wait may overrun. For 20 s this is 0.333 minutes, so
    // 5 CPU seconds spent in it become 15 per minute.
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
    // This and the CPU readings above go by pid, so they have to come before the client is
    // stopped.
    sample.peakRss = bench::peakRssMiB(pid);
    sample.cadence.add(peers.rod.packetsSince(from), AppConfig::MOVE_N, AppConfig::PASS_DELAY);
    bench::stopProcess(client);
    return true;
}

// A reference player on the same stream: its CPU and the X server's over
// `seconds` after the warm-up, and its peak RSS.
struct Reference
{
    const char* name;
    QString program;
    // Given the window's size.
    std::function<QStringList(const QSize&)> arguments;
    // Entries of the form NAME=value, laid over the display's environment for this player alone.
    QStringList environment;
};

std::vector<Reference> references(const Peers& peers)
{
    // The lambdas below hold copies of this and of the size helper, because they are called long
    // after this function has returned; a capture by reference would dangle.
    const QString url = peers.rtmp.streamUrl(STREAM);
    const auto size = [](const QSize& s) {
        return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    };
    return {
        // Decodes, converts, scales to the window and draws with SDL's own
        // software renderer: what the client does, on the CPU. Without the
        // second setting SDL hands the software renderer's picture to the
        // window through OpenGL (Mesa's software rasteriser here) instead of
        // plain X images.
        {"ffplay-sw",
         QStringLiteral("ffplay"),
         [url](const QSize& s) {
             // Sound is turned off, so that audio decoding and playback do not count as the cost
             // of showing the picture.
             return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"),        QStringLiteral("-nostats"),
                                QStringLiteral("-an"),          QStringLiteral("-x"),
                                QString::number(s.width()),     QStringLiteral("-y"),
                                QString::number(s.height()),    url};
         },
         {QStringLiteral("SDL_RENDER_DRIVER=software"),
          QStringLiteral("SDL_FRAMEBUFFER_ACCELERATION=0"), QStringLiteral("SDL_VIDEODRIVER=x11")}},
        // Converts and scales with swscale into shared-memory X images.
        {"mpv --vo=x11",
         QStringLiteral("mpv"),
         [url, size](const QSize& s) {
             // Without --no-config a user's own mpv settings could change the output or the
             // scaling, and the figures would differ from machine to machine.
             return QStringList{QStringLiteral("--no-config"),
                                QStringLiteral("--vo=x11"),
                                QStringLiteral("--no-audio"),
                                QStringLiteral("--no-terminal"),
                                QStringLiteral("--geometry=") + size(s),
                                url};
         },
         {}},
        // Decoding alone: the floor, it neither converts nor draws.
        {"ffmpeg -f null",
         QStringLiteral("ffmpeg"),
         [url](const QSize&) {
             // The null muxer writes no file, so the last dash merely fills the place of an output
             // name. With -nostdin ffmpeg does not read key commands from its standard input. The
             // window's size is ignored, as no window is opened.
             return QStringList{QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"),
                                QStringLiteral("error"),
                                QStringLiteral("-nostdin"),
                                QStringLiteral("-i"),
                                url,
                                QStringLiteral("-f"),
                                QStringLiteral("null"),
                                QStringLiteral("-")};
         },
         {}},
    };
}

// Takes the same readings in the same order as measureClient, so that the two can be divided by
// each other, but without the thread figures and the cadence. False means the sample must not be
// used.
bool measureReference(const Reference& reference, const bench::Display& display,
                      const QSize& window, int seconds, Sample& sample)
{
    QProcess player;
    bench::dieWithParent(player);
    QProcessEnvironment environment = display.environment();
    // The entry is split at its first equals sign; the second section runs to the end of the
    // string, so a value may hold further equals signs.
    for (const QString& entry : reference.environment)
        environment.insert(entry.section(QLatin1Char('='), 0, 0),
                           entry.section(QLatin1Char('='), 1));
    player.setProcessEnvironment(environment);
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    player.start(reference.program, reference.arguments(window));
    // Fails when, for example, the program is not installed; main then ends the whole benchmark
    // rather than print a table without this player.
    if (!player.waitForStarted()) {
        std::fprintf(stderr, "%s did not start\n", reference.name);
        return false;
    }
    bench::wait(WARM_UP_MS);
    const qint64 pid = player.processId();
    const double cpu0 = bench::processCpuSeconds(pid);
    const double server0 = bench::processCpuSeconds(display.serverPid());
    QElapsedTimer clock;
    clock.start();
    bench::wait(seconds * 1000);
    const double minutes = double(clock.nsecsElapsed()) / 1e9 / 60.0;
    sample.cpuPerMinute = (bench::processCpuSeconds(pid) - cpu0) / minutes;
    if (display.isX())
        sample.serverCpuPerMinute =
            (bench::processCpuSeconds(display.serverPid()) - server0) / minutes;
    sample.peakRss = bench::peakRssMiB(pid);
    // Asked before stopProcess, which would end the player in any case. A player that quit
    // halfway, say because the stream broke, used less CPU than a full measure would show, so its
    // sample is refused below.
    const bool ran = player.state() == QProcess::Running;
    bench::stopProcess(player);
    if (!ran || std::isnan(sample.cpuPerMinute)) {
        std::fprintf(stderr, "%s stopped before its measure ended\n", reference.name);
        return false;
    }
    return true;
}

// Figures of one player over the rounds of one size.
struct Series
{
    std::vector<double> total, own, server, rss;
    void add(const Sample& s)
    {
        total.push_back(s.totalPerMinute());
        own.push_back(s.cpuPerMinute);
        server.push_back(s.serverCpuPerMinute);
        rss.push_back(s.peakRss);
    }
};

double minOf(const std::vector<double>& v)
{
    // An empty list has no element to dereference, so it gives NAN.
    return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}

Options parse(const QStringList& args)
{
    Options o;
    // Steps by one because --offscreen takes no value. The value of another option is therefore
    // visited too, matches no name and is passed over.
    for (int i = 1; i < args.size(); ++i) {
        // Empty when the option comes last; toInt then gives 0 and the lower bounds take over, so
        // a bare --rounds means 1 round and a bare --hog-seconds means none.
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
            // One size given here replaces both defaults: 1280x720 leaves a single pass at 1280 by
            // 720.
            const QStringList wh = next.split(QLatin1Char('x'));
            o.sizes = {QSize(wh.value(0).toInt(), wh.value(1).toInt())};
        } else if (args[i] == QLatin1String("--window")) {
            const QStringList wh = next.split(QLatin1Char('x'));
            o.window = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        }
    }
    return o;
}

} // namespace

int main(int argc, char* argv[])
{
    // Answers the processes started near the end of main. It comes before any setup, so a busy
    // process starts no display and no peers of its own.
    if (argc == 2 && QByteArray(argv[1]) == "--hog")
        return runHog();
    // A negative result means that this is the benchmark itself; anything else is the exit code of
    // a finished client. It has to run before the QCoreApplication below exists, since a process
    // may hold only one application object.
    const int client = bench::runClientIfAsked(argc, argv);
    if (client >= 0)
        return client;

    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    bench::Display display;
    // Both outcomes will do here: describe() tells in the heading which display was used, and
    // isX() decides later whether there are server figures.
    display.start(options.offscreen);
    Peers peers;
    if (!peers.start())
        return 1;

    std::printf("the fishing screen with live video (640x480, 25 fps, key frame every second), "
                "the up arrow held; %s\n",
                qPrintable(display.describe()));
    if (options.window.isValid())
        std::printf("the stage shown scaled in a window of %dx%d\n", options.window.width(),
                    options.window.height());
    // Needs the peers running, as the stream's address is built into the arguments.
    const std::vector<Reference> players = references(peers);
    std::printf("%d rounds per size, each: our client %d s, then in turn", options.rounds,
                options.seconds);
    for (const Reference& r : players)
        std::printf(" %s,", r.name);
    std::printf(" %d s each on the same stream in a window of the same size (after %d s of "
                "warm-up each); %u cores\n"
                "CPU: the player's own plus the X server's while it ran, s per minute\n\n",
                options.seconds, WARM_UP_MS / 1000, std::thread::hardware_concurrency());

    double lastRss = NAN;
    for (const QSize& size : options.sizes) {
        // The reference players get the size of the window really shown, while measureClient gets
        // the raw option, whose invalid value tells it to leave the window alone.
        const QSize window = options.window.isValid() ? options.window : size;
        Series ours;
        std::vector<Series> theirs(players.size());
        bench::Cadence cadence;
        // All players take their turn within one round, so a machine that slows down or warms up
        // over the run affects ours and theirs alike.
        for (int round = 0; round < options.rounds; ++round) {
            Sample sample;
            // A failed run ends the benchmark, here and for the references, so the tables are made
            // from complete rounds.
            if (!measureClient(peers, display, size, options.window, options.seconds, sample))
                return 1;
            std::printf("  %dx%d round %d: ours %.2f + X %.2f (video reader %.2f, Qt's pool %.2f)",
                        size.width(), size.height(), round + 1, sample.cpuPerMinute,
                        sample.serverCpuPerMinute, sample.readerCpuPerMinute,
                        sample.poolCpuPerMinute);
            ours.add(sample);
            for (size_t i = 0; i < players.size(); ++i) {
                Sample their;
                if (!measureReference(players[i], display, window, options.seconds, their))
                    return 1;
                std::printf("; %s %.2f + X %.2f", players[i].name, their.cpuPerMinute,
                            their.serverCpuPerMinute);
                theirs[i].add(their);
            }
            std::printf("\n");
            // With the defaults a round takes at least 92 s (four players, 3 s of warm-up and 20 s
            // of measure each); flushing shows its line at once even when the output goes to a
            // pipe.
            std::fflush(stdout);
            // The intervals were worked out within each run and are merely appended here, so the
            // pause while the reference players run does not appear as a gap in the command loop.
            cadence.intervalsMs.insert(cadence.intervalsMs.end(),
                                       sample.cadence.intervalsMs.begin(),
                                       sample.cadence.intervalsMs.end());
            cadence.packets += sample.cadence.packets;
            cadence.skipped += sample.cadence.skipped;
            cadence.longGaps += sample.cadence.longGaps;
            cadence.bursts += sample.cadence.bursts;
            lastRss = sample.peakRss;
        }
        std::printf("\n%dx%d in a %dx%d window: CPU s a minute, player + X server, "
                    "min / median / max of %d rounds\n",
                    size.width(), size.height(), window.width(), window.height(), options.rounds);
        std::printf("%-16s %-20s %-20s %10s   %s\n", "", "player + X", "player alone", "peak RSS",
                    "ours / it, round by round: min / median / max");
        // Ends without a newline, because the reference players get their ratios on the same line.
        const auto line = [](const char* name, const Series& s) {
            std::printf("%-16s %5.2f/%5.2f/%5.2f    %5.2f/%5.2f/%5.2f    %6.1f MiB", name,
                        minOf(s.total), bench::median(s.total), bench::maxOf(s.total), minOf(s.own),
                        bench::median(s.own), bench::maxOf(s.own), bench::median(s.rss));
        };
        line("ours", ours);
        std::printf("\n");
        for (size_t i = 0; i < players.size(); ++i) {
            std::vector<double> ratios;
            // Divided within the round, before taking the median, to cancel what the machine did
            // in that round: 15 against 20 gives 0.75, and below 1 ours is the cheaper. Both lists
            // have the same length, since a failed measure has already left main.
            for (size_t r = 0; r < ours.total.size(); ++r)
                ratios.push_back(ours.total[r] / theirs[i].total[r]);
            line(players[i].name, theirs[i]);
            std::printf("   %.2f / %.2f / %.2f\n", minOf(ratios), bench::median(ratios),
                        bench::maxOf(ratios));
        }
        if (display.isX())
            std::printf("%-16s %5.2f  CPU s (the X server while ours ran, in the figures above)\n",
                        "  of it X", bench::median(ours.server));
        cadence.print("command loop at the rod server");
        std::printf("peak RSS while fishing: %.1f MiB\n\n", lastRss);
    }

    if (options.hogSeconds > 0) {
        const unsigned hogs = 2;
        // Held by pointer because a QProcess can be neither copied nor moved into a vector.
        std::vector<std::unique_ptr<QProcess>> running;
        for (unsigned i = 0; i < hogs; ++i) {
            auto hog = std::make_unique<QProcess>();
            bench::dieWithParent(*hog);
            hog->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hog")});
            running.push_back(std::move(hog));
        }
        Sample sample;
        // The first size alone is measured under load: 800x480 unless --size says otherwise.
        const QSize size = options.sizes.front();
        // The result is kept rather than acted on at once, so that the busy processes are stopped
        // after a failed run too.
        const bool ok =
            measureClient(peers, display, size, options.window, options.hogSeconds, sample);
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
