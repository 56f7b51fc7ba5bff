#include "app/events/DialogEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/RequestGate.h"
#include "app/socket/SocketControl.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/state/StatusRequester.h"
#include "app/timer/FishingTimer.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/ChatView.h"
#include "app/view/ClipControl.h"
#include "app/view/ToolsPanel.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "net/packets/PacketByteArray.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Stage.h"
#include "platform/pusher/PusherChannel.h"
#include "platform/timer/MonotonicClock.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "FaultProxy.h"
#include "HeldControls.h"
#include "HttpRecorder.h"
#include "PeerProcess.h"
#include "PeerSettings.h"
#include "RecordingRodServer.h"
#include "ReviewScreens.h"
#include "RtmpServer.h"
#include "ShownToasts.h"
#include "StagePoints.h"
#include "StallingRodServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

const QString TICKET = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString OTHER_TICKET = QStringLiteral("fedcba9876543210fedcba9876543210");

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject rod(const QString& status, const QString& guid = QString())
{
    QJsonObject r{{"result", true},    {"rod_id", 3},          {"stream_name", "rod_03"},
                  {"rstatus", status}, {"rstart", 1767625200}, {"rend", 1767628800}};
    if (!guid.isEmpty())
        r.insert("guid", guid);
    return r;
}

// What the user does while a purchase is on its way.
enum class Crossing
{
    TwoProlongTaps,
    TwoBuyTaps,
    ProlongTapDuringAReservation,
    ReservationDuringAReservation,
    RefusalThenTap,
    FailureThenTap
};

HttpRecorder::Answer bought(bool held = false)
{
    HttpRecorder::Answer a{200, json({{"result", true}, {"guid", TICKET}, {"balance", 70}})};
    a.held = held;
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Crossing)

class tst_gamestate : public QObject, public ClientFixture
{
    Q_OBJECT

    SoketiProcess soketi;
    RtmpServer rtmp;
    std::unique_ptr<HttpRecorder> service;
    std::unique_ptr<RecordingRodServer> rods;
    QJsonObject statusAnswer;
    // How the service answers a status request instead, when set.
    QByteArray statusBody;
    int statusCode = 200;
    // The statistics, when set, and how long the service takes to give them.
    QByteArray statisticsBody;
    int statisticsDelayMs = 0;
    QByteArray chatHistoryBody;
    QByteArray purchaseAnswer;
    // The answer to a reservation instead, when set.
    QByteArray reservationAnswer;
    // How long the service takes to answer a purchase, and a reservation longer.
    int purchaseDelayMs = 0;
    // The answers to the next purchases, in turn, when set; then the above.
    QList<HttpRecorder::Answer> purchaseTurns;
    // Status answers are held until released, while set.
    bool holdStatus = false;
    int reservationLagMs = 0;
    QByteArray pricesAnswer;

    std::unique_ptr<ShownToasts> toasts;

    QList<HttpRecorder::Request> requestsTo(const QString& path) const
    {
        QList<HttpRecorder::Request> out;
        for (const auto& r : service->requests())
            if (r.path == path)
                out.append(r);
        return out;
    }

