// Each provider run by the dispatcher in a real embedded browser against the
// pond's stand-in networks, through every answer a network may give: what the
// provider reports, and that nothing of the attempt is left running.
#include "app/log/Console.h"
#include "app/proxy/OAuthProxy.h"
#include "config/AppConfig.h"
#include "html/HTMLWrapper.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"
#include "social/SocialAuth.h"

#include "BrowserTests.h"
#include "LogCapture.h"
#include "PeerProcess.h"
#include "PondProcess.h"
#include "SocialApps.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Upper limit in milliseconds for the waits on pages and on success or fail events. A wait ends as
// soon as its condition holds, so the full 20 seconds pass only when something does not come.
constexpr int PAGE_MS = 20000;

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from its _data twin. init() gives each
// row a new stage, wrapper and dispatcher. A typical test then steers one answer of the pond,
// calls authorize(), waits for the consent page, presses a button in it and waits for the end.
// Results are read from the two signal spies and from the pond's own log of what it was asked.
class tst_socialproviders : public QObject
{
    Q_OBJECT

    SoketiProcess noPushes;
    // Started once in initTestCase() and shared by all tests, so its steered answers and its call
    // log must be reset before each of them.
    PondProcess pond;
    // The application ids and keys, given both to the pond and to the client. Tests of refusals
    // change the client's side only, in AppConfig, and so make the two disagree.
    SocialApps apps;
    // Each of these members is built on the one before it: the wrapper takes the stage, the
    // dispatcher takes the wrapper, the spies watch the dispatcher. Keep the declaration order,
    // since members are destroyed in the reverse of it.
    std::unique_ptr<Stage> stage;
    std::unique_ptr<HTMLWrapper> wrapper;
    std::unique_ptr<SocialAuth> auth;
    std::unique_ptr<QSignalSpy> successes;
    std::unique_ptr<QSignalSpy> fails;

    // Replaces the dispatcher and both spies, so event counts start again from zero. The provider
    // settings are handed over here, at construction; a test that changes AppConfig has to call
    // this afterwards for the change to count. The spies come second because they connect to the
    // new dispatcher.
    void makeDispatcher()
    {
        auth = std::make_unique<SocialAuth>(wrapper.get(), OAuthProxy::configFromSettings());
        successes = std::make_unique<QSignalSpy>(auth.get(), &SocialAuth::success);
        fails = std::make_unique<QSignalSpy>(auth.get(), &SocialAuth::fail);
    }

    WebView* view() const { return wrapper->webView(); }

    // Waits until the web view is shown and its page holds an element with the id "allow", which
    // is taken as the sign of a consent page. The script is not run while the view is hidden.
    // Events are processed during the wait, so the page can load. Returns false after PAGE_MS.
    bool waitForConsent()
    {
        return QTest::qWaitFor(
            [this] {
                return view()->isShown() &&
                       browser::run(view(), QStringLiteral("!!document.getElementById('allow')"))
                           .toBool();
            },
            PAGE_MS);
    }

    // The attempt ended: with an event, or with the provider holding nothing.
    bool waitForEnd()
    {
        // The second condition is for attempts that end silently: with an empty Mailru token both
        // spies stay at 0, and only isRunning() turning false ends the wait. A missing provider is
        // not taken for an end, so without an event that case runs into the timeout and gives
        // false.
        return QTest::qWaitFor(
            [this] {
                return successes->count() + fails->count() > 0 ||
                       (auth->currentProvider() && !auth->currentProvider()->isRunning());
            },
            PAGE_MS);
    }

    // Fetched from the pond on each call, so it shows the state at that moment. The tests read
    // three parts of it: "calls", a list of paths; "names", the parameter names sent to each path;
    // and "requests", objects with a path and a query.
    QJsonObject socialLog() const { return pond.admin(QStringLiteral("/admin/social/calls")); }
    // Counts the entries equal to the whole path, repeats included, since the pond's last reset. A
    // path that was not asked gives 0, which is how tests prove that a request was withheld.
    int calls(const QString& path) const
    {
        int n = 0;
        for (const QJsonValue& v : socialLog().value(QStringLiteral("calls")).toArray())
            n += v.toString() == path ? 1 : 0;
        return n;
    }

    // Tells the pond how to answer one named call, and has to come before the step that makes this
    // call. An empty call name means the row wants the pond's usual answers. QCOMPARE returns from
    // this helper only: a failed comparison marks the test as failed, but the caller runs on.
    void steer(const QString& call, const QString& answer)
    {
        if (call.isEmpty())
            return;
        QCOMPARE(pond.admin(QStringLiteral("/admin/social/next"),
                            {{QStringLiteral("call"), call}, {QStringLiteral("answer"), answer}})
                     .value(QStringLiteral("result")),
                 QJsonValue(true));
    }

    // Checks the three traces an attempt could leave: a visible page, a close button on the stage
    // and a running provider. It does not wait, so it must be called once the end is known, after
    // waitForEnd(), an event or a closing tap.
    void verifyNothingRunning()
    {
        QVERIFY(!view()->isShown());
        // The button object may outlive the attempt. It counts as gone when it has no parent.
        QVERIFY(!wrapper->closeButton() || !wrapper->closeButton()->parentObject());
        QVERIFY(!auth->currentProvider() || !auth->currentProvider()->isRunning());
    }

