// Live video against nginx-rtmp, side by side with the ffmpeg command-line player
// on the same stream: connect → first drawn picture, CPU per minute of playback,
// and the delay from publishing a picture to drawing it. See bench/README.md.

#include "BenchSupport.h"

#include "app/video/VideoDisplay.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"
#include "support/RtmpServer.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsView>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The 32 blocks of 20 pixels fill the 640 pixel width exactly, and the two rows of them take the
// top 48 lines. The publisher and both readers of the stamp share these numbers, so they can only
// change together.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int BITS = 32;
constexpr int BLOCK_W = WIDTH / BITS;
constexpr int BLOCK_H = 24;
const QString STREAM = QStringLiteral("bench");

// ---- the publisher: pictures that carry the wall clock of their making -------

// Row 0 of blocks holds the low 32 bits of the time in milliseconds, row 1 the
// same bits inverted, so that a misread picture is recognised and left out.
void stampPicture(std::vector<uint8_t>& yuv, int n, quint32 stamp)
{
    // Only the luma plane is written here. The chroma behind it keeps the neutral 128 that
    // runClockPublisher filled in once, so every picture is gray.
    uint8_t* y = yuv.data();
    for (int row = 0; row < HEIGHT; ++row)
        for (int col = 0; col < WIDTH; ++col)
            y[row * WIDTH + col] = uint8_t((col + row + n * 4) & 0xff);
    // A moving square gives the encoder something to track.
    const int sx = (n * 7) % (WIDTH - 80), sy = 100 + (n * 3) % (HEIGHT - 200);
    // The square cannot touch the stamp: sx stays within 0..559 and sy within 100..379, so it ends
    // inside the picture and begins well below the 48 stamped lines.
    for (int row = sy; row < sy + 80; ++row)
        for (int col = sx; col < sx + 80; ++col)
            y[row * WIDTH + col] = uint8_t(255 - y[row * WIDTH + col]);
    // Drawn last, over the gradient. Bit 0 is the leftmost block: stamp 5 makes blocks 0 and 2
    // bright in the upper row and dark in the lower one, and all the others the other way round.
    for (int bit = 0; bit < BITS; ++bit) {
        const bool one = (stamp >> bit) & 1u;
        for (int row = 0; row < 2 * BLOCK_H; ++row) {
            const bool on = row < BLOCK_H ? one : !one;
            // 235 and 16 are white and black of limited-range video, far enough from readStamp's
            // threshold of 128 to survive lossy encoding and scaling.
            for (int col = bit * BLOCK_W; col < (bit + 1) * BLOCK_W; ++col)
                y[row * WIDTH + col] = on ? 235 : 16;
        }
    }
}

// Runs in a child process of the benchmark, started by main with --clock, and feeds raw pictures
// to an ffmpeg that encodes and publishes them.
int runClockPublisher(const char* url)
{
    // A fixed GOP of 25 with scene-cut detection off keeps key frames at frames 0, 25, 50 and so
    // on, which waitForPhase counts on; zerolatency stops the encoder from holding pictures back
    // and adding to the measured delay.
    const QString command =
        QStringLiteral("ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt yuv420p -s %1x%2 "
                       "-r 25 -i - -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt "
                       "yuv420p -g 25 -keyint_min 25 -sc_threshold 0 -f flv '%3'")
            .arg(WIDTH)
            .arg(HEIGHT)
            .arg(QString::fromUtf8(url));
    FILE* pipe = popen(command.toUtf8().constData(), "w");
    if (!pipe)
        return 1;
    // A yuv420p picture is a full luma plane and two quarter-size chroma planes: 640 * 480 * 3 / 2
    // = 460800 bytes.
    std::vector<uint8_t> yuv(WIDTH * HEIGHT * 3 / 2, 128);
    auto next = std::chrono::steady_clock::now();
    // Frame n is made at start + 40 n ms and every 25th is a key frame: the
    // benchmark starts each player at a chosen point of that cycle.
    std::printf("start %lld\n", (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    next.time_since_epoch())
                                    .count());
    // Standard output is a pipe to the parent here and so fully buffered; without the flush the
    // start line would stay in the buffer while the parent waits for it.
    std::fflush(stdout);
    for (int n = 0;; ++n) {
        // Sleeping until an absolute time keeps the rate at 25 a second without drift: the time
        // spent on stamping and writing is not added to the 40 ms, and a late frame does not shift
        // those after it.
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(40);
        stampPicture(yuv, n, quint32(QDateTime::currentMSecsSinceEpoch()));
        if (fwrite(yuv.data(), 1, yuv.size(), pipe) != yuv.size())
            break;
        // Pushes out the tail of the picture, which would otherwise sit in the stdio buffer until
        // the next frame and make this one look 40 ms older.
        fflush(pipe);
    }
    pclose(pipe);
    return 0;
}