    void enterGame(const QJsonObject& record)
    {
        DataState::roddata = record;
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        AppConfig::lang = QStringLiteral("ru");
        toasts = std::make_unique<ShownToasts>(stage());
        root->setCurrentState(new GameState(root.get(), stage()));
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(rodChannel()), 10000);
    }

    QString rodChannel() const
    {
        return QStringLiteral("rod") + DataState::roddata.value("rod_id").toVariant().toString();
    }

    int statusRequests() const { return int(requestsTo("/service/fishing/get_rod").size()); }

    bool subscribed(const QString& channel) const
    {
        PusherChannel* c = game()->pusher()->channels().value(channel);
        return c && c->isSubscribed();
    }

    // The service pushes a status change; the screen asks for the status, gets
    // `answer` and has handled it when this returns.
    void pushStatus(const QJsonObject& answer)
    {
        statusAnswer = answer;
        QSignalSpy handled(game()->statusRequests(), &ProxyLayer::finished);
        QCOMPARE(
            soketi.trigger(rodChannel(), QStringLiteral("change_status"), QStringLiteral("{}")),
            200);
        // What the answer leads to may ask again at once (fishing that begins
        // asks for its figures, and figures without a period ask the status):
        // the push's own answer is the first.
        QTRY_VERIFY_WITH_TIMEOUT(!handled.isEmpty(), 10000);
    }

    void waitFishingLive()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            game()->fishing() && game()->socket() && game()->socket()->connected, 10000);
        QTRY_VERIFY(game()->arrows() && game()->arrows()->isActive());
        QTRY_VERIFY(!rods->commands(rods->received.size() - 1).isEmpty());
    }

    // The notice that the period is over, closed as the user closes it.
    void closeEndNotice()
    {
        QTRY_VERIFY_WITH_TIMEOUT(game()->endNotice()->shown(), 5000);
        stage()->tapAt(centreOf(Alert::current()->button()));
        QVERIFY(!Alert::isShown());
    }

    void tapEntryDialog()
    {
        QVERIFY(game()->entryDialog());
        stage()->tapAt(centreOf(game()->entryDialog()));
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), 5000);
    }

    void tapBuy()
    {
        QVERIFY(game()->buyDialog());
        stage()->tapAt(centreOf(game()->buyDialog()->buyButton()));
    }

    // The "prolong" beside the panel's clock, as the user taps it.
    void tapProlong()
    {
        UIButton* control = game()->infoPanel()->prolongControl();
        QTRY_VERIFY(control && control->isVisible());
        stage()->tapAt(centreOf(control));
    }

    void closeAlert()
    {
        QTRY_VERIFY(Alert::isShown());
        stage()->tapAt(centreOf(Alert::current()->button()));
        QVERIFY(!Alert::isShown());
    }

    // The purchases the service has had, in order: path and reservation mark.
    QStringList purchases() const
    {
        QStringList out;
        for (const auto& r : service->requests())
            if (r.path.startsWith(QLatin1String("/service/fishing/")) &&
                r.hasParam(QStringLiteral("reserve")))
                out << r.path.mid(int(qstrlen("/service/fishing/"))) + QStringLiteral(" reserve=") +
                           r.param(QStringLiteral("reserve"));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(soketi.start(), qPrintable(soketi.errorString()));
        QVERIFY2(rtmp.start(), qPrintable(rtmp.errorString()));
        QVERIFY2(rtmp.publish(QStringLiteral("rod_03")), qPrintable(rtmp.errorString()));
        QVERIFY2(rtmp.waitPlayable(QStringLiteral("rod_03")), qPrintable(rtmp.errorString()));
    }

    void init()
    {
        KeyState::clear();
        EnterDialog::isReserve = 0;
        DataState::reset();
        DataState::userdata = QJsonObject{{"auth_hash", "token"}, {"phone", "+79001234567"}};
        AppConfig::HASH_KEY = QStringLiteral("token");
        AppConfig::lang = QStringLiteral("ru");
        statusAnswer = rod("free");
        statusBody.clear();
        statusCode = 200;
        statisticsBody.clear();
        statisticsDelayMs = 0;
        chatHistoryBody.clear();
        pricesAnswer =
            R"({"result":true,"prices":[{"id":7,"period":0.5,"price":30},{"id":8,"period":1,"price":50}]})";
        purchaseAnswer = json({{"result", true}, {"guid", TICKET}, {"balance", 70}});
        reservationAnswer.clear();
        purchaseDelayMs = 0;
        purchaseTurns.clear();
        holdStatus = false;
        reservationLagMs = 0;
        toasts.reset();
        service = std::make_unique<HttpRecorder>();
        service->setHandler([this](const HttpRecorder::Request& r) -> HttpRecorder::Answer {
            if (r.path == QLatin1String("/service/fishing/get_rod")) {
                HttpRecorder::Answer a{statusCode,
                                       statusBody.isEmpty() ? json(statusAnswer) : statusBody};
                a.held = holdStatus;
                return a;
            }
            if (r.path == QLatin1String("/service/fishing/get_prices"))
                return {200, pricesAnswer, 0, false};
            if ((r.path.startsWith(QLatin1String("/service/fishing/start")) ||
                 r.path.startsWith(QLatin1String("/service/fishing/more"))) &&
                !purchaseTurns.isEmpty())
                return purchaseTurns.takeFirst();
            if (r.path.startsWith(QLatin1String("/service/fishing/start")) ||
                r.path.startsWith(QLatin1String("/service/fishing/more"))) {
                const bool reserving =
                    r.param("reserve") == QLatin1String("1") && !reservationAnswer.isEmpty();
                return {200, reserving ? reservationAnswer : purchaseAnswer,
                        purchaseDelayMs + (reserving ? reservationLagMs : 0), false};
            }
            if (r.path == QLatin1String("/service/user/get_chat") && !chatHistoryBody.isEmpty())
                return {200, chatHistoryBody, 0, false};
            // The period fished, as the service keeps it: without it a screen
            // that fishes asks the rod's status.
            if (r.path.startsWith(QLatin1String("/service/online")) && !statisticsBody.isEmpty())
                return {200, statisticsBody, statisticsDelayMs, false};
            if (r.path.startsWith(QLatin1String("/service/online")))
                return {200,
                        game() && game()->fishing()
                            ? R"({"result":true,"rods":{"num":2},"fishers":{"num":5},)"
                              R"("registred":40,"catch":{"type":"active","left":1800,"id":3}})"
                            : R"({"result":true,"rods":{"num":2},"fishers":{"num":5},)"
                              R"("registred":40})",
                        0, false};
            return {200, "{}", 0, false};
        });
        rods = std::make_unique<RecordingRodServer>();
        PeerSettings::apply(service->base(), rods->port(), rtmp.applicationUrl(), soketi);
    }

    void cleanup()
    {
        closeClient();
        rods.reset();
        service.reset();
    }

    void activeRodWithTicketBeginsFishingWithoutDialog()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        QVERIFY(!game()->entryDialog());
        QVERIFY(!PopUpView::openPopUp());
        QCOMPARE(game()->ticket(), TICKET);
        // The status packet first, with the rod's number and the ticket's bytes.
        const QByteArray& bytes = rods->received.at(0);
        QVERIFY(bytes.size() >= 18);
        QCOMPARE(quint8(bytes.at(0)), quint8(3));
        QCOMPARE(bytes.mid(1, 16).toHex(), TICKET.toLatin1());
        QCOMPARE(quint8(bytes.at(17)), quint8(AppConfig::STATUS));
        QTRY_VERIFY(subscribed(TICKET));
    }

    // The figures and the chat's history are asked as the screen opens, not
    // once its picture stands; what they brought is there when it does.
    void figuresAndChatAreAskedBeforeThePicture()
    {
        const QString stream = QStringLiteral("rod_03_later");
        QJsonObject record = rod("free");
        record.insert("stream_name", stream);
        DataState::roddata = record;
        chatHistoryBody =
            R"({"result":true,"messages":[{"nickname":"Пётр","message":"клюёт","ctime":1767625200}]})";
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        root->setCurrentState(new GameState(root.get(), stage()));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo("/service/online/").isEmpty() &&
                                     requestsTo("/service/user/get_chat").size() == 1,
                                 10000);
        QVERIFY(!game()->screenBuilt());

        QVERIFY2(rtmp.publish(stream), qPrintable(rtmp.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 30000);
        if (Alert::isShown())
            stage()->tapAt(centreOf(Alert::current()->button()));
        QCOMPARE(requestsTo("/service/user/get_chat").size(), 1);
        QCOMPARE(game()->chat()->marker(), ChatView::CHAT_MESSAGE);
        QCOMPARE(requestsTo("/service/online/").size(), 1);
        QVERIFY(game()->infoPanel()->clubLabel());
        QCOMPARE(game()->infoPanel()->clubLabel()->text(), QStringLiteral("40"));
    }

    // A clip of the rod's picture: by the button and by its key while the
    // picture plays, and by itself when the catch is ordered off. One at a
    // time; each is told where it went.
    void aClipIsSavedAndToldWhereItWent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the button") << "button";
        QTest::newRow("the key") << "key";
        QTest::newRow("a take-off") << "takeoff";
    }
    void aClipIsSavedAndToldWhereItWent()
    {
        QFETCH(QString, how);
        QTemporaryDir folder;
        VideoDisplay::clipFolderOverride = folder.path() + QStringLiteral("/Vessara");
        enterGame(rod("active", TICKET));
        waitFishingLive();
        QVERIFY(game()->clipControl());
        if (how == QLatin1String("button"))
            stage()->tapAt(centreOf(game()->clipControl()->button()));
        else if (how == QLatin1String("key")) {
            // Keys reach the application wherever its focus is.
            QWidget focus;
            QTest::keyClick(&focus, Qt::Key(ClipControl::CLIP_KEY));
        } else
            stage()->tapAt(centreOf(game()->tools()->button(ToolsPanel::TakeOffTool)));
        const QString saving = LangObj::get(QStringLiteral("and_clip_saving"));
        QTRY_VERIFY_WITH_TIMEOUT(toasts->contains(saving), 5000);
        // A second one while it is made is refused with a word.
        stage()->tapAt(centreOf(game()->clipControl()->button()));
        QTRY_VERIFY(toasts->contains(LangObj::get(QStringLiteral("and_clip_busy"))));
        QCOMPARE(toasts->count(saving), 1);

        const QString saved = LangObj::get(QStringLiteral("and_clip_saved")).section('{', 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(toasts->texts.cbegin(), toasts->texts.cend(),
                                             [&](const QString& t) { return t.startsWith(saved); }),
                                 VideoDisplay::CLIP_AFTER_MS + 10000);
        const QStringList files = QDir(VideoDisplay::clipFolderOverride)
                                      .entryList({QStringLiteral("*.mp4")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QStringLiteral("Vessara ")));
        QVERIFY(files.first().endsWith(QStringLiteral(" rod 3.mp4")));
        QVERIFY(toasts->joined().contains(files.first()));
        QVERIFY(game()->fishing());
        VideoDisplay::clipFolderOverride.clear();
    }

    void entryFormOnEntering_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("form");
        QTest::newRow("active without a ticket") << rod("active") << EnterDialog::FREE;
        QTest::newRow("free") << rod("free") << EnterDialog::FREE;
        QTest::newRow("busy") << rod("busy") << EnterDialog::BUSY;
        QTest::newRow("waiting") << rod("waiting") << EnterDialog::WAITING;
    }
    void entryFormOnEntering()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, form);
        enterGame(record);
        QTRY_VERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), form);
        QVERIFY(!game()->fishing());
        QCOMPARE(rods->received.size(), 0);
    }

    void statusThatEndsThePeriod_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("form");
        QTest::newRow("free") << "free" << EnterDialog::FREE;
        QTest::newRow("busy") << "busy" << EnterDialog::BUSY;
        QTest::newRow("waiting") << "waiting" << EnterDialog::WAITING;
    }
    void statusThatEndsThePeriod()
    {
        QFETCH(QString, status);
        QFETCH(QString, form);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        pushStatus(rod(status));
        QTRY_VERIFY(!game()->fishing());
        QTRY_COMPARE(rods->open.value(0), false);
        QVERIFY(!game()->arrows() || !game()->arrows()->isActive());
        QVERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), form);
        QCOMPARE(DataState::roddata.value("rstatus").toString(), status);
        // The ticket is kept in the rod record; the status words are the service's.
        QCOMPARE(DataState::roddata.value("guid").toString(), TICKET);
        // The operator may still answer the period's last call.
        QVERIFY(subscribed(TICKET));
        EnterDialog* shown = game()->entryDialog();
        pushStatus(rod(status));
        QCOMPARE(game()->entryDialog(), shown);
        QVERIFY(!game()->fishing());
    }

    // The end of a period is told over the entry dialog, with the fish the
    // statistics gave for that period. A refusal stops fishing without a word
    // on the period, which may well go on at the service.
    void theEndOfAPeriodIsTold_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("caught");
        QTest::addColumn<QString>("notice");
        const QString over = QString::fromUtf8("Ваша рыбалка окончена.");
        const QString two = QString::fromUtf8("\nПоймано рыб: 2");
        QTest::newRow("free, two fish")
            << rod("free") << QString(R"({"guid":"%1","num":2})").arg(TICKET) << over + two;
        QTest::newRow("busy, no count") << rod("busy") << QString() << over;
        QTest::newRow("waiting, none caught")
            << rod("waiting") << QString(R"({"guid":"%1","num":0})").arg(TICKET) << over;
        QTest::newRow("the count of another period")
            << rod("free") << QString(R"({"guid":"%1","num":3})").arg(OTHER_TICKET) << over;
        QTest::newRow("a count without its period")
            << rod("free") << QStringLiteral(R"({"num":3})") << over;
        QTest::newRow("a count that is no number")
            << rod("free") << QString(R"({"guid":"%1","num":"many"})").arg(TICKET) << over;
        QTest::newRow("a count given as text")
            << rod("free") << QString(R"({"guid":"%1","num":"2"})").arg(TICKET) << over + two;
        // A service that writes "" where it has no time ends the period all the same.
        QTest::newRow("free, times written as empty texts")
            << QJsonObject{{"result", true}, {"rstatus", "free"}, {"rstart", ""}, {"rend", ""}}
            << QString(R"({"guid":"%1","num":2})").arg(TICKET) << over + two;
        QTest::newRow("refused") << QJsonObject{{"result", false}, {"message", "no"}}
                                 << QString(R"({"guid":"%1","num":2})").arg(TICKET) << QString();
    }
    void theEndOfAPeriodIsTold()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, caught);
        QFETCH(QString, notice);
        statisticsBody =
            QStringLiteral(R"({"result":true,"rods":{"num":2},"fishers":{"num":5},)"
                           R"("registred":40,"catch":{"type":"active","left":1800,)"
                           R"("id":3}%1})")
                .arg(caught.isEmpty() ? QString() : QStringLiteral(",\"caught\":") + caught)
                .toUtf8();
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        // The statistics of the period's start have been read.
        QTRY_VERIFY(FishingTimer::getInstance()->t() > 1700);
        pushStatus(answer);
        QVERIFY(!game()->fishing());
        QVERIFY(game()->entryDialog());
        if (notice.isEmpty()) {
            QVERIFY(!Alert::isShown());
            return;
        }
        QCOMPARE(Alert::shownMessage(), notice);
        QVERIFY(stage()->getChildIndex(Alert::current()->fog()) >
                stage()->getChildIndex(game()->infoPanel()->displayObject()));
        // Read and closed, the entry dialog is there to be pressed.
        closeEndNotice();
        tapEntryDialog();
    }

    // The statistics asked for as the end is heard come after the notice: the
    // count they give for the period replaces the one shown.
    void aCountGivenAfterTheEndReplacesTheOneShown()
    {
        const QString caughtOne =
            QString(R"({"result":true,"catch":{"type":"active","left":1800,"id":3},)"
                    R"("caught":{"guid":"%1","num":1}})")
                .arg(TICKET);
        statisticsBody = caughtOne.toUtf8();
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        QTRY_VERIFY(FishingTimer::getInstance()->t() > 1700);
        statisticsBody =
            QString(R"({"result":true,"caught":{"guid":"%1","num":2}})").arg(TICKET).toUtf8();
        // The statistics asked at the push come well after the status: the end
        // is told first with the count known then.
        statisticsDelayMs = 3000;
        pushStatus(rod("free"));
        const QString over = QString::fromUtf8("Ваша рыбалка окончена.");
        QCOMPARE(Alert::shownMessage(), over + QString::fromUtf8("\nПоймано рыб: 1"));
        QTRY_COMPARE_WITH_TIMEOUT(Alert::shownMessage(),
                                  over + QString::fromUtf8("\nПоймано рыб: 2"), 10000);
        statisticsDelayMs = 0;
        // A new period closes what was said of the last.
        pushStatus(rod("active", OTHER_TICKET));
        QVERIFY(game()->fishing());
        QVERIFY(!Alert::isShown());
    }

    // No push comes at the period's end: when the clock runs out, the screen
    // asks the service, and the period's end is told.
    void theClockRunningOutAsksTheService()
    {
        statisticsBody = R"({"result":true,"catch":{"type":"active","left":3,"id":3}})";
        statusAnswer = rod("free");
        enterGame(rod("active", TICKET));
        waitFishingLive();
        FishingTimer* countdown = FishingTimer::getInstance();
        bool fishingAtZero = false;
        int askedAtZero = -1;
        connect(countdown, &FishingTimer::tick, game(), [&] {
            if (countdown->t() == 0 && askedAtZero < 0) {
                fishingAtZero = game()->fishing();
                askedAtZero = statusRequests();
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(askedAtZero >= 0, 10000);
        QVERIFY(fishingAtZero);
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing(), 10000);
        QVERIFY(statusRequests() > askedAtZero);
        QCOMPARE(Alert::shownMessage(), QString::fromUtf8("Ваша рыбалка окончена."));
    }

    void waitingThenActiveFishesWithTheNewTicket()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        pushStatus(rod("waiting"));
        QTRY_VERIFY(!game()->fishing());
        pushStatus(rod("active", OTHER_TICKET));
        QTRY_VERIFY(game()->fishing());
        QCOMPARE(game()->ticket(), OTHER_TICKET);
        QVERIFY(!game()->entryDialog());
        QTRY_COMPARE(rods->received.size(), 2);
        QTRY_VERIFY(rods->received.at(1).size() >= 18);
        QCOMPARE(rods->received.at(1).mid(1, 16).toHex(), OTHER_TICKET.toLatin1());
    }

    void activeWhileFishingChangesNothing()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        pushStatus(rod("active", TICKET));
        QCOMPARE(game()->ticket(), TICKET);
        QVERIFY(rods->open.at(0));
        QCOMPARE(rods->received.size(), 1);
    }

    // The period fished ended unheard and the user's next one runs: the rod
    // takes only the new ticket, on a connection of its own.
    void activeWithAnotherTicketWhileFishingFishesIt()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        pushStatus(rod("active", OTHER_TICKET));
        QCOMPARE(game()->ticket(), OTHER_TICKET);
        QVERIFY(game()->fishing());
        QTRY_VERIFY(!rods->open.at(0));
        QTRY_COMPARE(rods->received.size(), 2);
        QTRY_VERIFY(rods->received.at(1).size() >= 18);
        QCOMPARE(rods->received.at(1).mid(1, 16).toHex(), OTHER_TICKET.toLatin1());
        QVERIFY(!game()->entryDialog());
    }

    void unreadableStatusLeavesThePeriodRunning_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no rstatus") << QByteArray(R"({"result":true,"rstart":1,"rend":2})");
        QTest::newRow("rstatus a number") << QByteArray(R"({"result":true,"rstatus":0})");
        QTest::newRow("rstatus null") << QByteArray(R"({"result":true,"rstatus":null})");
        QTest::newRow("ticket a number")
            << QByteArray(R"({"result":true,"rstatus":"free","guid":7})");
        QTest::newRow("end not a time")
            << QByteArray(R"({"result":true,"rstatus":"free","rend":{"at":2}})");
        // Success, perhaps, as a loosely typed service might write it: not guessed.
        QTest::newRow("result a text 1") << QByteArray(R"({"result":"1","rstatus":"free"})");
        QTest::newRow("result 2") << QByteArray(R"({"result":2,"rstatus":"free"})");
        QTest::newRow("not JSON") << QByteArray("<html>502</html>");
    }
    void unreadableStatusLeavesThePeriodRunning()
    {
        QFETCH(QByteArray, answer);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        const QJsonObject before = DataState::roddata;
        statusBody = answer;
        QSignalSpy handled(game()->statusRequests(), &ProxyLayer::finished);
        QCOMPARE(soketi.trigger(QStringLiteral("rod3"), QStringLiteral("change_status"),
                                QStringLiteral("{}")),
                 200);
        // Asked again, as nothing could be read from it.
        QTRY_VERIFY_WITH_TIMEOUT(handled.size() >= 2, 10000);
        QVERIFY(requestsTo("/service/fishing/get_rod").size() >= 2);
        QVERIFY(game()->fishing());
        QVERIFY(game()->socket() && game()->socket()->connected);
        QVERIFY(game()->arrows()->isActive());
        QVERIFY(rods->open.at(0));
        QVERIFY(!game()->entryDialog());
        QCOMPARE(DataState::roddata, before);
    }

    // The service's no, however it writes it, stops fishing once: it is not
    // asked again, and nothing is said of the period's end.
    void refusedStatusStopsFishing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("false") << QByteArray(R"({"result":false,"message":"no"})");
        QTest::newRow("0") << QByteArray(R"({"result":0})");
        QTest::newRow("the text 0") << QByteArray(R"({"result":"0","message":"no"})");
        QTest::newRow("the text false") << QByteArray(R"({"result":"false","rstatus":"free"})");
        QTest::newRow("null") << QByteArray(R"({"result":null})");
        QTest::newRow("no result") << QByteArray(R"({"message":"no such rod"})");
        QTest::newRow("no result, a status") << QByteArray(R"({"rstatus":"free"})");
    }
    void refusedStatusStopsFishing()
    {
        QFETCH(QByteArray, answer);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        const QJsonObject before = DataState::roddata;
        const int asked = statusRequests();
        statusBody = answer;
        pushStatus(QJsonObject());
        QTRY_VERIFY(!game()->fishing());
        QTRY_COMPARE(rods->open.value(0), false);
        QVERIFY(game()->entryDialog());
        // Built from the stored record.
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        QCOMPARE(DataState::roddata, before);
        QVERIFY(!game()->endNotice()->shown());
        QVERIFY(!game()->status()->gate()->isRetrying());
        QCOMPARE(statusRequests(), asked + 1);
    }

    void buyingBeginsFishing()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        tapBuy();
        waitFishingLive();
        const auto sent = requestsTo("/service/fishing/start");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).param("rod"), "3");
        QCOMPARE(sent.at(0).param("id"), "7");
        QCOMPARE(sent.at(0).param("reserve"), "0");
        QCOMPARE(sent.at(0).param("tel"), "+79001234567");
        QCOMPARE(sent.at(0).param("sms"), "false");
        QCOMPARE(game()->ticket(), TICKET);
        QCOMPARE(DataState::placedata.value("guid").toString(), TICKET);
    }

    void unreachableRodServerIsTriedUntilItAnswers()
    {
        // The rod server is down when the period begins.
        rods = std::make_unique<RecordingRodServer>(peers::freePort());
        AppConfig::PORT = rods->port();
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        QTRY_VERIFY(game()->fishing());
        QTRY_VERIFY_WITH_TIMEOUT(game()->reconnectingRod(), 5000);
        // The service says the period runs: the user is told why the rod does
        // not move, and the controls say so for as long as it lasts.
        QTRY_VERIFY_WITH_TIMEOUT(toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))),
                                 10000);
        QCOMPARE(toasts->count(LangObj::get(QStringLiteral("and_rod_lost"))), 1);
        QVERIFY(game()->arrows()->linkLostMark());
        QVERIFY(game()->fishing() && game()->reconnectingRod());
        QVERIFY(rods->listen());
        QElapsedTimer back;
        back.start();
        waitFishingLive();
        qInfo("rod server up -> controls back: %lld ms", back.elapsed());
        QVERIFY(!game()->reconnectingRod());
        QVERIFY(!game()->arrows()->linkLostMark());
        QCOMPARE(rods->commands(0).value(0), AppConfig::STATUS);
        QCOMPARE(rods->received.at(0).mid(1, 16).toHex(), TICKET.toLatin1());
        QTRY_VERIFY(toasts->contains(LangObj::get(QStringLiteral("and_rod_back"))));
    }

    void rodConnectionClosedByTheServerComesBack()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        statusAnswer = rod("active", TICKET);
        QSignalSpy asked(game()->statusRequests(), &ProxyLayer::finished);
        rods->endAll();
        QTRY_COMPARE_WITH_TIMEOUT(rods->received.size(), 2, 10000);
        QTRY_VERIFY(game()->socket() && game()->socket()->connected &&
                    game()->arrows()->isActive());
        QTRY_COMPARE(rods->commands(1).value(0), AppConfig::STATUS);
        // The service was asked whether the period goes on.
        QTRY_COMPARE(asked.size(), 1);
        QVERIFY(game()->fishing());
        holdControls(QStringLiteral("U"));
        QTRY_VERIFY(rods->commands(1).contains(AppConfig::MOVE_N));
        KeyState::clear();
    }

    void periodOverWhileTheRodIsUnreachableStopsTrying()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        statusAnswer = rod("free");
        QSignalSpy asked(game()->statusRequests(), &ProxyLayer::finished);
        rods.reset();
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 10000);
        QVERIFY(!game()->fishing());
        QVERIFY(!game()->reconnectingRod());
        QVERIFY(!game()->socket());
        QVERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        QVERIFY(!toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))));
    }

    void refusedPurchaseShowsTheCoinAsText()
    {
        purchaseAnswer =
            json({{"result", false},
                  {"message",
                   QStringLiteral("Недостаточно средств: нужно 30 <img class=\"vsc\" src=\"") +
                       service->base() + QStringLiteral("/web/frontend/img/vsc24.png\" />")}});
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        tapBuy();
        QTRY_VERIFY(Alert::isShown());
        QVERIFY(Alert::shownMessage().contains(QStringLiteral("30 VSC")));
        QVERIFY(!Alert::shownMessage().contains(QStringLiteral("<img")));
        QVERIFY(!game()->entryDialog());
        stage()->tapAt(centreOf(Alert::current()->button()));
        QTRY_VERIFY(!Alert::isShown());
        QTRY_VERIFY(game()->entryDialog());
        QVERIFY(!game()->fishing());
    }

    void refusedProlongationKeepsFishing()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        purchaseAnswer = R"({"result":false,"error_code":"LOW_BALANCE"})";
        game()->prolong();
        QTRY_VERIFY(game()->buyDialog());
        tapBuy();
        QTRY_VERIFY(Alert::isShown());
        QCOMPARE(Alert::shownMessage(), "LOW_BALANCE");
        QCOMPARE(requestsTo("/service/fishing/more").size(), 1);
        stage()->tapAt(centreOf(Alert::current()->button()));
        QVERIFY(!Alert::isShown());
        QVERIFY(game()->fishing());
        QVERIFY(!game()->entryDialog());
        QCOMPARE(game()->prolongMark(), 0);
    }

    void cancelledProlongationShowsNoDialog()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        game()->prolong();
        QTRY_VERIFY(game()->buyDialog());
        stage()->tapAt(centreOf(game()->buyDialog()->cancelButton()));
        QVERIFY(!game()->buyDialog());
        QVERIFY(!game()->entryDialog());
        QVERIFY(game()->fishing());
        QCOMPARE(game()->prolongMark(), 0);
    }

    void successfulProlongationRefreshesTheStatistics()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        game()->prolong();
        QTRY_VERIFY(game()->buyDialog());
        const auto before = requestsTo("/service/online").size();
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/more").size(), 1);
        QTRY_COMPARE(requestsTo("/service/online").size(), before + 1);
        // The second form of the address: parameters rather than the token in the path.
        const auto last = requestsTo("/service/online").last();
        QCOMPARE(last.param("lang"), "ru");
        QCOMPARE(last.param("auth_hash"), "token");
        QVERIFY(game()->fishing());
        QCOMPARE(game()->ticket(), TICKET);
    }

    void reservationLeavesNoDialog()
    {
        purchaseAnswer = json({{"result", true}, {"guid", OTHER_TICKET}, {"balance", 20}});
        enterGame(rod("busy"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        QSignalSpy answered(game(), &GameState::purchaseHandled);
        tapBuy();
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(requestsTo("/service/fishing/start").size(), 1);
        QCOMPARE(requestsTo("/service/fishing/start").at(0).param("reserve"), "1");
        QVERIFY(!game()->entryDialog());
        QVERIFY(!game()->buyDialog());
        QVERIFY(!game()->fishing());
        QCOMPARE(game()->reserveMark(), 0);
    }

    void theMarkFollowsThePressedDialog()
    {
        // A busy form replaced by a free one without a press must not reserve.
        enterGame(rod("busy"));
        QTRY_VERIFY(game()->entryDialog());
        pushStatus(rod("free"));
        QTRY_COMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        tapEntryDialog();
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 1);
        QCOMPARE(requestsTo("/service/fishing/start").at(0).param("reserve"), "0");
    }

    void cancelledPurchaseBringsTheDialogBack()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        stage()->tapAt(centreOf(game()->buyDialog()->cancelButton()));
        QTRY_VERIFY(game()->entryDialog());
        QCOMPARE(requestsTo("/service/fishing/start").size(), 0);
    }

    void unreadablePriceListLetsTheUserTryAgain_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reserve");
        QTest::newRow("free") << "free"
                              << "0";
        QTest::newRow("busy: still a reservation") << "busy"
                                                   << "1";
    }
    void unreadablePriceListLetsTheUserTryAgain()
    {
        QFETCH(QString, status);
        QFETCH(QString, reserve);
        pricesAnswer = "<html>busy</html>";
        enterGame(rod(status));
        QTRY_VERIFY(game()->entryDialog());
        QSignalSpy answered(game(), &GameState::pricesHandled);
        stage()->tapAt(centreOf(game()->entryDialog()));
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(requestsTo("/service/fishing/get_prices").size(), 1);
        QVERIFY(!game()->buyDialog());
        pricesAnswer = R"({"result":true,"prices":[{"id":9,"period":1,"price":50}]})";
        stage()->tapAt(centreOf(game()->entryDialog()));
        QTRY_VERIFY(game()->buyDialog());
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 1);
        QCOMPARE(requestsTo("/service/fishing/start").at(0).param("reserve"), reserve);
    }

    void unreachablePriceListLetsTheUserTryAgain()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        const QString reachable = AppConfig::PHP_SERVER;
        AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:%1").arg(peers::freePort());
        QSignalSpy failed(game(), &GameState::pricesHandled);
        stage()->tapAt(centreOf(game()->entryDialog()));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        AppConfig::PHP_SERVER = reachable;
        QVERIFY(!game()->buyDialog());
        QVERIFY(game()->entryDialog());
        stage()->tapAt(centreOf(game()->entryDialog()));
        QTRY_VERIFY(game()->buyDialog());
    }

    void unreachablePurchaseOffersTheDialogAgain()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        const QString reachable = AppConfig::PHP_SERVER;
        AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:%1").arg(peers::freePort());
        tapBuy();
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 3000);
        // Told, over the dialog offered again.
        QTRY_COMPARE(Alert::shownMessage(),
                     LangObj::builtInText(QStringLiteral("and_connection_error")));
        stage()->tapAt(centreOf(Alert::current()->button()));
        QTRY_VERIFY(!Alert::isShown());
        AppConfig::PHP_SERVER = reachable;
        QVERIFY(!game()->fishing());
        tapEntryDialog();
        tapBuy();
        waitFishingLive();
    }

    void purchaseWithoutATicketAsksTheRodsStatus_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
        QTest::newRow("success without guid") << QByteArray(R"({"result":true,"balance":70})");
    }

    void purchaseWithoutATicketAsksTheRodsStatus()
    {
        // The period may have been bought all the same: the rod's status tells,
        // and the paid period begins instead of being offered for a second payment.
        QFETCH(QByteArray, answer);
        purchaseAnswer = answer;
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        statusAnswer = rod("active", TICKET);
        tapBuy();
        waitFishingLive();
        QCOMPARE(game()->ticket(), TICKET);
        QVERIFY(!game()->entryDialog());
        QVERIFY(!PopUpView::openPopUp());
        QCOMPARE(requestsTo("/service/fishing/start").size(), 1);
    }

    void purchaseAnsweredAfterAStatusLeavesNoDialogOverTheRod()
    {
        // A changed status that comes while the purchase is on its way brings the
        // entry dialog up; the period bought must not begin under it.
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        purchaseDelayMs = 1500;
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 1);
        pushStatus(rod("busy"));
        QTRY_VERIFY(game()->entryDialog());
        waitFishingLive();
        QVERIFY(!game()->entryDialog());
        QVERIFY(!PopUpView::openPopUp());
    }

    void statusWithNothingNewDuringAPurchaseOffersNoSecondOne()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        purchaseDelayMs = 1500;
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 1);
        pushStatus(rod("free"));
        QVERIFY(!game()->entryDialog());
        QVERIFY(!PopUpView::openPopUp());
        waitFishingLive();
        QCOMPARE(requestsTo("/service/fishing/start").size(), 1);
    }

    // A status heard while a purchase is on its way brings the busy form up, and
    // the user reserves from it before the first purchase has answered: each
    // answer is read as the answer to its own purchase.
    void aReservationSentDuringAPurchaseIsReadAsOne()
    {
        purchaseAnswer = json({{"result", true}, {"guid", TICKET}, {"balance", 70}});
        reservationAnswer = json({{"result", true}, {"guid", OTHER_TICKET}, {"balance", 20}});
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        // Long enough for the reservation to go out before the first answer.
        purchaseDelayMs = 6000;
        // On a kept connection the reservation follows the purchase within
        // milliseconds: its answer is held a little longer, so that the two
        // come in the order the test means, not as two timers happen to fire.
        reservationLagMs = 500;
        QSignalSpy answered(game(), &GameState::purchaseHandled);
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 1);
        pushStatus(rod("busy"));
        QTRY_COMPARE(game()->entryDialog()->form(), EnterDialog::BUSY);
        tapEntryDialog();
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 2);
        QCOMPARE(answered.size(), 0);
        QCOMPARE(requestsTo("/service/fishing/start").at(0).param("reserve"), "0");
        QCOMPARE(requestsTo("/service/fishing/start").at(1).param("reserve"), "1");
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 20000);
        // The period bought first is fished; the reservation only refreshed the
        // figures.
        waitFishingLive();
        QCOMPARE(game()->ticket(), TICKET);
        QCOMPARE(DataState::placedata.value("guid").toString(), OTHER_TICKET);
        QCOMPARE(game()->reserveMark(), 0);
    }

    // One purchase per intent: whatever the user taps while a purchase is on
    // its way, the service gets the purchases the user meant, each with the
    // path and the marks of its own flow, and the screen is left with none.
    void crossingsEndWithTheCallsMeant_data()
    {
        QTest::addColumn<Crossing>("crossing");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("fishing");
        const QString more = QStringLiteral("more reserve=0");
        const QString reserve = QStringLiteral("start reserve=1");
        QTest::newRow("two taps on Продлить")
            << Crossing::TwoProlongTaps << QStringList{more} << true;
        QTest::newRow("two taps on Buy") << Crossing::TwoBuyTaps << QStringList{more} << true;
        QTest::newRow("Продлить during a reservation's answer")
            << Crossing::ProlongTapDuringAReservation << QStringList{reserve, more} << true;
        QTest::newRow("a reservation during another's answer")
            << Crossing::ReservationDuringAReservation << QStringList{reserve, reserve} << false;
        QTest::newRow("a refusal, then Продлить")
            << Crossing::RefusalThenTap << QStringList{more, more} << true;
        QTest::newRow("a transport failure, then Продлить")
            << Crossing::FailureThenTap << QStringList{more, more} << true;
    }
    void crossingsEndWithTheCallsMeant()
    {
        QFETCH(Crossing, crossing);
        QFETCH(QStringList, calls);
        QFETCH(bool, fishing);
        // Four minutes left: the panel's "prolong" is in view while fishing.
        statisticsBody = R"({"result":true,"rods":{"num":2},"fishers":{"num":5},)"
                         R"("registred":40,"catch":{"type":"active","left":240,"id":3}})";
        const bool reserving = crossing == Crossing::ProlongTapDuringAReservation ||
                               crossing == Crossing::ReservationDuringAReservation;
        enterGame(reserving ? rod("busy") : rod("active", TICKET));
        UserInfoPanel* panel = game()->infoPanel();
        QSignalSpy answered(game(), &GameState::purchaseHandled);
        auto prices = [this] { return requestsTo("/service/fishing/get_prices").size(); };
        if (!reserving) {
            statusAnswer = rod("active", TICKET);
            waitFishingLive();
        }
        switch (crossing) {
        case Crossing::TwoProlongTaps: {
            purchaseTurns = {bought(true)};
            tapProlong();
            QTRY_VERIFY(game()->buyDialog());
            tapBuy();
            QTRY_COMPARE(service->heldCount(), 1);
            // The purchase under way shows, and a tap asks for nothing.
            QVERIFY(panel->buying());
            QCOMPARE(panel->prolongControl()->alpha(), DialogStyle::WAITING_ALPHA);
            tapProlong();
            QVERIFY(!game()->buyDialog());
            QCOMPARE(prices(), 1);
            QCOMPARE(service->releaseHeld(), 1);
            QTRY_COMPARE(answered.size(), 1);
            QVERIFY(!panel->buying());
            QCOMPARE(panel->prolongControl()->alpha(), 1.0);
            break;
        }
        case Crossing::TwoBuyTaps: {
            tapProlong();
            QTRY_VERIFY(game()->buyDialog());
            const QPointF buy = centreOf(game()->buyDialog()->buyButton());
            stage()->tapAt(buy);
            stage()->tapAt(buy);
            QTRY_COMPARE(answered.size(), 1);
            break;
        }
        case Crossing::ProlongTapDuringAReservation: {
            purchaseTurns = {bought(true)};
            tapEntryDialog();
            tapBuy();
            QTRY_COMPARE(service->heldCount(), 1);
            // The reserved period begins before its purchase has answered.
            pushStatus(rod("active", TICKET));
            waitFishingLive();
            QVERIFY(panel->buying());
            tapProlong();
            QVERIFY(!game()->buyDialog());
            QCOMPARE(prices(), 1);
            QCOMPARE(service->releaseHeld(), 1);
            QTRY_COMPARE(answered.size(), 1);
            tapProlong();
            QTRY_VERIFY(game()->buyDialog());
            tapBuy();
            QTRY_COMPARE(answered.size(), 2);
            break;
        }
        case Crossing::ReservationDuringAReservation: {
            purchaseTurns = {bought(true), bought()};
            tapEntryDialog();
            tapBuy();
            QTRY_COMPARE(service->heldCount(), 1);
            // The rod's period is lengthened: the busy form comes up anew.
            QJsonObject later = rod("busy");
            later.insert("rend", 1767632400);
            pushStatus(later);
            QTRY_VERIFY(game()->entryDialog());
            tapEntryDialog();
            QCOMPARE(service->releaseHeld(), 1);
            QTRY_COMPARE(answered.size(), 1);
            QCOMPARE(game()->reserveMark(), 1);
            tapBuy();
            QTRY_COMPARE(answered.size(), 2);
            break;
        }
        case Crossing::RefusalThenTap:
        case Crossing::FailureThenTap: {
            HttpRecorder::Answer first{200, R"({"result":false,"message":"no"})"};
            if (crossing == Crossing::FailureThenTap)
                first.cutAfter = 0;
            purchaseTurns = {first, bought()};
            // Asked after a purchase that may have gone through: it goes on.
            statusAnswer = rod("active", TICKET);
            tapProlong();
            QTRY_VERIFY(game()->buyDialog());
            tapBuy();
            QTRY_COMPARE(answered.size(), 1);
            QCOMPARE(Alert::shownMessage(), crossing == Crossing::FailureThenTap
                                                ? LangObj::orConnectionError(QString())
                                                : QStringLiteral("no"));
            closeAlert();
            QVERIFY(!panel->buying());
            tapProlong();
            QTRY_VERIFY(game()->buyDialog());
            tapBuy();
            QTRY_COMPARE(answered.size(), 2);
            break;
        }
        }
        QCOMPARE(purchases(), calls);
        QCOMPARE(game()->fishing(), fishing);
        QCOMPARE(game()->prolongMark(), 0);
        QCOMPARE(game()->reserveMark(), 0);
        QVERIFY(!panel->buying());
        QVERIFY(!game()->buyDialog());
        if (fishing) {
            QCOMPARE(game()->ticket(), TICKET);
            QCOMPARE(rods->connections(), 1);
            QVERIFY(!game()->entryDialog());
        }
        QCOMPARE(answered.size(), calls.size());
    }

    // A status asked before a purchase answers after the purchase began the
    // period, with the word of before ("free"): the period goes on, on its one
    // rod connection, and nothing is told of an end.
    void aStatusOlderThanThePurchaseDoesNotUndoIt()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        const int asked = statusRequests();
        holdStatus = true;
        QCOMPARE(
            soketi.trigger(rodChannel(), QStringLiteral("change_status"), QStringLiteral("{}")),
            200);
        QTRY_COMPARE_WITH_TIMEOUT(service->heldCount(), 1, 10000);
        // What the service says from now on.
        holdStatus = false;
        statusAnswer = rod("active", TICKET);
        QSignalSpy handled(game()->statusRequests(), &ProxyLayer::finished);
        tapBuy();
        waitFishingLive();
        QCOMPARE(service->releaseHeld(), 1);
        // The old answer, then the one asked again after it.
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, 10000);
        QCOMPARE(statusRequests(), asked + 2);
        QVERIFY(game()->fishing());
        QCOMPARE(game()->ticket(), TICKET);
        QVERIFY(game()->socket() && game()->socket()->connected);
        QCOMPARE(rods->connections(), 1);
        QVERIFY(rods->open.at(0));
        QVERIFY(!game()->endNotice()->shown());
        QVERIFY(!game()->entryDialog());
        QVERIFY(!PopUpView::openPopUp());
        QCOMPARE(DataState::roddata.value("rstatus").toString(), EnterDialog::ACTIVE);
    }

    void periodEndingDuringAProlongationOfferBuysANewOne()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        game()->prolong();
        QTRY_VERIFY(game()->buyDialog());
        pushStatus(rod("free"));
        QTRY_VERIFY(!game()->fishing());
        QTRY_VERIFY(game()->entryDialog());
        closeEndNotice();
        tapEntryDialog();
        tapBuy();
        QTRY_COMPARE(requestsTo("/service/fishing/start").size(), 1);
        QCOMPARE(requestsTo("/service/fishing/more").size(), 0);
        waitFishingLive();
    }

    void heldControlsSendOneCommandPerTick_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("command");
        QTest::newRow("up") << "U" << AppConfig::MOVE_N;
        QTest::newRow("left+up") << "LU" << AppConfig::MOVE_NW;
        QTest::newRow("right+down") << "RD" << AppConfig::MOVE_SE;
        QTest::newRow("right+pull") << "RP" << AppConfig::MOVE_E;
        QTest::newRow("pull") << "P" << AppConfig::PULL;
        QTest::newRow("release") << "X" << AppConfig::RELEASE;
    }
    void heldControlsSendOneCommandPerTick()
    {
        QFETCH(QString, held);
        QFETCH(int, command);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        QCOMPARE(rods->commands(0), QList<int>{AppConfig::STATUS});
        auto count = [this](int wanted) {
            const QList<int> sent = rods->commands(0);
            return int(std::count(sent.begin(), sent.end(), wanted));
        };
        holdControls(held);
        QTRY_VERIFY_WITH_TIMEOUT(count(command) >= 3, 10000);
        // Letting go and holding another control: the first command stops there.
        const int other = AppConfig::MOVE_S;
        holdControls(QStringLiteral("D"));
        QTRY_VERIFY_WITH_TIMEOUT(count(other) >= 2, 10000);
        KeyState::clear();
        const QList<int> sent = rods->commands(0);
        const qsizetype firstOther = sent.indexOf(other);
        for (qsizetype i = 1; i < sent.size(); ++i)
            QCOMPARE(sent.at(i), i < firstOther ? command : other);
    }

    void failedStatusIsAskedAgainUntilItCanBeRead_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        const int none = -1;
        QTest::newRow("answered 500") << int(FaultProxy::Mode::Answer500) << QByteArray();
        QTest::newRow("connections refused") << int(FaultProxy::Mode::Refuse) << QByteArray();
        QTest::newRow("an answer that is no status")
            << none << QByteArray(R"({"result":true,"message":"later"})");
        QTest::newRow("not JSON") << none << QByteArray("<html>upstream timed out</html>");
    }
    // The service could not say that the period ended when it did: the screen
    // asks again until it can, and the rod stops then, not at the next push.
    void failedStatusIsAskedAgainUntilItCanBeRead()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        FaultProxy front(QStringLiteral("127.0.0.1"), service->port());
        AppConfig::PHP_SERVER = front.base();
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        holdControls(QStringLiteral("U"));
        QTRY_VERIFY(rods->commands(0).contains(AppConfig::MOVE_N));

        // The period ends meanwhile; the push that says so arrives.
        statusAnswer = rod("free");
        if (fault >= 0)
            front.setMode(FaultProxy::Mode(fault));
        else
            statusBody = body;
        QSignalSpy failed(game()->status(), &StatusRequester::failed);
        QCOMPARE(
            soketi.trigger(rodChannel(), QStringLiteral("change_status"), QStringLiteral("{}")),
            200);
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 2, 10000);
        QVERIFY(game()->fishing());

        // The service answers again: no push comes, yet the end is heard.
        front.setMode(FaultProxy::Mode::Pass);
        statusBody.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing(), 30000);
        QVERIFY(game()->entryDialog());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        // The rod server saw the connection end; nothing more can come over it.
        QTRY_VERIFY(!rods->open.at(0));
        QCOMPARE(rods->received.size(), 1);
        KeyState::clear();
    }

    // A flood of status pushes while the first status request is on its way
    // makes one more request, and the screen's other calls go on.
    void aBurstOfPushesMakesTwoStatusRequests()
    {
        FaultProxy front(QStringLiteral("127.0.0.1"), service->port());
        AppConfig::PHP_SERVER = front.base();
        statusAnswer = rod("free");
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        const int before = statusRequests();
        QObject counter;
        int heard = 0;
        game()
            ->pusher()
            ->channels()
            .value(rodChannel())
            ->bind(QStringLiteral("change_status"), &counter,
                   [&heard](const QJsonObject&) { ++heard; });
        // The first request waits on the way for as long as the burst lasts.
        front.setMode(FaultProxy::Mode::Stall);
        const int burst = 3000;
        for (int i = 0; i < burst; ++i)
            QCOMPARE(
                soketi.trigger(rodChannel(), QStringLiteral("change_status"), QStringLiteral("{}")),
                200);
        QTRY_COMPARE_WITH_TIMEOUT(heard, burst, 60000);
        QSignalSpy handled(game()->statusRequests(), &ProxyLayer::finished);
        front.setMode(FaultProxy::Mode::Pass);
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, 20000);
        QCOMPARE(statusRequests() - before, 2);
        // Nothing waits behind the burst: the dialog takes a tap at once.
        QVERIFY(game()->entryDialog());
        tapEntryDialog();
        QCOMPARE(statusRequests() - before, 2);
    }

    // Between the push that says the rod's status changed and the request
    // for it nothing waits: the request is on its way before the push's
    // delivery has ended, and the period's push path is left as it was.
    void aStatusPushAsksTheStatusAtOnce()
    {
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        QVERIFY(!game()->status()->polling());
        QTRY_VERIFY(!game()->status()->gate()->onItsWay());
        const int before = statusRequests();
        QObject witness;
        int heard = 0;
        bool sentBeforeTheNextHandler = false;
        // Bound after the screen's own handler, so it runs right after it.
        game()
            ->pusher()
            ->channels()
            .value(rodChannel())
            ->bind(QStringLiteral("change_status"), &witness, [&](const QJsonObject&) {
                ++heard;
                sentBeforeTheNextHandler = game()->status()->gate()->onItsWay();
            });
        pushStatus(rod("active", TICKET));
        QCOMPARE(heard, 1);
        QVERIFY(sentBeforeTheNextHandler);
        QCOMPARE(statusRequests(), before + 1);
        QVERIFY(game()->fishing());
        QVERIFY(!game()->status()->polling());
    }

    void noOfferToProlongWhileTheScreenDoesNotFish_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::newRow("active without a ticket") << rod("active");
        QTest::newRow("free") << rod("free");
    }
    // The service counts a period of this user's down past five minutes while
    // the screen does not fish it: nothing to prolong is offered, and the entry
    // dialog stays to be pressed.
    void noOfferToProlongWhileTheScreenDoesNotFish()
    {
        QFETCH(QJsonObject, record);
        statisticsBody = R"({"result":true,"catch":{"type":"active","left":302,"id":3}})";
        enterGame(record);
        QTRY_VERIFY(game()->entryDialog());
        FishingTimer* countdown = FishingTimer::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(countdown->type() == FishingTimer::CATCH && countdown->t() < 300,
                                 10000);
        QVERIFY(!game()->infoPanel()->offer());
        QVERIFY(game()->entryDialog());
        QCOMPARE(PopUpView::openPopUp()->content(), game()->entryDialog());
        tapEntryDialog();
    }

    // The period ends while the offer to prolong is up: the entry dialog takes
    // its place, and the screen is one that can buy again.
    void periodEndingUnderTheOfferLeavesTheEntryDialog()
    {
        statisticsBody = R"({"result":true,"catch":{"type":"active","left":301,"id":3}})";
        enterGame(rod("active", TICKET));
        waitFishingLive();
        QTRY_VERIFY_WITH_TIMEOUT(game()->infoPanel()->offer(), 10000);
        pushStatus(rod("free"));
        QVERIFY(!game()->fishing());
        QVERIFY(!game()->infoPanel()->offer());
        QVERIFY(game()->entryDialog());
        QCOMPARE(PopUpView::openPopUp()->content(), game()->entryDialog());
        closeEndNotice();
        tapEntryDialog();
    }

    // The process was stopped for a while (a phone asleep): the service is
    // asked for its word on the rod and the period at the clock's next tick,
    // not at the next push or poll.
    void aStoppedProcessAsksTheServiceAtOnce()
    {
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        waitFishingLive();
        FishingTimer* countdown = FishingTimer::getInstance();
        QTRY_VERIFY(countdown->isCounting() && countdown->t() > 1700);
        const int status = statusRequests();
        const auto statisticsAsked = [this] {
            return std::count_if(service->requests().cbegin(), service->requests().cend(),
                                 [](const HttpRecorder::Request& r) {
                                     return r.path.startsWith(QLatin1String("/service/online"));
                                 });
        };
        // The statistics of the period's start have come and set the clock.
        QTRY_VERIFY(statisticsAsked() >= 2);
        QSignalSpy ticks(countdown, &FishingTimer::tick);
        QVERIFY(ticks.wait(3000) && ticks.wait(3000));
        const auto statistics = statisticsAsked();
        QSignalSpy answered(game()->statusRequests(), &ProxyLayer::finished);
        MonotonicClock::skip(60000);
        QTRY_COMPARE_WITH_TIMEOUT(statusRequests(), status + 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(statisticsAsked(), statistics + 1, 5000);
        // The service says the period goes on.
        QTRY_COMPARE(answered.size(), 1);
        QVERIFY(game()->fishing());
    }

    void idsGoOutAsTheServiceWroteThem_data()
    {
        QTest::addColumn<QJsonValue>("rodId");
        QTest::addColumn<QJsonValue>("priceId");
        QTest::addColumn<QString>("rodSent");
        QTest::addColumn<QString>("idSent");
        QTest::addColumn<int>("device");
        QTest::newRow("a price named by text") << QJsonValue(3) << QJsonValue("p7") << "3"
                                               << "p7" << 3;
        QTest::newRow("beyond 32 bits")
            << QJsonValue(3000000003.0) << QJsonValue(3000000000.0) << "3000000003"
            << "3000000000" << 3;
        QTest::newRow("a rod named by text") << QJsonValue("12") << QJsonValue("0042") << "12"
                                             << "0042" << 12;
    }
    // Rod and price ids reach the service as it wrote them, and the rod's
    // number is the device byte of its packets.
    void idsGoOutAsTheServiceWroteThem()
    {
        QFETCH(QJsonValue, rodId);
        QFETCH(QJsonValue, priceId);
        QFETCH(QString, rodSent);
        QFETCH(QString, idSent);
        QFETCH(int, device);
        pricesAnswer = json(
            {{"result", true},
             {"prices", QJsonArray{QJsonObject{{"id", priceId}, {"period", 0.5}, {"price", 30}}}}});
        QJsonObject record = rod("free");
        record.insert("rod_id", rodId);
        statusAnswer = record;
        enterGame(record);
        QTRY_VERIFY(game()->entryDialog());
        pushStatus(record);
        QCOMPARE(requestsTo("/service/fishing/get_rod").last().param("rod"), rodSent);
        tapEntryDialog();
        tapBuy();
        waitFishingLive();
        const auto sent = requestsTo("/service/fishing/start");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).param("rod"), rodSent);
        QCOMPARE(sent.at(0).param("id"), idSent);
        QCOMPARE(quint8(rods->received.at(0).at(0)), quint8(device));
    }

    // A rod server that stops reading: the commands of a held arrow do not pile
    // up to arrive in a burst later, the user sees the link is gone for as long
    // as it is, and the arrow still held moves the rod again once it is back.
    void stalledRodServerGetsNoPileOfCommands()
    {
        StallingRodServer stalled;
        QVERIFY(stalled.isListening());
        AppConfig::PORT = stalled.port();
        statusAnswer = rod("active", TICKET);
        enterGame(rod("active", TICKET));
        QTRY_VERIFY_WITH_TIMEOUT(game()->socket() && game()->socket()->connected, 10000);
        holdControls(QStringLiteral("U"));
        QTRY_VERIFY_WITH_TIMEOUT(stalled.packets(0) >= 5, 10000);

        stalled.stopReading();
        // Found within seconds: the connection is given up and the user told,
        // for as long as it lasts.
        QTRY_VERIFY_WITH_TIMEOUT(game()->reconnectingRod(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(game()->arrows()->linkLostMark(), 10000);
        QVERIFY(toasts->contains(LangObj::get(QStringLiteral("and_rod_lost"))));
        QVERIFY(game()->fishing());
        QVERIFY(KeyState::isUp);

        // The path clears: what was held back does not follow, and the arrow
        // still held moves the rod on a connection of its own.
        stalled.startReading();
        QTRY_VERIFY_WITH_TIMEOUT(!game()->arrows()->linkLostMark(), 30000);
        QTRY_VERIFY(toasts->contains(LangObj::get(QStringLiteral("and_rod_back"))));
        const int live = stalled.connections() - 1;
        QTRY_VERIFY_WITH_TIMEOUT(stalled.commands(live).count(AppConfig::MOVE_N) >= 3, 10000);
        QCOMPARE(stalled.commands(live).value(0), AppConfig::STATUS);
        // What the server's own buffer held is the path's; of what the client
        // had on its way, no more than its bound.
        for (int c = 0; c < live; ++c)
            QVERIFY2(stalled.packetsFromTheClientsQueue(c) <= SocketControl::BACKLOG_PACKETS,
                     qPrintable(QString::number(stalled.packetsFromTheClientsQueue(c))));
        KeyState::clear();
    }

    void screens_data() { ReviewScreens::sizes(); }
    // Renders the fishing screen's forms for review.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        auto save = [&](const QString& name) {
            QVERIFY(ReviewScreens::save(*stage(), name, size, 300));
        };
        for (const QString& status :
             {QStringLiteral("free"), QStringLiteral("busy"), QStringLiteral("waiting")}) {
            DataState::roddata = rod(status);
            root = std::make_unique<vessara_android>(size, false);
            root->initConfig();
            // The logo comes from the sign-in screens.
            LoginState::fishinglogo = stage()->addChild(Art::create(QStringLiteral("logo")));
            root->setCurrentState(new GameState(root.get(), stage()));
            QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
            QTRY_VERIFY(game()->entryDialog());
            save(QStringLiteral("game_") + status);
            if (status == QLatin1String("free")) {
                tapEntryDialog();
                save(QStringLiteral("game_buy"));
                tapBuy();
                waitFishingLive();
                KeyState::isUp = true;
                save(QStringLiteral("game_fishing"));
                KeyState::clear();
            }
            root.reset();
        }
    }

    void leavingAfterTwoPeriodsUnsubscribesBothTickets()
    {
        enterGame(rod("active", TICKET));
        waitFishingLive();
        pushStatus(rod("free"));
        QTRY_VERIFY(!game()->fishing());
        pushStatus(rod("active", OTHER_TICKET));
        QTRY_VERIFY(game()->fishing());
        QTRY_VERIFY(subscribed(OTHER_TICKET));
        QVERIFY(subscribed(TICKET));
        ProxyPusher* pusher = game()->pusher();
        QCOMPARE(pusher->channels().size(), 4);
        root->setCurrentState(new LoginState(root.get(), stage()));
        QVERIFY(pusher->channels().isEmpty());
    }

    void pushServiceBackAsksTheStatusOnce()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(game()->entryDialog());
        QTRY_VERIFY(subscribed(QStringLiteral("fishing")));
        const auto before = requestsTo("/service/fishing/get_rod").size();
        // Taken by someone else while the push service was away.
        statusAnswer = rod("busy");
        QVERIFY2(soketi.restart(), qPrintable(soketi.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            game()->entryDialog() && game()->entryDialog()->form() == EnterDialog::BUSY, 20000);
        QTRY_VERIFY(subscribed(QStringLiteral("rod3")) && subscribed(QStringLiteral("fishing")));
        QCOMPARE(requestsTo("/service/fishing/get_rod").size(), before + 1);
        // A push answered after that is the next request: nothing else was asked.
        pushStatus(rod("busy"));
        QCOMPARE(requestsTo("/service/fishing/get_rod").size(), before + 2);
    }

    void leavingBeforeFishingUnsubscribesTwoChannels()
    {
        enterGame(rod("free"));
        QTRY_VERIFY(subscribed(QStringLiteral("fishing")));
        QPointer<GameState> leaving = game();
        ProxyPusher* pusher = leaving->pusher();
        QCOMPARE(pusher->channels().size(), 2);
        root->setCurrentState(new LoginState(root.get(), stage()));
        QVERIFY(leaving);
        QVERIFY(pusher->channels().isEmpty());
        QVERIFY(!PopUpView::openPopUp());
    }
};

QTEST_MAIN(tst_gamestate)
#include "tst_gamestate.moc"
