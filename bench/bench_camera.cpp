// The pond's cameras: what a camera per rod costs beside the test-picture
// publisher the demo ran before, and how soon a rod packet shows in the picture
// a player decodes, beside how soon a change the camera makes by itself (its
// clock caption) shows there. See bench/README.md.

#include "support/CameraPictures.h"
#include "support/CameraRig.h"
#include "support/PeerProcess.h"
#include "support/StreamFrames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace camerapictures;

namespace {

struct Options
{
    int rods = 4;
    int seconds = 30;
    int moves = 20;
};

// CPU seconds (user and system) a process and its children used so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command may hold spaces: the fields after it are counted from its ")".
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// The processes whose parent is pid.
std::vector<qint64> childrenOf(qint64 pid)
{
    std::vector<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == pid)
            out.push_back(candidate);
    }
    return out;
}

QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ') : QByteArray();
}

struct Spread
{
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[size_t(q * double(values.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.95), values.back()};
}

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = std::max(1, args.at(i + 1).toInt());
        if (args.at(i) == QLatin1String("--rods"))
            o.rods = std::min(value, 99);
        else if (args.at(i) == QLatin1String("--seconds"))
            o.seconds = value;
        else if (args.at(i) == QLatin1String("--moves"))
            o.moves = value;
    }
    return o;
}

