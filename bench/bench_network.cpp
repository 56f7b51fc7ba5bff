// The whole client walked over a shaped link, as a phone meets it: the client
// in a network namespace of its own, the pond, soketi and the video server in
// another, the link between them delayed both ways by vde's wirefilter and
// thinned by nftables. Each step is printed beside its floor, the round trips
// it cannot do without times the round trip measured on the link. Needs root.
// See bench/README.md.

#include "BenchSupport.h"
#include "RodRecorder.h"

#include "app/state/ChoosePlaceState.h"
#include "app/state/GameState.h"
#include "app/state/LoginState.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/video/VideoView.h"
#include "support/PeerProcess.h"
#include "support/PondCameras.h"
#include "support/PondProcess.h"
#include "support/RtmpServer.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "vessara_android.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- the link ----------------------------------------------------------------------

// Everything the benchmark makes lives in these three namespaces (and the
// folder of the vde switch's socket): deleting them takes the veth pairs, the
// bridges, the taps and the nftables tables with them. The addresses exist
// only inside them.
const char* const CLIENT_NS = "vbn-client";
const char* const SERVER_NS = "vbn-server";
const char* const LINK_NS = "vbn-link";
const char* const RUN_DIR = "/run/vessara-bench-network";
const char* const CLIENT_IP = "10.213.37.1";
const char* const SERVER_IP = "10.213.37.2";

struct Profile
{
    const char* name;
    int delayMs;     // each way
    int jitterMs;    // each way, uniform
    int lossPercent; // of the packets arriving, each way
};

// The round trip is twice the one-way delay; its spread twice the jitter.
const Profile PROFILES[] = {
    {"clean", 0, 0, 0},
    {"4G", 25, 5, 0},
    {"3G", 100, 25, 1},
    {"bad", 200, 50, 3},
};

// The namespace this process started in: every `ip` command runs from there.
int rootNamespace = -1;
// Written before any handler can run, so that the handler only forks and execs.
char teardownScript[2048];

// Runs a shell script in the namespace the benchmark was started in; its exit
// code. Only async-signal-safe calls between fork and exec.
int shell(const char* script)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (rootNamespace >= 0)
            ::setns(rootNamespace, CLONE_NEWNET);
        ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool shell(const std::string& script, const char* what)
{
    if (shell(script.c_str()) == 0)
        return true;
    std::fprintf(stderr, "bench_network: %s failed\n", what);
    return false;
}

void prepareTeardown()
{
    // Every process left in the namespaces (the vde pair, peers and clients of
    // an earlier run that was killed) but this one, then the namespaces.
    std::snprintf(teardownScript, sizeof teardownScript,
                  "for n in %s %s %s; do\n"
                  "  [ -e /run/netns/$n ] || continue\n"
                  "  for p in $(ip netns pids $n); do [ $p = %d ] || kill -TERM $p 2>/dev/null; "
                  "done\n"
                  "done\n"
                  "sleep 0.3\n"
                  "for n in %s %s %s; do\n"
                  "  [ -e /run/netns/$n ] || continue\n"
                  "  for p in $(ip netns pids $n); do [ $p = %d ] || kill -KILL $p 2>/dev/null; "
                  "done\n"
                  "  ip netns del $n\n"
                  "done\n"
                  "rm -rf %s\n",
                  CLIENT_NS, SERVER_NS, LINK_NS, int(::getpid()), CLIENT_NS, SERVER_NS, LINK_NS,
                  int(::getpid()), RUN_DIR);
}

void teardown()
{
    shell(teardownScript);
}

void onSignal(int signal)
{
    teardown();
    ::_exit(128 + signal);
}

