// The pond's camera against real peers: nginx-rtmp, the pond with its rod
// server and service API, and ffmpeg reading the stream back. What a packet or
// an order does must show in the decoded picture, where the pond says it is.
#include "support/CameraPictures.h"
#include "support/CameraRig.h"
#include "support/PeerProcess.h"
#include "support/PondProcess.h"
#include "support/StreamFrames.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>

using namespace camerapictures;

constexpr int WIDTH = StreamFrames::WIDTH;
constexpr int HEIGHT = StreamFrames::HEIGHT;

namespace {

using Params = QList<QPair<QString, QString>>;

} // namespace

class tst_PondCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void streamIsWhatPlayersExpect_data();
    void streamIsWhatPlayersExpect();
    void commandsMoveThePicture_data();
    void commandsMoveThePicture();
    void forcedCatchShowsAFishUntilTakenOff();
    void groundBaitSplashes();
    void feedServesOnlyTheAdmin_data();
    void feedServesOnlyTheAdmin();
    void catchRefusals_data();
    void catchRefusals();
    void fishBiteOnAStillFloat_data();
    void fishBiteOnAStillFloat();
    void faultyReportsNeitherBreakNorMisleadTheCamera();

private:
    QJsonObject call(const QString& path, const Params& params) { return _rig.call(path, params); }
    QJsonObject admin(const QString& path, const Params& params = {})
    {
        return _rig.admin(path, params);
    }
    QJsonObject scene();
    // A tool order of the user who fishes ("lure", "take_off"); whether the service took it.
    bool order(const QString& tool);
    // A picture once the tip and the float have come to rest.
    bool settledPicture(QImage* frame);

    QTemporaryDir _dir;
    CameraRig _rig;
    StreamFrames _frames;
    QString _guid;
};

void tst_PondCamera::initTestCase()
{
    QVERIFY(_dir.isValid());
    // Midday: the rod stands dark against a light sky.
    QVERIFY2(_rig.start(1, {QStringLiteral("--clock"), QStringLiteral("12:00")}),
             qPrintable(_rig.errorString()));
    _frames.start(_rig.rtmp().streamUrl(QStringLiteral("rod_01")));
    QImage first;
    QVERIFY2(_frames.next(&first, 20000), "no picture from the camera");
}

void tst_PondCamera::cleanupTestCase()
{
    _frames.stop();
    _rig.stop();
}

QJsonObject tst_PondCamera::scene()
{
    return admin(QStringLiteral("/admin/scene"))
        .value(QStringLiteral("scenes"))
        .toArray()
        .at(0)
        .toObject();
}

bool tst_PondCamera::order(const QString& tool)
{
    const QString token = _rig.signIn();
    return !token.isEmpty() && call(QStringLiteral("/service/fishing/") + tool,
                                    {{QStringLiteral("auth_hash"), token},
                                     {QStringLiteral("lang"), QStringLiteral("en")}})
                                   .value(QStringLiteral("result"))
                                   .toBool();
}

bool tst_PondCamera::settledPicture(QImage* frame)
{
    const QJsonObject now = scene();
    const QPoint tip = pointOf(now.value(QStringLiteral("tip")));
    const QPoint floatAt = pointOf(now.value(QStringLiteral("float")));
    // It shows the scene the pond reports, and half a second changes nothing
    // around the tip or the float.
    std::deque<QImage> recent;
    return _frames.waitFor(
        [&](const QImage& picture) {
            if (!tipShownAt(picture, tip) || !floatShownAt(picture, floatAt)) {
                recent.clear();
                return false;
            }
            recent.push_back(picture);
            if (recent.size() < 13)
                return false;
            const QImage& before = recent.front();
            const bool still = changedPixels(before, picture, tipBox(tip)) == 0 &&
                               changedPixels(before, picture, floatBox(floatAt)) < 30;
            recent.pop_front();
            return still;
        },
        frame);
}

void tst_PondCamera::init()
{
    QCOMPARE(admin(QStringLiteral("/admin/reset")).value(QStringLiteral("result")).toBool(), true);
    const QJsonObject period = admin(QStringLiteral("/admin/period/start"),
                                     {{QStringLiteral("rod"), QStringLiteral("1")},
                                      {QStringLiteral("login"), QStringLiteral("demo")}});
    _guid = period.value(QStringLiteral("guid")).toString();
    QCOMPARE(_guid.size(), 32);
}

