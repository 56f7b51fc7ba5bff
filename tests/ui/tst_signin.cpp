/*
 * Drives the sign-in path of the client from the login form through registration and the place
 * choice to the game, against a local HTTP recorder instead of the real service. A test fills a
 * table of answers, starts a client on the login state, taps its controls and then checks both
 * what the recorder received and what stands on the stage. The recorder calls back into that table
 * for each request, so answers may be changed while a client is running. Configuration, texts,
 * user data and the shared backdrop are static, which is why they are put back before each test
 * row. Answers arrive through the event loop, so results that depend on them are polled with the
 * QTRY macros.
 */
#include "app/lang/LangObj.h"
#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/LoginState.h"
#include "app/state/RegisterState.h"
#include "app/timer/Countdown.h"
#include "app/view/UserCard.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/FishingBroken.h"
#include "app/view/dialog/FishingClosed.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/http/HttpExchange.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "HttpRecorder.h"
#include "ReviewScreens.h"
#include "StagePoints.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// What the service answers, path by path; a missing path answers "{}".
struct Service
{
    // Keyed by the path without its query, so one entry serves a path whatever parameters come
    // with it. A path in `sequences` never reaches this map.
    QMap<QString, QByteArray> answers;
    QMap<QString, QList<QByteArray>> sequences; // answered in turn, the last one repeats
    QSet<QString> silent;
    // Answered this many milliseconds after they came.
    QMap<QString, int> delayed;
    // Taken, and the connection closed without an answer.
    QSet<QString> unanswered;
    // When each request arrived, in milliseconds of `clock`.
    QElapsedTimer clock;
    // One entry is appended per call of `answer()`, before any early return, so silent and closed
    // requests are counted too. With one recorder, entry i therefore belongs to request i in the
    // recorder's list, and the recheck test pairs the two by index.
    QList<qint64> arrivals;

    // The sets and maps are tried in a fixed order: `silent`, `unanswered`, `sequences`,
    // `answers`. A test can thus give a path a normal answer and still override it by adding the
    // path to one of the sets. A path missing from `delayed` yields 0, an answer without delay.
    HttpRecorder::Answer answer(const HttpRecorder::Request& r)
    {
        arrivals.append(clock.elapsed());
        if (silent.contains(r.path))
            return {200, {}, 0, true};
        if (unanswered.contains(r.path)) {
            HttpRecorder::Answer closed;
            closed.cutAfter = 0;
            closed.reset = false;
            return closed;
        }
        if (sequences.contains(r.path)) {
            // Taken by reference so that removing an entry changes the stored list, and the body
            // is copied before the removal. A list needs at least one entry, since `first()` may
            // not be called on an empty one. With {closed, OPEN} the first request gets closed,
            // the second and later ones OPEN.
            auto& list = sequences[r.path];
            const QByteArray body = list.first();
            if (list.size() > 1)
                list.removeFirst();
            return {200, body, delayed.value(r.path), false};
        }
        return {200, answers.value(r.path, "{}"), delayed.value(r.path), false};
    }
};

// Both flags are false, so this answer leads to the login form. `init()` makes it the default for
// the service hours, and the closed-notice tests put it last in their sequences so that the client
// ends on the form.
const QByteArray OPEN = R"({"result":true,"closed":false,"broken":false})";

// Both times are pasted into the JSON as they are, so a caller can pass a number, `null`, a quoted
// text or a huge exponent and decide the JSON type itself. The two-argument `arg()` replaces both
// places in one pass.
QByteArray closedUntil(const QString& currentTime, const QString& startTime)
{
    return QStringLiteral(R"({"result":true,"closed":true,"current_time":%1,"start_time":%2})")
        .arg(currentTime, startTime)
        .toUtf8();
}

} // namespace

// QObject has to stay the first base, as moc requires it with multiple inheritance. The fixture
// supplies the client `root` and helpers such as `stage()`, `current<T>()` and `tap()`.
class tst_signin : public QObject, public ClientFixture
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> server;
    // The recorder's handler reads this member at the time of each request, so a test may fill it
    // after `init()` and even between two client starts.
    Service service;

    // Filters the recorder's list afresh on each call, which lets QTRY_COMPARE poll its size. The
    // result is a temporary list, so callers copy an element out of it (`const auto r =
    // ...at(0)`); a reference kept from `at()` would dangle.
    QList<HttpRecorder::Request> requestsTo(const QString& path) const
    {
        QList<HttpRecorder::Request> out;
        for (const auto& r : server->requests())
            if (r.path == path)
                out.append(r);
        return out;
    }

    // Builds a client and puts it on the login state. A test must have its answers and
    // configuration in place before calling this, because the start-up requests follow from it.
    void start(const QString& systemLang = QStringLiteral("ru"))
    {
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        // Set after `initConfig()`, so the test's language stands whatever that call leaves there,
        // and before the login state is created, whose start-up requests carry the language.
        AppConfig::lang = systemLang;
        root->setCurrentState(new LoginState(root.get(), stage()));
    }

    // Waits until the login state is current and its form is built. The state is looked up again
    // on each poll and checked for null, because another state may be current when the wait
    // begins, as on the way back from registration.
    void waitForForm()
    {
        QTRY_VERIFY(current<LoginState>() && current<LoginState>()->isFormShown());
    }