// client ns: eth (CLIENT_IP) = veth = vc, on bridge brc with tapa; the vde hub
// on tapa, wirefilter from the hub to tapb, which is on bridge br0 with vs =
// veth = the server ns's eth (SERVER_IP). Only the client's side is shaped,
// so a round trip crosses wirefilter twice.
bool linkUp()
{
    std::string s = "set -e\n";
    for (const char* ns : {CLIENT_NS, SERVER_NS, LINK_NS})
        s += std::string("ip netns add ") + ns + "\nip -n " + ns + " link set lo up\n";
    s += std::string("L=") + LINK_NS + "\n" +
         "ip -n $L link add br0 type bridge\n"
         "ip -n $L link add brc type bridge\n"
         "ip link add vbn0 netns " +
         CLIENT_NS +
         " type veth peer name vc netns $L\n"
         "ip link add vbn0 netns " +
         SERVER_NS +
         " type veth peer name vs netns $L\n"
         "ip -n $L tuntap add dev tapa mode tap\n"
         "ip -n $L tuntap add dev tapb mode tap\n"
         "ip -n $L link set vs master br0\n"
         "ip -n $L link set tapb master br0\n"
         "ip -n $L link set vc master brc\n"
         "ip -n $L link set tapa master brc\n"
         "for d in br0 brc vs vc tapa tapb; do ip -n $L link set $d up; done\n"
         "ip -n " +
         CLIENT_NS + " addr add " + CLIENT_IP + "/24 dev vbn0\n" + "ip -n " + CLIENT_NS +
         " link set vbn0 up\n" + "ip -n " + SERVER_NS + " addr add " + SERVER_IP +
         "/24 dev vbn0\n" + "ip -n " + SERVER_NS + " link set vbn0 up\n" +
         // Two hosts: no ARP crosses the delayed link.
         "MC=$(ip -n " + CLIENT_NS + " -br link show vbn0 | awk '{print $3}')\n" + "MS=$(ip -n " +
         SERVER_NS + " -br link show vbn0 | awk '{print $3}')\n" + "ip -n " + CLIENT_NS +
         " neigh replace " + SERVER_IP + " lladdr $MS dev vbn0 nud permanent\n" + "ip -n " +
         SERVER_NS + " neigh replace " + CLIENT_IP + " lladdr $MC dev vbn0 nud permanent\n" +
         // The peers listen on the server's loopback only, as in the tests:
         // what comes to the server's address is handed to them there.
         "ip netns exec " + SERVER_NS +
         " sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.vbn0.route_localnet=1\n" +
         "ip netns exec " + SERVER_NS +
         " nft 'add table ip vbn_nat; add chain ip vbn_nat pre { type nat hook prerouting "
         "priority dstnat; }; add rule ip vbn_nat pre iifname \"vbn0\" ip daddr " +
         SERVER_IP + " dnat to 127.0.0.1'\n" + "mkdir -p " + RUN_DIR + "\n" +
         "ip netns exec $L vde_switch --daemon --hub --tap tapa --sock " + RUN_DIR +
         "/switch </dev/null >" + RUN_DIR + "/switch.log 2>&1\n";
    return shell(s, "setting up the namespaces");
}

// The delay (a new wirefilter) and the loss (a table in each host's namespace
// that drops that share of what arrives from the link).
bool shape(const Profile& p)
{
    std::string s = std::string("L=") + LINK_NS + "\n" + "for p in $(ip netns pids $L); do\n" +
                    "  case \"$(cat /proc/$p/comm 2>/dev/null)\" in wirefilter|sleep) kill -TERM "
                    "$p 2>/dev/null;; esac\n" +
                    "done\n";
    char delay[32];
    std::snprintf(delay, sizeof delay, "%d+%dU", p.delayMs, p.jitterMs);
    s += std::string("ip netns exec $L setsid -f sh -c 'sleep infinity | wirefilter -v ") +
         RUN_DIR + "/switch:tap://tapb" + (p.delayMs > 0 ? std::string(" -d ") + delay : "") +
         "' </dev/null >" + RUN_DIR + "/wirefilter.log 2>&1\n";
    for (const char* ns : {CLIENT_NS, SERVER_NS}) {
        s += std::string("ip netns exec ") + ns + " nft 'delete table inet vbn_loss' 2>/dev/null\n";
        if (p.lossPercent > 0)
            s += std::string("ip netns exec ") + ns +
                 " nft 'add table inet vbn_loss; add chain inet vbn_loss in { type filter hook "
                 "input priority 0; }; add rule inet vbn_loss in iifname \"vbn0\" numgen random "
                 "mod 100 < " +
                 std::to_string(p.lossPercent) + " drop'\n";
    }
    // The wire is there once the hub has its second port.
    s += "sleep 0.5\n";
    return shell(s, "shaping the link");
}

