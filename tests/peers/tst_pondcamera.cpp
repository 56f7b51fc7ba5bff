// The pond's camera against real peers: nginx-rtmp, the pond with its rod
// server and service API, and ffmpeg reading the stream back. What a packet or
// an order does must show in the decoded picture, where the pond says it is.
#include "support/PeerProcess.h"
#include "support/RtmpServer.h"
#include "support/StreamFrames.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <csignal>
#include <deque>
#include <sys/prctl.h>

namespace {

using Params = QList<QPair<QString, QString>>;

constexpr int WIDTH = StreamFrames::WIDTH;
constexpr int HEIGHT = StreamFrames::HEIGHT;
// A pixel counts as changed when its three channels differ by this much in all:
// far above the encoder's noise on a still picture, well below a dark rod on the sky.
constexpr int CHANGED = 90;

void dieWithTest(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// How many pixels of the box differ between two pictures.
int changedPixels(const QImage& a, const QImage& b, const QRect& box)
{
    const QRect r = box.intersected(QRect(0, 0, WIDTH, HEIGHT));
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* pa = a.constScanLine(y) + r.left() * 3;
        const uchar* pb = b.constScanLine(y) + r.left() * 3;
        for (int x = 0; x < r.width() * 3; x += 3) {
            const int d = std::abs(pa[x] - pb[x]) + std::abs(pa[x + 1] - pb[x + 1]) +
                          std::abs(pa[x + 2] - pb[x + 2]);
            count += d > CHANGED ? 1 : 0;
        }
    }
    return count;
}

QPoint pointOf(const QJsonValue& v)
{
    return {v[QStringLiteral("x")].toInt(), v[QStringLiteral("y")].toInt()};
}

// Where each thing is drawn around the point the pond gives for it.
QRect tipBox(const QPoint& p)
{
    return {p.x() - 8, p.y() - 8, 17, 17};
}
QRect floatBox(const QPoint& p)
{
    // The float stands up out of the water from its point.
    return {p.x() - 8, p.y() - 30, 17, 34};
}
QRect fishBox(const QPoint& p)
{
    return {p.x() - 10, p.y() - 16, 21, 33};
}
QRect splashBox(const QPoint& p)
{
    return {p.x() - 16, p.y() - 20, 33, 28};
}

// Whether the picture shows the rod's dark tip against the light midday sky
// around p, and the float's painted top around its point.
bool tipShownAt(const QImage& frame, const QPoint& p)
{
    int dark = 0;
    const QRect r = tipBox(p).intersected(QRect(0, 0, WIDTH, HEIGHT));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* px = frame.constScanLine(y) + r.left() * 3;
        for (int x = 0; x < r.width() * 3; x += 3)
            dark += px[x] + px[x + 1] + px[x + 2] < 300 ? 1 : 0;
    }
    return dark >= 6;
}
bool floatShownAt(const QImage& frame, const QPoint& p)
{
    int painted = 0;
    const QRect r = floatBox(p).intersected(QRect(0, 0, WIDTH, HEIGHT));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* px = frame.constScanLine(y) + r.left() * 3;
        for (int x = 0; x < r.width() * 3; x += 3)
            painted += px[x] > px[x + 2] + 80 ? 1 : 0;
    }
    return painted >= 15;
}

} // namespace

class tst_PondCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commandsMoveThePicture_data();
    void commandsMoveThePicture();
    void forcedCatchShowsAFishUntilTakenOff();
    void groundBaitSplashes();
    void feedServesOnlyTheAdmin_data();
    void feedServesOnlyTheAdmin();
    void catchRefusals_data();
    void catchRefusals();
    void faultyReportsNeitherBreakNorMisleadTheCamera();

private:
    bool startCamera(QProcess& camera, quint16 pondPort, const QString& stream = {});
    QJsonObject call(const QString& path, const Params& params);
    QJsonObject admin(const QString& path, Params params = {});
    QJsonObject scene();
    QString signIn();
    void sendPackets(int command, int count);
    // A picture once the tip and the float have come to rest.
    bool settledPicture(QImage* frame);

    QTemporaryDir _dir;
    RtmpServer _rtmp;
    QProcess _pond;
    QProcess _camera;
    StreamFrames _frames;
    QString _adminToken;
    QByteArray _secret = "Qm2Vt8Lz0Rk4Hy6Wd";
    quint16 _http = 0;
    quint16 _rod = 0;
    QString _guid;
    QNetworkAccessManager _network;
};