    // Gives the event carried by the first signal in the spy. With an empty spy it returns a
    // default event, so that a comparison fails normally instead of reading past the list. It does
    // not check that there is just one signal; tests that care compare count() themselves.
    OAuthEvents onlyEvent(QSignalSpy& spy) const
    {
        return spy.isEmpty() ? OAuthEvents() : spy.first().first().value<OAuthEvents>();
    }

private Q_SLOTS:
    // Runs once before all tests; if it fails, Qt Test runs none of them. The pond gets its
    // applications from the same object that later configures the client, so ids and signatures
    // agree unless a test changes them.
    void initTestCase()
    {
        browser::prepare();
        QVERIFY2(pond.start(noPushes, {}, apps.pondConfig()), qPrintable(pond.errorString()));
    }

    // Runs before each data row, not only before each test function. Some tests overwrite
    // AppConfig and cleanup() does not put it back, so the client settings are applied anew here,
    // ahead of makeDispatcher(), which reads them.
    void init()
    {
        apps.applyToClient(pond.socialPort());
        // Clears what the previous row left in the pond. The exact counts made with calls(), such
        // as 0 or 2, rely on a log that begins with this row.
        QCOMPARE(pond.admin(QStringLiteral("/admin/social/reset")).value(QStringLiteral("result")),
                 QJsonValue(true));
        stage = std::make_unique<Stage>(800, 480);
        // The browser area sits inside the 800 by 480 stage with 80 pixels free on each side: 80 +
        // 640 = 720 across and 80 + 320 = 400 down.
        wrapper = std::make_unique<HTMLWrapper>(stage.get(), QRect(80, 80, 640, 320));
        makeDispatcher();
    }