bool enterServerNamespace()
{
    const std::string path = std::string("/run/netns/") + SERVER_NS;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// ---- in the client's namespace: the round trip ---------------------------------

// TCP connects to the server: each one is one round trip (SYN, SYN-ACK).
int measureRtt(const char* host, int port, int count)
{
    for (int i = 0; i <= count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, host, &a.sin_addr);
        const qint64 t0 = bench::monotonicNs();
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 5000);
        const qint64 t1 = bench::monotonicNs();
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        ::close(fd);
        // The first one only warms the path up.
        if (i > 0 && ready == 1 && error == 0)
            std::printf("rtt %.3f\n", double(t1 - t0) / 1e6);
        ::usleep(50000);
    }
    std::fflush(stdout);
    return 0;
}

// ---- in the client's namespace: the walk ---------------------------------------

QPointF centreOf(const DisplayObject* o)
{
    return o->mapToScene(o->localBounds().center());
}

// The whole client (settings file, root, first screen, as `vessara` starts)
// walked as a user walks it, one line on stdout per moment: "NAME NS" on the
// monotonic clock, which both namespaces share.
class Walk : public QObject
{
public:
    static constexpr int HOLD_MS = 10000;
    static constexpr int PACKET_BYTES = 18;

    Walk(const QString& settings) : _settings(settings) {}