void tst_PondCamera::streamIsWhatPlayersExpect_data()
{
    // Packets every few milliseconds change the scene far more often than the
    // camera draws: each change goes out at once, yet never as an extra picture.
    QTest::addColumn<int>("packetEveryMs");
    QTest::newRow("a still scene") << 0;
    QTest::newRow("the rod driven 200 times a second") << 5;
}

void tst_PondCamera::streamIsWhatPlayersExpect()
{
    QFETCH(int, packetEveryMs);
    QTcpSocket rods;
    QTimer driving;
    int sent = 0;
    if (packetEveryMs > 0) {
        rods.connectToHost(QHostAddress::LocalHost, _rig.rodPort());
        QVERIFY(rods.waitForConnected(5000));
        // East and west by turns: every packet is a change.
        connect(&driving, &QTimer::timeout, this,
                [&] { rods.write(CameraRig::packets(_guid, sent++ % 2 ? 7 : 3, 1)); });
        driving.start(packetEveryMs);
    }
    // H.264 in yuv420p at 640 × 480 and 25 pictures a second, a key frame every
    // second: a player joins at the next key frame, so no one waits longer.
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                 QStringLiteral("error"), QStringLiteral("-rtmp_live"), QStringLiteral("live"),
                 QStringLiteral("-i"), _rig.rtmp().streamUrl(QStringLiteral("rod_01")),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,pix_fmt,avg_frame_rate:frame=key_"
                                "frame"),
                 QStringLiteral("-read_intervals"), QStringLiteral("%+#80"), QStringLiteral("-of"),
                 QStringLiteral("json")});
    QElapsedTimer clock;
    clock.start();
    // The event loop runs meanwhile: the packets go on.
    QSignalSpy finished(&probe, &QProcess::finished);
    QVERIFY(finished.wait(30000));
    driving.stop();
    if (packetEveryMs > 0)
        QVERIFY(sent > 100);
    // 80 pictures are 3.2 s of the wall clock, less one picture the camera may
    // be ahead: however late the player joined, no sooner.
    QVERIFY2(clock.elapsed() >= 3120,
             qPrintable(QStringLiteral("80 pictures in %1 ms").arg(clock.elapsed())));
    const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonObject stream = report.value(QStringLiteral("streams"))[0].toObject();
    QCOMPARE(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    QCOMPARE(stream.value(QStringLiteral("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    QCOMPARE(stream.value(QStringLiteral("width")).toInt(), WIDTH);
    QCOMPARE(stream.value(QStringLiteral("height")).toInt(), HEIGHT);
    QCOMPARE(stream.value(QStringLiteral("avg_frame_rate")).toString(), QStringLiteral("25/1"));
    QList<int> keys;
    const QJsonArray frames = report.value(QStringLiteral("frames")).toArray();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (frames.at(i)[QStringLiteral("key_frame")].toInt() == 1)
            keys.append(int(i));
    }
    QCOMPARE(frames.size(), 80);
    QCOMPARE(keys, (QList<int>{0, 25, 50, 75}));
}

void tst_PondCamera::commandsMoveThePicture_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("movesTip"); // else the float, by the line
    QTest::addColumn<QPoint>("direction");
    QTest::addColumn<int>("lineChange");
    // Enough to carry it well clear of where it was: the line's packets move
    // the float less than the arrows' move the tip.
    QTest::addColumn<int>("packets");

    QTest::newRow("north raises the tip") << 1 << true << QPoint(0, -1) << 0 << 10;
    QTest::newRow("east") << 3 << true << QPoint(1, 0) << 0 << 10;
    QTest::newRow("south-west") << 6 << true << QPoint(-1, 1) << 0 << 10;
    QTest::newRow("west") << 7 << true << QPoint(-1, 0) << 0 << 10;
    QTest::newRow("pull brings the float in") << 9 << false << QPoint(0, 1) << -1 << 20;
    QTest::newRow("release lets it out") << 10 << false << QPoint(0, -1) << 1 << 20;
}

void tst_PondCamera::commandsMoveThePicture()
{
    QFETCH(int, command);
    QFETCH(bool, movesTip);
    QFETCH(QPoint, direction);
    QFETCH(int, lineChange);
    QFETCH(int, packets);

    QImage before;
    QVERIFY(settledPicture(&before));
    const QJsonObject from = scene();
    const QString what = movesTip ? QStringLiteral("tip") : QStringLiteral("float");
    const QPoint start = pointOf(from.value(what));

    QVERIFY(_rig.sendPackets(_guid, command, packets));
    const QJsonObject to = scene();
    const QPoint end = pointOf(to.value(what));
    const QPoint moved = end - start;
    QVERIFY2(moved.manhattanLength() >= 20,
             qPrintable(QStringLiteral("moved by %1,%2").arg(moved.x()).arg(moved.y())));
    // Along the direction given; the float also drifts a little sideways.
    const double along =
        QPointF::dotProduct(QPointF(moved), QPointF(direction)) / direction.manhattanLength();
    QVERIFY2(along > 0.8 * moved.manhattanLength() / direction.manhattanLength(),
             qPrintable(QStringLiteral("moved by %1,%2").arg(moved.x()).arg(moved.y())));
    const double line =
        to.value(QStringLiteral("line")).toDouble() - from.value(QStringLiteral("line")).toDouble();
    QCOMPARE(line > 0 ? 1 : line < 0 ? -1 : 0, lineChange);

    // The picture follows: there where the pond says, gone from where it stood.
    const auto shownAt = movesTip ? tipShownAt : floatShownAt;
    QImage after;
    const bool shown = _frames.waitFor(
        [&](const QImage& picture) { return shownAt(picture, end) && !shownAt(picture, start); },
        &after);
    if (!shown)
        after.save(_dir.filePath(QStringLiteral("after.png")));
    QVERIFY2(shown, qPrintable(QStringLiteral("the picture did not follow the %1; its last "
                                              "picture is in %2")
                                   .arg(what, _dir.filePath(QStringLiteral("after.png")))));
}

void tst_PondCamera::forcedCatchShowsAFishUntilTakenOff()
{
    QImage before;
    QVERIFY(settledPicture(&before));
    const QJsonObject caught =
        admin(QStringLiteral("/admin/catch"), {{QStringLiteral("rod"), QStringLiteral("1")}});
    QCOMPARE(caught.value(QStringLiteral("result")).toBool(), true);
    const QJsonObject fish = caught.value(QStringLiteral("fish")).toObject();
    QCOMPARE(fish.value(QStringLiteral("state")).toString(), QStringLiteral("hooked"));
    QCOMPARE(caught.value(QStringLiteral("catches")).toInt(), 1);
    const QPoint at = pointOf(fish);

    // The operator's list has the catch under the user who fishes.
    const QJsonArray orders =
        admin(QStringLiteral("/admin/orders")).value(QStringLiteral("orders")).toArray();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.at(0)[QStringLiteral("kind")].toString(), QStringLiteral("catch"));
    QCOMPARE(orders.at(0)[QStringLiteral("login")].toString(), QStringLiteral("demo"));
    QCOMPARE(orders.at(0)[QStringLiteral("detail")].toString(),
             fish.value(QStringLiteral("kind")).toString());

    QImage withFish;
    QVERIFY2(_frames.waitFor(
                 [&](const QImage& p) { return changedPixels(before, p, fishBox(at)) >= 60; },
                 &withFish),
             "no fish on the line");
    // It stays there, however long nobody takes it off.
    QImage later;
    QVERIFY(_frames.fresh(&later, 10000));
    QVERIFY(changedPixels(before, later, fishBox(at)) >= 60);

    QVERIFY(order(QStringLiteral("take_off")));
    QCOMPARE(scene().value(QStringLiteral("fish"))[QStringLiteral("state")].toString(),
             QStringLiteral("none"));
    QImage without;
    QVERIFY2(
        _frames.waitFor([&](const QImage& p) { return changedPixels(before, p, fishBox(at)) < 8; },
                        &without),
        "the fish stayed after it was taken off");
    // Taking off what is not there changes nothing.
    QVERIFY(order(QStringLiteral("take_off")));
    QCOMPARE(scene().value(QStringLiteral("catches")).toInt(), 1);
}

