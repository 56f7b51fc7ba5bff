// How soon a paid period is whole again after the faults a phone's connection
// meets, each beside a reference measured in the same run. See bench/README.md.

#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/socket/SocketControl.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "config/AppConfig.h"
#include "net/packets/PacketByteArray.h"
#include "platform/display/Stage.h"
#include "platform/pusher/PusherChannel.h"
#include "platform/video/VideoReader.h"
#include "vessara_android.h"

#include "BenchSupport.h"
#include "support/FishingSession.h"
#include "support/PondDeployment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Figures
{
    std::vector<double> ours;
    std::vector<double> reference;
};

void report(const char* what, const Figures& f)
{
    std::printf("%s (%zu runs)\n", what, f.ours.size());
    bench::row("  median", bench::median(f.ours), bench::median(f.reference), "ms");
    bench::row("  worst", bench::maxOf(f.ours), bench::maxOf(f.reference), "ms");
}

// Waits, with the event loop running, until `done` or timeoutMs; -1 on timeout,
// else the milliseconds since `since` started.
qint64 waitFor(const std::function<bool()>& done, const QElapsedTimer& since, int timeoutMs)
{
    return bench::waitUntil(done, timeoutMs) ? since.elapsed() : -1;
}

// ---- push service restarted after an outage ------------------------------------

struct Listener
{
    std::unique_ptr<ProxyPusher> pusher;
    QObject receiver;
    bool subscribed() const
    {
        PusherChannel* c = pusher->channels().value(QStringLiteral("rod1"));
        return c && c->isSubscribed();
    }
};

std::unique_ptr<Listener> listen(const PusherOptions& options)
{
    auto listener = std::make_unique<Listener>();
    Listener* l = listener.get();
    listener->pusher = std::make_unique<ProxyPusher>(
        [l](const QString&) {
            l->pusher->subscribeChannel(QStringLiteral("rod1"), ProxyPusher::PUSHER_CHANGE_STATE,
                                        &l->receiver, [](const QJsonObject&) {});
        },
        [](const QString&) {}, options);
    return listener;
}

Figures pushRecovery(PondDeployment& peers, int runs, int outageMs)
{
    SoketiProcess& soketi = peers.soketi;
    // The client's own settings on this deployment.
    peers.apply();
    const PusherOptions ours = AppConfig::PUSHER_OPTIONS;
    // The reference: the waits this client had before, up to 30 s.
    PusherOptions before = ours;
    before.reconnectDelayMs = 1000;
    before.maxReconnectDelayMs = 30000;
    auto mine = listen(ours);
    auto theirs = listen(before);
    Figures f;
    QElapsedTimer up;
    up.start();
    if (waitFor([&] { return mine->subscribed() && theirs->subscribed(); }, up, 20000) < 0)
        return f;
    for (int run = 0; run < runs; ++run) {
        ::kill(pid_t(soketi.processId()), SIGKILL);
        // Outages of different lengths meet the waits between attempts at
        // different points.
        bench::wait(outageMs / 2 + QRandomGenerator::global()->bounded(outageMs + 1));
        if (!soketi.restart())
            break;
        QElapsedTimer back;
        back.start();
        qint64 ourMs = -1;
        qint64 theirMs = -1;
        (void)bench::waitUntil(
            [&] {
                if (ourMs < 0 && mine->subscribed())
                    ourMs = back.elapsed();
                if (theirMs < 0 && theirs->subscribed())
                    theirMs = back.elapsed();
                return ourMs >= 0 && theirMs >= 0;
            },
            90000);
        f.ours.push_back(double(ourMs));
        f.reference.push_back(double(theirMs));
    }
    return f;
}

// ---- video publisher gone and back ---------------------------------------------

// A reader that plays again at once after each failure: the soonest any
// player of ours could see the stream again.
class EagerReader : public QObject
{
public:
    explicit EagerReader(const QString& url, const QString& name) : _url(url), _name(name)
    {
        _reader.setTimeouts(VideoDisplay::CONNECT_TIMEOUT_MS, VideoDisplay::SILENCE_MS);
        auto again = [this] { _reader.play(_url, _name); };
        connect(&_reader, &VideoReader::connectionFailed, this, again);
        connect(&_reader, &VideoReader::streamNotFound, this, again);
        connect(&_reader, &VideoReader::ended, this, again);
        connect(&_reader, &VideoReader::frameReady, this, [this] {
            _reader.takeFrame();
            ++pictures;
        });
    }
    void start() { _reader.play(_url, _name); }
    int pictures = 0;

private:
    QString _url;
    QString _name;
    VideoReader _reader;
};