    void start()
    {
        AppConfig::loadSettings(_settings);
        _root = std::make_unique<vessara_android>(QSize(800, 480));
        say("init");
        QTimer::singleShot(0, _root.get(), &vessara_android::init);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<QGraphicsView*>(w))
                view->viewport()->installEventFilter(this);
        _poll.setTimerType(Qt::PreciseTimer);
        _poll.setInterval(2);
        connect(&_poll, &QTimer::timeout, this, &Walk::step);
        _poll.start();
        QTimer::singleShot(120000, this, [this] { fail("time"); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && _stage == 0) {
            auto* login = qobject_cast<LoginState*>(_root->currentState());
            if (login && login->isFormShown()) {
                _stage = 1;
                // Once this paint has gone out.
                QTimer::singleShot(0, this, [this] { say("form"); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void say(const char* what, const QString& more = {})
    {
        std::printf("%s %lld%s\n", what, (long long)bench::monotonicNs(), qPrintable(more));
        std::fflush(stdout);
    }
    void fail(const char* what)
    {
        say("fail", QStringLiteral(" %1 at %2").arg(QLatin1String(what)).arg(_stage));
        QCoreApplication::exit(1);
    }

    void step()
    {
        Stage* stage = _root->stage();
        IState* state = _root->currentState();
        auto* game = qobject_cast<GameState*>(state);
        if (game && game->video() && game->video()->view())
            watchVideo(game->video()->view());
        switch (_stage) {
        case 1:
            if (auto* login = qobject_cast<LoginState*>(state)) {
                login->loginFieldForTest()->setLabel(QStringLiteral("demo"));
                login->passwordFieldForTest()->setLabel(QStringLiteral("demo"));
                say("signin");
                stage->tapAt(centreOf(login->loginButtonForTest()));
                _stage = 2;
            }
            break;
        case 2:
            if (auto* place = qobject_cast<ChoosePlaceState*>(state); place && place->button()) {
                say("place");
                stage->tapAt(centreOf(place->button()));
                _stage = 3;
            }
            break;
        case 3:
            if (game && game->video() && game->video()->view() &&
                game->video()->view()->hasPicture()) {
                say("picture");
                _stage = 4;
            }
            break;
        case 4:
            if (game && game->entryDialog()) {
                say("entry");
                stage->tapAt(centreOf(game->entryDialog()));
                _stage = 5;
            }
            break;
        case 5:
            if (game && game->buyDialog()) {
                say("prices");
                stage->tapAt(centreOf(game->buyDialog()->buyButton()));
                say("buy");
                _stage = 6;
            }
            break;
        case 6:
            // The countdown shows the period bought, and the controls are live
            // (the rod's connection is open); either may come first.
            if (!_fishing && game && game->fishing()) {
                _fishing = true;
                say("fishing");
            }
            if (!_clockShown && game && game->fishing() && game->infoPanel() &&
                game->infoPanel()->clockLabel() &&
                game->infoPanel()->clockLabel()->text() != QLatin1String("00:00:00")) {
                _clockShown = true;
                say("clock");
            }
            if (!_controlsLive && game && game->fishing() && game->arrows() &&
                game->arrows()->isActive()) {
                _controlsLive = true;
                say("controls");
            }
            if (_clockShown && _controlsLive) {
                hold(game, stage);
                _stage = 7;
            }
            break;
        case 8:
            if (game && game->endNotice() && game->endNotice()->shown()) {
                say("shown");
                _poll.stop();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                _stage = 9;
            }
            break;
        default:
            break;
        }
    }

    // Held as a finger holds it, and let go after HOLD_MS; what reaches the
    // system after the release was sent after it.
    void hold(GameState* game, Stage* stage)
    {
        auto* socket = game->socket() ? game->socket()->findChild<QTcpSocket*>() : nullptr;
        if (!socket) {
            fail("rod socket");
            return;
        }
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this](qint64 bytes) { (_released ? _writtenAfter : _writtenBefore) += bytes; });
        const QPointF at = centreOf(game->arrows()->upArrow());
        say("press");
        _holding = true;
        stage->pointerPress(at);
        // A coarse timer may let go up to 5 % late.
        QTimer::singleShot(HOLD_MS, Qt::PreciseTimer, this, [this, stage, at, socket] {
            stage->pointerRelease(at);
            // Written to the socket before the release, not yet to the system.
            _pendingAtRelease = socket->bytesToWrite();
            _released = true;
            _holding = false;
            say("release");
            // What was on its way arrives; then the period may end.
            QTimer::singleShot(3000, this, [this] {
                const qint64 after = std::max<qint64>(0, _writtenAfter - _pendingAtRelease);
                say("sent", QStringLiteral(" %1 %2")
                                .arg((_writtenBefore + _writtenAfter) / PACKET_BYTES)
                                .arg(after / PACKET_BYTES));
                reportVideo();
                say("await");
                _stage = 8;
            });
        });
    }

    // Each new picture: when it came, and whether the camera's clock turned
    // in it (the clock's seconds turn with the wall clock's).
    void watchVideo(VideoView* view)
    {
        if (!view->hasPicture())
            return;
        const QImage& picture = view->picture();
        if (picture.cacheKey() == _lastKey)
            return;
        _lastKey = picture.cacheKey();
        const qint64 now = bench::monotonicNs();
        const qint64 wall = QDateTime::currentMSecsSinceEpoch();
        if (_lastPictureNs > 0 && !_released)
            _gapsMs.push_back(double(now - _lastPictureNs) / 1e6);
        _lastPictureNs = now;
        // The clock's box of the camera's 640 × 480 picture, as drawn.
        const double sx = picture.width() / 640.0;
        const double sy = picture.height() / 480.0;
        const QRect box(int(440 * sx), int(110 * sy), int(196 * sx), int(22 * sy));
        const QImage clock = picture.copy(box).convertToFormat(QImage::Format_RGB888);
        if (!_lastClock.isNull() && clock.size() == _lastClock.size() && turned(_lastClock, clock))
            onTurn(wall);
        _lastClock = clock;
    }

    static bool turned(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* pa = a.constScanLine(y);
            const uchar* pb = b.constScanLine(y);
            for (int x = 0; x < a.width() * 3; x += 3)
                n += std::abs(pa[x] - pb[x]) + std::abs(pa[x + 1] - pb[x + 1]) +
                                 std::abs(pa[x + 2] - pb[x + 2]) >
                             90
                         ? 1
                         : 0;
        }
        return n >= 3;
    }

    // The turn of second S seen at wall time W is W - S late. Seen turns are
    // consecutive seconds, so the lag follows from the one before; the wall
    // clock's milliseconds only keep it from drifting.
    void onTurn(qint64 wall)
    {
        const double sinceSecond = double(wall % 1000);
        double lag = sinceSecond;
        if (_lastTurnWall > 0) {
            const double expected = _lastLag + double(wall - _lastTurnWall) - 1000.0;
            lag = sinceSecond + 1000.0 * std::round((expected - sinceSecond) / 1000.0);
        }
        _lastTurnWall = wall;
        _lastLag = lag;
        if (_holding)
            _lagsMs.push_back(lag);
    }

    void reportVideo()
    {
        int freezes = 0;
        double longest = 0;
        double seconds = 0;
        for (double g : _gapsMs) {
            freezes += g > 500 ? 1 : 0;
            longest = std::max(longest, g);
            seconds += g / 1000.0;
        }
        say("video", QStringLiteral(" %1 %2 %3 %4 %5")
                         .arg(_lagsMs.empty() ? NAN : bench::median(_lagsMs))
                         .arg(_lagsMs.empty() ? NAN : bench::maxOf(_lagsMs))
                         .arg(freezes)
                         .arg(longest)
                         .arg(seconds));
    }

    QString _settings;
    std::unique_ptr<vessara_android> _root;
    QTimer _poll;
    int _stage = 0;
    bool _fishing = false;
    bool _clockShown = false;
    bool _controlsLive = false;
    bool _holding = false;
    bool _released = false;
    qint64 _writtenBefore = 0;
    qint64 _writtenAfter = 0;
    qint64 _pendingAtRelease = 0;
    qint64 _lastKey = 0;
    qint64 _lastPictureNs = 0;
    QImage _lastClock;
    qint64 _lastTurnWall = 0;
    double _lastLag = 0;
    std::vector<double> _gapsMs;
    std::vector<double> _lagsMs;
};

int runWalk(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vessara"));
    Walk walk(QString::fromLocal8Bit(argv[2]));
    walk.start();
    return app.exec();
}

// ---- the benchmark --------------------------------------------------------------

struct Peers
{
    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;
    PondCameras cameras;
    bench::RodRecorder rod;
    QTemporaryDir dir;
    QString settings;

    bool start()
    {
        if (!soketi.start())
            return fail("soketi", soketi.errorString());
        // The address the client knows the pond by is the server's.
        const quint16 http = peers::freePort();
        if (!pond.start(soketi, {QStringLiteral("--bite-seconds"), QStringLiteral("0")},
                        QStringLiteral("http-port=%1\npublic-url=http://%2:%1\n")
                            .arg(http)
                            .arg(QLatin1String(SERVER_IP))))
            return fail("pond", pond.errorString());
        if (!rtmp.start())
            return fail("nginx-rtmp", rtmp.errorString());
        if (!cameras.start(1, pond.httpPort(), pond.adminToken(), rtmp.applicationUrl(),
                           {QStringLiteral("--clock"), QStringLiteral("12:00")}))
            return fail("pond-camera", cameras.errorString());
        if (!rtmp.waitPlayable(QStringLiteral("rod_01"), 30000))
            return fail("nginx-rtmp", rtmp.errorString());
        if (!rod.start(pond.rodPort()))
            return fail("rod server", QStringLiteral("cannot listen"));
        settings = dir.filePath(QStringLiteral("vessara.ini"));
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly))
            return fail("settings", settings);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QString server = QLatin1String(SERVER_IP);
        file.write(QStringLiteral("PHP_SERVER=http://%1:%2\nVIDEO_URL=rtmp://%1:%3/flvplayback\n"
                                  "SERVER=%1\nPORT=%4\nDOMAIN_POLICY_PATH=%1\nPUSHER_KEY=%5\n"
                                  "PUSHER_HOST=%1\nPUSHER_PORT=%6\nSECRET_KEY=%7\n"
                                  // The pond is plain http on an address of
                                  // the bench's own namespaces.
                                  "ALLOW_PLAIN_HTTP=true\n")
                       .arg(server)
                       .arg(pond.httpPort())
                       .arg(rtmp.port())
                       .arg(rod.port())
                       .arg(soketi.key())
                       .arg(soketi.port())
                       .arg(pond.secret())
                       .toUtf8());
        return true;
    }

