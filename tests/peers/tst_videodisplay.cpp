#include "app/lang/LangObj.h"
#include "app/video/VideoDisplay.h"
#include "config/AppConfig.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"
#include "support/PeerProcess.h"
#include "support/RtmpServer.h"
#include "ui/text/UILabel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The exit code of the hanging-lookup child where it cannot have a name server
// of its own.
constexpr int HANGING_LOOKUP_UNAVAILABLE = 77;

// Threads of this process that are video readers (the name the reader gives
// its thread); other threads come and go with Qt and the test's own peers.
int readerThreads()
{
    int count = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        // A thread may end between the listing and this open; the open then fails and the thread
        // is not counted.
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // The kernel ends the name with a newline, hence the trimming, and keeps at most 15
        // characters of it; "video reader" has 12 and so arrives whole.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "video reader")
            ++count;
    }
    return count;
}

// Plays `name` from `url` on a reader of its own until `count` more pictures
// have come: what a stopped display would have been sent meanwhile.
bool streamGoesOn(const QString& url, const QString& name, int count)
{
    VideoReader reader;
    int frames = 0;
    // Each picture has to be taken: as stalledScreenGetsOnlyTheNewestPicture() shows, pictures
    // that arrive while one is waiting bring no further signal, so counting without taking would
    // miss them.
    QObject::connect(&reader, &VideoReader::frameReady, &reader, [&] {
        reader.takeFrame();
        ++frames;
    });
    reader.play(url, name);
    // The result is kept so that the reader is stopped on success and on timeout alike, before
    // frames, which the lambda refers to, goes out of scope.
    const bool ok = QTest::qWaitFor([&] { return frames >= count; }, 15000);
    reader.stop();
    return ok;
}

} // namespace

// A TCP peer that is not a video server: it either answers every connection with
// random bytes or accepts and never says a word.
class FakePeer : public QObject
{
    Q_OBJECT
public:
    explicit FakePeer(bool garbage) : _garbage(garbage)
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                ++connections;
                if (_garbage) {
                    // The bytes are left uninitialized because the loop fills them all. The first
                    // one is then fixed at 0x2a: left random, it would be 3, the version of plain
                    // RTMP, about once in 256 connections.
                    QByteArray noise(8192, Qt::Uninitialized);
                    for (char& c : noise)
                        c = char(QRandomGenerator::global()->bounded(256));
                    // Not even the handshake's version byte makes sense.
                    noise[0] = char(0x2a);
                    socket->write(noise);
                    // Whatever the client sends is thrown away and answered with 4096 more random
                    // bytes, so a client that reads on past the first block still finds no sense.
                    // A silent peer never gets here: its socket just stays open, and the client
                    // has to end the wait by itself.
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        QByteArray more(4096, Qt::Uninitialized);
                        for (char& c : more)
                            c = char(QRandomGenerator::global()->bounded(256));
                        socket->write(more);
                    });
                }
            }
        });
    }
    bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
    // Valid only after listen(): the system picks the port there, and before that serverPort() is
    // 0.
    QString url() const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/flvplayback").arg(_server.serverPort());
    }
    // Counted for silent peers too; destroyReturnsPromptly() reads it to know that the display is
    // in the middle of connecting.
    int connections = 0;

private:
    QTcpServer _server;
    bool _garbage;
};

class TestVideoDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void liveStreamPlaysAndIsFitted_data();
    void liveStreamPlaysAndIsFitted();
    void failuresShowOneAlert_data();
    void failuresShowOneAlert();
    void aVideoModuleThatDoesNotLoad_data();
    void aVideoModuleThatDoesNotLoad();
    void pictureOfNewSizeIsFittedAgain();
    void stalledScreenGetsOnlyTheNewestPicture();
    void destroyReturnsPromptly_data();
    void destroyReturnsPromptly();
    void destroyDuringAHangingNameLookup();
    void firstPictureIsKept();
    void pictureComesBackAfterAnOutage_data();
    void pictureComesBackAfterAnOutage();
    void aPictureThatStandsStillIsMarked();