// Reads the stamp back from gray values; false when the picture does not carry one.
template <typename Gray> bool readStamp(Gray gray, double scaleX, double scaleY, quint32& stamp)
{
    stamp = 0;
    for (int bit = 0; bit < BITS; ++bit) {
        const int x = int((bit * BLOCK_W + BLOCK_W / 2) * scaleX);
        const bool one = gray(x, int(BLOCK_H / 2 * scaleY)) > 128;
        const bool inverted = gray(x, int(BLOCK_H * 3 / 2 * scaleY)) > 128;
        // A sound stamp has opposite values in the two rows. On false the stamp holds only the
        // bits read so far and must not be used.
        if (one == inverted)
            return false;
        stamp |= quint32(one) << bit;
    }
    return true;
}

// Milliseconds since the stamp was made, by the wall clock that the publisher on this machine also
// reads. The unsigned subtraction survives the wrap of the 32 bits: stamp 4294967290 and now 10
// give 16.
double delayOf(quint32 stamp)
{
    const quint32 now = quint32(QDateTime::currentMSecsSinceEpoch());
    return double(qint32(now - stamp));
}

// ---- measuring helpers ---------------------------------------------------------

using bench::median;
using bench::percentile;
using bench::wait;

// Counts all threads of this process, the video reader's included, but not the publisher or the
// server, which are processes of their own.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The key-frame cycle of the publisher: its frame 0 on the monotonic clock.
qint64 g_cycleStartNs = 0;
// 25 frames of 40 ms, so it has to follow the -g and -r options of the publisher's command.
constexpr qint64 CYCLE_NS = 1000000000;

// Waits until `phase` (0..1) of the next key-frame cycle, so that the players
// compared in one run start at the same point of it.
void waitForPhase(double phase)
{
    const qint64 now = bench::monotonicNs();
    const qint64 into = (now - g_cycleStartNs) % CYCLE_NS;
    qint64 wanted = qint64(phase * double(CYCLE_NS));
    qint64 delay = wanted - into;
    // A point already past, or less than 20 ms ahead, is taken from the next cycle. At 0.7 s into
    // the cycle, phase 0.2 gives -0.5 s and so a delay of 0.5 s.
    if (delay < 20000000)
        delay += CYCLE_NS;
    const qint64 until = now + delay;
    // The coarse wait ends 20 ms early and the loop below spins through the rest, since a timer
    // alone may wake late. A delay of 500 ms is 480 ms of waiting and 20 ms of spinning.
    if (delay > 30000000)
        wait(int((delay - 20000000) / 1000000));
    while (bench::monotonicNs() < until) {
    }
}

struct Player
{
    // Two words, of which main prints the second as the column heading.
    QString name;
    QStringList inputOptions;
};

QStringList playerArguments(const Player& player, const QString& url, const QStringList& output)
{
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-nostdin")};
    // ffmpeg applies options to the next file named after them, so those for the input must come
    // before -i and those for the output after the URL.
    arguments << player.inputOptions << QStringLiteral("-i") << url << output;
    return arguments;
}

// One byte per pixel makes each picture exactly WIDTH * HEIGHT bytes, which is how the readers
// below find its end. Passthrough keeps ffmpeg from repeating or dropping pictures to even out the
// rate.
const QStringList RAW_GRAY_OUT{
    QStringLiteral("-fps_mode"),      QStringLiteral("passthrough"), QStringLiteral("-f"),
    QStringLiteral("rawvideo"),       QStringLiteral("-pix_fmt"),    QStringLiteral("gray"),
    QStringLiteral("-flush_packets"), QStringLiteral("1"),           QStringLiteral("pipe:1")};
const QStringList NULL_OUT{QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};

using bench::dieWithParent;
using bench::stopProcess;

// ---- ours ----------------------------------------------------------------------

// Notes each paint of a window's viewport.
class PaintWatch : public QObject
{
public:
    // A graphics view paints into its viewport, so the filter has to sit there and not on the view
    // itself.
    explicit PaintWatch(QWidget* viewport) { viewport->installEventFilter(this); }
    std::function<void()> onPainted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the event before the viewport handles it, so the picture is not drawn
        // yet at this point; the zero timer moves the call behind the paint.
        if (event->type() == QEvent::Paint && onPainted)
            // Once this paint has gone out to the window.
            QTimer::singleShot(0, this, [this] {
                // Checked again because the callback may have been cleared between the paint and
                // the timer; the lambdas set below refer to locals of functions that would have
                // returned by then.
                if (onPainted)
                    onPainted();
            });
        return false;
    }
};