void tst_PondCamera::initTestCase()
{
    QVERIFY(_dir.isValid());
    QVERIFY2(_rtmp.start(), qPrintable(_rtmp.errorString()));
    _adminToken = peers::randomHex(24);

    const QString ready = _dir.filePath(QStringLiteral("pond.ready"));
    dieWithTest(_pond);
    _pond.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Fish bite only when the test says so.
    _pond.start(peers::binaryPath(QStringLiteral("pond/pond")),
                {QStringLiteral("--secret"), QString::fromLatin1(_secret),
                 QStringLiteral("--admin-token"), _adminToken, QStringLiteral("--bite-seconds"),
                 QStringLiteral("0"), QStringLiteral("--ready-file"), ready});
    QVERIFY(_pond.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    QFile file(ready);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject ports = QJsonDocument::fromJson(file.readAll()).object();
    _http = quint16(ports.value(QStringLiteral("http")).toInt());
    _rod = quint16(ports.value(QStringLiteral("rod")).toInt());
    QVERIFY(_http && _rod);

    QVERIFY(startCamera(_camera, _http));
    QVERIFY2(_rtmp.waitPlayable(QStringLiteral("rod_01"), 30000), qPrintable(_rtmp.errorString()));
    _frames.start(_rtmp.streamUrl(QStringLiteral("rod_01")));
    QImage first;
    QVERIFY2(_frames.next(&first, 20000), "no picture from the camera");
}

void tst_PondCamera::cleanupTestCase()
{
    _frames.stop();
    peers::stopProcess(_camera);
    peers::stopProcess(_pond);
    _rtmp.stop();
}

bool tst_PondCamera::startCamera(QProcess& camera, quint16 pondPort, const QString& stream)
{
    // The token goes in a file of the camera's settings, not on its command line.
    const QString config = _dir.filePath(QStringLiteral("camera-%1.ini").arg(peers::randomHex(6)));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QStringLiteral("pond=http://127.0.0.1:%1\nadmin-token=%2\nvideo-url=%3\n")
                .arg(pondPort)
                .arg(_adminToken, _rtmp.applicationUrl())
                .toUtf8());
    f.close();
    dieWithTest(camera);
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Midday: the rod stands dark against a light sky.
    QStringList arguments{QStringLiteral("--config"), config,
                          QStringLiteral("--rod"),    QStringLiteral("1"),
                          QStringLiteral("--clock"),  QStringLiteral("12:00")};
    if (!stream.isEmpty())
        arguments << QStringLiteral("--stream") << stream;
    camera.start(peers::binaryPath(QStringLiteral("pond/pond-camera")), arguments);
    return camera.waitForStarted(5000);
}

QJsonObject tst_PondCamera::call(const QString& path, const Params& params)
{
    QUrlQuery query;
    for (const auto& [name, value] : params)
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(_http).arg(path));
    url.setQuery(query);
    QNetworkReply* reply = _network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

QJsonObject tst_PondCamera::admin(const QString& path, Params params)
{
    params.append({QStringLiteral("token"), _adminToken});
    return call(path, params);
}

QJsonObject tst_PondCamera::scene()
{
    return admin(QStringLiteral("/admin/scene"))
        .value(QStringLiteral("scenes"))
        .toArray()
        .at(0)
        .toObject();
}

QString tst_PondCamera::signIn()
{
    const QByteArray sig =
        QCryptographicHash::hash("login=demopassword=demo" + _secret, QCryptographicHash::Md5)
            .toHex();
    return call(QStringLiteral("/service/user/app_authorize"),
                {{QStringLiteral("login"), QStringLiteral("demo")},
                 {QStringLiteral("password"), QStringLiteral("demo")},
                 {QStringLiteral("sig"), QString::fromLatin1(sig)}})
        .value(QStringLiteral("auth_hash"))
        .toString();
}

void tst_PondCamera::sendPackets(int command, int count)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _rod);
    QVERIFY(socket.waitForConnected(5000));
    QByteArray packets;
    for (int i = 0; i < count; ++i) {
        packets.append(char(1));
        packets.append(QByteArray::fromHex(_guid.toLatin1()));
        packets.append(char(command));
    }
    socket.write(packets);
    QVERIFY(socket.waitForBytesWritten(5000));
    // The rod server has them all once it counts them.
    QTRY_VERIFY_WITH_TIMEOUT(
        admin(QStringLiteral("/admin/rod_commands")).value(QStringLiteral("accepted")).toInt() >=
            count,
        10000);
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