private:
    std::unique_ptr<VideoDisplay>
    makeDisplay(int connectTimeoutMs = VideoDisplay::CONNECT_TIMEOUT_MS);
    // A video server of the test's own publishing `name`, shown until its
    // first picture stands.
    void showOwnStream(RtmpServer& server, const QString& name);

    RtmpServer _live;
    RtmpServer _onDemand;
    std::unique_ptr<Stage> _stage;
    // A plain pointer into the tree of _stage, so it must be replaced or cleared whenever the
    // stage is.
    DisplayObject* _screen = nullptr;
    std::unique_ptr<VideoDisplay> _display;
    std::unique_ptr<QSignalSpy> _positions;
    std::unique_ptr<QSignalSpy> _alerts;
};

void TestVideoDisplay::initTestCase()
{
    QVERIFY2(_live.start(RtmpServer::Mode::Live), qPrintable(_live.errorString()));
    QVERIFY2(_onDemand.start(RtmpServer::Mode::OnDemand), qPrintable(_onDemand.errorString()));
    // Both publishers are started before the first wait, so their start-up times overlap. Waiting
    // here also keeps that time out of the limits of the cases.
    QVERIFY(_live.publish(QStringLiteral("rod_04")));
    QVERIFY(_live.publishResizing(QStringLiteral("resizing"), QSize(640, 480), QSize(960, 540)));
    QVERIFY2(_live.waitPlayable(QStringLiteral("rod_04")), qPrintable(_live.errorString()));
    QVERIFY2(_live.waitPlayable(QStringLiteral("resizing")), qPrintable(_live.errorString()));
}

void TestVideoDisplay::init()
{
    _stage = std::make_unique<Stage>(800, 480);
    _screen = new DisplayObject;
    _stage->addChild(_screen);
    // The backdrop at layer 0, as the fishing screen has it.
    auto* backdrop = new Shape;
    backdrop->fillRect(QRectF(0, 0, 800, 480), QColor(20, 60, 40));
    _screen->addChild(backdrop);
    // A second child above the backdrop, so that a view inserted at VIDEO_INDEX can be told from
    // one simply added on top. destroyReturnsPromptly() later expects exactly these two children
    // to be left.
    auto* frame = new Shape;
    frame->fillRect(QRectF(0, 0, 10, 10), Qt::white);
    _screen->addChild(frame);
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;
    // The display writes startX and videoWidth, and these globals outlive a case. Without the
    // zeros, 80 and 640 left by an earlier case could pass for a new result.
    AppConfig::startX = 0;
    AppConfig::videoWidth = 0;
    AppConfig::VIDEO_URL = _live.applicationUrl();
    AppConfig::STREAM_NAME = QStringLiteral("rod_04");
}

void TestVideoDisplay::cleanup()
{
    // Taken down in the reverse order of making: the spies before the display they watch, and the
    // display before the stage that holds its view.
    _positions.reset();
    _alerts.reset();
    _display.reset();
    _stage.reset();
    _screen = nullptr;
}

void TestVideoDisplay::showOwnStream(RtmpServer& server, const QString& name)
{
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.publish(name));
    QVERIFY2(server.waitPlayable(name), qPrintable(server.errorString()));
    AppConfig::VIDEO_URL = server.applicationUrl();
    AppConfig::STREAM_NAME = name;
    _display = makeDisplay();
    QTRY_VERIFY_WITH_TIMEOUT(_positions->count() >= 1, 10000);
}

std::unique_ptr<VideoDisplay> TestVideoDisplay::makeDisplay(int connectTimeoutMs)
{
    auto display = std::make_unique<VideoDisplay>(_screen, connectTimeoutMs);
    // The spies are attached after construction, so a signal sent from inside the constructor
    // would not be counted.
    _positions = std::make_unique<QSignalSpy>(display.get(), &VideoDisplay::positionSetted);
    _alerts = std::make_unique<QSignalSpy>(display.get(), &VideoDisplay::alertShown);
    return display;
}

