#include "app/lang/LangObj.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/socket/SocketControl.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/StatusRequester.h"
#include "app/view/ArrowsView.h"
#include "app/view/ChatView.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/pusher/PusherChannel.h"
#include "platform/pusher/PusherClient.h"
#include "ui/dialog/PopUpView.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "FaultProxy.h"
#include "FishingSession.h"
#include "PeerProcess.h"
#include "PondDeployment.h"
#include "ReviewScreens.h"
#include "ScreenSaverBus.h"
#include "ShownToasts.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <csignal>
#include <memory>
#include <thread>

namespace {

// A push server that takes the WebSocket handshake and then says nothing, not
// even "pusher:connection_established": a broken deployment, or a front that
// answers the upgrade itself and reaches no realtime service behind it.
class SilentPushServer : public QObject
{
public:
    SilentPushServer() : _server(QStringLiteral("silent"), QWebSocketServer::NonSecureMode)
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                ++_accepted;
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    // WebSockets opened in all.
    int accepted() const { return _accepted; }

private:
    QWebSocketServer _server;
    int _accepted = 0;
};

} // namespace

// A paid period against the pond, soketi and nginx-rtmp while the test breaks
// what a phone's connection breaks: the rod connection, the push connection.
// The period must go on where the service says it does, and the user must be
// told when the rod cannot be moved.
class tst_faults : public QObject, public ClientFixture
{
    Q_OBJECT

    PondDeployment peers;
    SoketiProcess& soketi = peers.soketi;
    PondProcess& pond = peers.pond;
    RtmpServer& rtmp = peers.rtmp;
    ScreenSaverBus desktop;
    QString ticket;
    std::unique_ptr<ShownToasts> toasts;
    // Between the client and the service, and the client and the push service,
    // for the tests that put faults there.
    std::unique_ptr<FaultProxy> serviceFront;
    std::unique_ptr<FaultProxy> pushFront;

    // Packets the rod server accepted for rod 1, by command.
    int accepted(int command) const { return pond.accepted(1, command); }

    bool subscribed(const QString& channel) const
    {
        PusherChannel* c = game()->pusher()->channels().value(channel);
        return c && c->isSubscribed();
    }

    bool controlsLive() const
    {
        return game()->fishing() && game()->socket() && game()->socket()->connected &&
               game()->arrows() && game()->arrows()->isActive();
    }

    // The fishing screen on rod 1 as the service has it now; with `pushes`,
    // once the rod's channel is heard.
    void enterGame(const QSize& size = QSize(800, 480), bool pushes = true)
    {
        DataState::roddata = FishingSession::ask([](ProxyController& s) { s.update_status(1); });
        root = FishingSession::openScreen(size);
        toasts = std::make_unique<ShownToasts>(stage());
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        if (pushes)
            QTRY_VERIFY_WITH_TIMEOUT(subscribed(QStringLiteral("rod1")), 10000);
    }

    // A period of demo's on rod 1, begun by the operator, and the screen fishing
    // it; `ticket` becomes its guid.
    void enterRunningPeriod(bool pushes = true)
    {
        const QJsonObject period =
            pond.admin(QStringLiteral("/admin/period/start"), {{"rod", "1"}, {"login", "demo"}});
        ticket = period.value("guid").toString();
        QVERIFY(!ticket.isEmpty());
        enterGame(QSize(800, 480), pushes);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(accepted(AppConfig::STATUS), 1, 10000);
    }

    // The client reaches the service and the push service through proxies of
    // the test's own; the rod server keeps the connections of a period that
    // ended, as one that only drops stale packets does, so that nothing but
    // the service's word stops the rod.
    void throughFaultProxies()
    {
        serviceFront = std::make_unique<FaultProxy>(QStringLiteral("127.0.0.1"), pond.httpPort());
        pushFront = std::make_unique<FaultProxy>(QStringLiteral("127.0.0.1"), soketi.port());
        AppConfig::PHP_SERVER = serviceFront->base();
        AppConfig::PUSHER_OPTIONS.port = pushFront->port();
        QVERIFY(ServiceAnswer::succeeded(
            pond.admin(QStringLiteral("/admin/rod/ended"), {{"close", "0"}})));
    }