// Waits until the picture shows the tip at rest where the pond says it is.
bool settled(StreamFrames& frames, const QPoint& tip, QImage* picture)
{
    int still = 0;
    QImage before;
    return frames.waitFor(
        [&](const QImage& p) {
            still = tipShownAt(p, tip) &&
                            (before.isNull() || changedPixels(before, p, tipBox(tip)) == 0)
                        ? still + 1
                        : 0;
            before = p;
            return still >= 10;
        },
        picture);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());

    CameraRig rig;
    // Midday, so that the dark rod stands out against the sky; the caption's
    // clock still turns with the wall clock's seconds.
    if (!rig.start(options.rods, {QStringLiteral("--clock"), QStringLiteral("12:00")})) {
        std::fprintf(stderr, "bench_camera: %s\n", qPrintable(rig.errorString()));
        return 1;
    }
    // The reference: the test-picture publisher the demo ran before, one per rod.
    for (int rod = 1; rod <= options.rods; ++rod)
        rig.rtmp().publish(QStringLiteral("reference_%1").arg(rod));
    if (!rig.rtmp().waitPlayable(QStringLiteral("reference_%1").arg(options.rods))) {
        std::fprintf(stderr, "bench_camera: the reference publishers did not start\n");
        return 1;
    }
    std::vector<qint64> cameras, encoders, references;
    for (int rod = 1; rod <= options.rods; ++rod) {
        cameras.push_back(rig.camera(rod).processId());
        for (qint64 child : childrenOf(cameras.back()))
            encoders.push_back(child);
    }
    for (qint64 child : childrenOf(QCoreApplication::applicationPid())) {
        if (commandLine(child).contains("testsrc2"))
            references.push_back(child);
    }
    if (encoders.size() != size_t(options.rods) || references.size() != size_t(options.rods)) {
        std::fprintf(stderr, "bench_camera: found %zu encoders and %zu references for %d rods\n",
                     encoders.size(), references.size(), options.rods);
        return 1;
    }

    std::printf("bench_camera: %d rods, CPU over %d s after a 3 s warm-up\n", options.rods,
                options.seconds);
    std::fflush(stdout);
    QTest::qWait(3000);
    auto total = [](const std::vector<qint64>& pids) {
        double sum = 0;
        for (qint64 pid : pids)
            sum += cpuSeconds(pid);
        return sum;
    };
    const double camera0 = total(cameras), encoder0 = total(encoders),
                 reference0 = total(references);
    QTest::qWait(options.seconds * 1000);
    const double perRodMinute = 60.0 / options.seconds / options.rods;
    const double camera = (total(cameras) - camera0) * perRodMinute;
    const double encoder = (total(encoders) - encoder0) * perRodMinute;
    const double reference = (total(references) - reference0) * perRodMinute;
    std::printf("\nCPU seconds per minute per rod        ours   reference   ours/reference\n");
    std::printf("  camera: drawing, converting        %5.2f\n", camera);
    std::printf("  camera's encoder (ffmpeg x264)     %5.2f\n", encoder);
    std::printf("  together                           %5.2f      %5.2f         %5.2f\n",
                camera + encoder, reference, reference > 0 ? (camera + encoder) / reference : 0);
    std::printf("  (reference: ffmpeg testsrc2 with a caption, libx264 ultrafast, the same size "
                "and rate)\n");
    std::fflush(stdout);

    // Reaction: a burst of packets on rod 1, and the first picture a player
    // decodes in which the tip has left where it stood; every camera still runs.
    const QString guid = rig.admin(QStringLiteral("/admin/period/start"),
                                   {{QStringLiteral("rod"), QStringLiteral("1")},
                                    {QStringLiteral("login"), QStringLiteral("demo")}})
                             .value(QStringLiteral("guid"))
                             .toString();
    StreamFrames frames;
    frames.start(rig.rtmp().streamUrl(QStringLiteral("rod_01")));
    QTcpSocket rods;
    rods.connectToHost(QHostAddress::LocalHost, rig.rodPort());
    if (guid.isEmpty() || !rods.waitForConnected(5000)) {
        std::fprintf(stderr, "bench_camera: no period to drive\n");
        return 1;
    }
    std::vector<double> reactions;
    int late = 0;
    for (int move = 0; move < options.moves; ++move) {
        const QPoint tip = pointOf(rig.admin(QStringLiteral("/admin/scene"))
                                       .value(QStringLiteral("scenes"))[0][QStringLiteral("tip")]);
        QImage before;
        if (!settled(frames, tip, &before)) {
            std::fprintf(stderr, "bench_camera: the picture did not settle\n");
            return 1;
        }
        // At any moment between two pictures.
        QThread::msleep(QRandomGenerator::global()->bounded(40, 1000));
        // East and back west, three packets (twelve pixels) each time.
        const QByteArray burst = CameraRig::packets(guid, move % 2 ? 7 : 3, 3);
        const qint64 sent = StreamFrames::nowMs();
        rods.write(burst);
        rods.flush();
        QImage after;
        qint64 arrived = 0;
        if (!frames.waitFor(
                [&](const QImage& p) { return changedPixels(before, p, tipBox(tip)) >= 6; }, &after,
                10000, &arrived)) {
            std::fprintf(stderr, "bench_camera: the tip did not move\n");
            return 1;
        }
        reactions.push_back(double(arrived - sent));
        late += arrived - sent > 200 ? 1 : 0;
    }

    // The floor: the camera's clock caption turns at each second of the wall
    // clock; how late a player sees it is the path's own delay.
    std::vector<double> floor;
    const qint64 wallMinusSteady = QDateTime::currentMSecsSinceEpoch() - StreamFrames::nowMs();
    // The clock's place in the camera's picture (CAPTION_RIGHT_BOX of PondPainter).
    const QRect clockBox(440, 110, 196, 22);
    QImage last;
    QImage picture;
    qint64 arrived = 0;
    while (floor.size() < size_t(options.moves) && frames.next(&picture, 5000, &arrived)) {
        if (!last.isNull() && changedPixels(last, picture, clockBox) > 0) {
            const qint64 wall = arrived + wallMinusSteady;
            floor.push_back(double(wall % 1000));
        }
        last = picture;
    }
    frames.stop();

    const Spread ours = spread(reactions);
    const Spread base = spread(floor);
    std::printf("\nPacket to decoded picture, ms (%d moves)     median    95th   worst\n",
                options.moves);
    std::printf("  ours: rod packet -> tip moves              %6.0f  %6.0f  %6.0f   over 200 ms: "
                "%d\n",
                ours.median, ours.p95, ours.worst, late);
    std::printf("  reference: the camera's own clock turns    %6.0f  %6.0f  %6.0f\n", base.median,
                base.p95, base.worst);
    std::printf("  ours/reference (medians)                   %6.2f\n",
                base.median > 0 ? ours.median / base.median : 0);
    return 0;
}