    static bool fail(const char* what, const QString& why)
    {
        std::fprintf(stderr, "bench_network: %s: %s\n", what, qPrintable(why));
        return false;
    }
};

// A program of this benchmark run in the client's namespace.
void startInClient(QProcess& process, const QStringList& arguments)
{
    bench::dieWithParent(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    const QString log = qEnvironmentVariable("VESSARA_BENCH_CLIENT_STDERR");
    if (log.isEmpty())
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setStandardErrorFile(log, QIODevice::Append);
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                              QLatin1String(CLIENT_NS), QCoreApplication::applicationFilePath()} +
                      arguments);
}

struct Rtt
{
    double median = NAN, min = NAN, max = NAN;
    int count = 0;
};

Rtt measure(const Peers& peers, int count)
{
    QProcess process;
    startInClient(process, {QStringLiteral("--rtt"), QLatin1String(SERVER_IP),
                            QString::number(peers.pond.httpPort()), QString::number(count)});
    process.waitForFinished(count * 7000 + 10000);
    std::vector<double> v;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("rtt "))
            v.push_back(line.mid(4).toDouble());
    Rtt r;
    if (!v.empty()) {
        r.median = bench::median(v);
        r.min = *std::min_element(v.begin(), v.end());
        r.max = bench::maxOf(v);
        r.count = int(v.size());
    }
    return r;
}