private Q_SLOTS:
    // Qt Test runs this before each test row, and `cleanup()` after it. What one row leaves in the
    // static members would otherwise leak into the next one.
    void init()
    {
        LangObj::reset();
        DataState::reset();
        AppConfig::HASH_KEY.clear();
        // The signature expected in the empty sign-in test is computed with this value, so
        // changing it means computing that digest again.
        AppConfig::SECRET_KEY = QStringLiteral("Ab1cBm3kNk9jZu0Sd");
        service = Service();
        service.clock.start();
        service.answers["/service/closed"] = OPEN;
        server = std::make_unique<HttpRecorder>();
        server->setHandler([this](const HttpRecorder::Request& r) { return service.answer(r); });
        // The recorder must exist before its address can be taken, and the address must be in the
        // configuration before a client starts.
        AppConfig::PHP_SERVER = server->base();
        // One countdown step takes a real second here. Tests that wait for a countdown to run out
        // set it to 20 ms, so a few seconds pass in a fraction of one.
        LoginState::countdownInterval = 1000;
        // With both waits at zero, a closed answer without an opening ahead is followed by the
        // next check without a pause. The test of the growing waits sets its own values.
        LoginState::closedRecheckMs = 0;
        LoginState::closedRecheckMaxMs = 0;
        // Both networks with buttons, as a deployment names them.
        AppConfig::vkAppID = QStringLiteral("5123456");
        AppConfig::okAppID = QStringLiteral("123456789");
        AppConfig::okSecretID = QStringLiteral("0123456789ABCDEF01234567");
        AppConfig::okAppKEY = QStringLiteral("ABCDEFGHIJKLMNOPQ");
    }
    // The client is closed while the server still stands; the other order would cut its open
    // requests and could set off the failure path during teardown.
    void cleanup()
    {
        closeClient();
        server.reset();
    }

    void unsupportedLanguageAsksForEnglishEverywhere()
    {
        start(QStringLiteral("de"));
        waitForForm();
        const auto& all = server->requests();
        QVERIFY(all.size() >= 2);
        QCOMPARE(requestsTo("/service/lang/dictionary").size(), 1);
        // Compares the whole query, so an additional parameter on the dictionary request would
        // fail here too. For the service hours just the language parameter is checked, and others
        // may stand beside it.
        QCOMPARE(requestsTo("/service/lang/dictionary").at(0).rawQuery, QByteArray("lang=en"));
        QCOMPARE(requestsTo("/service/closed").size(), 1);
        QCOMPARE(requestsTo("/service/closed").at(0).param("lang"), "en");
    }

    // The dictionary and the service hours are asked at once, not one after the
    // other; whichever answers last, the form is drawn in the dictionary's words.
    void dictionaryAndHoursAskedTogether_data()
    {
        QTest::addColumn<QString>("slower");
        QTest::newRow("the dictionary answers last") << "/service/lang/dictionary";
        QTest::newRow("the hours answer last") << "/service/closed";
    }
    void dictionaryAndHoursAskedTogether()
    {
        QFETCH(QString, slower);
        const int delayMs = 400;
        service.answers["/service/lang/dictionary"] = R"({"and_login":"login"})";
        service.delayed[slower] = delayMs;
        // Restarted so that the arrival times count from just before the client starts. The check
        // uses their difference: asked in turn, they would lie at least 400 ms apart when the slow
        // one goes first, while the limit is 200 ms.
        service.clock.start();
        start();
        waitForForm();
        QCOMPARE(service.arrivals.size(), 2);
        // The second question went out before the first one's answer could come.
        QVERIFY2(service.arrivals.at(1) - service.arrivals.at(0) < delayMs / 2,
                 qPrintable(QString::number(service.arrivals.at(1) - service.arrivals.at(0))));
        // The dictionary replaces the built-in Russian placeholder. In the row where it answers
        // last, a form built on the service hours alone would still show the built-in word.
        QCOMPARE(current<LoginState>()->loginFieldForTest()->placeholderLabel()->text(),
                 QStringLiteral("login"));
    }

    // The service's dictionary is laid over the built-in texts: a known key is replaced, a missing
    // one keeps its text, and an unknown one changes nothing here. A body that is not JSON leaves
    // the texts alone and does not stop the form.
    void dictionaryMerge_data()
    {
        QTest::addColumn<QByteArray>("dictionary");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("empty") << QByteArray("{}") << QString::fromUtf8("логин");
        QTest::newRow("and_login replaced") << QByteArray(R"({"and_login":"login"})") << "login";
        QTest::newRow("unknown member")
            << QByteArray(R"({"not_a_key":"x"})") << QString::fromUtf8("логин");
        QTest::newRow("not JSON goes on with built-in texts")
            << QByteArray("<html>") << QString::fromUtf8("логин");
    }
    void dictionaryMerge()
    {
        QFETCH(QByteArray, dictionary);
        QFETCH(QString, placeholder);
        service.answers["/service/lang/dictionary"] = dictionary;
        start();
        waitForForm();
        QCOMPARE(current<LoginState>()->loginFieldForTest()->placeholderLabel()->text(),
                 placeholder);
    }

    void serviceHours_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QTest::newRow("closed") << closedUntil(QString::number(now), QString::number(now + 3600))
                                << "closed";
        // The flags follow loose truth rules. The text "0" is not empty and counts as closed, and
        // `result` may be 1 instead of true, while the number 0 in the row for broken does not
        // count as closed.
        QTest::newRow("closed as the text 0 still counts")
            << QStringLiteral(R"({"result":1,"closed":"0","current_time":%1,"start_time":%2})")
                   .arg(now)
                   .arg(now + 3600)
                   .toUtf8()
            << "closed";
        QTest::newRow("broken") << QByteArray(R"({"result":true,"closed":0,"broken":true})")
                                << "broken";
        QTest::newRow("neither") << OPEN << "form";
        // A false `result` makes the other members irrelevant: `closed` is true here and the form
        // is built all the same.
        QTest::newRow("result false") << QByteArray(R"({"result":false,"closed":true})") << "form";
        QTest::newRow("not JSON builds the form") << QByteArray("Service Unavailable") << "form";
    }
    // Waits for the request first, then splits by outcome: either the form without a pop-up, or a
    // modal notice without the form. The content type tells the two notices apart, hence the
    // casts.
    void serviceHours()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        service.answers["/service/closed"] = answer;
        start();
        QTRY_COMPARE(requestsTo("/service/closed").size(), 1);
        if (shown == QLatin1String("form")) {
            waitForForm();
            QVERIFY(!PopUpView::openPopUp());
            return;
        }
        QTRY_VERIFY(PopUpView::openPopUp());
        IPopUpViewContainer* content = PopUpView::openPopUp()->content();
        if (shown == QLatin1String("closed"))
            QVERIFY(dynamic_cast<FishingClosed*>(content));
        else
            QVERIFY(dynamic_cast<FishingBroken*>(content));
        QVERIFY(PopUpView::openPopUp()->options().modal);
        // The answer that brought the notice is the one that would have built the form.
        QVERIFY(!current<LoginState>()->isFormShown());
    }

    void transportFailureAlertsAndOkStartsOver_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("dictionary") << "/service/lang/dictionary";
        QTest::newRow("service hours") << "/service/closed";
    }
    void transportFailureAlertsAndOkStartsOver()
    {
        QFETCH(QString, failing);
        // The failing path is held open without an answer, so the request is certain to be pending
        // when the server goes away. The other start-up request is answered normally.
        service.silent.insert(failing);
        start();
        // Has to come before the reset: the request list belongs to the recorder, and the client
        // must have asked before the connection is dropped.
        QTRY_COMPARE(requestsTo(failing).size(), 1);
        // The request layer gives up on a silent server after its time limit; here
        // the server goes away instead, which is a transport failure at once.
        server.reset();
        QTRY_COMPARE(Alert::shownMessage(), LangObj::CONNECTION_ERROR);
        QVERIFY(!current<LoginState>()->isFormShown());
        QVERIFY(!PopUpView::openPopUp());

        // The service is back: OK goes through the start-up once more.
        service.silent.clear();
        // A new recorder has its own address, so the configuration is pointed at it before OK is
        // tapped. Its list starts empty, which is why the counts at the end are 1: the restart
        // asks both questions again, including the one answered the first time.
        server = std::make_unique<HttpRecorder>();
        server->setHandler([this](const HttpRecorder::Request& r) { return service.answer(r); });
        AppConfig::PHP_SERVER = server->base();
        stage()->tapAt(centreOf(Alert::current()->button()));
        waitForForm();
        QVERIFY(!Alert::isShown());
        QCOMPARE(requestsTo("/service/lang/dictionary").size(), 1);
        QCOMPARE(requestsTo("/service/closed").size(), 1);
    }

    // The notice counts down to the opening and then asks the service again instead of assuming it
    // is open. Three seconds at 20 ms a step run out quickly; the second answer is OPEN, which
    // closes the notice and builds the form. Exactly two checks may have been made.
    void closedNoticeReachingTheOpeningShowsTheForm()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        service.sequences["/service/closed"] = {
            closedUntil(QString::number(now), QString::number(now + 3)), OPEN};
        LoginState::countdownInterval = 20;
        start();
        QTRY_VERIFY(PopUpView::openPopUp());
        auto* notice = dynamic_cast<FishingClosed*>(PopUpView::openPopUp()->content());
        QVERIFY(notice);
        waitForForm();
        QVERIFY(!PopUpView::openPopUp());
        QCOMPARE(requestsTo("/service/closed").size(), 2);
    }

    // The borderline spans of 1, 0 and -60 seconds. One second is already off the countdown when
    // the notice first shows, so even the first row has nothing left to count. Each must still
    // lead to a second check and not leave the notice standing.
    void closedNoticeWhoseOpeningIsDueStillLeadsOn_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::newRow("one second left") << qint64(1);
        QTest::newRow("opening this second") << qint64(0);
        QTest::newRow("opening passed") << qint64(-60);
    }

    void closedNoticeWhoseOpeningIsDueStillLeadsOn()
    {
        // The service may still say closed in the last second before the opening.
        QFETCH(qint64, ahead);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        service.sequences["/service/closed"] = {
            closedUntil(QString::number(now), QString::number(now + ahead)), OPEN};
        LoginState::countdownInterval = 20;
        start();
        // The notice itself is not awaited, since with no wait set it may be gone before a poll
        // sees it. The second request proves that the client went on from the closed answer.
        QTRY_COMPARE(requestsTo("/service/closed").size(), 2);
        waitForForm();
        QVERIFY(!PopUpView::openPopUp());
    }

    // Times that give no usable opening: passed, absent, unreadable, equal to the present, or too
    // far off. In none of these rows does the countdown decide when to ask again; the recheck wait
    // does.
    void closedNoticeWithoutAnOpeningAheadWaitsLongerEachTime_data()
    {
        QTest::addColumn<QString>("currentTime");
        QTest::addColumn<QString>("startTime");
        const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
        QTest::newRow("opening passed")
            << now << QString::number(QDateTime::currentSecsSinceEpoch() - 600);
        QTest::newRow("no opening") << now << "null";
        QTest::newRow("opening not a number") << now << R"("soon")";
        QTest::newRow("opening as a numeric text") << now << QStringLiteral(R"("%1")").arg(now);
        // The difference of these two is about -1.8e19, beyond what a signed 64-bit integer holds,
        // so it cannot be formed by plain integer subtraction. The next row goes further, as
        // neither of its times fits such an integer.
        QTest::newRow("present near the 64-bit limit") << "9.2233720368547758e18"
                                                       << "-9.2233720368547758e18";
        QTest::newRow("opening beyond every limit") << "-1e300"
                                                    << "1e300";
        // A year is a readable time, but it lies beyond `FishingClosed::MAX_WAIT`, the longest
        // span counted down, and is treated like no opening at all.
        QTest::newRow("opening more than a week ahead")
            << now << QString::number(QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600);
    }
    void closedNoticeWithoutAnOpeningAheadWaitsLongerEachTime()
    {
        QFETCH(QString, currentTime);
        QFETCH(QString, startTime);
        const QByteArray closed = closedUntil(currentTime, startTime);
        // Four closed answers give four waits, enough to see the start, the doubling, the cap and
        // the cap held. The fifth answer lets the form appear and ends the test.
        service.sequences["/service/closed"] = {closed, closed, closed, closed, OPEN};
        LoginState::countdownInterval = 20;
        LoginState::closedRecheckMs = 100;
        LoginState::closedRecheckMaxMs = 250;
        start();
        QTRY_VERIFY(PopUpView::openPopUp());
        auto* notice = dynamic_cast<FishingClosed*>(PopUpView::openPopUp()->content());
        QVERIFY(notice);
        // The service asks again when the wait is over, no sooner: 100, then
        // doubled, then at most the longest wait.
        waitForForm();
        // Request i and arrival i belong together, so the times of the service checks are picked
        // by the path at the same index. The dictionary request sits in the same lists and is
        // skipped.
        QList<qint64> checks;
        for (int i = 0; i < server->requests().size(); ++i)
            if (server->requests().at(i).path == QLatin1String("/service/closed"))
                checks.append(service.arrivals.at(i));
        QCOMPARE(checks.size(), 5);
        // From 100 ms the wait doubles to 200; the next doubling would give 400 and is cut to 250,
        // where it stays. Just the lower bound is checked, because a loaded machine may make any
        // check later.
        const QList<qint64> waits{100, 200, 250, 250};
        for (int i = 0; i < waits.size(); ++i)
            QVERIFY2(checks.at(i + 1) - checks.at(i) >= waits.at(i),
                     qPrintable(QStringLiteral("check %1 came %2 ms after the one before")
                                    .arg(i + 2)
                                    .arg(checks.at(i + 1) - checks.at(i))));
    }

    // The span is the difference of the two times in the answer, not a comparison with the
    // machine's clock, so fixed times give a fixed text. 1767614400 - 1767610800 is 3600 seconds,
    // and the first text is one second less, 00:59:59.
    void closedNoticeCountsDownFromReadableTimes_data()
    {
        QTest::addColumn<QString>("currentTime");
        QTest::addColumn<QString>("startTime");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an hour ahead") << "1767610800"
                                       << "1767614400"
                                       << "00:59:59";
        // Numbers sent as texts are accepted, also with spaces around them.
        QTest::newRow("times as numeric texts") << R"(" 1767610800 ")"
                                                << R"("1767614400")"
                                                << "00:59:59";
        // The limit itself still counts down: a span of exactly `MAX_WAIT` is shown, again less
        // one second.
        QTest::newRow("a week ahead")
            << "1767610800" << QString::number(1767610800 + FishingClosed::MAX_WAIT)
            << Countdown::format(FishingClosed::MAX_WAIT - 1);
    }
    void closedNoticeCountsDownFromReadableTimes()
    {
        QFETCH(QString, currentTime);
        QFETCH(QString, startTime);
        QFETCH(QString, shown);
        service.answers["/service/closed"] = closedUntil(currentTime, startTime);
        start();
        QTRY_VERIFY(PopUpView::openPopUp());
        auto* notice = dynamic_cast<FishingClosed*>(PopUpView::openPopUp()->content());
        QVERIFY(notice);
        QCOMPARE(notice->timeLabel()->text(), shown);
    }

    // Empty fields are not stopped in the client. The request goes out signed, and the service's
    // own message is shown over a form that stays in place.
    void emptySignInIsSentSignedAndTheRefusalShown()
    {
        service.answers["/service/user/app_authorize"] =
            QString::fromUtf8(R"({"result":false,"message":"Неверный логин"})").toUtf8();
        start();
        waitForForm();
        tap(current<LoginState>()->loginButtonForTest());
        QTRY_COMPARE(requestsTo("/service/user/app_authorize").size(), 1);
        const auto r = requestsTo("/service/user/app_authorize").at(0);
        QCOMPARE(r.param("login"), "");
        QCOMPARE(r.param("password"), "");
        // printf '%s' 'login=password=Ab3dEf6hIj9kLm2No' | md5sum
        QCOMPARE(r.param("sig"), "3ec940a6e9139c77576271c54bfaf4fb");
        QTRY_COMPARE(Alert::shownMessage(), QString::fromUtf8("Неверный логин"));
        QVERIFY(current<LoginState>()->isFormShown());
    }

    // The login button is not locked while a request runs, so two taps send two requests. The
    // first answer switches the state, and the second must neither switch again nor replace the
    // place choice already shown.
    void twoQuickTapsSwitchOnce()
    {
        service.answers["/service/user/app_authorize"] =
            R"({"result":true,"auth_hash":"h1","nickname":"Ivan","balance":100,"phone":"+79001234567"})";
        start();
        waitForForm();
        // A QPointer turns null when the state is deleted, which is how the test sees that the old
        // login state is really gone and not merely no longer current.
        QPointer<LoginState> login = current<LoginState>();
        login->loginFieldForTest()->setLabel(QStringLiteral("demo"));
        login->passwordFieldForTest()->setLabel(QStringLiteral("demo"));
        tap(login->loginButtonForTest());
        tap(login->loginButtonForTest());
        QTRY_VERIFY(current<ChoosePlaceState>());
        auto* place = current<ChoosePlaceState>();
        QTRY_COMPARE(requestsTo("/service/user/app_authorize").size(), 2);
        // Gone with its request objects: the second answer reaches nobody.
        QTRY_VERIFY(!login);
        QCOMPARE(current<ChoosePlaceState>(), place);
        QCOMPARE(AppConfig::HASH_KEY, "h1");
        QCOMPARE(DataState::userdata.value("nickname").toString(), "Ivan");
        // The social buttons leave with the sign-in form.
        QVERIFY(!LoginState::vk_btn || !LoginState::vk_btn->parentObject());
    }

    // A button needs its network's configuration: an empty identifier or "0" hides the first one,
    // and a missing secret key hides the second even though its other two values are still set by
    // `init()`.
    void onlyConfiguredNetworksHaveAButton_data()
    {
        QTest::addColumn<QString>("vkAppID");
        QTest::addColumn<QString>("okSecretID");
        QTest::addColumn<bool>("vkShown");
        QTest::addColumn<bool>("okShown");
        const QString secret = QStringLiteral("0123456789ABCDEF01234567");
        QTest::newRow("both") << "5123456" << secret << true << true;
        QTest::newRow("VK without an application") << "" << secret << false << true;
        QTest::newRow("VK's application 0") << "0" << secret << false << true;
        QTest::newRow("Odnoklassniki without its secret key") << "5123456"
                                                              << "" << true << false;
        QTest::newRow("neither") << ""
                                 << "" << false << false;
    }
    void onlyConfiguredNetworksHaveAButton()
    {
        QFETCH(QString, vkAppID);
        QFETCH(QString, okSecretID);
        QFETCH(bool, vkShown);
        QFETCH(bool, okShown);
        // Where each stands when all are shown.
        start();
        waitForForm();
        // The positions are copied as values, because the buttons they come from go away with the
        // first client.
        const QPointF vkAt = LoginState::vk_btn->pos();
        const QPointF okAt = LoginState::ok_btn->pos();
        // Without this, the assignment in `start()` would build the second client while the first
        // still exists, and both would work on the same static buttons.
        root.reset();

        AppConfig::vkAppID = vkAppID;
        AppConfig::okSecretID = okSecretID;
        start();
        waitForForm();
        auto shown = [this](const UIButton* b) { return b && b->parentObject() == stage(); };
        // Run on the login form and again on the registration form, since the buttons stay on the
        // stage when the client moves between the two.
        auto check = [&] {
            QCOMPARE(shown(LoginState::vk_btn), vkShown);
            QCOMPARE(shown(LoginState::ok_btn), okShown);
            // Nothing of the client's stands behind the third network.
            QVERIFY(!shown(LoginState::fb_btn));
        };
        check();
        // The others keep their places.
        if (vkShown)
            QCOMPARE(LoginState::vk_btn->pos(), vkAt);
        if (okShown)
            QCOMPARE(LoginState::ok_btn->pos(), okAt);
        tap(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
        check();
    }

    // Going to registration and back asks the service both start-up questions again but must reuse
    // the backdrop, logo and buttons. The object addresses are compared to catch a rebuild, and
    // the child counts to catch a second copy.
    void registrationAndBackKeepsOneBackdrop()
    {
        start();
        waitForForm();
        auto countOf = [this](const DisplayObject* o) {
            int n = 0;
            for (int i = 0; i < stage()->numChildren(); ++i)
                n += stage()->getChildAt(i) == o;
            return n;
        };
        const DisplayObject* bg = LoginState::bg;
        const DisplayObject* logo = LoginState::fishinglogo;
        const DisplayObject* vk = LoginState::vk_btn;
        const int children = stage()->numChildren();
        tap(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
        QCOMPARE(LoginState::vk_btn->parentObject(), stage());
        tap(current<RegisterState>()->cancelButtonForTest());
        QTRY_VERIFY(current<LoginState>());
        waitForForm();
        QCOMPARE(requestsTo("/service/lang/dictionary").size(), 2);
        QCOMPARE(requestsTo("/service/closed").size(), 2);
        QCOMPARE(LoginState::bg.data(), bg);
        QCOMPARE(LoginState::fishinglogo.data(), logo);
        QCOMPARE(LoginState::vk_btn.data(), vk);
        QCOMPARE(countOf(bg), 1);
        QCOMPARE(countOf(vk), 1);
        // Polled, so that parts of the registration form leaving the stage a little later do not
        // fail the test.
        QTRY_COMPARE(stage()->numChildren(), children);
    }

    // The client checks nothing itself: differing passwords, a malformed e-mail and a short phone
    // number all go out unchanged, and the service refuses them. Unlike the sign-in, this request
    // carries no signature.
    void registrationIsSentAsTyped()
    {
        service.answers["/service/user/registrate"] =
            QString::fromUtf8(R"({"result":false,"message":"Пароли не совпадают"})").toUtf8();
        start();
        waitForForm();
        tap(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
        auto* reg = current<RegisterState>();
        // In the order of the form's fields: name, password, confirmation, e-mail, phone. The loop
        // pairs them by index, so a field added to the form needs a text here as well.
        const QStringList typed{"newfisher", "secret1", "secret2", "not-an-email", "+7 900 000"};
        const auto fields = reg->fieldsForTest();
        for (int i = 0; i < fields.size(); ++i)
            fields.at(i)->setLabel(typed.at(i));
        tap(reg->registerButtonForTest());
        QTRY_COMPARE(requestsTo("/service/user/registrate").size(), 1);
        const auto r = requestsTo("/service/user/registrate").at(0);
        QCOMPARE(r.method, "GET");
        QCOMPARE(r.param("name"), "newfisher");
        QCOMPARE(r.param("password"), "secret1");
        QCOMPARE(r.param("confirm_password"), "secret2");
        QCOMPARE(r.param("email"), "not-an-email");
        QCOMPARE(r.param("phone"), "+7 900 000");
        QCOMPARE(r.param("platform"), "mobile");
        QVERIFY(!r.hasParam("sig"));
        QTRY_COMPARE(Alert::shownMessage(), QString::fromUtf8("Пароли не совпадают"));
        // A refusal must not clear what the user has typed.
        QCOMPARE(fields.at(0)->label(), "newfisher");
    }

    // A refused place leaves the user on the same screen, free to try again; a granted one leads
    // to the game. The sign-in answer has no `result` member at all, and its `auth_hash` is enough
    // to get through.
    void placeChoiceAfterARefusal()
    {
        service.answers["/service/user/app_authorize"] = R"({"auth_hash":"h2"})";
        const QByteArray rod =
            R"({"result":1,"rod_id":"3","stream_name":"rod_03","rstatus":"free","extra":{"a":[1,2]}})";
        service.sequences["/service/fishing/get_rod"] = {R"({"result":false})", rod};
        start();
        waitForForm();
        tap(current<LoginState>()->loginButtonForTest());
        QTRY_VERIFY(current<ChoosePlaceState>());
        auto* place = current<ChoosePlaceState>();
        // A refusal changes nothing visible that could be polled. The signal tells when the answer
        // has been dealt with, so the checks after it do not pass merely because it is still on
        // its way.
        QSignalSpy answered(place, &ChoosePlaceState::answerHandled);
        tap(place->button());
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(requestsTo("/service/fishing/get_rod").size(), 1);
        QCOMPARE(current<ChoosePlaceState>(), place);
        tap(place->button());
        QTRY_VERIFY(current<GameState>());
        QCOMPARE(requestsTo("/service/fishing/get_rod").size(), 2);
        QCOMPARE(requestsTo("/service/fishing/get_rod").at(1).param("auth_hash"), "h2");
        // The whole answer is kept, including the nested member and the texts, not a selection of
        // known keys.
        QCOMPARE(DataState::roddata, QJsonDocument::fromJson(rod).object());
        // On entering the game the backdrop, light and fisherman are destroyed, while the logo
        // stays on the stage.
        QVERIFY(!LoginState::bg);
        QVERIFY(!LoginState::light);
        QVERIFY(!LoginState::fisherman);
        QVERIFY(LoginState::fishinglogo);
        QCOMPARE(LoginState::fishinglogo->parentObject(), stage());
    }

    // Signing out from the place choice: a login form as at the start, the
    // backdrop left as it was, nothing of the session kept; the next sign-in
    // is another user's, and the place choice shows that user.
    void placeChoiceSignsOut()
    {
        service.sequences["/service/user/app_authorize"] = {
            R"({"auth_hash":"first","nickname":"Anna","balance":120})",
            R"({"auth_hash":"second","nickname":"Boris","balance":7})"};
        service.answers["/service/fishing/get_rod"] = R"({"result":true,"rod_id":"1"})";
        start();
        waitForForm();
        // Taken in scene coordinates, so the comparison after signing out also notices a moved or
        // scaled parent. It serves as the upper limit for the user card too.
        const QRectF logoAtForm =
            LoginState::fishinglogo->mapRectToScene(LoginState::fishinglogo->localBounds());
        const int formParts = stage()->numChildren();
        tap(current<LoginState>()->loginButtonForTest());
        QTRY_VERIFY(current<ChoosePlaceState>());
        ChoosePlaceState* place = current<ChoosePlaceState>();
        QCOMPARE(place->userCard()->nicknameLabel()->text(), QStringLiteral("Anna"));
        QCOMPARE(place->userCard()->balanceLabel()->text(), QStringLiteral("120VSC"));
        // Between the logo and the button, the sign-out under the button.
        const auto onStage = [](const DisplayObject* o) {
            return o->mapRectToScene(o->localBounds());
        };
        const QRectF card = onStage(place->userCard()->displayObject());
        QVERIFY(card.top() >= logoAtForm.bottom());
        QVERIFY(card.bottom() <= onStage(place->button()).top());
        QVERIFY(onStage(place->signOutButton()).top() >= onStage(place->button()).bottom());
        const QList<DisplayObject*> backdrop{LoginState::bg, LoginState::light,
                                             LoginState::fisherman};
        // Held weakly to see the place choice's parts destroyed after the sign-out, not just
        // hidden.
        const QPointer<DisplayObject> cardShown = place->userCard()->displayObject();
        const QPointer<UIButton> link = place->signOutButton();

        tap(place->signOutButton());
        // Checked at once, without polling: signing out switches the state and clears the session
        // inside the tap, with no answer from the service to wait for.
        QVERIFY(current<LoginState>());
        QVERIFY(AppConfig::HASH_KEY.isEmpty());
        QVERIFY(DataState::userdata.isEmpty());
        waitForForm();
        QCOMPARE(requestsTo("/service/closed").size(), 2);
        // The extra parentheses keep the commas of the braced list from being read as macro
        // arguments.
        QCOMPARE((QList<DisplayObject*>{LoginState::bg, LoginState::light, LoginState::fisherman}),
                 backdrop);
        QCOMPARE(LoginState::fishinglogo->mapRectToScene(LoginState::fishinglogo->localBounds()),
                 logoAtForm);
        // The place choice's parts are gone, and nothing came twice.
        QTRY_VERIFY(!cardShown && !link);
        QCOMPARE(stage()->numChildren(), formParts);
        QCOMPARE(current<LoginState>()->loginFieldForTest()->label(), QString());

        tap(current<LoginState>()->loginButtonForTest());
        QTRY_VERIFY(current<ChoosePlaceState>());
        QCOMPARE(current<ChoosePlaceState>()->userCard()->nicknameLabel()->text(),
                 QStringLiteral("Boris"));
        QCOMPARE(current<ChoosePlaceState>()->userCard()->balanceLabel()->text(),
                 QStringLiteral("7VSC"));
        tap(current<ChoosePlaceState>()->button());
        QTRY_VERIFY(current<GameState>());
        // The second user's hash must go out here. A leftover from the first session would send
        // "first".
        QCOMPARE(requestsTo("/service/fishing/get_rod").last().param("auth_hash"), "second");
    }

    void screens_data() { ReviewScreens::sizes(); }
    // Renders each screen of the sign-in path for review.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        // Like `start()`, but with the stage size of the current data row, so that each screen is
        // drawn at each size.
        auto startAt = [&] {
            root = std::make_unique<vessara_android>(size, false);
            root->initConfig();
            AppConfig::lang = QStringLiteral("ru");
            root->setCurrentState(new LoginState(root.get(), stage()));
        };
        auto save = [&](const QString& name) {
            QVERIFY(ReviewScreens::save(*stage(), name, size));
        };
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // 35 hours and 610 seconds make 126610 seconds, a span of more than a day, so the picture
        // shows how the notice copes with an hour count above 24.
        service.answers["/service/closed"] =
            closedUntil(QString::number(now), QString::number(now + 35 * 3600 + 610));
        startAt();
        QTRY_VERIFY(PopUpView::openPopUp());
        save(QStringLiteral("closed"));
        // The notice is closed and the client dropped before the next one starts, so each picture
        // begins with a fresh stage.
        PopUpView::openPopUp()->close();
        root.reset();

        service.answers["/service/closed"] = R"({"result":true,"broken":true})";
        startAt();
        QTRY_VERIFY(PopUpView::openPopUp());
        save(QStringLiteral("broken"));
        PopUpView::openPopUp()->close();
        root.reset();

        service.answers["/service/closed"] = OPEN;
        service.answers["/service/user/app_authorize"] =
            QString::fromUtf8(R"({"auth_hash":"h","nickname":"Рыбак Иван","balance":500})")
                .toUtf8();
        service.answers["/service/user/registrate"] =
            QString::fromUtf8(R"({"result":false,"message":"Логин уже занят"})").toUtf8();
        startAt();
        waitForForm();
        save(QStringLiteral("login"));
        // Typed as a user would: the field takes the focus first.
        for (UIInputField* f : {current<LoginState>()->loginFieldForTest(),
                                current<LoginState>()->passwordFieldForTest()}) {
            f->setFocus(stage());
            f->setLabel(QStringLiteral("demo"));
        }
        stage()->tapAt(QPointF(5, 5));
        save(QStringLiteral("login_filled"));
        tap(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
        save(QStringLiteral("register"));
        tap(current<RegisterState>()->registerButtonForTest());
        QTRY_VERIFY(Alert::isShown());
        save(QStringLiteral("register_refused"));
        Alert::close();
        tap(current<RegisterState>()->cancelButtonForTest());
        QTRY_VERIFY(current<LoginState>());
        waitForForm();
        tap(current<LoginState>()->loginButtonForTest());
        QTRY_VERIFY(current<ChoosePlaceState>());
        save(QStringLiteral("place"));
        // Added this late on purpose: the path is cut off just before the tap, and the connection
        // closes without an answer, which brings up the alert for the last picture.
        service.unanswered.insert(QStringLiteral("/service/fishing/get_rod"));
        tap(current<ChoosePlaceState>()->button());
        QTRY_VERIFY(Alert::isShown());
        save(QStringLiteral("place_unanswered"));
    }

    void unansweredCallsAreTold_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("sign-in") << "/service/user/app_authorize";
        QTest::newRow("registration") << "/service/user/registrate";
        QTest::newRow("place choice") << "/service/fishing/get_rod";
    }
    void unansweredCallsAreTold()
    {
        // The tap reached the service once and came to nothing: the user is
        // told so, on the screen as it was.
        QFETCH(QString, path);
        // The place choice is reached only by signing in, so the sign-in needs a good answer. In
        // the row where the sign-in itself is cut off, this entry has no effect, because
        // `unanswered` is looked at first.
        service.answers["/service/user/app_authorize"] = R"({"auth_hash":"h3"})";
        service.unanswered.insert(path);
        start();
        waitForForm();
        // Kept as a QObject because the three rows end on different state classes; it is compared
        // with the current state by address.
        QObject* screen = nullptr;
        if (path == QLatin1String("/service/user/registrate")) {
            tap(current<LoginState>()->registerButtonForTest());
            QTRY_VERIFY(current<RegisterState>());
            screen = current<RegisterState>();
            tap(current<RegisterState>()->registerButtonForTest());
        } else if (path == QLatin1String("/service/fishing/get_rod")) {
            tap(current<LoginState>()->loginButtonForTest());
            QTRY_VERIFY(current<ChoosePlaceState>());
            screen = current<ChoosePlaceState>();
            tap(current<ChoosePlaceState>()->button());
        } else {
            screen = current<LoginState>();
            tap(current<LoginState>()->loginButtonForTest());
        }
        QTRY_COMPARE(Alert::shownMessage(),
                     LangObj::builtInText(QStringLiteral("and_connection_error")));
        QCOMPARE(root->currentState(), screen);
        // One request means that the failed call was not quietly sent again.
        QCOMPARE(requestsTo(path).size(), 1);
    }

    // The place button, unlike the login button, sends one request for several taps.
    void placeChoiceIgnoresTapsWhileWaiting()
    {
        service.answers["/service/user/app_authorize"] = R"({"auth_hash":"h3"})";
        service.answers["/service/fishing/get_rod"] = R"({"result":true,"rod_id":"1"})";
        start();
        waitForForm();
        tap(current<LoginState>()->loginButtonForTest());
        QTRY_VERIFY(current<ChoosePlaceState>());
        auto* place = current<ChoosePlaceState>();
        tap(place->button());
        tap(place->button());
        tap(place->button());
        // Counts the running exchanges straight after the taps, before the answer can have moved
        // the client on. The request count at the end confirms that the extra taps were dropped
        // and not queued.
        QCOMPARE(place->requests()->findChildren<HttpExchange*>().size(), 1);
        QTRY_VERIFY(current<GameState>());
        QCOMPARE(requestsTo("/service/fishing/get_rod").size(), 1);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included after it;
// without that include the program does not link.
QTEST_MAIN(tst_signin)
#include "tst_signin.moc"