void TestVideoDisplay::liveStreamPlaysAndIsFitted_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("expected");
    // The 640x480 stream keeps its proportions and the height decides: 480 / 480 = 1 gives a width
    // of 640 and bars of (800 - 640) / 2 = 80. In the next row 540 / 480 = 1.125 gives 720 and
    // bars of (960 - 720) / 2 = 120.
    QTest::newRow("800x480") << QSize(800, 480) << QRect(80, 0, 640, 480);
    QTest::newRow("960x540") << QSize(960, 540) << QRect(120, 0, 720, 540);
}

void TestVideoDisplay::liveStreamPlaysAndIsFitted()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, expected);
    // The stage from init() has the wrong size for this row, so it is replaced by one with the
    // same two layers. This has to come before makeDisplay(), which hands _screen to the display.
    if (screen != QSize(800, 480)) {
        _stage = std::make_unique<Stage>(screen.width(), screen.height());
        _screen = new DisplayObject;
        _stage->addChild(_screen);
        auto* backdrop = new Shape;
        backdrop->fillRect(QRectF(0, 0, screen.width(), screen.height()), QColor(20, 60, 40));
        _screen->addChild(backdrop);
        _screen->addChild(new Shape);
        AppConfig::appWidth = screen.width();
        AppConfig::appHeight = screen.height();
    }
    _display = makeDisplay();
    // Just above the backdrop, below everything the screen puts on top.
    QCOMPARE(_screen->getChildIndex(_display->view()), AppConfig::VIDEO_INDEX);
    QTRY_VERIFY_WITH_TIMEOUT(_positions->count() >= 1, 10000);
    QCOMPARE(AppConfig::startX, unsigned(expected.x()));
    QCOMPARE(AppConfig::videoWidth, unsigned(expected.width()));
    QCOMPARE(_display->fitted(), expected);
    QCOMPARE(_display->view()->pos(), QPointF(expected.topLeft()));
    QCOMPARE(_display->view()->viewSize(), expected.size());
    QCOMPARE(_alerts->count(), 0);
    // The reader scales the pictures to the fitted box itself; the stream's own
    // size is still what the fit is made from.
    QTRY_COMPARE_WITH_TIMEOUT(_display->view()->picture().size(), expected.size(), 5000);
    QCOMPARE(_display->view()->pictureSize(), QSize(640, 480));
    QCOMPARE(_display->view()->picture().format(), VideoReader::FRAME_FORMAT);

    // The picture is really drawn in the fitted box, the bars stay backdrop.
    const QImage shot = _stage->render();
    shot.save(
        QDir::temp().filePath(QStringLiteral("vessara-video-%1.png").arg(QTest::currentDataTag())));
    // The middle of each bar: on the 800 wide screen x is 80 / 2 = 40 on the left and 800 - 40 =
    // 760 on the right.
    QCOMPARE(shot.pixelColor(expected.x() / 2, expected.center().y()), QColor(20, 60, 40));
    QCOMPARE(shot.pixelColor(screen.width() - expected.x() / 2, expected.center().y()),
             QColor(20, 60, 40));
    int distinct = 0;
    QColor previous;
    // Samples one row, every 20 pixels: on 800x480 that is y = 300 and x = 90, 110 and so on to
    // 710, 32 points. A point counts when it differs from the one before and from the backdrop, so
    // a box of one flat colour gives 1 and fails the check for more than 5.
    for (int x = expected.x() + 10; x < expected.right(); x += 20) {
        const QColor c = shot.pixelColor(x, expected.y() + expected.height() * 5 / 8);
        distinct += c != previous && c != QColor(20, 60, 40) ? 1 : 0;
        previous = c;
    }
    QVERIFY2(distinct > 5, "the fitted box shows no picture");

    // Same-size pictures keep coming without a new report each.
    QSet<qint64> shown;
    // Each poll adds the key of the picture now shown; a picture seen twice does not grow the set,
    // so 10 entries mean 10 different pictures.
    QTRY_VERIFY_WITH_TIMEOUT(
        (shown.insert(_display->view()->picture().cacheKey()), shown.size() >= 10), 10000);
    QCOMPARE(_positions->count(), 1);

    _display->stopVideo();
    QVERIFY(!_screen->contains(_display->view()));
    QVERIFY(!_display->view()->hasPicture());
    // Ten pictures on another reader prove that the stream itself goes on, and the event loop that
    // runs meanwhile gives a late picture the chance to reach the stopped view.
    QVERIFY(streamGoesOn(_live.applicationUrl(), QStringLiteral("rod_04"), 10));
    QVERIFY(!_display->view()->hasPicture());
    QCOMPARE(_positions->count(), 1);
    QCOMPARE(_alerts->count(), 0);
}