Figures videoRecovery(RtmpServer& server, int runs, int outageMs)
{
    const QString name = QStringLiteral("comeback");
    Figures f;
    if (!server.publish(name) || !server.waitPlayable(name))
        return f;
    AppConfig::VIDEO_URL = server.applicationUrl();
    AppConfig::STREAM_NAME = name;
    Stage stage(800, 480);
    auto* screen = new DisplayObject;
    stage.addChild(screen);
    VideoDisplay display(screen);
    QElapsedTimer up;
    up.start();
    if (waitFor([&] { return display.view()->hasPicture(); }, up, 15000) < 0)
        return f;
    EagerReader reference(server.applicationUrl(), name);
    reference.start();
    for (int run = 0; run < runs; ++run) {
        ::kill(pid_t(server.publisherId(name)), SIGKILL);
        if (waitFor([&] { return display.lostNotice() != nullptr; }, up, 15000) < 0)
            break;
        bench::wait(outageMs);
        const int picturesBefore = reference.pictures;
        QElapsedTimer back;
        back.start();
        server.publish(name);
        qint64 ourMs = -1;
        qint64 theirMs = -1;
        (void)bench::waitUntil(
            [&] {
                if (ourMs < 0 && !display.lostNotice())
                    ourMs = back.elapsed();
                if (theirMs < 0 && reference.pictures > picturesBefore)
                    theirMs = back.elapsed();
                return ourMs >= 0 && theirMs >= 0;
            },
            30000);
        f.ours.push_back(double(ourMs));
        f.reference.push_back(double(theirMs));
    }
    return f;
}

// ---- rod connection broken by the server ---------------------------------------

Figures rodRecovery(PondDeployment& peers, int runs)
{
    Figures f;
    PondProcess& pond = peers.pond;
    if (!FishingSession::begin(peers, QStringLiteral("demo")))
        return f;
    pond.admin(QStringLiteral("/admin/period/start"), {{"rod", "1"}, {"login", "demo"}});
    DataState::roddata = FishingSession::ask([](ProxyController& s) { s.update_status(1); });
    std::unique_ptr<vessara_android> root = FishingSession::openScreen(QSize(800, 480));
    auto* game = qobject_cast<GameState*>(root->currentState());
    auto live = [game] {
        return game->fishing() && game->socket() && game->socket()->connected && game->arrows() &&
               game->arrows()->isActive();
    };
    QElapsedTimer up;
    up.start();
    if (waitFor(live, up, 30000) < 0)
        return f;
    for (int run = 0; run < runs; ++run) {
        // The connection counts as the period's once its status packet is in.
        if (!bench::waitUntil([&] { return pond.accepted(1, AppConfig::STATUS) > run; }, 10000))
            break;
        const QPointer<SocketControl> broke = game->socket();
        QElapsedTimer broken;
        broken.start();
        pond.admin(QStringLiteral("/admin/rod/drop"), {{"rod", "1"}, {"how", "reset"}});
        // The reference: a connection opened the moment the old one broke,
        // carrying its status packet.
        QTcpSocket fresh;
        fresh.connectToHost(QHostAddress::LocalHost, pond.rodPort());
        qint64 theirMs = -1;
        if (fresh.waitForConnected(5000)) {
            PacketByteArray packet;
            // A ticket the rod server ignores: the period's count stays ours.
            packet.packCommandProtocol(1, QString(), AppConfig::STATUS);
            fresh.write(packet.bytes());
            fresh.waitForBytesWritten(5000);
            theirMs = broken.elapsed();
        }
        fresh.abort();
        // Live again on a connection of its own.
        const qint64 ourMs =
            waitFor([&] { return game->socket() != broke.data() && live(); }, broken, 20000);
        f.ours.push_back(double(ourMs));
        f.reference.push_back(double(std::max<qint64>(theirMs, 1)));
    }
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    int pushOutage = 30;
    int videoOutage = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--push-outage"))
            pushOutage = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--video-outage"))
            videoOutage = std::max(1, args[i + 1].toInt());
    }

    PondDeployment peers;
    if (!peers.start()) {
        std::fprintf(stderr, "peers: %s\n", qPrintable(peers.errorString()));
        return 1;
    }
    bench::header("ours", "reference");
    report("rod connection reset by the server -> controls live again;\n"
           "  reference: a new connection with its status packet at once",
           rodRecovery(peers, runs));
    std::fflush(stdout);
    report(qPrintable(QStringLiteral("video publisher away %1 s, back -> first new picture;\n"
                                     "  reference: a reader of ours playing again at once")
                          .arg(videoOutage)),
           videoRecovery(peers.rtmp, runs, videoOutage * 1000));
    std::fflush(stdout);
    report(qPrintable(QStringLiteral("push service away %1..%2 s, back -> rod channel subscribed;\n"
                                     "  reference: the former waits of up to 30 s")
                          .arg(pushOutage / 2)
                          .arg(pushOutage * 3 / 2)),
           pushRecovery(peers, runs, pushOutage * 1000));
    return 0;
}