    // The rod has stopped for the period that ended: the screen left it and
    // the rod server saw its connection go, so the arrow still held sends
    // nothing more on the ended ticket.
    void rodStoppedAfterTheEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing(), 40000);
        QVERIFY(!game()->socket());
        QTRY_VERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        QTRY_COMPARE(pond.rodConnections(), 0);
        QVERIFY(!game()->reconnectingRod());
    }

    // Holding the up arrow moves the rod: the rod server counts it.
    void rodMoves()
    {
        const int before = accepted(AppConfig::MOVE_N);
        KeyState::isUp = true;
        QTRY_VERIFY_WITH_TIMEOUT(accepted(AppConfig::MOVE_N) >= before + 3, 10000);
        KeyState::isUp = false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QVERIFY2(peers.start(), qPrintable(peers.errorString()));
        peers.apply();
    }

    void init()
    {
        LangObj::reset();
        toasts.reset();
        QVERIFY(FishingSession::begin(peers, QStringLiteral("demo")));
    }

    void cleanup()
    {
        closeClient();
        serviceFront.reset();
        pushFront.reset();
        // Nothing holds the screen once the screen is gone.
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }

    void rodConnectionBrokenByTheServerComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed") << "close";
        QTest::newRow("reset") << "reset";
    }
    void rodConnectionBrokenByTheServerComesBack()
    {
        QFETCH(QString, how);
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        rodMoves();

        QElapsedTimer outage;
        outage.start();
        QCOMPARE(pond.admin(QStringLiteral("/admin/rod/drop"), {{"rod", "1"}, {"how", how}})
                     .value("dropped")
                     .toInt(),
                 1);
        // The controls go with the connection, the period does not.
        QTRY_VERIFY_WITH_TIMEOUT(!game()->socket() || !game()->socket()->connected, 5000);
        QVERIFY(game()->fishing());
        QCOMPARE(desktop.inhibitions().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive(), 10000);
        qInfo("rod connection %s by the server -> controls back: %lld ms", qPrintable(how),
              outage.elapsed());
        QCOMPARE(game()->ticket(), ticket);
        // The status packet opens the new connection as it opened the first.
        QTRY_COMPARE_WITH_TIMEOUT(accepted(AppConfig::STATUS), 2, 10000);
        rodMoves();
        QCOMPARE(pond.rodCommands().value("ignored").toInt(), 0);
        // The service kept the period running, so the user heard of the fault.
        QVERIFY2(toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))),
                 qPrintable(toasts->joined()));
        QVERIFY(toasts->contains(LangObj::get(QStringLiteral("and_rod_back"))));
        QVERIFY(!game()->entryDialog());
    }

    void periodEndStopsFishingWithoutAFaultMessage()
    {
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        // The screen stays on while the paid period runs.
        QTRY_COMPARE(desktop.inhibitions().size(), 1);
        QCOMPARE(desktop.inhibitions().at(0).reason,
                 LangObj::get(QStringLiteral("and_keep_awake")));
        // Ending a period closes its rod connection too; that is no fault.
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing(), 10000);
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
        QVERIFY(!game()->reconnectingRod());
        QVERIFY(!game()->socket());
        QTRY_VERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        QVERIFY2(!toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))),
                 qPrintable(toasts->joined()));
        QTRY_COMPARE(pond.rodCommands().value("connections").toInt(), 0);
        // The operator's line sent just after the end still reaches the chat.
        QCOMPARE(soketi.trigger(ticket, QStringLiteral("msg"),
                                QStringLiteral("{\"msg\":\"Удачи в следующий раз\"}")),
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(game()->chat()->lines(ChatView::OPERATOR),
                                  QStringList{QStringLiteral("Удачи в следующий раз")}, 10000);
    }

    void periodEndedWhileTheConnectionWasDown()
    {
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        pond.admin(QStringLiteral("/admin/rod/drop"), {{"rod", "1"}, {"how", "reset"}});
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing(), 10000);
        QVERIFY(!game()->reconnectingRod());
        QTRY_VERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
    }

    void aNewPeriodOfTheSameUserIsFishedWithItsTicket()
    {
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        // The operator ends the period and gives demo a new one. Both calls are
        // made while the screen hears nothing, so that the first status it asks
        // for already names the new period.
        QJsonObject next;
        std::thread([&] {
            pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
            next = pond.admin(QStringLiteral("/admin/period/start"),
                              {{"rod", "1"}, {"login", "demo"}});
        }).join();
        const QString nextTicket = next.value("guid").toString();
        QVERIFY2(!nextTicket.isEmpty(), qPrintable(QJsonDocument(next).toJson()));
        QVERIFY(nextTicket != ticket);

        QTRY_COMPARE_WITH_TIMEOUT(game()->ticket(), nextTicket, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(accepted(AppConfig::STATUS), 2, 10000);
        rodMoves();
        QCOMPARE(pond.rodCommands().value("ignored").toInt(), 0);
        // The new period's operator chat is heard.
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(nextTicket), 10000);
        QVERIFY2(!toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))),
                 qPrintable(toasts->joined()));
    }

    void reservationDueWhilePushesWereDownBeginsFishing()
    {
        // Someone else fishes rod 1; demo has reserved the next period.
        pond.admin(QStringLiteral("/admin/period/start"),
                   {{"rod", "1"}, {"login", "angler"}, {"seconds", "3600"}});
        const QJsonObject reserved = FishingSession::ask(
            [](ProxyController& s) { s.startFishing(1, 1, ServiceRequests::userPhone(), 1, 0); });
        QVERIFY2(reserved.value("result").toBool(), qPrintable(QJsonDocument(reserved).toJson()));
        enterGame();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::WAITING);

        // The push service goes away; meanwhile the running period ends and
        // demo's begins, and the push that says so reaches nobody.
        QVERIFY(::kill(pid_t(soketi.processId()), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!subscribed(QStringLiteral("rod1")), 10000);
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QVERIFY(!game()->fishing());

        QVERIFY2(soketi.restart(), qPrintable(soketi.errorString()));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive(), 15000);
        qInfo("push service back -> the period that began meanwhile is fished: %lld ms",
              back.elapsed());
        QVERIFY(!game()->entryDialog());
        QTRY_COMPARE_WITH_TIMEOUT(accepted(AppConfig::STATUS), 1, 10000);
        rodMoves();
    }

    void pushesComeBackSoonAfterALongOutage()
    {
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        auto* client = game()->pusher()->findChild<PusherClient*>();
        QVERIFY(client);
        QSignalSpy waits(client, &PusherClient::reconnectScheduled);
        QVERIFY(::kill(pid_t(soketi.processId()), SIGKILL) == 0);
        // Out long enough for the waits between attempts to have grown to the
        // longest.
        const int longest = AppConfig::PUSHER_OPTIONS.maxReconnectDelayMs;
        QTRY_VERIFY_WITH_TIMEOUT(!waits.isEmpty() && waits.last().at(0).toInt() == longest,
                                 4 * longest + 10000);
        QSignalSpy statusAnswered(game()->statusRequests(), &ProxyLayer::finished);
        QVERIFY2(soketi.restart(), qPrintable(soketi.errorString()));
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(QStringLiteral("rod1")), 2 * longest + 10000);
        qInfo("push service back after %d ms waits -> rod channel subscribed: %lld ms", longest,
              back.elapsed());
        // The period went on meanwhile: the status asked once the channel is
        // back says so, and the rod still moves.
        QTRY_VERIFY_WITH_TIMEOUT(!statusAnswered.isEmpty(), 10000);
        QVERIFY(game()->fishing());
        QVERIFY(controlsLive());
        rodMoves();
    }

    void periodEndedInAServiceOutageIsHeardWhenItAnswers_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("answers 500") << int(FaultProxy::Mode::Answer500);
        QTest::newRow("refuses connections") << int(FaultProxy::Mode::Refuse);
    }
    // The service fails while the period ends there: the push arrives, the
    // status it asks for cannot be had. Once the service answers again the end
    // is heard without another push, and the rod stops.
    void periodEndedInAServiceOutageIsHeardWhenItAnswers()
    {
        QFETCH(int, fault);
        throughFaultProxies();
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        KeyState::isUp = true;
        QTRY_VERIFY_WITH_TIMEOUT(accepted(AppConfig::MOVE_N) >= 3, 10000);
        QSignalSpy failed(game()->status(), &StatusRequester::failed);
        serviceFront->setMode(FaultProxy::Mode(fault));
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        // Asked, and asked again: nobody can tell yet.
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 2, 15000);
        QVERIFY(game()->fishing());
        QVERIFY(pond.rodCommands().value("ignored").toInt() > 0);

        serviceFront->setMode(FaultProxy::Mode::Pass);
        rodStoppedAfterTheEnd();
        KeyState::isUp = false;
    }

    // The push path goes silent (no close, no error) and the period ends
    // meanwhile: the screen finds the silence, asks the service and stops the
    // rod; once the path carries again it listens again.
    void silentPushPathIsFoundAndThePeriodEndHeard()
    {
        throughFaultProxies();
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        KeyState::isUp = true;
        QTRY_VERIFY_WITH_TIMEOUT(accepted(AppConfig::MOVE_N) >= 3, 10000);
        QSignalSpy lost(game()->pusher(), &ProxyPusher::connectionLost);
        pushFront->setMode(FaultProxy::Mode::Stall);
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        rodStoppedAfterTheEnd();
        KeyState::isUp = false;
        QVERIFY(!lost.isEmpty());

        pushFront->setMode(FaultProxy::Mode::Pass);
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(QStringLiteral("rod1")), 30000);
        // Pushes reach the screen again: a new period is heard of at once.
        QVERIFY(FishingSession::startPeriod(pond, game(), QStringLiteral("demo"), 1800));
    }

    void pushPathDownAcrossThePeriodsEndIsCaughtWithinSeconds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("push service gone") << "gone";
        QTest::newRow("replaced by a server that never establishes") << "replaced";
        QTest::newRow("never established") << "never";
    }
    // The push path is down and stays down while the period ends: no push can
    // say so, the rod server keeps the connection of the ended period, and the
    // status asked when the path was lost said the period went on. The end is
    // shown within a few seconds all the same, and the rod stops.
    void pushPathDownAcrossThePeriodsEndIsCaughtWithinSeconds()
    {
        QFETCH(QString, fault);
        SilentPushServer silent;
        throughFaultProxies();
        if (fault == QLatin1String("never"))
            pushFront->setPeer(QStringLiteral("127.0.0.1"), silent.port());
        enterRunningPeriod(fault != QLatin1String("never"));
        if (QTest::currentTestFailed())
            return;
        KeyState::isUp = true;
        QTRY_VERIFY_WITH_TIMEOUT(accepted(AppConfig::MOVE_N) >= 3, 10000);
        QSignalSpy answered(game()->statusRequests(), &ProxyLayer::finished);
        if (fault == QLatin1String("gone")) {
            pushFront->setMode(FaultProxy::Mode::Refuse);
        } else if (fault == QLatin1String("replaced")) {
            pushFront->setPeer(QStringLiteral("127.0.0.1"), silent.port());
            // The connection up now is cut, as the old server went.
            pushFront->setMode(FaultProxy::Mode::Refuse);
            pushFront->setMode(FaultProxy::Mode::Pass);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!subscribed(QStringLiteral("rod1")), 10000);
        if (fault != QLatin1String("gone"))
            QTRY_VERIFY_WITH_TIMEOUT(silent.accepted() >= 1, 10000);
        // What the screen asked since says the period goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), 10000);
        QVERIFY(game()->fishing());

        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QVERIFY(ServiceAnswer::succeeded(
            pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}})));
        QTRY_VERIFY_WITH_TIMEOUT(game()->endNotice()->shown(), 15000);
        const qint64 shownAfter = sinceEnd.elapsed();
        qInfo("push path %s, period ended -> the end shown: %lld ms", qPrintable(fault),
              shownAfter);
        QVERIFY2(shownAfter <= 6000, qPrintable(QString::number(shownAfter)));
        // Nothing but the service's word told it.
        QVERIFY(!subscribed(QStringLiteral("rod1")));
        rodStoppedAfterTheEnd();
        KeyState::isUp = false;
        // No period, nothing to watch for: the service is not asked over and over.
        QVERIFY(!game()->status()->polling());
    }

    void leavingStopsEverything()
    {
        enterRunningPeriod();
        if (QTest::currentTestFailed())
            return;
        pond.admin(QStringLiteral("/admin/rod/drop"), {{"rod", "1"}, {"how", "reset"}});
        QTRY_VERIFY(game()->reconnectingRod());
        QPointer<GameState> leaving = game();
        ProxyPusher* pusher = leaving->pusher();
        QTRY_COMPARE(desktop.inhibitions().size(), 1);
        const qsizetype givenBack = desktop.released().size();
        root->setCurrentState(new GameState(root.get(), stage()));
        QVERIFY(leaving);
        QVERIFY(!leaving->socket());
        QVERIFY(pusher->channels().isEmpty());
        // Nothing of the screen left behind waits to run: no reconnection, no
        // poll, no command loop.
        for (const QTimer* timer : leaving->findChildren<QTimer*>()) {
            // A request given up waits for its deletion; its timers lead nowhere.
            const QObject* owner = timer->parent();
            while (owner && !qobject_cast<const QNetworkReply*>(owner))
                owner = owner->parent();
            if (auto* reply = qobject_cast<const QNetworkReply*>(owner);
                reply && reply->isFinished())
                continue;
            QVERIFY2(!timer->isActive(), qPrintable(timer->parent()->metaObject()->className()));
        }
        for (const SocketControl* socket : leaving->findChildren<SocketControl*>())
            QVERIFY(!socket->connected);
        // And the screen itself goes, with all it made.
        QTRY_VERIFY(!leaving);
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive(), 10000);
        // The screen left behind gave its hold on the screen back.
        QTRY_COMPARE(desktop.released().size(), givenBack + 1);
        QTRY_COMPARE(desktop.inhibitions().size(), 1);
    }

    void screens_data() { ReviewScreens::sizes(); }
    // The fishing screen while the rod and then the video are lost, for review.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        pond.admin(QStringLiteral("/admin/period/start"), {{"rod", "1"}, {"login", "demo"}});
        enterGame(size);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive(), 20000);
        // The rod server out of reach for as long as the pictures take.
        const int rodPort = AppConfig::PORT;
        AppConfig::PORT = peers::freePort();
        pond.admin(QStringLiteral("/admin/rod/drop"), {{"rod", "1"}, {"how", "reset"}});
        QTRY_VERIFY_WITH_TIMEOUT(toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))),
                                 10000);
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("game_rod_lost"), size, 300));
        // The toast gone, the mark stays.
        QTRY_VERIFY_WITH_TIMEOUT(!toasts->anyShown(), 10000);
        QVERIFY(game()->arrows()->linkLostMark());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("game_rod_outage"), size, 300));
        AppConfig::PORT = rodPort;
        QTRY_VERIFY_WITH_TIMEOUT(controlsLive() && !game()->arrows()->linkLostMark(), 20000);
        QVERIFY(::kill(pid_t(rtmp.publisherId(QStringLiteral("rod_01"))), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(game()->video()->lostNotice(), 10000);
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("game_video_lost"), size, 300));
        QVERIFY(rtmp.publish(QStringLiteral("rod_01")));
        QTRY_VERIFY_WITH_TIMEOUT(!game()->video()->lostNotice(), 15000);
    }
};

QTEST_MAIN(tst_faults)
#include "tst_faults.moc"