void TestVideoDisplay::failuresShowOneAlert_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("alert");
    // The expected text depends on how far the client gets: a server that answers but has no such
    // stream gives the service error, while a peer with which no RTMP connection comes about gives
    // the connection error.
    QTest::newRow("live stream nobody publishes")
        << "live" << LangObj::builtInText(VideoDisplay::SERVICE_ERROR_KEY);
    QTest::newRow("missing on-demand stream")
        << "onDemand" << LangObj::builtInText(VideoDisplay::SERVICE_ERROR_KEY);
    QTest::newRow("refused port") << "refused" << LangObj::CONNECTION_ERROR;
    QTest::newRow("server sending garbage") << "garbage" << LangObj::CONNECTION_ERROR;
    QTest::newRow("silent server past the connect time") << "silent" << LangObj::CONNECTION_ERROR;
}

void TestVideoDisplay::failuresShowOneAlert()
{
    QFETCH(QString, peer);
    QFETCH(QString, alert);
    FakePeer garbage(true);
    FakePeer silent(false);
    AppConfig::STREAM_NAME = QStringLiteral("nobody_publishes_this");
    // The "live" row matches no branch: it keeps the live server set by init() and differs by the
    // unpublished stream name alone.
    if (peer == QLatin1String("onDemand")) {
        AppConfig::VIDEO_URL = _onDemand.applicationUrl();
    } else if (peer == QLatin1String("refused")) {
        AppConfig::VIDEO_URL =
            QStringLiteral("rtmp://127.0.0.1:%1/flvplayback").arg(peers::freePort());
    } else if (peer == QLatin1String("garbage")) {
        QVERIFY(garbage.listen());
        AppConfig::VIDEO_URL = garbage.url();
    } else if (peer == QLatin1String("silent")) {
        QVERIFY(silent.listen());
        AppConfig::VIDEO_URL = silent.url();
    }
    // The silent peer fails only when the connect time runs out, so 1500 ms brings its first alert
    // well inside the 10 s allowed below.
    _display = makeDisplay(1500);
    QSignalSpy attempts(_display.get(), &VideoDisplay::reconnectScheduled);
    QTRY_VERIFY_WITH_TIMEOUT(_alerts->count() >= 1, 10000);
    QCOMPARE(_alerts->first().at(0).toString(), alert);
    // The display keeps trying behind the alert; a failure heard after the
    // first says nothing new.
    QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 3, 20000);
    QCOMPARE(_alerts->count(), 1);
    QCOMPARE(_positions->count(), 0);
    // The notice is for a picture that was there and went away; here none ever came, so the alert
    // stands alone.
    QVERIFY(!_display->lostNotice());
}

void TestVideoDisplay::aVideoModuleThatDoesNotLoad_data()
{
    QTest::addColumn<QByteArray>("content"); // of the module's file; none for no file
    QTest::newRow("no module") << QByteArray();
    QTest::newRow("a file that is no library") << QByteArray("not a library\n");
}

