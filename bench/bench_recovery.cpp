// How soon a paid period is whole again after the faults a phone's connection
// meets, each beside a reference measured in the same run. See bench/README.md.

#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/socket/SocketControl.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "config/AppConfig.h"
#include "net/packets/PacketByteArray.h"
#include "platform/display/Stage.h"
#include "platform/pusher/PusherChannel.h"
#include "platform/pusher/PusherClient.h"
#include "platform/video/VideoReader.h"
#include "vessara_android.h"

#include "BenchSupport.h"
#include "support/FaultProxy.h"
#include "support/FishingSession.h"
#include "support/PondDeployment.h"
#include "support/StallingRodServer.h"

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

// Results of one measure, one entry per run in both lists, so equal indexes belong to the same
// run. The values are milliseconds, except in ClearFigures, where they are packet counts. A time
// of -1 means that the awaited state did not come within its limit.
struct Figures
{
    std::vector<double> ours;
    std::vector<double> reference;
};

// The number of runs is taken from the results, so it is lower than the one asked for when a
// measure stopped early or left a run out.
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
    // The limit counts from this call but the result counts from `since`: with a timer started 3 s
    // earlier and a wait of 2 s, it returns about 5000.
    return bench::waitUntil(done, timeoutMs) ? since.elapsed() : -1;
}

// ---- push service restarted after an outage ------------------------------------

struct Listener
{
    std::unique_ptr<ProxyPusher> pusher;
    QObject receiver;
    // The channel is looked up on each call, as it is absent, and the pointer null, until the
    // connected callback has subscribed.
    bool subscribed() const
    {
        PusherChannel* c = pusher->channels().value(QStringLiteral("rod1"));
        return c && c->isSubscribed();
    }
};

// The callback keeps a raw pointer to the Listener, which stays valid when the unique_ptr is moved
// to the caller because the object itself does not move. It also reads `pusher`, so it must not
// run before the assignment is complete.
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

