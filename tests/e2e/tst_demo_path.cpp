#include "app/lang/LangObj.h"
#include "app/socket/SocketControl.h"
#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIInputField.h"
#include "vessara_android.h"

#include "PeerProcess.h"
#include "PondProcess.h"
#include "RtmpServer.h"

#include <QTest>

#include <memory>

// The whole path a user takes, against the pond, soketi and nginx-rtmp: sign in
// with a demo account, take the rod the service gives, see its camera, buy time,
// hold an arrow, and the service ending the period.
class tst_demo_path : public QObject
{
    Q_OBJECT

    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;
    std::unique_ptr<vessara_android> root;

    Stage* stage() const { return root->stage(); }
    template <typename T> T* current() const { return qobject_cast<T*>(root->currentState()); }
    void tap(const DisplayObject* o) { stage()->tapAt(o->mapToScene(o->localBounds().center())); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(soketi.start(), qPrintable(soketi.errorString()));
        QVERIFY2(pond.start(soketi), qPrintable(pond.errorString()));
        QVERIFY2(rtmp.start(), qPrintable(rtmp.errorString()));
        QVERIFY2(rtmp.publish(QStringLiteral("rod_01")), qPrintable(rtmp.errorString()));
        QVERIFY2(rtmp.waitPlayable(QStringLiteral("rod_01")), qPrintable(rtmp.errorString()));

        AppConfig::PHP_SERVER = pond.base();
        AppConfig::SECRET_KEY = pond.secret();
        AppConfig::SERVER = QStringLiteral("127.0.0.1");
        AppConfig::PORT = pond.rodPort();
        AppConfig::DOMAIN_POLICY_PATH = QStringLiteral("127.0.0.1");
        AppConfig::VIDEO_URL = rtmp.applicationUrl();
        AppConfig::PUSHER_OPTIONS.key = soketi.key();
        AppConfig::PUSHER_OPTIONS.host = QStringLiteral("127.0.0.1");
        AppConfig::PUSHER_OPTIONS.port = soketi.port();
        AppConfig::PUSHER_OPTIONS.origin = pond.base();
    }

    void cleanupTestCase()
    {
        Alert::close();
        root.reset();
        KeyState::clear();
    }

    void signInBuyFishAndStop()
    {
        LangObj::reset();
        DataState::reset();
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        AppConfig::lang = QStringLiteral("ru");
        root->setCurrentState(new LoginState(root.get(), stage()));
        QTRY_VERIFY_WITH_TIMEOUT(current<LoginState>()->isFormShown(), 10000);

        current<LoginState>()->loginFieldForTest()->setLabel(QStringLiteral("demo"));
        current<LoginState>()->passwordFieldForTest()->setLabel(QStringLiteral("demo"));
        tap(current<LoginState>()->loginButtonForTest());
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), 10000);
        QVERIFY(!AppConfig::HASH_KEY.isEmpty());

        tap(current<ChoosePlaceState>()->button());
        QTRY_VERIFY_WITH_TIMEOUT(current<GameState>(), 10000);
        GameState* game = current<GameState>();
        QCOMPARE(AppConfig::STREAM_NAME, QStringLiteral("rod_01"));
        QTRY_VERIFY_WITH_TIMEOUT(game->screenBuilt(), 20000);
        QCOMPARE(AppConfig::startX, 80u);
        QCOMPARE(AppConfig::videoWidth, 640u);
        QTRY_VERIFY(game->entryDialog());
        QCOMPARE(game->entryDialog()->form(), EnterDialog::FREE);

        auto balance = [this] {
            return pond.admin(QStringLiteral("/admin/state"))
                .value("users")
                .toObject()
                .value("demo")
                .toObject()
                .value("balance")
                .toInt();
        };
        const int balanceBefore = balance();
        tap(game->entryDialog());
        QTRY_VERIFY_WITH_TIMEOUT(game->buyDialog(), 10000);
        tap(game->buyDialog()->buyButton());
        QTRY_VERIFY_WITH_TIMEOUT(game->fishing() && game->socket() && game->socket()->connected,
                                 10000);
        QTest::qWait(300);

        KeyState::isUp = true;
        QTest::qWait(1000);
        KeyState::isUp = false;
        QTest::qWait(300);
        const QJsonObject counts = pond.admin(QStringLiteral("/admin/rod_commands"));
        const QJsonObject rod1 = counts.value("rods").toObject().value("1").toObject();
        QCOMPARE(rod1.value(QString::number(AppConfig::STATUS)).toInt(), 1);
        const int moves = rod1.value(QString::number(AppConfig::MOVE_N)).toInt();
        QVERIFY2(moves >= 15 && moves <= 21, qPrintable(QString::number(moves)));
        QCOMPARE(counts.value("ignored").toInt(), 0);
        // The first price of the list: half an hour for 30 coins.
        QCOMPARE(balance(), balanceBefore - 30);

        // The service ends the period: the screen hears of it and stops.
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!game->fishing(), 10000);
        QTRY_VERIFY(game->entryDialog());
        QCOMPARE(game->entryDialog()->form(), EnterDialog::FREE);
    }
};

QTEST_MAIN(tst_demo_path)
#include "tst_demo_path.moc"