void TestVideoDisplay::aVideoModuleThatDoesNotLoad()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file gets the prefix and ending of a Linux shared library, while setModule() below is
    // given the bare name in the same directory.
    const QString module =
        dir.filePath(QStringLiteral("lib") + VideoReader::MODULE + QStringLiteral(".so"));
    if (!content.isEmpty()) {
        // The file is closed, and so written out, at the end of this block, before a display can
        // try to load it.
        QFile file(module);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString installed = VideoReader::module();
    VideoReader::setModule(dir.filePath(VideoReader::MODULE));
    // The module setting belongs to the whole process, and a failed check returns from the
    // function at once. Restoring in a destructor keeps the later cases from running without the
    // module.
    struct Restore
    {
        QString module;
        ~Restore() { VideoReader::setModule(module); }
    } restore{installed};
    // The stream is there: only the client's own part is missing. The user is
    // told as of a video service that fails, and the display goes on trying.
    _display = makeDisplay();
    QSignalSpy attempts(_display.get(), &VideoDisplay::reconnectScheduled);
    QTRY_VERIFY_WITH_TIMEOUT(_alerts->count() >= 1, 10000);
    QCOMPARE(_alerts->first().at(0).toString(),
             LangObj::builtInText(VideoDisplay::SERVICE_ERROR_KEY));
    QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 3, 20000);
    QCOMPARE(_alerts->count(), 1);
    QCOMPARE(_positions->count(), 0);
    // Once the module can be loaded, the next attempt shows the picture.
    VideoReader::setModule(installed);
    // The same display recovers by its own retrying; nothing is rebuilt or called on it after the
    // module is back.
    QTRY_VERIFY_WITH_TIMEOUT(_positions->count() >= 1, 10000);
    QCOMPARE(_alerts->count(), 1);
}

void TestVideoDisplay::pictureOfNewSizeIsFittedAgain()
{
    AppConfig::STREAM_NAME = QStringLiteral("resizing");
    _display = makeDisplay();
    QList<QRect> fits;
    connect(_display.get(), &VideoDisplay::positionSetted, this,
            [this, &fits] { fits << _display->fitted(); });
    // For 960x540 on the 800x480 screen the width decides: 800 / 960 is 5/6, so the height is 540
    // * 5/6 = 450 and the top bar (480 - 450) / 2 = 15. The 640x480 part gives the box with side
    // bars of 80. Both must turn up, in either order.
    QTRY_VERIFY_WITH_TIMEOUT(
        fits.contains(QRect(0, 15, 800, 450)) && fits.contains(QRect(80, 0, 640, 480)), 15000);
    QCOMPARE(AppConfig::startX, unsigned(_display->fitted().x()));
    QCOMPARE(AppConfig::videoWidth, unsigned(_display->fitted().width()));
    // One report per change, not one per picture.
    QVERIFY2(fits.size() <= 4, qPrintable(QString::number(fits.size())));
    QCOMPARE(_alerts->count(), 0);
}

void TestVideoDisplay::stalledScreenGetsOnlyTheNewestPicture()
{
    VideoReader reader;
    QSignalSpy frames(&reader, &VideoReader::frameReady);
    reader.play(_live.applicationUrl(), QStringLiteral("rod_04"));
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
    // Takes the first picture and clears the count, so that what is found after the pause arrived
    // during it.
    reader.takeFrame();
    frames.clear();
    // The UI thread is busy for two seconds: fifty pictures arrive meanwhile.
    QThread::msleep(2000);
    // While the thread slept no signal could be delivered; this call hands over what was queued.
    // One signal for some fifty pictures shows that the queue does not grow with the stall.
    QCoreApplication::processEvents();
    QCOMPARE(frames.count(), 1);
    const QImage newest = reader.takeFrame();
    // No display has given this reader a box to scale to, so the picture has the stream's own
    // size.
    QCOMPARE(newest.size(), QSize(640, 480));
    // A picture is handed out once: with nothing new waiting, takeFrame() returns a null image.
    QVERIFY(reader.takeFrame().isNull());
    // And the pictures keep coming afterwards.
    connect(&reader, &VideoReader::frameReady, &reader, [&reader] { reader.takeFrame(); });
    frames.clear();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 15, 10000);
    reader.stop();
    QVERIFY(!reader.isRunning());
}

void TestVideoDisplay::destroyReturnsPromptly_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("connecting to a silent server") << "silent";
    QTest::newRow("playing") << "playing";
}