void tst_PondCamera::groundBaitSplashes()
{
    QImage before;
    QVERIFY(settledPicture(&before));
    QVERIFY(order(QStringLiteral("lure")));
    const QJsonObject splash = scene().value(QStringLiteral("splash")).toObject();
    QCOMPARE(splash.value(QStringLiteral("count")).toInt(), 1);
    const QPoint at = pointOf(splash);
    QVERIFY(at.y() > 180);
    QImage splashed;
    QVERIFY2(_frames.waitFor(
                 [&](const QImage& p) { return changedPixels(before, p, splashBox(at)) >= 40; },
                 &splashed),
             "no splash where the ground-bait went in");
    // And the water calms down again.
    QVERIFY(_frames.waitFor(
        [&](const QImage& p) { return changedPixels(before, p, splashBox(at)) < 40; }, &splashed));
}

void tst_PondCamera::feedServesOnlyTheAdmin_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("tokenInHeader");
    QTest::addColumn<QString>("token"); // "good" for the right one
    QTest::addColumn<bool>("served");

    QTest::newRow("token in a header") << "rod=1" << true << "good" << true;
    QTest::newRow("token as a parameter") << "rod=1" << false << "good" << true;
    QTest::newRow("every rod") << "" << true << "good" << true;
    QTest::newRow("no token") << "rod=1" << true << "" << false;
    QTest::newRow("wrong token") << "rod=1" << true << "0123456789abcdef01234567" << false;
    QTest::newRow("no such rod") << "rod=7" << true << "good" << false;
    QTest::newRow("rod not a number") << "rod=one" << true << "good" << false;
}