// What one walk measured, in milliseconds (NAN where it did not get there).
struct Run
{
    std::map<std::string, double> steps;
    double commands = NAN; // at the rod server, from the press to 3 s after the release
    double largestGapMs = NAN;
    double sent = NAN; // by the client, from the press to 3 s after the release
    double sentAfter = NAN;
    double lagMedian = NAN, lagMax = NAN, freezes = NAN, longestFreezeMs = NAN;
    double videoSeconds = NAN;
    QString failure;
};

struct Step
{
    const char* key;
    const char* title;
    const char* from;
    const char* to;
    double floorTrips; // what the step could do with
    double goalTrips;  // within one round trip of it
    const char* note;
};

const Step STEPS[] = {
    {"form", "start -> sign-in form painted", "init", "form", 2, 3, ""},
    {"signin", "sign-in -> place screen", "signin", "place", 1, 2, ""},
    {"picture", "place -> first picture", "place", "picture", 6, 7, " + key frame"},
    {"prices", "entry -> prices shown", "entry", "prices", 1, 2, ""},
    {"fishing", "buy -> fishing (purchase answered)", "buy", "fishing", 1, 2, ""},
    {"clock", "buy -> fishing with the clock", "buy", "clock", 1, 2, ""},
    {"controls", "buy -> controls live (rod connected)", "buy", "controls", 2, 3, ""},
    {"end", "service ends the period -> shown", "ended", "shown", 1.5, 2, ""},
};

Run walk(Peers& peers)
{
    Run run;
    peers.pond.admin(QStringLiteral("/admin/reset"));
    QProcess client;
    startInClient(client, {QStringLiteral("--walk"), peers.settings});
    std::map<std::string, qint64> at;
    QByteArray out;
    qint64 pressNs = 0, releaseNs = 0;
    const bool done = bench::waitUntil(
        [&] {
            out += client.readAllStandardOutput();
            int nl;
            while ((nl = int(out.indexOf('\n'))) >= 0) {
                const QList<QByteArray> f = out.left(nl).split(' ');
                out.remove(0, nl + 1);
                const std::string name = f.value(0).toStdString();
                at[name] = f.value(1).toLongLong();
                if (name == "press")
                    pressNs = at[name];
                else if (name == "release")
                    releaseNs = at[name];
                else if (name == "sent" && f.size() >= 4) {
                    run.sent = f[2].toDouble();
                    run.sentAfter = f[3].toDouble();
                } else if (name == "video" && f.size() >= 7) {
                    run.lagMedian = f[2].toDouble();
                    run.lagMax = f[3].toDouble();
                    run.freezes = f[4].toDouble();
                    run.longestFreezeMs = f[5].toDouble();
                    run.videoSeconds = f[6].toDouble();
                } else if (name == "await") {
                    // The operator ends the period at the service.
                    at["ended"] = bench::monotonicNs();
                    peers.pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
                } else if (name == "fail") {
                    run.failure = QString::fromUtf8(f.mid(2).join(' '));
                    return true;
                }
            }
            return at.count("shown") > 0 || client.state() == QProcess::NotRunning;
        },
        150000);
    if (!done)
        run.failure = QStringLiteral("timed out");
    bench::stopProcess(client);
    for (const Step& s : STEPS)
        if (at.count(s.from) && at.count(s.to))
            run.steps[s.key] = double(at[s.to] - at[s.from]) / 1e6;
    if (pressNs > 0 && releaseNs > 0) {
        const std::vector<bench::RodRecorder::Packet> packets = peers.rod.packetsSince(pressNs);
        int n = 0;
        double gap = 0;
        qint64 last = 0;
        for (const auto& p : packets) {
            if (p.ns > releaseNs + 3000000000LL)
                break;
            if (last > 0)
                gap = std::max(gap, double(p.ns - last) / 1e6);
            last = p.ns;
            ++n;
        }
        run.commands = n;
        run.largestGapMs = gap;
    }
    return run;
}