void TestVideoDisplay::destroyReturnsPromptly()
{
    QFETCH(QString, state);
    FakePeer silent(false);
    if (state == QLatin1String("silent")) {
        QVERIFY(silent.listen());
        AppConfig::VIDEO_URL = silent.url();
    }
    _display = makeDisplay();
    // The QPointer turns null when the view is deleted, which shows below that destroy() deletes
    // it and does not merely take it off the screen.
    QPointer<VideoView> view = _display->view();
    if (state == QLatin1String("silent"))
        QTRY_VERIFY_WITH_TIMEOUT(silent.connections >= 1, 5000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(_positions->count() >= 1, 10000);
    // Also guards the wait for 0 further down, which would pass for nothing if the thread were
    // never found by its name.
    QCOMPARE(readerThreads(), 1);

    QElapsedTimer clock;
    clock.start();
    _display->destroy();
    // Not after the connect time runs out: destroy breaks the wait off.
    QVERIFY2(clock.elapsed() < VideoDisplay::CONNECT_TIMEOUT_MS / 2,
             qPrintable(QString::number(clock.elapsed())));
    // The reader has finished when destroy returns; the system thread itself
    // leaves the process's task list a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(readerThreads(), 0, 5000);
    QCOMPARE(_display->view(), nullptr);
    QVERIFY(view.isNull());
    QCOMPARE(_screen->numChildren(), 2);
    // Delivers what the reader may have queued before it ended; none of it may turn into an alert
    // now.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_alerts->count(), 0);
    // Destruction after an explicit destroy() has to work as well.
    _display.reset();
}

void TestVideoDisplay::destroyDuringAHangingNameLookup()
{
    // In a process of its own, where the name server never answers.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hanging-lookup")});
    // Longer than the child's own waits together: 10 s for the first question and 30 s for the
    // reader to end.
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll()).trimmed();
    if (child.exitCode() == HANGING_LOOKUP_UNAVAILABLE)
        QSKIP("no mount and network namespaces here for a name server of the test's own");
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("destroy")))
            qInfo("%s", qPrintable(line));
    // The exit status is checked as well as the code, so a crash of the child fails the case too.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
}

void TestVideoDisplay::firstPictureIsKept()
{
    VideoReader reader;
    QSignalSpy ready(&reader, &VideoReader::frameReady);
    reader.play(_live.applicationUrl(), QStringLiteral("rod_04"));
    // A picture waits in the reader before anybody shows it.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 1, 10000);
    VideoView view(480, 360);
    QSignalSpy rendered(&view, &VideoView::renderStateChanged);
    // The signal for the waiting picture has already gone by, so attach() itself must fetch it.
    // The checks that follow run without the event loop and would not see a picture delivered
    // later.
    view.attach(&reader);
    QVERIFY(view.hasPicture());
    QCOMPARE(view.pictureSize(), QSize(640, 480));
    QCOMPARE(rendered.count(), 1);
    reader.stop();
}

void TestVideoDisplay::pictureComesBackAfterAnOutage_data()
{
    QTest::addColumn<QString>("outage");
    QTest::newRow("publisher stopped") << "publisher";
    QTest::newRow("publisher frozen") << "frozen";
    QTest::newRow("video server stopped") << "server";
}