void tst_PondCamera::feedServesOnlyTheAdmin()
{
    QFETCH(QString, query);
    QFETCH(bool, tokenInHeader);
    QFETCH(QString, token);
    QFETCH(bool, served);
    if (token == QLatin1String("good"))
        token = _rig.adminToken();

    QUrl url(QStringLiteral("ws://127.0.0.1:%1/admin/camera").arg(_rig.httpPort()));
    QUrlQuery q(query);
    if (!tokenInHeader && !token.isEmpty())
        q.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(q);
    QNetworkRequest request(url);
    if (tokenInHeader && !token.isEmpty())
        request.setRawHeader("X-Admin-Token", token.toUtf8());
    QWebSocket socket;
    QSignalSpy texts(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&socket, &QWebSocket::disconnected);
    socket.open(request);
    if (served) {
        QVERIFY(texts.wait(10000));
        const QJsonObject first =
            QJsonDocument::fromJson(texts.first().first().toString().toUtf8()).object();
        QCOMPARE(first.value(QStringLiteral("rod")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("stream_name")).toString(), QStringLiteral("rod_01"));
        // Every rod: one report each.
        if (query.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 4, 10000);
    } else {
        QVERIFY(closed.wait(10000));
        QCOMPARE(texts.count(), 0);
    }
}

void tst_PondCamera::catchRefusals_data()
{
    QTest::addColumn<QString>("rod");
    QTest::addColumn<bool>("fishing");

    QTest::newRow("no period on the rod") << "2" << false;
    QTest::newRow("no such rod") << "9" << false;
    QTest::newRow("not a number") << "x" << false;
    QTest::newRow("a fish on the line already") << "1" << true;
}

void tst_PondCamera::catchRefusals()
{
    QFETCH(QString, rod);
    QFETCH(bool, fishing);
    if (fishing)
        QCOMPARE(admin(QStringLiteral("/admin/catch"), {{QStringLiteral("rod"), rod}})
                     .value(QStringLiteral("result"))
                     .toBool(),
                 true);
    const QJsonObject refused =
        admin(QStringLiteral("/admin/catch"), {{QStringLiteral("rod"), rod}});
    QCOMPARE(refused.value(QStringLiteral("result")).toBool(), false);
    QVERIFY(!refused.value(QStringLiteral("message")).toString().isEmpty());
    // Nothing went on the operator's list but the one real catch.
    QCOMPARE(
        admin(QStringLiteral("/admin/orders")).value(QStringLiteral("orders")).toArray().size(),
        fishing ? 1 : 0);
}

void tst_PondCamera::fishBiteOnAStillFloat_data()
{
    QTest::addColumn<bool>("strike");

    QTest::newRow("left alone, it hooks itself") << false;
    QTest::newRow("a pull during the bite hooks it at once") << true;
}