// Kills soketi and restarts it while two clients, alike but for their reconnect waits, try to come
// back. Both live through the same outages, so a lucky or unlucky length meets both. Gives empty
// figures if they do not subscribe at the start.
Figures pushRecovery(PondDeployment& peers, int runs, int outageMs)
{
    SoketiProcess& soketi = peers.soketi;
    // The client's own settings on this deployment.
    peers.apply();
    // Copied only after peers.apply(), so that both clients start from the settings of this
    // deployment.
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
    // With an outage of 30000 ms each run waits between 15000 and 45000 ms before the restart. A
    // failed restart ends the measure and keeps the runs already done.
    for (int run = 0; run < runs; ++run) {
        ::kill(pid_t(soketi.processId()), SIGKILL);
        // Outages of different lengths meet the waits between attempts at
        // different points.
        bench::wait(outageMs / 2 + QRandomGenerator::global()->bounded(outageMs + 1));
        if (!soketi.restart())
            break;
        // Started once restart() has returned, so the time it takes is charged to neither client.
        QElapsedTimer back;
        back.start();
        qint64 ourMs = -1;
        qint64 theirMs = -1;
        (void)bench::waitUntil(
            [&] {
                // Each time is taken once, at the first poll that finds the client subscribed. One
                // loop watches both, so the slower client does not delay the reading of the
                // faster.
                if (ourMs < 0 && mine->subscribed())
                    ourMs = back.elapsed();
                if (theirMs < 0 && theirs->subscribed())
                    theirMs = back.elapsed();
                return ourMs >= 0 && theirMs >= 0;
            },
            90000);
        // A client that is not back within 90 s is entered as -1.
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
        // The same limits as the display's own, so that the reference finds a dead stream by the
        // same rules and differs in how soon it plays again.
        _reader.setTimeouts(VideoDisplay::CONNECT_TIMEOUT_MS, VideoDisplay::SILENCE_MS);
        auto again = [this] { _reader.play(_url, _name); };
        // All three ways a stream can stop lead to the same immediate replay, with no wait and no
        // limit on attempts.
        connect(&_reader, &VideoReader::connectionFailed, this, again);
        connect(&_reader, &VideoReader::streamNotFound, this, again);
        connect(&_reader, &VideoReader::ended, this, again);
        // Frames are taken and counted but not shown. Callers compare the count with an earlier
        // one to see that a new picture came.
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

// Kills the publisher, waits out the outage, publishes the same name again and times the first new
// picture in the display and in an EagerReader. Returns empty figures if the stream never becomes
// playable or the display shows no picture at first.
Figures videoRecovery(RtmpServer& server, int runs, int outageMs)
{
    const QString name = QStringLiteral("comeback");
    Figures f;
    if (!server.publish(name) || !server.waitPlayable(name))
        return f;
    // The display is handed no address below, so both settings have to be in place before it is
    // built.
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
        // The display must have noticed the loss before the clock starts: recovery is read from
        // the notice being gone, and without this wait a display still unaware of the fault would
        // count as recovered at once. `up` has run since the start, so only the sign of the result
        // matters.
        if (waitFor([&] { return display.lostNotice() != nullptr; }, up, 15000) < 0)
            break;
        bench::wait(outageMs);
        // Taken at the end of the outage, so that pictures from before it do not count: with 400
        // here, the 401st marks the return.
        const int picturesBefore = reference.pictures;
        QElapsedTimer back;
        // Started before publish(), so the publisher's own start-up is part of both times.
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
    // The server resets the rod connection and two times are taken: until the fishing screen can
    // steer again, and until a bare socket has connected and written one status packet.
    Figures f;
    PondProcess& pond = peers.pond;
    if (!FishingSession::begin(peers, QStringLiteral("demo")))
        return f;
    // The period has to be running before the status is asked, as the screen is opened on that
    // answer.
    pond.admin(QStringLiteral("/admin/period/start"), {{"rod", "1"}, {"login", "demo"}});
    DataState::roddata = FishingSession::ask([](ProxyController& s) { s.update_status(1); });
    std::unique_ptr<vessara_android> root = FishingSession::openScreen(QSize(800, 480));
    auto* game = qobject_cast<GameState*>(root->currentState());
    // A connected socket is not enough: the period must be on and the arrows active, so that the
    // player can steer. The null checks matter because socket and arrows may be missing while the
    // screen is built or reconnects.
    auto live = [game] {
        return game->fishing() && game->socket() && game->socket()->connected && game->arrows() &&
               game->arrows()->isActive();
    };
    QElapsedTimer up;
    up.start();
    if (waitFor(live, up, 30000) < 0)
        return f;
    // Run 0 waits for a first status packet and run 3 for a fourth, since each recovery brings one
    // more. The drop then always hits a connection that has already reported itself.
    for (int run = 0; run < runs; ++run) {
        // The connection counts as the period's once its status packet is in.
        if (!bench::waitUntil([&] { return pond.accepted(1, AppConfig::STATUS) > run; }, 10000))
            break;
        // A QPointer turns null when the old socket is deleted. With a raw pointer, a new
        // SocketControl placed at the same address would pass for the old one and the recovery
        // would go unseen.
        const QPointer<SocketControl> broke = game->socket();
        // Runs from just before the drop request, so that request is part of both times.
        QElapsedTimer broken;
        broken.start();
        pond.admin(QStringLiteral("/admin/rod/drop"), {{"rod", "1"}, {"how", "reset"}});
        // The reference: a connection opened the moment the old one broke,
        // carrying its status packet.
        QTcpSocket fresh;
        fresh.connectToHost(QHostAddress::LocalHost, pond.rodPort());
        qint64 theirMs = -1;
        // The blocking waits do without the event loop, so the reference time holds only the
        // connect and the write.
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
        // A loopback connection can be done within the millisecond, which reads as 0; the floor of
        // 1 keeps such a run from being entered as no time at all.
        f.reference.push_back(double(std::max<qint64>(theirMs, 1)));
    }
    return f;
}

// ---- a period that ended while the service failed ----------------------------

// The fishing screen on rod 1 of the pond, reaching the service through `front`;
// the rod server keeps the connections of ended periods, so that only the
// client's own word stops the rod.
struct FishingScreen
{
    // Owns the screen. `game` is a plain pointer to its current state and must not be used once
    // root is gone.
    std::unique_ptr<vessara_android> root;
    GameState* game = nullptr;
};

// throughFronts: points the client at the proxies, once signed in.
bool openFishingScreen(PondDeployment& peers, FishingScreen& screen,
                       const std::function<void()>& throughFronts)
{
    if (!FishingSession::begin(peers, QStringLiteral("demo")))
        return false;
    // Called after the sign-in, which so goes straight to the peers, and before the status request
    // and the opening of the screen, which already use the changed settings.
    throughFronts();
    peers.pond.admin(QStringLiteral("/admin/rod/ended"), {{"close", "0"}});
    DataState::roddata = FishingSession::ask([](ProxyController& s) { s.update_status(1); });
    screen.root = FishingSession::openScreen(QSize(800, 480));
    screen.game = qobject_cast<GameState*>(screen.root->currentState());
    GameState* game = screen.game;
    // Callers start a period right after this, so the screen must be built and its entry dialog
    // up.
    return bench::waitUntil([game] { return game->screenBuilt() && game->entryDialog(); }, 30000);
}

// Ends the period while the service fails, so the client cannot learn of it by asking, then times
// how long after the service returns the screen leaves fishing. Runs where the client heard of the
// end during the outage are left out.
Figures missedEnd(PondDeployment& peers, int runs, int outageMs)
{
    Figures f;
    PondProcess& pond = peers.pond;
    FishingScreen screen;
    FaultProxy front(QStringLiteral("127.0.0.1"), pond.httpPort());
    if (!openFishingScreen(peers, screen, [&] { AppConfig::PHP_SERVER = front.base(); }))
        return f;
    GameState* game = screen.game;
    for (int run = 0; run < runs; ++run) {
        if (!FishingSession::startPeriod(pond, game, QStringLiteral("demo"), 1800))
            break;
        // Set for the length of a run and cleared on both ways out of it, the `continue` included,
        // so that it does not leak into the next run.
        KeyState::isUp = true;
        // Even runs get error answers and odd runs refused connections: of five runs, three meet
        // the first fault and two the second. The fault is set before the period ends, so that no
        // status answer carries the news through.
        front.setMode(run % 2 ? FaultProxy::Mode::Refuse : FaultProxy::Mode::Answer500);
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        // With 20000 ms the service stays away between 10 and 30 s.
        bench::wait(outageMs / 2 + QRandomGenerator::global()->bounded(outageMs + 1));
        if (!game->fishing()) {
            // Heard some other way; not what is measured here.
            KeyState::isUp = false;
            continue;
        }
        QElapsedTimer back;
        back.start();
        front.setMode(FaultProxy::Mode::Pass);
        // The reference: the status asked the moment the service answers again.
        qint64 theirMs = -1;
        // Either callback stops the clock, so an error answer counts as the service answering too.
        ProxyController probe([&](const QString&) { theirMs = back.elapsed(); },
                              [&](const QString&) { theirMs = back.elapsed(); });
        probe.update_status(1);
        // The probe's answer comes in during this wait as well, because the event loop runs; the
        // wait after it matters only when our screen was the quicker one.
        const qint64 ourMs = waitFor([game] { return !game->fishing(); }, back, 60000);
        (void)bench::waitUntil([&] { return theirMs >= 0; }, 10000);
        KeyState::isUp = false;
        f.ours.push_back(double(ourMs));
        f.reference.push_back(double(std::max<qint64>(theirMs, 1)));
    }
    FishingSession::end(screen.root);
    return f;
}

// ---- the push path goes silent ---------------------------------------------------

struct StallFigures
{
    // From the start of the silence until each client reports its connection lost.
    Figures detected;
    // From the period's end to the rod stopping; the reference can do no
    // better than its own detection.
    Figures stopped;
};

// Stalls the proxy between soketi and both clients and times how soon each finds its connection
// dead, and how soon the fishing screen stops for a period that ended at the start of the silence.
StallFigures silentPushPath(PondDeployment& peers, int runs)
{
    StallFigures f;
    PondProcess& pond = peers.pond;
    FaultProxy pushFront(QStringLiteral("127.0.0.1"), peers.soketi.port());
    FishingScreen screen;
    if (!openFishingScreen(peers, screen,
                           [&] { AppConfig::PUSHER_OPTIONS.port = pushFront.port(); }))
        return f;
    GameState* game = screen.game;
    // The reference: a listener on the same path with the protocol's own
    // keep-alive only (the server's activity_timeout, then the pong wait).
    PusherClient reference(AppConfig::PUSHER_OPTIONS);
    // The reference was built after openFishingScreen had changed the port, so it goes through the
    // same stalled proxy as our client.
    reference.subscribe(QStringLiteral("rod1"));
    reference.open();
    // Checked anew before each run, because the previous one left both connections broken and each
    // client has to come back in its own time.
    auto subscribed = [&] {
        PusherChannel* ours = game->pusher()->channels().value(QStringLiteral("rod1"));
        PusherChannel* theirs = reference.channel(QStringLiteral("rod1"));
        return ours && ours->isSubscribed() && theirs && theirs->isSubscribed();
    };
    for (int run = 0; run < runs; ++run) {
        if (!FishingSession::startPeriod(pond, game, QStringLiteral("demo"), 1800) ||
            !bench::waitUntil(subscribed, 60000))
            break;
        // A silence of some length has passed already, as on a quiet channel.
        bench::wait(QRandomGenerator::global()->bounded(5000));
        KeyState::isUp = true;
        // The losses are caught from signals and kept in flags, as a client that reconnects
        // quickly could be lost and back between two polls.
        bool oursLost = false;
        bool theirsLost = false;
        const auto a = QObject::connect(game->pusher(), &ProxyPusher::connectionLost,
                                        [&] { oursLost = true; });
        const auto b =
            QObject::connect(&reference, &PusherClient::disconnected, [&] { theirsLost = true; });
        QElapsedTimer stalled;
        stalled.start();
        // The silence comes before the end of the period, so the push message about the end cannot
        // get through and the client has to find out by itself.
        pushFront.setMode(FaultProxy::Mode::Stall);
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        qint64 oursDetected = -1;
        qint64 oursStopped = -1;
        qint64 theirsDetected = -1;
        (void)bench::waitUntil(
            [&] {
                // Three separate times are read in one wait, as the rod may stop before or after
                // the loss is noticed. The wait ends when all are known or after 300 s.
                if (oursDetected < 0 && oursLost)
                    oursDetected = stalled.elapsed();
                if (oursStopped < 0 && !game->fishing())
                    oursStopped = stalled.elapsed();
                if (theirsDetected < 0 && theirsLost)
                    theirsDetected = stalled.elapsed();
                return oursDetected >= 0 && oursStopped >= 0 && theirsDetected >= 0;
            },
            300000);
        // Both lambdas refer to flags local to this run, so they must be disconnected before the
        // flags go out of scope; the clients live on into the next run.
        QObject::disconnect(a);
        QObject::disconnect(b);
        KeyState::isUp = false;
        pushFront.setMode(FaultProxy::Mode::Pass);
        f.detected.ours.push_back(double(oursDetected));
        f.detected.reference.push_back(double(theirsDetected));
        f.stopped.ours.push_back(double(oursStopped));
        f.stopped.reference.push_back(double(theirsDetected));
    }
    reference.close();
    FishingSession::end(screen.root);
    return f;
}

// ---- a rod server that stops reading -------------------------------------------

struct ClearFigures
{
    // Packets that arrived after the server read again, the arrow let go.
    Figures late;
    // Of ours, those that sat in the server's own buffer: the floor.
    std::vector<double> bufferedAtServer;
};

// Keeps an arrow held while the rod server stops reading, lets it go, and counts the packets that
// still arrive once the server reads again. Those are commands the rod would carry out after the
// player's release. SocketControl and a plain socket are fed by the same timer, each with a server
// of its own.
ClearFigures commandsAfterAClear(int runs, int stallMs)
{
    ClearFigures f;
    const QString ticket = QStringLiteral("0123456789abcdef0123456789abcdef");
    for (int run = 0; run < runs; ++run) {
        // New servers for each run, so the packet and connection counts start from nothing.
        StallingRodServer oursServer;
        StallingRodServer theirsServer;
        SocketControl ours(QStringLiteral("127.0.0.1"), oursServer.port(),
                           QStringLiteral("127.0.0.1"));
        // The reference: the same packets written to a plain socket as they come.
        QTcpSocket theirs;
        ours.connect();
        theirs.connectToHost(QHostAddress::LocalHost, theirsServer.port());
        if (!bench::waitUntil(
                [&] { return ours.connected && theirs.state() == QAbstractSocket::ConnectedState; },
                5000))
            break;
        PacketByteArray packet;
        packet.packCommandProtocol(1, ticket, AppConfig::MOVE_N);
        QTimer held;
        int theirsWritten = 0;
        QObject::connect(&held, &QTimer::timeout, [&] {
            ours.writeByteToSocket({AppConfig::MOVE_N}, ticket, 1);
            // Only packets handed to a connected socket are counted, because the wait below
            // expects that many to arrive; counting others would make it run to its limit of 60 s.
            if (theirs.state() == QAbstractSocket::ConnectedState) {
                theirs.write(packet.bytes());
                ++theirsWritten;
            }
        });
        held.start(AppConfig::PASS_DELAY);
        // A second of normal traffic first, so that the stall hits a connection in use.
        bench::wait(1000);
        oursServer.stopReading();
        theirsServer.stopReading();
        bench::wait(stallMs);
        // Stopped before the servers read again, so what arrives afterwards was written during the
        // hold and waited somewhere on the way.
        held.stop();
        oursServer.startReading();
        theirsServer.startReading();
        // Until all the reference wrote has come (the sender learns of the open
        // window at its next probe, which backs off while the window is shut),
        // and a little longer for ours.
        (void)bench::waitUntil([&] { return theirsServer.packets(0) >= theirsWritten; }, 60000);
        bench::wait(1000);
        double oursLate = 0;
        double buffered = 0;
        // SocketControl may have opened more than one connection during the stall, so all are
        // added up: 3 late packets on one and 2 on another give 5. The plain socket connects once,
        // so its connection 0 is the whole count.
        for (int c = 0; c < oursServer.connections(); ++c) {
            oursLate += oursServer.packetsSinceReadingAgain(c);
            buffered += oursServer.packetsBufferedHere(c);
        }
        f.late.ours.push_back(oursLate);
        f.late.reference.push_back(double(theirsServer.packetsSinceReadingAgain(0)));
        f.bufferedAtServer.push_back(buffered);
    }
    return f;
}

} // namespace

// Starts the peers once and runs the chosen measures one after another on them, each printing its
// own table. The measures change global settings in AppConfig and share the same servers, so they
// cannot run side by side.
int main(int argc, char* argv[])
{
    // Has to be set before QApplication is built, which picks its platform plugin then. A value
    // already in the environment is kept, so the screens can be watched.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The outage lengths here are in seconds and are turned into milliseconds when passed on.
    int runs = 5;
    int pushOutage = 30;
    int videoOutage = 5;
    int serviceOutage = 20;
    int rodStall = 10;
    // Empty: every measure; else the one named (rod, video, push, service, stall, clear).
    QString only;
    const QStringList args = app.arguments();
    // Stops one short of the end, so each name has a value to read. Text that is not a number
    // gives 0 and is raised to 1, so every measure has at least one run and a second of outage.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--push-outage"))
            pushOutage = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--video-outage"))
            videoOutage = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--service-outage"))
            serviceOutage = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--rod-stall"))
            rodStall = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }

    PondDeployment peers;
    if (!peers.start()) {
        std::fprintf(stderr, "peers: %s\n", qPrintable(peers.errorString()));
        return 1;
    }
    bench::header("ours", "reference");
    // A name that matches no measure selects none, leaving just the table header.
    const auto wanted = [&only](const char* name) {
        return only.isEmpty() || only == QLatin1String(name);
    };
    if (wanted("rod")) {
        report("rod connection reset by the server -> controls live again;\n"
               "  reference: a new connection with its status packet at once",
               rodRecovery(peers, runs));
    }
    if (wanted("video")) {
        // qPrintable points into a temporary string that lives until the end of this statement, so
        // report() must be called within it; keeping the pointer in a variable would leave it
        // dangling.
        report(qPrintable(QStringLiteral("video publisher away %1 s, back -> first new picture;\n"
                                         "  reference: a reader of ours playing again at once")
                              .arg(videoOutage)),
               videoRecovery(peers.rtmp, runs, videoOutage * 1000));
    }
    if (wanted("push")) {
        // The range is printed in whole seconds: 30 gives 15..45, as waited, while 5 gives 2..7
        // for a real range of 2.5 to 7.5 s.
        report(qPrintable(
                   QStringLiteral("push service away %1..%2 s, back -> rod channel subscribed;\n"
                                  "  reference: the former waits of up to 30 s")
                       .arg(pushOutage / 2)
                       .arg(pushOutage * 3 / 2)),
               pushRecovery(peers, runs, pushOutage * 1000));
    }
    if (wanted("service")) {
        report(qPrintable(QStringLiteral("service failing %1..%2 s as the period ends, back -> rod "
                                         "stopped;\n"
                                         "  reference: the status asked the moment it answers "
                                         "again")
                              .arg(serviceOutage / 2)
                              .arg(serviceOutage * 3 / 2)),
               missedEnd(peers, runs, serviceOutage * 1000));
    }
    if (wanted("stall")) {
        // One set of runs feeds both tables, so the detection and stop times printed come from the
        // same stalls.
        const StallFigures stall = silentPushPath(peers, runs);
        report("push path silent -> connection found dead;\n"
               "  reference: the protocol's own keep-alive (activity_timeout, pong wait)",
               stall.detected);
        report("push path silent, period ended at its start -> rod stopped;\n"
               "  reference: the protocol's keep-alive finding the silence",
               stall.stopped);
    }
    if (wanted("clear")) {
        // Uses its own stalling servers and not the shared peers.
        const ClearFigures clear = commandsAfterAClear(runs, rodStall * 1000);
        std::printf("rod server not reading for %d s, arrow held, then let go -> packets after "
                    "it reads again (%zu runs);\n"
                    "  reference: the same packets written to a plain socket\n",
                    rodStall, clear.late.ours.size());
        // Printed here and not through report(), which labels its values as milliseconds.
        bench::row("  median", bench::median(clear.late.ours), bench::median(clear.late.reference),
                   "packets");
        bench::row("  worst", bench::maxOf(clear.late.ours), bench::maxOf(clear.late.reference),
                   "packets");
        std::printf("  floor: of ours, held in the server's own receive buffer: median %.0f, "
                    "worst %.0f packets\n",
                    bench::median(clear.bufferedAtServer), bench::maxOf(clear.bufferedAtServer));
    }
    // A measure that stopped early does not change the exit code; its printed run count shows it.
    return 0;
}