std::vector<double> collect(const std::vector<Run>& runs,
                            const std::function<double(const Run&)>& f)
{
    std::vector<double> v;
    for (const Run& r : runs) {
        const double x = f(r);
        if (!std::isnan(x))
            v.push_back(x);
    }
    return v;
}

struct Result
{
    const Profile* profile;
    Rtt rtt;
    std::vector<Run> runs;
};

QString medianMax(const std::vector<double>& v, int decimals = 0)
{
    if (v.empty())
        return QStringLiteral("-");
    return QStringLiteral("%1 / %2")
        .arg(bench::median(v), 0, 'f', decimals)
        .arg(bench::maxOf(v), 0, 'f', decimals);
}

void printProfile(const Result& r)
{
    const Profile& p = *r.profile;
    std::printf("\n== %s: delay %d ± %d ms each way, %d %% of packets lost each way\n", p.name,
                p.delayMs, p.jitterMs, p.lossPercent);
    std::printf("round trip measured (%d TCP connects): median %.1f ms, min %.1f, max %.1f\n",
                r.rtt.count, r.rtt.median, r.rtt.min, r.rtt.max);
    for (size_t i = 0; i < r.runs.size(); ++i)
        if (!r.runs[i].failure.isEmpty())
            std::printf("run %zu failed: %s\n", i + 1, qPrintable(r.runs[i].failure));
    std::printf("%-36s %15s %18s %8s %10s\n", "step (ms)", "median / max", "floor", "ratio",
                "goal");
    for (const Step& s : STEPS) {
        const std::vector<double> v = collect(r.runs, [&](const Run& run) {
            auto it = run.steps.find(s.key);
            return it == run.steps.end() ? NAN : it->second;
        });
        const double floor = s.floorTrips * r.rtt.median;
        const QString floorText =
            QStringLiteral("%1 x %2%3").arg(s.floorTrips).arg(r.rtt.median, 0, 'f', 1).arg(s.note);
        const double ratio = v.empty() || floor <= 0 ? NAN : bench::median(v) / floor;
        const double goal = s.goalTrips * r.rtt.median;
        std::printf("%-36s %15s %18s %8.2f %10.0f%s\n", s.title, qPrintable(medianMax(v)),
                    qPrintable(floorText), ratio, goal, s.note);
    }
    std::printf("%-36s %15s %18s\n", "commands at the rod server, 10 s",
                qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.commands; }))),
                "200 due");
    std::printf("%-36s %15s\n", "  of them sent by the client",
                qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.sent; }))));
    std::printf(
        "%-36s %15s\n", "largest gap between commands (ms)",
        qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.largestGapMs; }))));
    std::printf("%-36s %15s\n", "commands sent after the release",
                qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.sentAfter; }))));
    std::printf("%-36s %15s\n", "video behind the camera, hold (ms)",
                qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.lagMedian; }))));
    std::printf("%-36s %15s\n", "  its worst in a run (ms)",
                qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.lagMax; }))));
    std::printf(
        "%-36s %15s   (pictures held > 0.5 s in %s s of video a run)\n", "freezes a run",
        qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.freezes; }))),
        qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.videoSeconds; }), 1)));
    std::printf(
        "%-36s %15s\n", "longest picture held (ms)",
        qPrintable(medianMax(collect(r.runs, [](const Run& x) { return x.longestFreezeMs; }))));
    std::fflush(stdout);
}

