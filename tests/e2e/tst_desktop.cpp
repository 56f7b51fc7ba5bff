#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/timer/FishingTimer.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIInputField.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "DesktopScreen.h"
#include "FishingSession.h"
#include "HttpRecorder.h"
#include "PondDeployment.h"
#include "ReviewScreens.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>

#include <memory>

#include <unistd.h>

// The desktop client against the demo's deployment, as a user at a desktop
// whose system speaks English has it: the sign-in typed and sent with Enter,
// the fishing screen in a window larger than the stage, and the window closed
// in the middle of a paid period.
class tst_desktop : public QObject, public ClientFixture
{
    Q_OBJECT

    PondDeployment peers;
    PondProcess& pond = peers.pond;

    StageView* view() const { return root->view(); }

    QPointF centreOf(const DisplayObject* o) const
    {
        return o->mapToScene(o->localBounds().center());
    }
    void click(const DisplayObject* o)
    {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->windowPoint(centreOf(o)));
    }

    // The client started as `vessara` starts it, in its window.
    void start(const QSize& window = QSize(800, 480))
    {
        root = std::make_unique<vessara_android>(QSize(800, 480), true);
        root->init();
        QVERIFY(QTest::qWaitForWindowActive(view()));
        if (window != view()->size()) {
            view()->resize(window);
            QTRY_COMPARE(view()->viewport()->size(), window);
        }
        QTRY_VERIFY_WITH_TIMEOUT(current<LoginState>() && current<LoginState>()->isFormShown(),
                                 10000);
    }

    // Typed into the form and sent with Enter.
    void signIn(const QString& login, const QString& password)
    {
        click(current<LoginState>()->loginFieldForTest());
        QTest::keyClicks(view(), login);
        QTest::keyClick(view(), Qt::Key_Tab);
        QTest::keyClicks(view(), password);
        QTest::keyClick(view(), Qt::Key_Return);
    }

    // Signed in as demo, given rod 1, and fishing in a period the service started.
    void fish(const QSize& window = QSize(800, 480))
    {
        start(window);
        signIn(QStringLiteral("demo"), QStringLiteral("demo"));
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), 10000);
        click(current<ChoosePlaceState>()->button());
        QTRY_VERIFY_WITH_TIMEOUT(game() && game()->screenBuilt(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 10000);
        QVERIFY(FishingSession::startPeriod(pond, game(), QStringLiteral("demo"), 900));
        QTRY_VERIFY(game()->arrows() && game()->arrows()->isActive());
    }

    QStringList channels()
    {
        QStringList out;
        if (!peers.soketi.occupiedChannels(&out))
            return {QStringLiteral("(soketi did not answer)")};
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(peers.start(), qPrintable(peers.errorString()));
    }

    void init()
    {
        KeyState::clear();
        EnterDialog::isReserve = 0;
        DataState::reset();
        AppConfig::HASH_KEY.clear();
        peers.apply();
        QVERIFY(pond.admin(QStringLiteral("/admin/reset")).value("result").toBool());
    }

    void cleanup() { closeClient(); }

    void theClientsRequestsAskForTheSystemsLanguage()
    {
        HttpRecorder service;
        service.answerWith(R"({"result":true,"closed":false,"broken":false})");
        AppConfig::PHP_SERVER = service.base();
        start();
        QVERIFY(!service.requests().isEmpty());
        // Qt names the system's language itself, first; the test runs in British English.
        const QString system = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
        QCOMPARE(system, QStringLiteral("en-GB"));
        for (const HttpRecorder::Request& r : service.requests())
            QCOMPARE(QString::fromLatin1(r.acceptLanguage.split(',').first().trimmed()), system);
    }

    void aRefusedSignInIsInTheClientsLanguage()
    {
        start();
        signIn(QStringLiteral("demo"), QStringLiteral("not the password"));
        QTRY_VERIFY_WITH_TIMEOUT(Alert::isShown(), 10000);
        QCOMPARE(Alert::shownMessage(), QStringLiteral("Wrong login or password"));
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(AppConfig::HASH_KEY.isEmpty());
    }

    void theFishingScreenInALargerWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void theFishingScreenInALargerWindow()
    {
        QFETCH(QSize, window);
        fish(window);
        // The video is drawn at its size in the window, not scaled at every picture.
        VideoDisplay* video = game()->findChild<VideoDisplay*>();
        QVERIFY(video && video->view());
        const QSize shown =
            view()->mapFromScene(video->view()->sceneBoundingRect()).boundingRect().size();
        QTRY_VERIFY_WITH_TIMEOUT(video->view()->hasPicture(), 10000);
        QTRY_VERIFY(std::abs(video->view()->picture().width() - shown.width()) <= 2 &&
                    std::abs(video->view()->picture().height() - shown.height()) <= 2);

        // A press on the up arrow where the window shows it holds it: the rod
        // server hears of it.
        const int before = pond.accepted(1, AppConfig::MOVE_N);
        DisplayObject* up = game()->arrows()->upArrow();
        const QPoint at = view()->windowPoint(centreOf(up));
        QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(KeyState::isUp);
        QTRY_VERIFY_WITH_TIMEOUT(pond.accepted(1, AppConfig::MOVE_N) > before, 10000);
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!KeyState::isUp);
        // Two fingers there hold two arrows.
        static QPointingDevice* fingers =
            QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        const QPoint right = view()->windowPoint(centreOf(game()->arrows()->rightArrow()));
        QTest::touchEvent(view()->viewport(), fingers).press(0, at).press(1, right);
        QVERIFY(KeyState::isUp && KeyState::isRight);
        QTRY_VERIFY_WITH_TIMEOUT(pond.accepted(1, AppConfig::MOVE_NE) > 0, 10000);
        QTest::touchEvent(view()->viewport(), fingers).release(0, at).release(1, right);
        QVERIFY(!KeyState::isUp && !KeyState::isRight);
        if (!ReviewScreens::folder().isEmpty())
            QVERIFY(ReviewScreens::saveWindow(*view(), QStringLiteral("fishing"), 500));
    }

    void closingTheWindowDuringAPeriodEndsTheScreen()
    {
        fish();
        const QString ticket = game()->ticket();
        QTRY_COMPARE_WITH_TIMEOUT(pond.rodConnections(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(channels().contains(QStringLiteral("rod1")) &&
                                     channels().contains(ticket) &&
                                     channels().contains(AppConfig::COMMONCHAT_CHANNEL),
                                 10000);
        QPointer<VideoDisplay> video = game()->findChild<VideoDisplay*>();
        QVERIFY(video);
        QPointer<GameState> screen = game();

        QVERIFY(view()->close());
        QVERIFY(!root->currentState());
        // Left as a switch leaves it: the rod socket, the channels and the video end.
        QTRY_COMPARE_WITH_TIMEOUT(pond.rodConnections(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!channels().contains(QStringLiteral("rod1")) &&
                                     !channels().contains(ticket) &&
                                     !channels().contains(AppConfig::COMMONCHAT_CHANNEL),
                                 10000);
        QVERIFY2(channels().isEmpty(), qPrintable(channels().join(QLatin1Char(' '))));
        QTRY_VERIFY(!video);
        QTRY_VERIFY(!screen);
        QVERIFY(!KeyState::isUp);
    }
};

int main(int argc, char* argv[])
{
    // The user's system speaks English, whatever the machine's says. Qt reads
    // the system's language while its libraries load, before main(): the test
    // starts itself again with it.
    const QByteArray english = "en_GB.UTF-8";
    if (qgetenv("LC_ALL") != english) {
        qputenv("LC_ALL", english);
        qputenv("LANG", english);
        qputenv("LANGUAGE", "en_GB");
        ::execv("/proc/self/exe", argv);
        return 127;
    }
    DesktopScreen::use();
    QApplication app(argc, argv);
    tst_desktop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