void TestVideoDisplay::pictureComesBackAfterAnOutage()
{
    QFETCH(QString, outage);
    const QString name = QStringLiteral("comeback");
    RtmpServer server;
    showOwnStream(server, name);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy attempts(_display.get(), &VideoDisplay::reconnectScheduled);

    QElapsedTimer lost;
    lost.start();
    const pid_t publisher = pid_t(server.publisherId(name));
    if (outage == QLatin1String("publisher"))
        QCOMPARE(::kill(publisher, SIGKILL), 0);
    else if (outage == QLatin1String("frozen"))
        QCOMPARE(::kill(publisher, SIGSTOP), 0);
    else
        QCOMPARE(::kill(pid_t(server.processId()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(_display->lostNotice(), 15000);
    qInfo("%s -> the picture is said lost: %lld ms", qPrintable(outage), lost.elapsed());
    QStringList said;
    for (int i = 0; i < _display->lostNotice()->numChildren(); ++i)
        if (auto* text = qobject_cast<UILabel*>(_display->lostNotice()->getChildAt(i)))
            said << text->text();
    QCOMPARE(said, QStringList{LangObj::get(VideoDisplay::VIDEO_LOST_KEY)});
    // The last picture stays under the notice.
    QVERIFY(_display->view()->hasPicture());
    QVERIFY(_display->view()->contains(_display->lostNotice()));

    // Away long enough for a few attempts, and for the waits between them to
    // have grown to the longest where attempts fail at once.
    // A frozen publisher keeps each attempt waiting for its first picture for
    // the whole connect time.
    QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 2, 2 * VideoDisplay::CONNECT_TIMEOUT_MS + 5000);
    if (outage != QLatin1String("frozen"))
        QTRY_VERIFY_WITH_TIMEOUT(attempts.last().at(0).toInt() == VideoDisplay::RETRY_MAX_MS,
                                 20000);
    const qint64 before = _display->view()->picture().cacheKey();
    QElapsedTimer back;
    if (outage == QLatin1String("frozen")) {
        back.start();
        QCOMPARE(::kill(publisher, SIGCONT), 0);
    } else {
        if (outage == QLatin1String("server"))
            QVERIFY2(server.restart(), qPrintable(server.errorString()));
        back.start();
        QVERIFY(server.publish(name));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!_display->lostNotice(), 15000);
    qInfo("%s: publishing again -> picture back: %lld ms", qPrintable(outage), back.elapsed());
    QVERIFY(_display->view()->picture().cacheKey() != before);
    // A picture of the same size: nothing on the screen moves, nothing is alerted.
    QCOMPARE(_positions->count(), 1);
    QCOMPARE(_alerts->count(), 0);
    _display.reset();
    if (outage == QLatin1String("frozen"))
        ::kill(publisher, SIGCONT);
}

// A stream held back for a moment, shorter than the silence that gives it up:
// the picture is marked in its corner, with no notice and no new attempt, and
// the mark goes with the next picture.
void TestVideoDisplay::aPictureThatStandsStillIsMarked()
{
    const QString name = QStringLiteral("stall");
    RtmpServer server;
    showOwnStream(server, name);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy attempts(_display.get(), &VideoDisplay::reconnectScheduled);
    QVERIFY(!_display->stallMark());

    const pid_t publisher = pid_t(server.publisherId(name));
    QVERIFY(::kill(publisher, SIGSTOP) == 0);
    // The last picture to arrive is when the stall starts, whatever the server
    // still had on its way.
    QElapsedTimer still;
    still.start();
    qint64 lastPicture = _display->view()->picture().cacheKey();
    qint64 stillSince = 0;
    while (!_display->stallMark() && still.elapsed() < 4000) {
        QTest::qWait(20);
        if (_display->view()->picture().cacheKey() != lastPicture) {
            lastPicture = _display->view()->picture().cacheKey();
            stillSince = still.elapsed();
        }
    }
    const qint64 marked = still.elapsed() - stillSince;
    ::kill(publisher, SIGCONT);
    QVERIFY2(_display->stallMark(), "the picture stood still and was not marked");
    qInfo("the picture stood still -> marked after %lld ms", marked);
    QVERIFY(marked >= VideoDisplay::STALL_MS - 100 && marked <= 2000);
    QVERIFY(!_display->lostNotice());
    QVERIFY(_display->view()->contains(_display->stallMark()));

    QTRY_VERIFY_WITH_TIMEOUT(!_display->stallMark(), 10000);
    QVERIFY(!_display->lostNotice());
    QCOMPARE(attempts.count(), 0);
    QCOMPARE(_alerts->count(), 0);
    _display.reset();
}

namespace {

// The resolver of this process asks 127.0.0.1, where a name server of the
// test's own never answers: in mount and network namespaces of the process's
// own, made while it has no thread but the first.
bool isolateTheResolver()
{
    // This needs rights that many systems do not grant; a refusal ends as exit code 77, which the
    // parent turns into a skip.
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
        return false;
    // Makes the mounts private, down through the tree. Otherwise the mount over /etc/resolv.conf
    // could spread to the system outside and break its name lookups.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    char path[] = "/tmp/vessara-resolv-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    // One try of 4 s bounds the lookup, so the blocked reader comes free by itself within the 30 s
    // that hangingLookup() allows.
    const char conf[] = "nameserver 127.0.0.1\noptions timeout:4 attempts:1\n";
    // The string's closing zero is left out of the file.
    const bool written = ::write(fd, conf, sizeof conf - 1) == ssize_t(sizeof conf - 1);
    ::close(fd);
    // The bind mount keeps the file alive, so its name in /tmp can be removed straight away,
    // whether or not the mount worked.
    const bool bound = written && ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    if (!bound)
        return false;
    // The loopback of a new network namespace starts down.
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    // The present flags are read first and IFF_UP is added to them, so the others stay as they
    // are. With the loopback down, no question would reach the name server.
    const bool up = sock >= 0 && ::ioctl(sock, SIOCGIFFLAGS, &lo) == 0 &&
                    (lo.ifr_flags |= IFF_UP, ::ioctl(sock, SIOCSIFFLAGS, &lo) == 0);
    if (sock >= 0)
        ::close(sock);
    return up;
}

int hangingLookup()
{
    QUdpSocket nameServer;
    int questions = 0;
    // The port must be taken before the display starts: an unbound port refuses the question, and
    // the lookup would fail at once instead of hanging.
    if (!nameServer.bind(QHostAddress::LocalHost, 53))
        return HANGING_LOOKUP_UNAVAILABLE;
    QObject::connect(&nameServer, &QUdpSocket::readyRead, [&] {
        // Questions are read and counted but never answered, which is what leaves the lookup
        // hanging.
        while (nameServer.hasPendingDatagrams()) {
            nameServer.receiveDatagram();
            ++questions;
        }
    });
    Stage stage(800, 480);
    auto* screen = new DisplayObject;
    stage.addChild(screen);
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;
    AppConfig::VIDEO_URL = QStringLiteral("rtmp://camera.pond.test:1935/flvplayback");
    AppConfig::STREAM_NAME = QStringLiteral("rod_01");
    auto display = std::make_unique<VideoDisplay>(screen);
    // Waiting for the first question makes sure that destroy() falls into the middle of the lookup
    // and not before it.
    if (!QTest::qWaitFor([&] { return questions > 0; }, 10000)) {
        std::printf("the name was never looked up\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    display->destroy();
    const qint64 destroyMs = clock.elapsed();
    display.reset();
    // Used for the printed line only; the verdict rests on the time destroy() took and on the
    // thread ending.
    const bool stillBlocked = readerThreads() == 1;
    clock.restart();
    const bool ended = QTest::qWaitFor([] { return readerThreads() == 0; }, 30000);
    // Hands over anything the late thread still posted, now that the display is gone; a crash here
    // reaches the parent as an abnormal exit.
    QCoreApplication::sendPostedEvents();
    std::printf("destroy during a hanging name lookup returned in %lld ms; the reader, %s, "
                "ended by itself %lld ms later\n",
                destroyMs, stillBlocked ? "still blocked then" : "already gone", clock.elapsed());
    // Success needs both: destroy() back in under a second although the lookup may block for
    // longer, and no reader thread left behind.
    return destroyMs < 1000 && ended ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--hanging-lookup") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Has to come before QApplication, which may start threads: unshare() moves just the
        // calling thread, and the ones already running would keep the old resolver file and
        // network.
        if (!isolateTheResolver())
            return HANGING_LOOKUP_UNAVAILABLE;
        QApplication app(argc, argv);
        return hangingLookup();
    }
    QApplication app(argc, argv);
    TestVideoDisplay test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videodisplay.moc"