// One table of all profiles, as bench/README.md has it.
void printSummary(const std::vector<Result>& results)
{
    std::printf("\n| step | ");
    for (const Result& r : results)
        std::printf("%s (RTT %.0f) | ", r.profile->name, r.rtt.median);
    std::printf("floor (round trips) |\n|---|");
    for (size_t i = 0; i < results.size(); ++i)
        std::printf("---|");
    std::printf("---|\n");
    for (const Step& s : STEPS) {
        std::printf("| %s | ", s.title);
        for (const Result& r : results) {
            const std::vector<double> v = collect(r.runs, [&](const Run& run) {
                auto it = run.steps.find(s.key);
                return it == run.steps.end() ? NAN : it->second;
            });
            const double floor = s.floorTrips * r.rtt.median;
            std::printf("%s (%.1f) | ", qPrintable(medianMax(v)),
                        v.empty() ? NAN : bench::median(v) / floor);
        }
        std::printf("%g%s |\n", s.floorTrips, s.note);
    }
    const auto line = [&](const char* title, const std::function<double(const Run&)>& f,
                          const char* last) {
        std::printf("| %s | ", title);
        for (const Result& r : results)
            std::printf("%s | ", qPrintable(medianMax(collect(r.runs, f))));
        std::printf("%s |\n", last);
    };
    line(
        "commands at the rod server in a 10 s hold", [](const Run& x) { return x.commands; },
        "200");
    line(
        "  sent by the client", [](const Run& x) { return x.sent; }, "200");
    line(
        "largest gap between them (ms)", [](const Run& x) { return x.largestGapMs; }, "50");
    line(
        "sent after the release", [](const Run& x) { return x.sentAfter; }, "0");
    line(
        "video behind the camera (ms)", [](const Run& x) { return x.lagMedian; }, "");
    line(
        "freezes over 0.5 s a run", [](const Run& x) { return x.freezes; }, "0");
    line(
        "longest picture held (ms)", [](const Run& x) { return x.longestFreezeMs; }, "");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--walk") == 0)
        return runWalk(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--rtt") == 0)
        return measureRtt(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));

    int runs = 3;
    std::vector<const Profile*> profiles;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--profile" && i + 1 < argc) {
            const std::string name = argv[++i];
            const Profile* found = nullptr;
            for (const Profile& p : PROFILES)
                if (QString::fromStdString(name).compare(QLatin1String(p.name),
                                                         Qt::CaseInsensitive) == 0)
                    found = &p;
            if (!found) {
                std::fprintf(stderr, "bench_network: no profile %s (clean, 4G, 3G, bad)\n",
                             name.c_str());
                return 2;
            }
            profiles.push_back(found);
        } else {
            std::fprintf(stderr, "usage: bench_network [--profile NAME]... [--runs N]\n");
            return 2;
        }
    }
    if (profiles.empty())
        for (const Profile& p : PROFILES)
            profiles.push_back(&p);
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_network: needs root (network namespaces)\n");
        return 2;
    }
    for (const char* tool : {"vde_switch", "wirefilter", "nft"}) {
        if (shell((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0) {
            std::fprintf(stderr, "bench_network: %s is missing (tools/deps.sh installs it)\n",
                         tool);
            return 2;
        }
    }

    rootNamespace = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    prepareTeardown();
    // What an earlier run left, when it was killed beyond any handler.
    teardown();
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
    if (!linkUp() || !enterServerNamespace()) {
        teardown();
        return 1;
    }
    // The peers' and the clients' temporary files go with the rest, however
    // the run ends.
    const std::string tmp = std::string(RUN_DIR) + "/tmp";
    ::mkdir(tmp.c_str(), 0700);
    ::setenv("TMPDIR", tmp.c_str(), 1);

    int code = 0;
    {
        QCoreApplication app(argc, argv);
        Peers peers;
        if (!peers.start()) {
            code = 1;
        } else {
            std::vector<Result> results;
            for (const Profile* p : profiles) {
                if (!shape(*p)) {
                    code = 1;
                    break;
                }
                Result r{p, measure(peers, 15), {}};
                for (int i = 0; i < runs; ++i)
                    r.runs.push_back(walk(peers));
                printProfile(r);
                results.push_back(std::move(r));
            }
            printSummary(results);
        }
    }
    teardown();
    return code;
}
