#include "app/lang/LangObj.h"
#include "app/proxy/ServiceRequests.h"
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

#include "ClientFixture.h"
#include "LogCapture.h"
#include "PondDeployment.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

// The whole path a user takes, against the pond, soketi and nginx-rtmp: sign in
// with a demo account, take the rod the service gives, see its camera, buy time,
// hold an arrow, and the service ending the period. With the client's log turned
// on all the way, as for a field problem, and not one credential in it.
class tst_demo_path : public QObject, public ClientFixture
{
    Q_OBJECT

    PondDeployment peers;
    PondProcess& pond = peers.pond;
    SoketiProcess& soketi = peers.soketi;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(peers.start(), qPrintable(peers.errorString()));
        peers.apply();
    }

    void cleanupTestCase() { closeClient(); }

    void signInBuyFishAndStop()
    {
        LogCapture log;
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

        // The rod server counts what it accepted, by command.
        auto accepted = [this](int command) { return pond.accepted(1, command); };
        QTRY_COMPARE_WITH_TIMEOUT(accepted(AppConfig::STATUS), 1, 10000);
        KeyState::isUp = true;
        QTRY_VERIFY_WITH_TIMEOUT(accepted(AppConfig::MOVE_N) >= 3, 10000);
        KeyState::isUp = false;
        QCOMPARE(accepted(AppConfig::STATUS), 1);
        QCOMPARE(pond.rodCommands().value("ignored").toInt(), 0);
        // The first price of the list: half an hour for 30 coins.
        QCOMPARE(balance(), balanceBefore - 30);

        // The service ends the period: the screen hears of it and stops.
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!game->fishing(), 10000);
        QTRY_VERIFY(game->entryDialog());
        QCOMPARE(game->entryDialog()->form(), EnterDialog::FREE);

        // The log tells the story, without a credential in it.
        const QString text = log.text();
        QVERIFY(text.contains(QLatin1String("vessara.net: ProxyLayer answer:")));
        QVERIFY(text.contains(QLatin1String("/service/online/?auth_hash=***")));
        QVERIFY(text.contains(QLatin1String("\"auth_hash\":\"***\"")));
        for (const QString& secret :
             {AppConfig::HASH_KEY, pond.secret(), soketi.key(), soketi.secret(),
              ServiceRequests::loginSignature(QStringLiteral("demo"), QStringLiteral("demo")),
              QString(QStringLiteral("password=demo"))}) {
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!text.contains(secret), qPrintable(secret));
        }
        static const QRegularExpression clearValue(QStringLiteral(
            "(\"(auth_hash|sig|password)\":\"|(?<![A-Za-z0-9_])(auth_hash|sig|password)=)"
            "(?!\\*\\*\\*)"));
        const QRegularExpressionMatch clear = clearValue.match(text);
        QVERIFY2(!clear.hasMatch(), qPrintable(text.mid(clear.capturedStart() - 40, 120)));
    }
};

QTEST_MAIN(tst_demo_path)
#include "tst_demo_path.moc"