// Seconds from before the VideoDisplay is constructed to the paint that shows its picture in
// place, or NAN when an alert or the 15 s limit ends the loop first.
double oursFirstPicture(DisplayObject* screen, PaintWatch& paints)
{
    QElapsedTimer clock;
    clock.start();
    VideoDisplay display(screen);
    QEventLoop loop;
    double elapsed = NAN;
    bool fitted = false;
    // The picture counts once it has been fitted, placed and painted there.
    QObject::connect(&display, &VideoDisplay::positionSetted, &loop, [&] { fitted = true; });
    paints.onPainted = [&] {
        // Passes over paints of the backdrop alone, of a picture not yet moved to its fitted
        // place, and those after the first that counted.
        if (!fitted || !std::isnan(elapsed) || !display.view() ||
            display.view()->pos() != QPointF(display.fitted().topLeft()))
            return;
        elapsed = double(clock.nsecsElapsed()) / 1e9;
        loop.quit();
    };
    QObject::connect(&display, &VideoDisplay::alertShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    // Cleared before the locals go, since the lambda holds references to the display, the loop and
    // the time.
    paints.onPainted = nullptr;
    display.destroy();
    return elapsed;
}

struct Playback
{
    // CPU seconds for each minute of playback. The delays are in milliseconds, and can be fewer
    // than the pictures, because one with an unreadable stamp is still counted as drawn.
    double cpuPerMinute = NAN;
    double readerCpuPerMinute = NAN;
    std::vector<double> delays;
    int pictures = 0;
};

Playback oursPlayback(DisplayObject* screen, PaintWatch& paints, int seconds)
{
    Playback result;
    VideoDisplay display(screen);
    bool measuring = false;
    qint64 lastKey = 0;
    // Read from each picture as it is painted in the window.
    paints.onPainted = [&] {
        VideoView* view = display.view();
        if (!measuring || !view || !view->hasPicture())
            return;
        const QImage& picture = view->picture();
        const qint64 key = picture.cacheKey();
        // The window can be painted again with the same picture; the cache key tells a new one, so
        // that a repaint adds neither a count nor a later, longer delay.
        if (key == lastKey)
            return;
        lastKey = key;
        ++result.pictures;
        quint32 stamp = 0;
        const double sx = picture.width() / double(WIDTH), sy = picture.height() / double(HEIGHT);
        if (readStamp([&](int x, int y) { return qGray(picture.pixel(x, y)); }, sx, sy, stamp))
            result.delays.push_back(delayOf(stamp));
    };
    // Leaves connecting and the first buffering out of the figures. The ffmpeg runs below skip the
    // same 3 s.
    wait(3000);
    measuring = true;
    const double cpu0 = processCpuSeconds();
    const double reader0 = bench::threadCpuSeconds("video reader");
    QElapsedTimer clock;
    clock.start();
    wait(seconds * 1000);
    const double cpu = processCpuSeconds() - cpu0;
    const double readerCpu = bench::threadCpuSeconds("video reader") - reader0;
    // Divides by the time that really passed, not by the seconds asked for. With 2 CPU seconds in
    // 20 s this is 1/3 of a minute and the result 6.
    const double minutes = double(clock.nsecsElapsed()) / 1e9 / 60.0;
    result.cpuPerMinute = cpu / minutes;
    result.readerCpuPerMinute = readerCpu / minutes;
    paints.onPainted = nullptr;
    display.destroy();
    return result;
}

// ---- theirs --------------------------------------------------------------------

double theirsFirstPicture(const Player& player, const QString& url)
{
    QProcess process;
    dieWithParent(process);
    QByteArray received;
    double elapsed = NAN;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        received += process.readAllStandardOutput();
        // The first whole gray picture is in when 307200 bytes have come. If ffmpeg ends or 15 s
        // pass before that, the result stays NAN.
        if (received.size() >= WIDTH * HEIGHT && std::isnan(elapsed)) {
            elapsed = clock.nsecsElapsed() / 1e9;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    process.setStandardErrorFile(QProcess::nullDevice());
    // Started before the process, so that ffmpeg's own start-up counts as part of its time to the
    // first picture.
    clock.start();
    process.start(QStringLiteral("ffmpeg"), playerArguments(player, url, RAW_GRAY_OUT));
    loop.exec();
    stopProcess(process);
    return elapsed;
}

// Gives the same unit as Playback::cpuPerMinute, for a player that decodes into the null output
// and so spends nothing on passing pictures through a pipe.
double theirsCpu(const Player& player, const QString& url, int seconds)
{
    QProcess process;
    dieWithParent(process);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"), playerArguments(player, url, NULL_OUT));
    process.waitForStarted();
    wait(3000);
    const double cpu0 = bench::processCpuSeconds(process.processId());
    QElapsedTimer clock;
    clock.start();
    wait(seconds * 1000);
    const double cpu = bench::processCpuSeconds(process.processId()) - cpu0;
    const double result = cpu * 60.0 / (clock.nsecsElapsed() / 1e9);
    stopProcess(process);
    return result;
}

std::vector<double> theirsDelays(const Player& player, const QString& url, int seconds)
{
    std::vector<double> delays;
    QProcess process;
    dieWithParent(process);
    QByteArray buffer;
    bool measuring = false;
    const int frameBytes = WIDTH * HEIGHT;
    bool stamped = false;
    // The waits further down have to let events through, or this never runs and no delay is noted.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        buffer += process.readAllStandardOutput();
        // One read may bring part of a picture or several, so the loop goes on until less than a
        // whole one is left. Pictures are also cut off before measuring starts, which keeps the
        // buffer aligned to their beginnings.
        for (;;) {
            // The stamp sits in the top rows: read it as soon as they are here.
            if (!stamped && buffer.size() >= 2 * BLOCK_H * WIDTH) {
                // Keeps the stamp from being read again, with a longer delay, when the rest of the
                // same picture arrives.
                stamped = true;
                quint32 stamp = 0;
                const uchar* gray = reinterpret_cast<const uchar*>(buffer.constData());
                if (measuring &&
                    readStamp([&](int x, int y) { return int(gray[y * WIDTH + x]); }, 1, 1, stamp))
                    delays.push_back(delayOf(stamp));
            }
            if (buffer.size() < frameBytes)
                break;
            buffer.remove(0, frameBytes);
            stamped = false;
        }
    });
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"), playerArguments(player, url, RAW_GRAY_OUT));
    process.waitForStarted();
    wait(3000);
    measuring = true;
    wait(seconds * 1000);
    stopProcess(process);
    return delays;
}