void tst_PondCamera::commandsMoveThePicture_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("movesTip"); // else the float, by the line
    QTest::addColumn<QPoint>("direction");
    QTest::addColumn<int>("lineChange");

    QTest::newRow("north raises the tip") << 1 << true << QPoint(0, -1) << 0;
    QTest::newRow("east") << 3 << true << QPoint(1, 0) << 0;
    QTest::newRow("south-west") << 6 << true << QPoint(-1, 1) << 0;
    QTest::newRow("west") << 7 << true << QPoint(-1, 0) << 0;
    QTest::newRow("pull brings the float in") << 9 << false << QPoint(0, 1) << -1;
    QTest::newRow("release lets it out") << 10 << false << QPoint(0, -1) << 1;
}

void tst_PondCamera::commandsMoveThePicture()
{
    QFETCH(int, command);
    QFETCH(bool, movesTip);
    QFETCH(QPoint, direction);
    QFETCH(int, lineChange);

    QImage before;
    QVERIFY(settledPicture(&before));
    const QJsonObject from = scene();
    const QString what = movesTip ? QStringLiteral("tip") : QStringLiteral("float");
    const QPoint start = pointOf(from.value(what));

    sendPackets(command, 10);
    const QJsonObject to = scene();
    const QPoint end = pointOf(to.value(what));
    const QPoint moved = end - start;
    // Ten packets carry it well clear of where it was.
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

    const QString token = signIn();
    QVERIFY(!token.isEmpty());
    QCOMPARE(
        call(QStringLiteral("/service/fishing/take_off"),
             {{QStringLiteral("auth_hash"), token}, {QStringLiteral("lang"), QStringLiteral("en")}})
            .value(QStringLiteral("result"))
            .toBool(),
        true);
    QCOMPARE(scene().value(QStringLiteral("fish"))[QStringLiteral("state")].toString(),
             QStringLiteral("none"));
    QImage without;
    QVERIFY2(
        _frames.waitFor([&](const QImage& p) { return changedPixels(before, p, fishBox(at)) < 8; },
                        &without),
        "the fish stayed after it was taken off");
    // Taking off what is not there changes nothing.
    QCOMPARE(
        call(QStringLiteral("/service/fishing/take_off"),
             {{QStringLiteral("auth_hash"), token}, {QStringLiteral("lang"), QStringLiteral("en")}})
            .value(QStringLiteral("result"))
            .toBool(),
        true);
    QCOMPARE(scene().value(QStringLiteral("catches")).toInt(), 1);
}

void tst_PondCamera::groundBaitSplashes()
{
    QImage before;
    QVERIFY(settledPicture(&before));
    const QString token = signIn();
    QCOMPARE(
        call(QStringLiteral("/service/fishing/lure"),
             {{QStringLiteral("auth_hash"), token}, {QStringLiteral("lang"), QStringLiteral("en")}})
            .value(QStringLiteral("result"))
            .toBool(),
        true);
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
        token = _adminToken;

    QUrl url(QStringLiteral("ws://127.0.0.1:%1/admin/camera").arg(_http));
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

void tst_PondCamera::faultyReportsNeitherBreakNorMisleadTheCamera()
{
    // A stand-in for the pond that says things the pond never would.
    QWebSocketServer fake(QStringLiteral("fake pond"), QWebSocketServer::NonSecureMode);
    QVERIFY(fake.listen(QHostAddress::LocalHost, peers::freePort()));
    QSignalSpy connections(&fake, &QWebSocketServer::newConnection);
    QProcess camera;
    QVERIFY(startCamera(camera, fake.serverPort()));
    QVERIFY(connections.wait(15000));
    std::unique_ptr<QWebSocket> socket(fake.nextPendingConnection());
    QVERIFY(socket);
    // The token travels in a header, never in the address.
    QCOMPARE(socket->request().rawHeader("X-Admin-Token"), _adminToken.toUtf8());
    QVERIFY(!socket->requestUrl().toString().contains(_adminToken));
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
    QVERIFY2(_rtmp.waitPlayable(QStringLiteral("faulty_pond"), 30000),
             qPrintable(_rtmp.errorString()));
    QCOMPARE(camera.state(), QProcess::Running);
    peers::stopProcess(camera);
}

QTEST_MAIN(tst_PondCamera)
#include "tst_pondcamera.moc"