void tst_PondCamera::fishBiteOnAStillFloat()
{
    QFETCH(bool, strike);
    // A pond of its own where fish bite a second after the float settles.
    SoketiProcess noPushes;
    PondProcess pond;
    QVERIFY2(pond.start(noPushes, {QStringLiteral("--bite-seconds"), QStringLiteral("1")}),
             qPrintable(pond.errorString()));
    auto fish = [&pond] {
        return pond.admin(QStringLiteral("/admin/scene"))
            .value(QStringLiteral("scenes"))[0][QStringLiteral("fish")]
            .toObject();
    };
    QCOMPARE(fish().value(QStringLiteral("state")).toString(), QStringLiteral("none"));
    const QString guid = pond.admin(QStringLiteral("/admin/period/start"),
                                    {{QStringLiteral("rod"), QStringLiteral("1")},
                                     {QStringLiteral("login"), QStringLiteral("angler")}})
                             .value(QStringLiteral("guid"))
                             .toString();
    QCOMPARE(guid.size(), 32);
    QTRY_COMPARE_WITH_TIMEOUT(fish().value(QStringLiteral("state")).toString(),
                              QStringLiteral("biting"), 15000);
    if (strike) {
        QTcpSocket rods;
        rods.connectToHost(QHostAddress::LocalHost, pond.rodPort());
        QVERIFY(rods.waitForConnected(5000));
        rods.write(CameraRig::packets(guid, 9, 1));
        QVERIFY(rods.waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(pond.admin(QStringLiteral("/admin/rod_commands"))
                                      .value(QStringLiteral("accepted"))
                                      .toInt(),
                                  1, 10000);
        // Counted means handled: the fish is on at once, long before it would hook itself.
        QCOMPARE(fish().value(QStringLiteral("state")).toString(), QStringLiteral("hooked"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(fish().value(QStringLiteral("state")).toString(),
                                  QStringLiteral("hooked"), 15000);
    }
    const QString kind = fish().value(QStringLiteral("kind")).toString();
    QVERIFY(!kind.isEmpty());
    const QJsonArray orders =
        pond.admin(QStringLiteral("/admin/orders")).value(QStringLiteral("orders")).toArray();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.at(0)[QStringLiteral("kind")].toString(), QStringLiteral("catch"));
    QCOMPARE(orders.at(0)[QStringLiteral("login")].toString(), QStringLiteral("angler"));
    QCOMPARE(orders.at(0)[QStringLiteral("detail")].toString(), kind);

    // The period's end clears the line for the next user, and nothing bites without one.
    QCOMPARE(pond.admin(QStringLiteral("/admin/period/end"),
                        {{QStringLiteral("rod"), QStringLiteral("1")}})
                 .value(QStringLiteral("result"))
                 .toBool(),
             true);
    QCOMPARE(fish().value(QStringLiteral("state")).toString(), QStringLiteral("none"));
    QCOMPARE(pond.admin(QStringLiteral("/admin/scene"))
                 .value(QStringLiteral("scenes"))[0][QStringLiteral("fishing")]
                 .toBool(),
             false);
}

void tst_PondCamera::faultyReportsNeitherBreakNorMisleadTheCamera()
{
    // A stand-in for the pond that says things the pond never would.
    QWebSocketServer fake(QStringLiteral("fake pond"), QWebSocketServer::NonSecureMode);
    QVERIFY(fake.listen(QHostAddress::LocalHost, peers::freePort()));
    QSignalSpy connections(&fake, &QWebSocketServer::newConnection);
    QProcess camera;
    QVERIFY(_rig.startCamera(camera, fake.serverPort(), 1,
                             {QStringLiteral("--clock"), QStringLiteral("12:00")}));
    QVERIFY(connections.wait(15000));
    std::unique_ptr<QWebSocket> socket(fake.nextPendingConnection());
    QVERIFY(socket);
    // The token travels in a header, never in the address.
    QCOMPARE(socket->request().rawHeader("X-Admin-Token"), _rig.adminToken().toUtf8());
    QVERIFY(!socket->requestUrl().toString().contains(_rig.adminToken()));
    QCOMPARE(socket->requestUrl().path(), QStringLiteral("/admin/camera"));

    const char* reports[] = {
        "not json at all",
        "[1,2,3]",
        R"({"rod":1,"stream_name":"../../x y","tip":{"x":100,"y":100}})",
        R"({"rod":2,"stream_name":"other_rod"})",
        R"({"rod":1,"stream_name":"faulty_pond","tip":{"x":1e300,"y":-1e300},)"
        R"("float":{"x":"far","y":null},"line":-40,"fish":{"state":"hooked","kind":)"
        R"("whale","x":-5,"y":99999},"splash":{"count":-3}})",
    };
    for (const char* report : reports)
        socket->sendTextMessage(QString::fromUtf8(report));
    // Out now: the wait below runs no event loop here.
    socket->flush();
    // A camera publishes one stream, under the first plain name of its own rod:
    // that it is this one shows the reports before it were left alone. And it
    // goes on drawing what it was told, brought inside the picture.
    QVERIFY2(_rig.rtmp().waitPlayable(QStringLiteral("faulty_pond"), 30000),
             qPrintable(_rig.rtmp().errorString()));
    QCOMPARE(camera.state(), QProcess::Running);
    peers::stopProcess(camera);
}

QTEST_MAIN(tst_PondCamera)
#include "tst_pondcamera.moc"