// Prints our value, then for each player its value and ours divided by it; for these measures a
// ratio below 1 means that ours is lower.
void row(const char* what, const char* unit, double ours, const std::vector<double>& theirs)
{
    std::printf("%-34s %10.3f", what, ours);
    for (double t : theirs)
        std::printf(" %10.3f %7.2f", t, ours / t);
    std::printf("  %s\n", unit);
}

} // namespace

int main(int argc, char* argv[])
{
    // Taken before the display and the application are set up, as the publisher child needs
    // neither.
    if (argc == 3 && QByteArray(argv[1]) == "--clock")
        return runClockPublisher(argv[2]);
    bool offscreen = false;
    for (int i = 1; i < argc; ++i)
        offscreen = offscreen || QByteArray(argv[i]) == "--offscreen";
    // The client's window on a real display when there is one.
    bench::Display display;
    // The display has to be settled before QApplication is constructed, which connects to it; that
    // is why --offscreen is looked for in argv by hand above.
    display.start(offscreen);
    display.useHere();
    QApplication app(argc, argv);
    int runs = 7;
    int seconds = 20;
    const QStringList args = app.arguments();
    // Stops one short of the end, so an option always has a value after it. Text that is no number
    // reads as 0 and is raised to the minimum of 1 run or 2 seconds.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(2, args[i + 1].toInt());
    }

    RtmpServer server;
    if (!server.start()) {
        std::fprintf(stderr, "nginx-rtmp: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QProcess publisher;
    dieWithParent(publisher);
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    publisher.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--clock"), server.streamUrl(STREAM)});
    QByteArray said;
    bench::waitFor(
        [&] {
            said += publisher.readAllStandardOutput();
            return said.contains('\n') || publisher.state() == QProcess::NotRunning;
        },
        10000);
    // The line "start N" gives N, and 0 stands for no usable answer: nothing said in 10 s, a
    // publisher that ended, or other text.
    g_cycleStartNs = said.startsWith("start ") ? said.mid(6).trimmed().toLongLong() : 0;
    if (!g_cycleStartNs || !server.waitPlayable(STREAM)) {
        std::fprintf(stderr, "the bench stream does not play\n");
        return 1;
    }
    const QString url = server.streamUrl(STREAM);
    // VideoDisplay is handed no URL, so the stream has to be set here before the first one is
    // made. The size matches the stage below.
    AppConfig::VIDEO_URL = server.applicationUrl();
    AppConfig::STREAM_NAME = STREAM;
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;

    // One player as ffmpeg comes and one with probing and buffering cut down, so that ours is
    // compared with a tuned rival too.
    const std::vector<Player> players{
        {QStringLiteral("ffmpeg default"), {}},
        {QStringLiteral("ffmpeg low-latency"),
         {QStringLiteral("-probesize"), QStringLiteral("32"), QStringLiteral("-analyzeduration"),
          QStringLiteral("0"), QStringLiteral("-fflags"), QStringLiteral("nobuffer"),
          QStringLiteral("-rtmp_buffer"), QStringLiteral("100"), QStringLiteral("-rtmp_live"),
          QStringLiteral("live"), QStringLiteral("-flags"), QStringLiteral("low_delay")}}};

    std::printf("stream: %dx%d, 25 fps, key frame every second, nginx-rtmp on %s\n", WIDTH, HEIGHT,
                qPrintable(url));
    std::printf("%d connects per player, each run's players started at the same random point "
                "of the key-frame cycle; %d s of playback per player; ours in %s\n\n",
                runs, seconds, qPrintable(display.describe()));

    // The screen as the fishing screen has it: the stage in its window, a
    // backdrop and the video layer above it.
    Stage stage(800, 480);
    // Declared after the stage and before the paint watch, so that the window is destroyed while
    // the stage it shows still exists.
    std::unique_ptr<QGraphicsView> window(stage.createView());
    window->show();
    PaintWatch paints(window->viewport());
    auto* screen = new DisplayObject;
    stage.addChild(screen);
    screen->addChild(new DisplayObject);

    // 1. Connect → first drawn picture.
    std::vector<double> ours;
    std::vector<std::vector<double>> theirs(players.size());
    for (int run = 0; run < runs; ++run) {
        // Decoding can only begin at a key frame, so the point of joining matters: at 0.1 the next
        // one is 0.9 s away, at 0.9 only 0.1 s. A shared phase gives all players the same odds,
        // and a new one each run covers the cycle.
        const double phase = QRandomGenerator::global()->generateDouble();
        waitForPhase(phase);
        ours.push_back(oursFirstPicture(screen, paints));
        for (size_t p = 0; p < players.size(); ++p) {
            waitForPhase(phase);
            theirs[p].push_back(theirsFirstPicture(players[p], url));
        }
    }
    std::printf("%-34s %10s", "", "ours");
    for (const Player& player : players)
        std::printf(" %10s %7s", qPrintable(player.name.section(QLatin1Char(' '), 1)), "ratio");
    std::printf("\n");
    std::vector<double> theirMedians, theirMax;
    for (const auto& t : theirs) {
        theirMedians.push_back(median(t));
        theirMax.push_back(*std::max_element(t.begin(), t.end()));
    }
    row("connect -> first picture, median", "s", median(ours), theirMedians);
    row("connect -> first picture, worst", "s", *std::max_element(ours.begin(), ours.end()),
        theirMax);
    std::fflush(stdout);

    // 2. CPU per minute of playback, and 3. publish → draw delay.
    const Playback playback = oursPlayback(screen, paints, seconds);
    std::vector<double> theirCpu, theirDelayMedian, theirDelayP95;
    for (const Player& player : players) {
        theirCpu.push_back(theirsCpu(player, url, seconds));
        // A separate run from the CPU one, so that writing gray pictures to the pipe does not
        // weigh on ffmpeg's CPU figure.
        const std::vector<double> delays = theirsDelays(player, url, seconds);
        theirDelayMedian.push_back(median(delays) / 1000);
        theirDelayP95.push_back(percentile(delays, 0.95) / 1000);
    }
    row("CPU per minute of playback", "CPU s", playback.cpuPerMinute, theirCpu);
    // Our reader thread alone is set against the whole of each ffmpeg process here, so the ratio
    // is a share of their total and not thread against thread.
    row("  of it the reader thread", "CPU s", playback.readerCpuPerMinute, theirCpu);
    row("publish -> draw delay, median", "s", median(playback.delays) / 1000, theirDelayMedian);
    row("publish -> draw delay, 95th pct", "s", percentile(playback.delays, 0.95) / 1000,
        theirDelayP95);
    std::printf("\nours drew %d pictures in %d s (%zu stamps read)\n", playback.pictures, seconds,
                playback.delays.size());

    // The publisher goes before the server it streams to; its ffmpeg sees the end of its input
    // once the pipe closes.
    stopProcess(publisher);
    server.stop();
    return 0;
}