    // Runs after each row, failed ones too. Objects go in the reverse order of their making, so
    // that none outlives what it was built on.
    void cleanup()
    {
        fails.reset();
        successes.reset();
        auth.reset();
        wrapper.reset();
        stage.reset();
        // Objects released with deleteLater() wait for a deferred-delete event. Sending these
        // events now destroys them here, instead of in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One row for each answer of a network. Two empty strings after the provider mean that nothing
    // is steered; otherwise they name the call and the kind of answer. The same kind can end
    // differently for different providers, so expected texts are written out in each row and not
    // derived.
    void answers_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("call");   // steered call of the pond, if any
        QTest::addColumn<QString>("answer"); // how the pond answers it
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("outcome"); // "success", "fail" or "none"
        // On success the event's description is just the provider's name. On failure it is that
        // name, " : " and the reason. Rows with the outcome "none" leave it empty, and it is not
        // compared.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QJsonObject>("record"); // fields the success record must hold

        const QString vk = SocialAuth::VK;
        const QString ok = SocialAuth::OK;
        // The types matter as much as the values, because JSON values compare equal only when
        // their types agree: here uid is a number, while the city id added below is the string
        // "1".
        const QJsonObject vkUser{{"uid", 2718281},
                                 {"first_name", QString::fromUtf8("Иван")},
                                 {"last_name", QString::fromUtf8("Петров")},
                                 {"screen_name", "ivan.petrov"}};
        QJsonObject inMoscow = vkUser;
        inMoscow.insert("city", QString::fromUtf8("Москва"));
        QJsonObject cityById = vkUser;
        cityById.insert("city", "1");

        // Needs two requests after consent: users.get brings the city as an id, then
        // places.getCityById brings the name that takes its place in the record.
        QTest::newRow("VK: the city's name replaces its id") << vk << ""
                                                             << ""
                                                             << "allow"
                                                             << "success" << vk << inMoscow;
        // The expected record has no "city" key. For such a VK row answers() also checks that the
        // record reports none and that the city request was not made.
        QTest::newRow("VK: a user without a city, one request") << vk << "vk.users.get"
                                                                << "nocity"
                                                                << "allow"
                                                                << "success" << vk << vkUser;
        // The city is an extra: when its request fails, the attempt still succeeds and the record
        // keeps the "1" that users.get gave.
        QTest::newRow("VK: a refused city request leaves the id") << vk << "vk.places.getCityById"
                                                                  << "error"
                                                                  << "allow"
                                                                  << "success" << vk << cityById;
        QTest::newRow("VK: a token and an error, the token wins") << vk << "vk.grant"
                                                                  << "both"
                                                                  << "allow"
                                                                  << "success" << vk << inMoscow;
        QTest::newRow("VK: denied") << vk << ""
                                    << ""
                                    << "deny"
                                    << "fail"
                                    << "Vkontakte : User denied your request" << QJsonObject();
        QTest::newRow("VK: a code instead of a token")
            << vk << "vk.grant"
            << "code"
            << "allow"
            << "fail"
            << "Vkontakte : Use response_type=token instead response_type=code" << QJsonObject();
        QTest::newRow("VK: sessions to clear")
            << vk << "vk.grant"
            << "err2"
            << "allow"
            << "fail"
            << "Vkontakte : Please clear all sessions and cookies and relogin" << QJsonObject();
        QTest::newRow("VK: users.get refused")
            << vk << "vk.users.get"
            << "error"
            << "allow"
            << "fail"
            << "Vkontakte : User authorization failed: invalid access_token." << QJsonObject();
        QTest::newRow("VK: users.get unavailable")
            << vk << "vk.users.get"
            << "fail"
            << "allow"
            << "fail"
            << "Vkontakte : HTTP status 503" << QJsonObject();
        QTest::newRow("VK: users.get without a user") << vk << "vk.users.get"
                                                      << "empty"
                                                      << "allow"
                                                      << "fail"
                                                      << "Vkontakte : Empty JSON" << QJsonObject();
        QTest::newRow("VK: users.get not JSON") << vk << "vk.users.get"
                                                << "notjson"
                                                << "allow"
                                                << "fail"
                                                << "Vkontakte : Unreadable answer" << QJsonObject();

        // Here the uid is a string, unlike VK's number, and has to be written as one for the
        // comparison to hold.
        const QJsonObject okUser{{"uid", "561234987012"},
                                 {"name", QString::fromUtf8("Мария Иванова")}};
        // The consent page gives a code and not a token, so two requests follow: token.do, then
        // fb.do for the user. The rows below break one or the other, and each failure has its own
        // wording.
        QTest::newRow("OK: code, token, user") << ok << ""
                                               << ""
                                               << "allow"
                                               << "success" << ok << okUser;
        QTest::newRow("OK: denied") << ok << ""
                                    << ""
                                    << "deny"
                                    << "fail"
                                    << "Odnoklassniki : access_denied" << QJsonObject();
        QTest::newRow("OK: token.do refused") << ok << "ok.token.do"
                                              << "error"
                                              << "allow"
                                              << "fail"
                                              << "Odnoklassniki : Expired code" << QJsonObject();
        // The text after the colon is Qt's own message for a JSON parse error. The same steered
        // answer to fb.do, further down, is recognised as XML and reported in other words.
        QTest::newRow("OK: token.do not JSON") << ok << "ok.token.do"
                                               << "notjson"
                                               << "allow"
                                               << "fail"
                                               << "Odnoklassniki : illegal value" << QJsonObject();
        QTest::newRow("OK: token.do unavailable")
            << ok << "ok.token.do"
            << "fail"
            << "allow"
            << "fail"
            << "Odnoklassniki : HTTP status 503" << QJsonObject();
        // A refusal by fb.do is reported in two parts, the error's name and then its message,
        // where token.do gives a single one.
        QTest::newRow("OK: fb.do refused")
            << ok << "ok.fb.do"
            << "error"
            << "allow"
            << "fail"
            << "Odnoklassniki : PARAM_SESSION_EXPIRED : Session expired" << QJsonObject();
        QTest::newRow("OK: fb.do in XML") << ok << "ok.fb.do"
                                          << "notjson"
                                          << "allow"
                                          << "fail"
                                          << "Odnoklassniki : XML code sended" << QJsonObject();
        QTest::newRow("OK: fb.do unavailable")
            << ok << "ok.fb.do"
            << "fail"
            << "allow"
            << "fail"
            << "Odnoklassniki : HTTP status 503" << QJsonObject();

        const QString google = SocialAuth::GOOGLE;
        // This id has 21 digits, more than a JSON number held as a double can keep exactly, so it
        // must stay a string all the way. The Mailru uid below, with 20 digits, is in the same
        // position.
        const QJsonObject googleUser{{"id", "108234567890123456789"}, {"name", "Demo Angler"}};
        QTest::newRow("Google: token, user") << google << ""
                                             << ""
                                             << "allow"
                                             << "success" << google << googleUser;
        QTest::newRow("Google: denied") << google << ""
                                        << ""
                                        << "deny"
                                        << "fail"
                                        << "Google : The user denied access" << QJsonObject();
        QTest::newRow("Google: a code instead of a token")
            << google << "google.grant"
            << "code"
            << "allow"
            << "fail"
            << "Google : Use response_type=token instead response_type=code" << QJsonObject();
        QTest::newRow("Google: the user request refused")
            << google << "google.userinfo"
            << "error"
            << "allow"
            << "fail"
            << "Google : The caller does not have permission" << QJsonObject();
        QTest::newRow("Google: the user request failed")
            << google << "google.userinfo"
            << "fail"
            << "allow"
            << "fail"
            << "Google : HTTP status 503" << QJsonObject();
        QTest::newRow("Google: the user answer not JSON")
            << google << "google.userinfo"
            << "notjson"
            << "allow"
            << "fail"
            << "Google : Unreadable answer" << QJsonObject();

        const QString mailru = SocialAuth::MAILRU;
        const QJsonObject mailruUser{{"uid", "15410773191172635989"},
                                     {"first_name", QString::fromUtf8("Ольга")}};
        QTest::newRow("Mailru: token, signed user request") << mailru << ""
                                                            << ""
                                                            << "allow"
                                                            << "success" << mailru << mailruUser;
        QTest::newRow("Mailru: a code instead of a token")
            << mailru << "mailru.grant"
            << "code"
            << "allow"
            << "fail"
            << "Mailru : Use response_type=token instead response_type=code" << QJsonObject();
        // The outcome "none": the provider stops without success or fail, and an empty description
        // stands for the absence of an event.
        QTest::newRow("Mailru: an empty token ends without a word") << mailru << "mailru.grant"
                                                                    << "emptytoken"
                                                                    << "allow"
                                                                    << "none"
                                                                    << "" << QJsonObject();
        QTest::newRow("Mailru: the user request refused")
            << mailru << "mailru.users.getInfo"
            << "error"
            << "allow"
            << "fail"
            << "Mailru : Unknown error" << QJsonObject();
        QTest::newRow("Mailru: the user request without a user")
            << mailru << "mailru.users.getInfo"
            << "empty"
            << "allow"
            << "fail"
            << "Mailru : Empty JSON" << QJsonObject();
        QTest::newRow("Mailru: the user request failed")
            << mailru << "mailru.users.getInfo"
            << "fail"
            << "allow"
            << "fail"
            << "Mailru : HTTP status 503" << QJsonObject();

        const QString twitter = SocialAuth::TWITTER;
        const QJsonObject twitterUser{{"id", 783214}, {"screen_name", "pond_angler"}};
        // The only provider here with a request before its page: a request token first, then
        // consent, then the access token and the user. Nothing is steered, so one row covers the
        // whole chain.
        QTest::newRow("Twitter: request token, verifier, access token, user")
            << twitter << ""
            << ""
            << "allow"
            << "success" << twitter << twitterUser;
        // For the same call, an unavailable service ends silently, while an error answer in the
        // next row gives a fail event with the network's message. The two must not be merged.
        QTest::newRow("Twitter: the user request failed, no word")
            << twitter << "twitter.verify_credentials"
            << "fail"
            << "allow"
            << "none"
            << "" << QJsonObject();
        QTest::newRow("Twitter: the user request refused")
            << twitter << "twitter.verify_credentials"
            << "error"
            << "allow"
            << "fail"
            << "Twitter : Invalid or expired token." << QJsonObject();
        QTest::newRow("Twitter: the access token refused")
            << twitter << "twitter.access_token"
            << "error"
            << "allow"
            << "fail"
            << "Twitter : HTTP status 401" << QJsonObject();
        // The verifier runs to the end of the location; the network does not know it then.
        QTest::newRow("Twitter: parameters after the verifier go with it")
            << twitter << "twitter.grant"
            << "extra"
            << "allow"
            << "fail"
            << "Twitter : HTTP status 401" << QJsonObject();
    }
    // Drives one attempt from start to end. The absence of leftovers is checked before the
    // outcome, so it holds for success, failure and silence alike. In each branch both spies are
    // counted, because an attempt that reported twice would otherwise pass.
    void answers()
    {
        QFETCH(QString, provider);
        QFETCH(QString, call);
        QFETCH(QString, answer);
        QFETCH(QString, button);
        QFETCH(QString, outcome);
        QFETCH(QString, description);
        QFETCH(QJsonObject, record);
        steer(call, answer);
        auth->authorize(provider);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), button));
        QVERIFY(waitForEnd());
        verifyNothingRunning();
        if (outcome == QLatin1String("success")) {
            QCOMPARE(successes->count(), 1);
            QCOMPARE(fails->count(), 0);
            const OAuthEvents event = onlyEvent(*successes);
            QCOMPARE(event.type(), OAuthEvents::SUCCESS);
            QCOMPARE(event.description(), description);
            QVERIFY(!event.accessToken.isEmpty());
            // Only the expected fields are compared. Other fields the network sends are allowed,
            // so a row lists just what it cares for.
            for (auto it = record.constBegin(); it != record.constEnd(); ++it)
                QCOMPARE(event.json()->value(it.key()), it.value());
            // Among the success rows only the VK user without a city gets here, since the other VK
            // records hold a "city". An absent key cannot be expressed in the expected record, so
            // it is checked apart, along with the request that must not have been sent.
            if (!record.isEmpty() && !record.contains(QStringLiteral("city")) &&
                provider == SocialAuth::VK) {
                QVERIFY(!event.json()->contains(QStringLiteral("city")));
                QCOMPARE(calls(QStringLiteral("/vk/api/method/places.getCityById")), 0);
            }
        } else if (outcome == QLatin1String("fail")) {
            QCOMPARE(fails->count(), 1);
            QCOMPARE(successes->count(), 0);
            QCOMPARE(onlyEvent(*fails).type(), OAuthEvents::FAIL);
            QCOMPARE(onlyEvent(*fails).description(), description);
        } else {
            // waitForEnd() has already seen the provider stop, so a count of zero here means a
            // silent end and not an attempt still under way.
            QCOMPARE(fails->count() + successes->count(), 0);
        }
    }

    // One row for each provider, named after it. They run with the pond's usual answers, so all of
    // a successful attempt's exchanges are written to the log.
    void noCredentialReachesTheLog_data()
    {
        QTest::addColumn<QString>("provider");
        for (const QString& p : {SocialAuth::VK, SocialAuth::OK, SocialAuth::GOOGLE,
                                 SocialAuth::MAILRU, SocialAuth::TWITTER})
            QTest::newRow(qPrintable(p)) << p;
    }
    void noCredentialReachesTheLog()
    {
        QFETCH(QString, provider);
        // Has to exist before authorize(), so that the log of the first requests is captured as
        // well.
        LogCapture log;
        auth->authorize(provider);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QVERIFY(successes->wait(PAGE_MS));
        const QString text = log.text();
        // The exchanges were written: how each went, not what came.
        static const QRegularExpression answered(
            QStringLiteral("OAuthRequest answer 200, [1-9][0-9]* bytes"));
        // This has to hold before the checks that follow mean anything: they look for text that
        // must be absent, and an empty log would pass them all.
        QVERIFY2(answered.match(text).hasMatch(), qPrintable(text));
        // What the network told of the user (the user's id the client asked by).
        const QJsonObject record = *onlyEvent(*successes).json();
        // Looks for the user's data field by field. Numbers are turned into text first, since the
        // log is text.
        for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
            const QString value = it.value().toVariant().toString();
            // Values of up to three characters are skipped, as they could turn up in a log by
            // chance; a city id "1" would be one. Keys containing "id", such as "uid", are skipped
            // too. A name like "ivan.petrov" is long enough and is looked for.
            if (value.size() > 3 && !it.key().contains(QLatin1String("id")))
                QVERIFY2(!text.contains(value), qPrintable(it.key() + QLatin1Char(' ') + value));
        }
        const QString token = onlyEvent(*successes).accessToken;
        // Any text contains the empty string, so an empty token would make the next check fail for
        // a misleading reason.
        QVERIFY(!token.isEmpty());
        // The credentials of all five providers are looked for in each row, not only those of the
        // provider under test, so a log line that writes out the whole configuration is caught
        // too.
        for (const QString& secret :
             {token, apps.vkAppID, apps.okAppID, apps.okSecretID, apps.okAppKEY, apps.googleAppID,
              apps.mailruAppID, apps.mailruSecretID, apps.twitterAppID, apps.twitterSecretID})
            QVERIFY2(!text.contains(secret), qPrintable(provider + QLatin1Char(' ') + secret));
        // Finds a sensitive name followed by = or by a quoted JSON value, unless the value starts
        // with three asterisks. So code=*** passes and code=abc is caught, as is a quoted "sig"
        // with a value. The look-behind keeps longer names out: in error_code=5 the name is
        // preceded by an underscore. An empty value passes, because at least one character must
        // follow.
        static const QRegularExpression left(QStringLiteral(
            "(?<![A-Za-z0-9_])(access_token|oauth_token|oauth_token_secret|oauth_verifier|"
            "oauth_signature|"
            "session_key|code|sig|client_secret)(=|\\\":\\\")(?!\\*\\*\\*)[^&\\s\\\"]+"));
        QVERIFY2(!left.match(text).hasMatch(), qPrintable(left.match(text).captured(0)));
    }

    void oneProviderEventOnly()
    {
        // A failure of the network's answer after success must not add a second event.
        auth->authorize(SocialAuth::VK);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QVERIFY(waitForEnd());
        QCOMPARE(successes->count() + fails->count(), 1);
        // Starting another provider replaces the finished one. The total must still be 1 when the
        // second consent page is up: letting go of a provider that has succeeded reports nothing.
        auth->authorize(SocialAuth::OK);
        QVERIFY(waitForConsent());
        QCOMPARE(successes->count() + fails->count(), 1);
    }

    // The row in answers() checks the text of this failure. Here the event's record is checked: it
    // holds the network's numeric error_code at the top level, so callers can tell failures apart
    // without parsing the description.
    void theVkFailureCarriesTheNetworksRecord()
    {
        steer(QStringLiteral("vk.users.get"), QStringLiteral("error"));
        auth->authorize(SocialAuth::VK);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QVERIFY(fails->wait(PAGE_MS));
        const OAuthEvents event = onlyEvent(*fails);
        QCOMPARE(event.json()->value(QStringLiteral("error_code")).toInt(), 5);
    }

    // The consent page is steered to add a variable to its redirect. The pond logs the names of
    // the parameters that reached token.do, which shows whether the provider passed on what it was
    // given besides the code.
    void odnoklassnikiPassesTheRedirectsVariablesOn()
    {
        steer(QStringLiteral("ok.grant"), QStringLiteral("extra"));
        auth->authorize(SocialAuth::OK);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QVERIFY(successes->wait(PAGE_MS));
        const QJsonArray names = socialLog()
                                     .value(QStringLiteral("names"))
                                     .toObject()
                                     .value(QStringLiteral("/ok/api/oauth/token.do"))
                                     .toArray();
        QStringList sent;
        for (const QJsonValue& v : names)
            sent << v.toString();
        // Only the set of names is tested, not their order in the request. The expected list below
        // is written in alphabetical order to match.
        sent.sort();
        // The state the provider sent comes back with the code and goes on too.
        QCOMPARE(sent, (QStringList{"client_id", "client_secret", "code", "grant_type",
                                    "permissions_granted", "redirect_uri", "state"}));
    }

    // The two networks put the refusal in different places: Mailru in the fragment after #,
    // Twitter in the query after ?. Both are looked for as plain parts of the location.
    void refusalPagesStayOpenUntilClosed_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("refusal"); // in the location the network sends to
        QTest::newRow("Mailru") << SocialAuth::MAILRU << "#error=access_denied";
        QTest::newRow("Twitter") << SocialAuth::TWITTER << "?denied=";
    }
    // Unlike the "denied" rows in answers(), a refusal here gives no event and does not end the
    // attempt. The page stays until the user closes it, and closing is silent as well.
    void refusalPagesStayOpenUntilClosed()
    {
        QFETCH(QString, provider);
        QFETCH(QString, refusal);
        auth->authorize(provider);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("deny")));
        QTRY_VERIFY_WITH_TIMEOUT(view()->location().contains(refusal), PAGE_MS);
        // A page-loaded round trip after the refusal's page: still nothing.
        QSignalSpy loaded(view(), &WebView::complete);
        // The reload is put off with a timer so that the script can return true before its page is
        // replaced. A direct reload could take the answer away with the page.
        QVERIFY(
            browser::run(view(), QStringLiteral("setTimeout(function(){location.reload()});true"))
                .toBool());
        // The reload gives the provider one more page-loaded signal to react to. Checking before
        // it arrives would prove nothing, since a wrong reaction might just not have happened yet.
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), PAGE_MS);
        QVERIFY(view()->isShown());
        QVERIFY(auth->currentProvider()->isRunning());
        QCOMPARE(successes->count() + fails->count(), 0);
        // Closes as a user would, with a tap in the middle of the button; the bounds are asked in
        // the stage's coordinates, which tapAt() takes. The checks that follow do not wait, so the
        // tap itself must have stopped the provider.
        stage->tapAt(wrapper->closeButton()->getBounds(stage.get()).center());
        verifyNothingRunning();
        QCOMPARE(successes->count() + fails->count(), 0);
    }

    // Each row leaves out one thing the user request is built from and names the path that must
    // then stay unasked. VK and Google report this as a missing address, while Mailru ends in
    // silence.
    void anAnswerShortOfWhatTheNextRequestNeedsAsksNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("description"); // empty: the attempt ends without a word
        QTest::addColumn<QString>("unasked");
        QTest::newRow("VK: a token without user_id") << SocialAuth::VK << "vk.grant"
                                                     << "nouser"
                                                     << "Vkontakte : No valid address"
                                                     << "/vk/api/method/users.get";
        QTest::newRow("Google: an empty token") << SocialAuth::GOOGLE << "google.grant"
                                                << "emptytoken"
                                                << "Google : No valid address"
                                                << "/google/apis/oauth2/v1/userinfo";
        QTest::newRow("Mailru: an empty token") << SocialAuth::MAILRU << "mailru.grant"
                                                << "emptytoken"
                                                << ""
                                                << "/mailru/api/platform/api";
    }
    void anAnswerShortOfWhatTheNextRequestNeedsAsksNothing()
    {
        QFETCH(QString, provider);
        QFETCH(QString, call);
        QFETCH(QString, answer);
        QFETCH(QString, description);
        QFETCH(QString, unasked);
        steer(call, answer);
        auth->authorize(provider);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QVERIFY(waitForEnd());
        verifyNothingRunning();
        QCOMPARE(successes->count(), 0);
        // An empty description stands for no event at all, so the expected count is 0 for the
        // Mailru row and 1 for the others.
        QCOMPARE(fails->count(), description.isEmpty() ? 0 : 1);
        if (!description.isEmpty())
            QCOMPARE(onlyEvent(*fails).description(), description);
        QCOMPARE(calls(unasked), 0);
    }

    // The queries are written as they travel, and the order of the parameters is part of the test.
    // Google's scope is percent-encoded with + for the space, while the redirect address is
    // expected as it is, with its colons and slashes unencoded.
    void theAuthorizePagesAreAskedExactly_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        // As the network receives it: {blank} is the redirect address, {id}
        // the application's, {fresh} a value each attempt makes anew.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("fresh"); // what the fresh value looks like
        // What the state must look like: 22 characters out of letters, digits, _ and -. Twitter
        // has no state; the part that changes there is the oauth_token in its row.
        const QString state = QStringLiteral("[A-Za-z0-9_-]{22}");
        QTest::newRow("VK") << SocialAuth::VK << "/vk/oauth/authorize"
                            << "client_id={id}&redirect_uri={blank}&scope=12&display=mobile"
                               "&response_type=token&v=5.28&state={fresh}"
                            << state;
        QTest::newRow("Odnoklassniki")
            << SocialAuth::OK << "/ok/connect/oauth/authorize"
            << "client_id={id}&response_type=code&redirect_uri={blank}&layout=m&state={fresh}"
            << state;
        QTest::newRow("Google")
            << SocialAuth::GOOGLE << "/google/accounts/o/oauth2/auth"
            << "redirect_uri={blank}&response_type=token&client_id={id}"
               "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email+"
               "https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.profile&state={fresh}"
            << state;
        QTest::newRow("Mailru")
            << SocialAuth::MAILRU << "/mailru/connect/oauth/authorize"
            << "client_id={id}&response_type=token&redirect_uri={blank}&display=mobile"
               "&state={fresh}"
            << state;
        QTest::newRow("Twitter") << SocialAuth::TWITTER << "/twitter/oauth/authorize"
                                 << "oauth_token={fresh}"
                                 << "[0-9a-f]{27}";
    }
    // Turns the row's template into one anchored expression and compares it with the raw query the
    // pond received. Two attempts are made, to see that the fresh part is not reused.
    void theAuthorizePagesAreAskedExactly()
    {
        QFETCH(QString, provider);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, fresh);
        // Twitter has no entry because its query has no {id}: the lookup gives an empty string and
        // the replacement finds nothing to replace.
        const QHash<QString, QString> ids{{SocialAuth::VK, apps.vkAppID},
                                          {SocialAuth::OK, apps.okAppID},
                                          {SocialAuth::GOOGLE, apps.googleAppID},
                                          {SocialAuth::MAILRU, apps.mailruAppID}};
        // The template is escaped first and its placeholders are then looked up in their escaped
        // form, as {id} has become \{id\}. Filling them in before escaping would turn the
        // expression for the fresh value into literal text.
        QString pattern = QRegularExpression::escape(query);
        pattern.replace(
            QRegularExpression::escape(QStringLiteral("{blank}")),
            QRegularExpression::escape(
                QStringLiteral("http://127.0.0.1:%1/vk/oauth/blank.html").arg(pond.socialPort())));
        pattern.replace(QRegularExpression::escape(QStringLiteral("{id}")),
                        QRegularExpression::escape(ids.value(provider)));
        // Goes in unescaped, unlike the other two, because it is itself an expression. The
        // brackets around it make it group 1, which is read for each attempt below.
        pattern.replace(QRegularExpression::escape(QStringLiteral("{fresh}")),
                        QLatin1Char('(') + fresh + QLatin1Char(')'));
        const QRegularExpression exact(QLatin1Char('^') + pattern + QLatin1Char('$'));
        // The page the web view asked for, as it reached the network.
        auto askedFor = [&] {
            // Takes the first request for the path, so the log must begin with the current
            // attempt. An empty string means that the page was not asked for, and then the match
            // fails.
            const QJsonArray requests = socialLog().value(QStringLiteral("requests")).toArray();
            for (const QJsonValue& v : requests)
                if (v.toObject().value(QStringLiteral("path")).toString() == path)
                    return v.toObject().value(QStringLiteral("query")).toString();
            return QString();
        };
        QStringList seen;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Without this the second attempt would find the first one's request again, and the
            // two fresh values would be equal. The first attempt is left at its consent page;
            // authorize() is called again over it.
            pond.admin(QStringLiteral("/admin/social/reset"));
            auth->authorize(provider);
            QVERIFY(waitForConsent());
            const QRegularExpressionMatch match = exact.match(askedFor());
            QVERIFY2(match.hasMatch(), qPrintable(askedFor() + QStringLiteral(" ~ ") + pattern));
            seen << match.captured(1);
        }
        QVERIFY(seen.first() != seen.last());
    }

    // Checks by name what each of the three signed requests carries. The signatures themselves are
    // judged by the pond, which refuses wrong ones, so the success event waited for here covers
    // that part.
    void twitterSignsEveryRequest()
    {
        auth->authorize(SocialAuth::TWITTER);
        QVERIFY(waitForConsent());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QVERIFY(successes->wait(PAGE_MS));
        // Every OAuth parameter in the query, the signature too; six, eight
        // and seven of them signed.
        const QJsonObject names = socialLog().value(QStringLiteral("names")).toObject();
        auto sent = [&](const QString& path) {
            QStringList out;
            for (const QJsonValue& v : names.value(path).toArray())
                out << v.toString();
            out.sort();
            return out;
        };
        // Seven names, with the signature among them, so six are signed. The access token request
        // adds two, giving nine names and eight signed; the user request adds one, giving eight
        // names and seven signed. oauth_callback is expected in all three.
        const QStringList common{"oauth_callback",  "oauth_consumer_key",     "oauth_nonce",
                                 "oauth_signature", "oauth_signature_method", "oauth_timestamp",
                                 "oauth_version"};
        QCOMPARE(sent(QStringLiteral("/twitter/oauth/request_token")), common);
        // Appended names land at the end, so the list is sorted again before it is compared with
        // the sorted names from the log.
        QStringList access = common + QStringList{"oauth_token", "oauth_verifier"};
        access.sort();
        QCOMPARE(sent(QStringLiteral("/twitter/oauth/access_token")), access);
        QStringList user = common + QStringList{"oauth_token"};
        user.sort();
        QCOMPARE(sent(QStringLiteral("/twitter/1.1/account/verify_credentials.json")), user);
    }

    void twitterWithoutARequestTokenShowsNoPage_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("description");
        QTest::newRow("refused") << "error"
                                 << "Twitter : HTTP status 401";
        QTest::newRow("unavailable") << "fail"
                                     << "Twitter : HTTP status 503";
        QTest::newRow("an answer without a token") << "notoken"
                                                   << "Twitter : No oauth_token in the answer";
    }
    // The request token is asked for before any page, so there is no consent to wait for. The fail
    // event has to come without a page having been opened, which the pond's log confirms.
    void twitterWithoutARequestTokenShowsNoPage()
    {
        QFETCH(QString, answer);
        QFETCH(QString, description);
        steer(QStringLiteral("twitter.request_token"), answer);
        auth->authorize(SocialAuth::TWITTER);
        QVERIFY(fails->wait(PAGE_MS));
        QCOMPARE(onlyEvent(*fails).description(), description);
        // In the "notoken" row the request itself succeeds and only its content falls short, so
        // the record is not checked there. The two HTTP failures carry eventPhase 2.
        if (answer != QLatin1String("notoken"))
            QCOMPARE(onlyEvent(*fails).json()->value(QStringLiteral("eventPhase")).toInt(), 2);
        verifyNothingRunning();
        QCOMPARE(calls(QStringLiteral("/twitter/oauth/authorize")), 0);
    }

    void wrongKeysAreRefused_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("description");
        QTest::newRow("Mailru: signed with another secret")
            << SocialAuth::MAILRU << "Mailru : signature is invalid";
        QTest::newRow("Twitter: signed with another consumer secret")
            << SocialAuth::TWITTER << "Twitter : HTTP status 401";
    }
    // The client gets other secrets while the pond keeps the right ones, so the signatures no
    // longer agree. Both are changed in each row; only the one of the chosen provider has an
    // effect.
    void wrongKeysAreRefused()
    {
        QFETCH(QString, provider);
        QFETCH(QString, description);
        AppConfig::mailruSecretID = QStringLiteral("00000000000000000000000000000000");
        AppConfig::twitterSecretID = QStringLiteral("another secret");
        // The dispatcher made in init() still holds the right secrets, so a new one is needed.
        makeDispatcher();
        auth->authorize(provider);
        // Mailru signs only the request for the user, so its consent page still comes up. Twitter
        // signs the very first request and is refused before any page.
        if (provider == SocialAuth::MAILRU) {
            QVERIFY(waitForConsent());
            QVERIFY(browser::click(view(), QStringLiteral("allow")));
        }
        QVERIFY(fails->wait(PAGE_MS));
        QCOMPARE(onlyEvent(*fails).description(), description);
        verifyNothingRunning();
    }

    // Both an empty id and "0" count as no application, so each of the three providers is tried
    // with both.
    void withoutAnApplicationFailsAtOnce_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("appId");
        for (const QString& provider : {SocialAuth::VK, SocialAuth::GOOGLE, SocialAuth::MAILRU}) {
            QTest::addRow("%s, empty", qPrintable(provider)) << provider << "";
            QTest::addRow("%s, zero", qPrintable(provider)) << provider << "0";
        }
    }
    // The failure is raised inside authorize(), so the event is counted straight after the call,
    // without waiting. The empty call log at the end shows that the network was not asked for
    // anything.
    void withoutAnApplicationFailsAtOnce()
    {
        QFETCH(QString, provider);
        QFETCH(QString, appId);
        AppConfig::vkAppID = appId;
        AppConfig::googleAppID = appId;
        AppConfig::mailruAppID = appId;
        makeDispatcher();
        // Brings the wrapper to a known closed state first, so that isClosed() at the end shows
        // that authorize() did not open it.
        wrapper->close();
        auth->authorize(provider);
        // At once, and without a page: the web view is left as it was.
        QCOMPARE(fails->count(), 1);
        QCOMPARE(onlyEvent(*fails).description(), provider + QStringLiteral(" : Unknown appID"));
        QCOMPARE(onlyEvent(*fails).json()->value(QStringLiteral("error")).toString(),
                 QStringLiteral("Unknown appID"));
        QVERIFY(wrapper->isClosed());
        QVERIFY(socialLog().value(QStringLiteral("calls")).toArray().isEmpty());
    }

    void vkRefusingTheApplicationFailsWithItsDescription()
    {
        // The network shows its refusal as the authorize page itself; fetched
        // again in the background, it fails with the network's reason.
        AppConfig::vkAppID = QStringLiteral("1000000");
        // init() made its dispatcher with the known id, so the changed one needs a new dispatcher.
        // There is no consent to wait for: the refusal page has no button to press.
        makeDispatcher();
        auth->authorize(SocialAuth::VK);
        QVERIFY(fails->wait(PAGE_MS));
        QCOMPARE(onlyEvent(*fails).description(),
                 QStringLiteral("Vkontakte : client_id is incorrect"));
        QCOMPARE(onlyEvent(*fails).json()->value(QStringLiteral("error")).toString(),
                 QStringLiteral("invalid_client"));
        // The web view asks for the page once, and the provider's fetch in the background is the
        // second call. A count of 2 also shows that the fetch is not repeated.
        QCOMPARE(calls(QStringLiteral("/vk/oauth/authorize")), 2);
        verifyNothingRunning();
    }

    // One of the three values is wrong in each row. A wrong application id is refused in place of
    // the consent page; with a wrong secret or public key the page still appears, and the refusal
    // comes in a later request.
    void odnoklassnikiRefusals_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("description");
        QTest::newRow("unknown application")
            << "100000000" << apps.okSecretID << apps.okAppKEY << "Odnoklassniki : invalid_client";
        QTest::newRow("wrong secret key")
            << apps.okAppID << "0123456789ABCDEF01234567" << apps.okAppKEY
            << "Odnoklassniki : Invalid client credentials";
        QTest::newRow("wrong public key")
            << apps.okAppID << apps.okSecretID << "ABCDEFGHIJKLMNOPQ"
            << "Odnoklassniki : PARAM_API_KEY : Application key is invalid";
    }
    void odnoklassnikiRefusals()
    {
        QFETCH(QString, appId);
        QFETCH(QString, secret);
        QFETCH(QString, key);
        QFETCH(QString, description);
        AppConfig::okAppID = appId;
        AppConfig::okSecretID = secret;
        AppConfig::okAppKEY = key;
        makeDispatcher();
        auth->authorize(SocialAuth::OK);
        // Only the rows with the right application id get a consent page. Waiting for it with the
        // unknown id would run into the timeout.
        if (appId == apps.okAppID) {
            QVERIFY(waitForConsent());
            QVERIFY(browser::click(view(), QStringLiteral("allow")));
        }
        QVERIFY(fails->wait(PAGE_MS));
        QCOMPARE(onlyEvent(*fails).description(), description);
        verifyNothingRunning();
    }

    // A name the dispatcher does not know makes no provider, loads no page and reports no failure.
    // A caller gets no signal for it, which is also why nothing is waited for here.
    void anUnknownNameDoesNothing()
    {
        auth->authorize(QStringLiteral("Facebook"));
        QVERIFY(!auth->currentProvider());
        QVERIFY(wrapper->webView()->location().isEmpty());
        QCOMPARE(successes->count() + fails->count(), 0);
    }

    void destroyStopsTheProviderAndForgetsTheWebView()
    {
        auth->authorize(SocialAuth::VK);
        QVERIFY(waitForConsent());
        // The guarded pointer becomes null when the provider is deleted, so the test can watch the
        // deletion without touching a dead object.
        QPointer<ISocialOAuth> provider = auth->currentProvider();
        auth->destroy();
        QVERIFY(!auth->currentProvider());
        // destroy() lets go of the provider at once, but the object may be deleted later from the
        // event loop, hence the retrying check here and the plain one above.
        QTRY_VERIFY(!provider);
        QVERIFY(!view()->isShown());
        // After destroy() the dispatcher has no web view, so authorize() makes no provider even
        // for a known name. It cannot be started again; a new dispatcher is needed.
        auth->authorize(SocialAuth::VK);
        QVERIFY(!auth->currentProvider());
    }
};

// Provides main() with the application object. The class is declared in this .cpp, so the
// generated moc code has to be included after it, or its slots and meta-object would not be
// defined.
QTEST_MAIN(tst_socialproviders)
#include "tst_socialproviders.moc"
