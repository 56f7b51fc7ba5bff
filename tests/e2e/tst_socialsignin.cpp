// Social sign-in from the login and registration screens, in a real embedded
// browser against the pond's stand-in networks and its service: the network's
// pages in the web view, the user's record from the network's API, the
// service's sign-in, and every way an attempt can end.
#include "app/lang/LangObj.h"
#include "app/proxy/OAuthProxy.h"
#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/LoginState.h"
#include "app/state/RegisterState.h"
#include "app/state/SocialSignIn.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "html/HTMLWrapper.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"
#include "social/SocialAuth.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "utils/url/URLUtils.h"
#include "vessara_android.h"

#include "BrowserTests.h"
#include "ClientFixture.h"
#include "HttpRecorder.h"
#include "PeerProcess.h"
#include "PondProcess.h"
#include "ReviewScreens.h"
#include "SocialApps.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

// The upper bound, in milliseconds, for waits that depend on the browser, the networks or the
// service. The waits poll or listen for a signal and return as soon as their condition holds, so
// only a failing test takes the full 20 seconds.
constexpr int PAGE_MS = 20000;

// Who the pond's networks say their demo users are.
const QString VK_NAME = QString::fromUtf8("Иван Петров");
const QString OK_NAME = QString::fromUtf8("Мария Иванова");

// Gives the same empty result for a file that is empty and for one that cannot be opened, as when
// the process is gone. Tests use that to see a process end, so a check that something is absent
// must first prove the file could be read.
QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kernel lists each mapped file in maps by its path, so a loaded shared library shows there by
// name. An unreadable maps also gives false.
bool mapsWebEngine(qint64 pid)
{
    return procFile(pid, "maps").contains("libQt6WebEngineCore");
}

} // namespace

// Each test steers the pond if it needs to, calls startAt(), taps a network's button and acts on
// the page through browser::click(). Much of the state is process-wide (AppConfig, DataState,
// LangObj, the buttons of LoginState), so init() puts it back before each data row. The helpers
// look the wrapper, view and provider up afresh on each call because these come and go with the
// attempts; a test that must outlast one of them keeps a QPointer.
class tst_socialsignin : public QObject, public ClientFixture
{
    Q_OBJECT

    SoketiProcess noPushes;
    // One process serves all the tests: initTestCase() starts it, and init() only resets its
    // social part.
    PondProcess pond;
    SocialApps apps;

    // Null while there is no SocialSignIn, and again once a sign-in has succeeded, which
    // signsInThroughTheNetwork() takes as the sign that the browser is no longer held.
    HTMLWrapper* wrapper() const
    {
        SocialSignIn* social = SocialSignIn::existing();
        return social ? social->htmlWrapper() : nullptr;
    }
    WebView* view() const { return wrapper() ? wrapper()->webView() : nullptr; }
    // The provider of the attempt at hand. A second press replaces it and deletes the earlier one,
    // so tests that follow the first provider hold it in a QPointer.
    ISocialOAuth* provider() const
    {
        SocialAuth* auth = OAuthProxy::socialAuth();
        return auth ? auth->currentProvider() : nullptr;
    }
    // Only VK and Odnoklassniki have a button here; any other provider gives null, which sends
    // signInWith() through SocialSignIn::press(). The buttons are static members of LoginState and
    // serve the registration screen too.
    UIButton* button(const QString& provider) const
    {
        return provider == SocialAuth::VK   ? LoginState::vk_btn.data()
               : provider == SocialAuth::OK ? LoginState::ok_btn.data()
                                            : nullptr;
    }
    // The network's button, or for a network without one the same way in.
    void signInWith(const QString& provider)
    {
        // The other branch uses existing() without a null check, so startAt() must have run
        // before.
        if (UIButton* b = button(provider))
            tap(b);
        else
            SocialSignIn::existing()->press(provider);
    }

    // Builds a fresh client and goes straight to the login form. The language is set after
    // initConfig() and before LoginState is made, so the form is built with the value given here.
    // current<LoginState>() is null until the state is in place, hence the two-part condition.
    void startAt(const QSize& size = QSize(800, 480), const QString& lang = QStringLiteral("ru"))
    {
        root = std::make_unique<vessara_android>(size, false);
        root->initConfig();
        AppConfig::lang = lang;
        root->setCurrentState(new LoginState(root.get(), stage()));
        QTRY_VERIFY_WITH_TIMEOUT(current<LoginState>() && current<LoginState>()->isFormShown(),
                                 10000);
    }

    // The network's page shown in the web view, its location holding `part`.
    bool waitForPage(const QString& part)
    {
        // The order of the conditions matters: the null check guards the rest, and the script,
        // which needs a round trip to the browser, runs last. Finding the allow button proves that
        // the document is there and not just its address. `part` is matched anywhere in the
        // location, so "authorize" fits both networks and "/" leaves only the button to decide.
        return QTest::qWaitFor(
            [&] {
                return view() && view()->isShown() && view()->location().contains(part) &&
                       browser::run(view(), QStringLiteral("!!document.getElementById('allow')"))
                           .toBool();
            },
            PAGE_MS);
    }

    // The network's page at authorizePath, allowed, and the place choice after it.
    bool allowOn(const QString& authorizePath)
    {
        // The place choice comes only after the service has accepted the user, so true means the
        // whole chain worked: page, network and service. False does not tell which step ran out of
        // time.
        if (!waitForPage(authorizePath) || !browser::click(view(), QStringLiteral("allow")))
            return false;
        return QTest::qWaitFor([this] { return current<ChoosePlaceState>() != nullptr; }, PAGE_MS);
    }

    // The requests as objects; the tests read their path, origin and language. The record grows
    // through a test, so a second attempt adds to what the first one left.
    QJsonArray socialRequests() const
    {
        return pond.admin(QStringLiteral("/admin/social/calls"))
            .value(QStringLiteral("requests"))
            .toArray();
    }

    // The same record as plain paths, such as "/vk/api/method/users.get", which suits counting and
    // filtering by a part of the path.
    QStringList socialCalls() const
    {
        QStringList out;
        for (const QJsonValue& v : pond.admin(QStringLiteral("/admin/social/calls"))
                                       .value(QStringLiteral("calls"))
                                       .toArray())
            out << v.toString();
        return out;
    }

    // Sets how the pond answers a coming call, so it must run before the step that leads to that
    // call. With "hold" the answer is kept back until /admin/social/release. A reply without a
    // result is an undefined value, which is not equal to true, so it fails here as well.
    void steer(const QString& call, const QString& answer)
    {
        QCOMPARE(pond.admin(QStringLiteral("/admin/social/next"),
                            {{QStringLiteral("call"), call}, {QStringLiteral("answer"), answer}})
                     .value(QStringLiteral("result")),
                 QJsonValue(true));
    }

    // The rows for tests whose course is the same for both networks; the test function fetches
    // only the provider.
    static void bothNetworks()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("VK") << SocialAuth::VK;
        QTest::newRow("Odnoklassniki") << SocialAuth::OK;
    }

    // The attempt has ended and left nothing behind: no page shown, no close
    // button, no provider holding the web view or waiting for a network.
    void verifyNothingRunning()
    {
        // Meant for attempts that end with the form still up. After a successful sign-in the
        // wrapper is gone and this first check would fail. The close button and the provider may
        // still exist, as long as the button is off the stage and the provider is not running.
        QVERIFY(view());
        QVERIFY(!view()->isShown());
        QVERIFY(!wrapper()->closeButton() || !wrapper()->closeButton()->parentObject());
        QVERIFY(!provider() || !provider()->isRunning());
    }

private Q_SLOTS:
    // The pond gets its networks from the same `apps` that init() applies to the client, so both
    // sides agree on the applications.
    void initTestCase()
    {
        browser::prepare();
        QVERIFY2(pond.start(noPushes, {}, apps.pondConfig()), qPrintable(pond.errorString()));
    }

    // Qt Test calls this before every data row. Tests change these settings freely: one signs with
    // another SECRET_KEY, another puts its own recorder in PHP_SERVER. Without setting them again
    // here, the next row would run against the wrong service or with the wrong key.
    void init()
    {
        LangObj::reset();
        DataState::reset();
        AppConfig::HASH_KEY.clear();
        AppConfig::PHP_SERVER = pond.base();
        AppConfig::SECRET_KEY = pond.secret();
        apps.applyToClient(pond.socialPort());
        // The pond outlives the tests, and several of them depend on a record that starts empty:
        // one counts each call exactly once, another takes the first request as its own.
        QCOMPARE(pond.admin(QStringLiteral("/admin/social/reset")).value(QStringLiteral("result")),
                 QJsonValue(true));
    }

    // Runs after a failed row as well, so the next startAt() does not meet a client that is still
    // up.
    void cleanup() { closeClient(); }

    void signsInThroughTheNetwork_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("authorizePath");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QStringList>("apiCalls");
        // apiCalls are the paths that must each be called exactly once. For VK no token call is
        // among them, while for Odnoklassniki fetching the token is a call of its own before the
        // user's record.
        QTest::newRow("VK: token, user, city")
            << SocialAuth::VK << "/vk/oauth/authorize" << VK_NAME
            << QStringList{"/vk/api/method/users.get", "/vk/api/method/places.getCityById"};
        QTest::newRow("Odnoklassniki: code, token, user")
            << SocialAuth::OK << "/ok/connect/oauth/authorize" << OK_NAME
            << QStringList{"/ok/api/oauth/token.do", "/ok/api/fb.do"};
    }
    void signsInThroughTheNetwork()
    {
        QFETCH(QString, provider);
        QFETCH(QString, authorizePath);
        QFETCH(QString, nickname);
        QFETCH(QStringList, apiCalls);
        // The default size gives the rectangle checked below: 800x480 less 80 on every side is
        // 640x320 at (80, 80), and the 40 high bar leaves 640x280 at (80, 120).
        startAt();
        tap(button(provider));
        QVERIFY(waitForPage(authorizePath));
        // In the rectangle inset by 80 on every side, the close button outside its corner.
        // Under the bar that holds the close button.
        QCOMPARE(view()->viewPort(), QRect(80, 80 + 40, 640, 320 - 40));
        QCOMPARE(wrapper()->closeButton()->parentObject(), stage());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));

        // Taken while the page is still up: after the sign-in wrapper() is null and view() with
        // it, and only this pointer can tell whether the view itself was deleted.
        QPointer<WebView> webView = view();
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), PAGE_MS);
        // The nickname shows that the network's record arrived, the filled HASH_KEY that the
        // service signed the user in. The button object lives on after the form; it only has no
        // parent any more.
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), nickname);
        QVERIFY(!AppConfig::HASH_KEY.isEmpty());
        QVERIFY(!LoginState::vk_btn->parentObject());
        // Nothing after sign-in needs the browser: it goes.
        QVERIFY(!wrapper());
        // The wrapper must be gone at once, while the view and the SocialAuth may take a few turns
        // of the event loop to be deleted.
        QTRY_VERIFY(!webView);
        QTRY_VERIFY(!OAuthProxy::socialAuth());
        const QStringList calls = socialCalls();
        for (const QString& call : apiCalls)
            QCOMPARE(calls.count(call), 1);
    }

    void deniedStaysOnTheForm_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("reason");
        // The two expected texts differ in kind: a sentence for VK, the bare error code for
        // Odnoklassniki. Both follow the provider's name and " : ".
        QTest::newRow("VK") << SocialAuth::VK << "Vkontakte : User denied your request";
        QTest::newRow("Odnoklassniki") << SocialAuth::OK << "Odnoklassniki : access_denied";
    }
    void deniedStaysOnTheForm()
    {
        QFETCH(QString, provider);
        QFETCH(QString, reason);
        startAt();
        tap(button(provider));
        QVERIFY(waitForPage(QStringLiteral("authorize")));
        // Set up between the page and the click: before the press there may be no SocialAuth to
        // watch, and after the click the signal could already have passed.
        QSignalSpy fails(OAuthProxy::socialAuth(), &SocialAuth::fail);
        QVERIFY(browser::click(view(), QStringLiteral("deny")));
        // The click waits for its script's result in an event loop: the
        // failure may already have come by then.
        QTRY_VERIFY_WITH_TIMEOUT(!fails.isEmpty(), PAGE_MS);
        // The first argument of the first failure emitted.
        QCOMPARE(fails.first().first().value<OAuthEvents>().description(), reason);
        verifyNothingRunning();
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(!Alert::isShown());
        // A denial must end the attempt before the network's API is asked for anything.
        QVERIFY(socialCalls().filter(QStringLiteral("/api/")).isEmpty());

        // The button works again at once.
        tap(button(provider));
        // Goes all the way to the place choice, which shows that the denied attempt left nothing
        // behind that blocks a new one.
        QVERIFY(allowOn(QStringLiteral("authorize")));
    }

    void theCloseButtonEndsTheAttemptSilently_data() { bothNetworks(); }
    void theCloseButtonEndsTheAttemptSilently()
    {
        QFETCH(QString, provider);
        startAt();
        tap(button(provider));
        QVERIFY(waitForPage(QStringLiteral("authorize")));
        QSignalSpy fails(OAuthProxy::socialAuth(), &SocialAuth::fail);
        QSignalSpy successes(OAuthProxy::socialAuth(), &SocialAuth::success);
        // The checks follow without a wait, so the tap itself has to end the attempt.
        tap(wrapper()->closeButton());
        verifyNothingRunning();
        // The browser is another process, so the blank page arrives later than the end of the
        // attempt. Waiting for it also gives a late signal time to turn up before the count below,
        // which must be zero for failures and successes together.
        QTRY_COMPARE_WITH_TIMEOUT(view()->location(), QStringLiteral("about:blank"), PAGE_MS);
        QCOMPARE(fails.count() + successes.count(), 0);
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(!Alert::isShown());
    }

    void aPageThatCannotLoadFails_data() { bothNetworks(); }
    void aPageThatCannotLoadFails()
    {
        QFETCH(QString, provider);
        // Nobody listens there.
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(peers::freePort());
        // Both servers are redirected so that one body serves either row; init() applies the
        // proper settings again before the next one.
        AppConfig::VK_OAUTH_SERVER = nowhere;
        AppConfig::OK_OAUTH_SERVER = nowhere;
        startAt();
        tap(button(provider));
        // The event loop does not run between creating the spy and wait(), so the failure, which
        // needs the browser to try the page first, cannot slip in between. wait() itself counts
        // only what is emitted after it is called.
        QSignalSpy fails(OAuthProxy::socialAuth(), &SocialAuth::fail);
        QVERIFY(fails.wait(PAGE_MS));
        const OAuthEvents event = fails.first().first().value<OAuthEvents>();
        QCOMPARE(event.description(), provider + QStringLiteral(" : net::ERR_CONNECTION_REFUSED"));
        // -102 is Chromium's number for ERR_CONNECTION_REFUSED, so the number and the text must
        // name the same error.
        QCOMPARE(event.json()->value(QStringLiteral("errorID")).toInt(), -102);
        QCOMPARE(event.json()->value(QStringLiteral("text")).toString(),
                 QStringLiteral("net::ERR_CONNECTION_REFUSED"));
        verifyNothingRunning();
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(!Alert::isShown());
    }

    void aRefusedServiceSignInShowsItsMessage_data() { bothNetworks(); }
    // The network's part succeeds here and only the last step, at the service, is refused. That is
    // why this ending shows an alert, while a denial or a page that cannot load leaves the form
    // without one.
    void aRefusedServiceSignInShowsItsMessage()
    {
        QFETCH(QString, provider);
        // Signed with another secret than the service's.
        AppConfig::SECRET_KEY = QStringLiteral("NotTheServiceKey1");
        startAt();
        tap(button(provider));
        QVERIFY(waitForPage(QStringLiteral("authorize")));
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QTRY_VERIFY_WITH_TIMEOUT(Alert::isShown(), PAGE_MS);
        // In the language the client's system asks for: the tests run in the C
        // locale, which Qt asks for as English.
        QCOMPARE(Alert::shownMessage(), QStringLiteral("The request signature is wrong"));
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(AppConfig::HASH_KEY.isEmpty());
        verifyNothingRunning();
    }

    void aSecondPressBeforeThePageShowsStopsTheFirst()
    {
        startAt();
        tap(LoginState::vk_btn);
        // The provider exists as soon as the button is tapped, before any page shows. The pointer
        // turns null when the second press has it deleted.
        QPointer<ISocialOAuth> first = provider();
        QVERIFY(first);
        tap(LoginState::ok_btn);
        QTRY_VERIFY(!first);
        QVERIFY(allowOn(QStringLiteral("/ok/connect/oauth/authorize")));
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), OK_NAME);
        // VK's authorize page may have been requested before the second tap, so only its grant and
        // its API are ruled out.
        const QStringList calls = socialCalls();
        QVERIFY(calls.filter(QStringLiteral("/vk/api/")).isEmpty());
        QVERIFY(!calls.contains(QStringLiteral("/vk/oauth/grant")));
    }

    void aSecondPressWhileTheNetworkAnswersStopsTheFirst()
    {
        startAt();
        // Holding the user's record stops the attempt at a fixed point, after the pages and before
        // the result, so that the second press surely falls there.
        steer(QStringLiteral("vk.users.get"), QStringLiteral("hold"));
        tap(LoginState::vk_btn);
        QVERIFY(waitForPage(QStringLiteral("/vk/oauth/authorize")));
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        // The pages are done, the user's record is on its way.
        QTRY_VERIFY_WITH_TIMEOUT(socialCalls().contains(QStringLiteral("/vk/api/method/users.get")),
                                 PAGE_MS);
        // The view is already hidden while the provider still runs: a shown page and a running
        // attempt are two separate things.
        QVERIFY(!view()->isShown());
        QPointer<ISocialOAuth> first = provider();
        QVERIFY(first && first->isRunning());

        tap(LoginState::ok_btn);
        QTRY_VERIFY(!first);
        QVERIFY(allowOn(QStringLiteral("/ok/connect/oauth/authorize")));
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), OK_NAME);
        // The record VK sends now reaches no one: the client has hung up.
        pond.admin(QStringLiteral("/admin/social/release"));
        // The city is what VK is asked for after the user's record, so a call for it would mean
        // that the released answer had still been taken up.
        QCOMPARE(socialCalls().count(QStringLiteral("/vk/api/method/places.getCityById")), 0);
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), OK_NAME);
    }

    // The web engine, and the graphics it brings, stay out of the client's
    // process: the browser is a program of its own, started by the first tap.
    void theWebEngineIsNeverInTheClient()
    {
        // The client runs inside the test program, so the test's own process is the one to look
        // at.
        const qint64 client = ::getpid();
        startAt();
        // A positive check first: it proves that maps can be read and names Qt's libraries.
        // Without it the next line would also pass on an empty read.
        QVERIFY(procFile(client, "maps").contains("libQt6Core"));
        QVERIFY(!mapsWebEngine(client));
        tap(LoginState::vk_btn);
        QVERIFY(waitForPage(QStringLiteral("/vk/oauth/authorize")));
        QVERIFY(!mapsWebEngine(client));
        // Kept as a number because the view is gone after the sign-in, when the process is looked
        // up once more.
        const qint64 browserProcess = view()->processId();
        QVERIFY(browserProcess > 0 && browserProcess != client);
        // Shows that the engine is found where it does run, so the negative checks on the client
        // mean something.
        QVERIFY(mapsWebEngine(browserProcess));
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), PAGE_MS);
        QVERIFY(!mapsWebEngine(client));
        // Signed in, the browser is gone, and with it all it held.
        QTRY_VERIFY_WITH_TIMEOUT(procFile(browserProcess, "maps").isEmpty(), PAGE_MS);
    }

    // The browser only shows pages and reports where they are: nothing of the
    // deployment's secrets is handed to it.
    void theBrowserIsGivenNoSecret()
    {
        startAt();
        tap(LoginState::ok_btn);
        QVERIFY(waitForPage(QStringLiteral("/ok/connect/oauth/authorize")));
        const qint64 browserProcess = view()->processId();
        // Both files hold strings separated by NUL. The NUL between them keeps the end of one and
        // the start of the other from forming a match. environ shows the environment the process
        // was started with, which is what was handed to it.
        const QByteArray given =
            procFile(browserProcess, "cmdline") + '\0' + procFile(browserProcess, "environ");
        // An unreadable environ would be empty and make the search below pass without having
        // looked at anything.
        QVERIFY(!procFile(browserProcess, "environ").isEmpty());
        for (const QString& secret : {AppConfig::SECRET_KEY, AppConfig::okSecretID,
                                      AppConfig::mailruSecretID, AppConfig::twitterSecretID}) {
            // An empty setting would leave nothing to search for, so each one has to be filled
            // before its absence proves anything.
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!given.contains(secret.toUtf8()), qPrintable(secret));
        }
    }

    void aBrowserThatEndsEndsTheAttempt_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("signal");
        // Both signals must lead to the same failure text. SIGKILL cannot be caught by the
        // browser; SIGSEGV is what a crash raises.
        QTest::newRow("VK, killed") << SocialAuth::VK << int(SIGKILL);
        QTest::newRow("VK, crashed") << SocialAuth::VK << int(SIGSEGV);
        QTest::newRow("Odnoklassniki, killed") << SocialAuth::OK << int(SIGKILL);
    }
    // A browser that crashes or is killed while the network's page shows
    // fails the attempt and closes the view; the client goes on, and the next
    // tap has a browser again.
    void aBrowserThatEndsEndsTheAttempt()
    {
        QFETCH(QString, provider);
        QFETCH(int, signal);
        startAt();
        tap(button(provider));
        QVERIFY(waitForPage(QStringLiteral("authorize")));
        QSignalSpy fails(OAuthProxy::socialAuth(), &SocialAuth::fail);
        const qint64 ended = view()->processId();
        // A result of 0 says only that the signal was sent. The client learns of the end later,
        // through the event loop, and hence the wait.
        QCOMPARE(::kill(pid_t(ended), signal), 0);
        QVERIFY(fails.wait(PAGE_MS));
        QCOMPARE(fails.first().first().value<OAuthEvents>().description(),
                 provider + QStringLiteral(" : The embedded browser's process ended"));
        verifyNothingRunning();
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(!Alert::isShown());
        // This is about the browser's process; verifyNothingRunning() asked the provider about the
        // attempt.
        QVERIFY(!view()->isRunning());

        // The same view object is still there without a process, so this tap has to start one
        // again. The nickname then shows that the new attempt ran to its end.
        tap(button(provider));
        QVERIFY(allowOn(QStringLiteral("authorize")));
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(),
                 provider == SocialAuth::VK ? VK_NAME : OK_NAME);
    }

    // Once the pages have given what the provider needs, the browser has
    // nothing more to do with the attempt: its end changes nothing.
    void aBrowserThatEndsAfterThePagesChangesNothing()
    {
        startAt();
        // The held answer keeps the attempt open after its pages, which leaves room to end the
        // browser in the middle of it.
        steer(QStringLiteral("vk.users.get"), QStringLiteral("hold"));
        tap(LoginState::vk_btn);
        QVERIFY(waitForPage(QStringLiteral("/vk/oauth/authorize")));
        QSignalSpy fails(OAuthProxy::socialAuth(), &SocialAuth::fail);
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QTRY_VERIFY_WITH_TIMEOUT(socialCalls().contains(QStringLiteral("/vk/api/method/users.get")),
                                 PAGE_MS);
        QCOMPARE(::kill(pid_t(view()->processId()), SIGKILL), 0);
        // The client must have noticed the end before the answer is released. Otherwise the
        // sign-in could finish first, and the test would not show an attempt surviving its
        // browser.
        QTRY_VERIFY_WITH_TIMEOUT(!view()->isRunning(), PAGE_MS);
        pond.admin(QStringLiteral("/admin/social/release"));
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), PAGE_MS);
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), VK_NAME);
        QCOMPARE(fails.count(), 0);
    }

    void worksFromTheRegistrationScreen()
    {
        startAt();
        tap(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
        // The same static button as on the login form, now on the registration screen.
        tap(LoginState::vk_btn);
        QVERIFY(allowOn(QStringLiteral("/vk/oauth/authorize")));
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), VK_NAME);
    }

    void aLaterLoginScreenUsesTheSameMachinery()
    {
        startAt();
        tap(LoginState::vk_btn);
        QVERIFY(waitForPage(QStringLiteral("/vk/oauth/authorize")));
        // Closing ends the attempt but keeps the wrapper and the SocialAuth, unlike a successful
        // sign-in, which deletes them.
        tap(wrapper()->closeButton());
        QPointer<SocialAuth> first = OAuthProxy::socialAuth();
        QPointer<HTMLWrapper> firstWrapper = wrapper();
        QVERIFY(first && firstWrapper);
        tap(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
        tap(current<RegisterState>()->cancelButtonForTest());
        QTRY_VERIFY_WITH_TIMEOUT(current<LoginState>() && current<LoginState>()->isFormShown(),
                                 10000);
        tap(LoginState::ok_btn);
        QVERIFY(waitForPage(QStringLiteral("/ok/connect/oauth/authorize")));
        // A QPointer becomes null when its object is deleted, so equality shows that the very same
        // objects were used again and not new ones in their place.
        QCOMPARE(OAuthProxy::socialAuth(), first.data());
        QCOMPARE(wrapper(), firstWrapper.data());
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), PAGE_MS);
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), OK_NAME);
    }

    void onlyTheNetworksOfTheSettingsHaveButtons()
    {
        startAt();
        QCOMPARE(LoginState::vk_btn->parentObject(), stage());
        QCOMPARE(LoginState::ok_btn->parentObject(), stage());
        // No network of the client's stands behind the third one.
        QVERIFY(!LoginState::fb_btn || !LoginState::fb_btn->parentObject());
    }

    // A row expects one of two outcomes. With `forged` filled, the view comes to a page that is
    // not the network's answer, and nothing fails. With `forged` empty, the answer comes to the
    // right page with wrong contents, and the provider fails with `reason`.
    void forgedAnswersSignNobodyIn_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("grant");   // the grant call steered
        QTest::addColumn<QString>("answer");  // how; {social} and {service} are their bases
        QTest::addColumn<QString>("forged");  // the page the view comes to; empty for a "fail"
        QTest::addColumn<QString>("reason");  // of the "fail"
        QTest::addColumn<QStringList>("api"); // the network's calls that must not come

        const QString elsewhere = QStringLiteral("http://localhost:{social}/vk/oauth/blank.html");
        const QString wrongState = QStringLiteral("Wrong state in the answer");
        struct Network
        {
            QString provider;
            const char* grant;
            QStringList api;
        };
        // The four networks that run through the same three forgeries: another host, another state
        // and no state. `api` holds the start of the paths that must stay uncalled.
        const QList<Network> networks{
            {SocialAuth::VK, "vk.grant", {"/vk/api/"}},
            {SocialAuth::OK, "ok.grant", {"/ok/api/"}},
            {SocialAuth::GOOGLE, "google.grant", {"/google/apis/"}},
            {SocialAuth::MAILRU, "mailru.grant", {"/mailru/api/"}},
        };
        for (const Network& n : networks) {
            // addRow() formats its text printf-style and takes a char pointer, so the bytes are
            // kept here for all three calls.
            const QByteArray name = n.provider.toUtf8();
            QTest::addRow("%s: the answer on another host", name.constData())
                << n.provider << n.grant << "at:" + elsewhere << elsewhere << "" << n.api;
            QTest::addRow("%s: another state", name.constData())
                << n.provider << n.grant << "state:other"
                << "" << wrongState << n.api;
            QTest::addRow("%s: no state", name.constData()) << n.provider << n.grant << "state:none"
                                                            << "" << wrongState << n.api;
        }
        // {service} becomes the base of the test's own recorder, so the answer lands on a server
        // with another port, and the visit is counted there.
        const QString otherPort = QStringLiteral("{service}/vk/oauth/blank.html");
        QTest::newRow("VK: the answer on another port")
            << SocialAuth::VK << "vk.grant"
            << "at:" + otherPort << otherPort << "" << QStringList{"/vk/api/"};
        // Host and port are those of the pond and only the directory differs: /vk/blank.html in
        // place of /vk/oauth/blank.html.
        const QString otherPath = QStringLiteral("http://127.0.0.1:{social}/vk/blank.html");
        QTest::newRow("VK: the answer on another page of the server")
            << SocialAuth::VK << "vk.grant"
            << "at:" + otherPath << otherPath << "" << QStringList{"/vk/api/"};
        // Its address holds what the network's own authorize page does.
        const QString authorizeElsewhere =
            QStringLiteral("http://localhost:{social}/vk/oauth/authorize?client_id=1");
        QTest::newRow("VK: an authorize page on another host is not fetched")
            << SocialAuth::VK << "vk.grant"
            << "go:" + authorizeElsewhere << authorizeElsewhere << "" << QStringList{"/vk/api/"};
        // Two prefixes, because fetching the access token lies outside the versioned API path.
        const QStringList twitterApi{"/twitter/oauth/access_token", "/twitter/1.1/"};
        QTest::newRow("Twitter: the verifier on another host")
            << SocialAuth::TWITTER << "twitter.grant"
            << "at:" + elsewhere << elsewhere << "" << twitterApi;
        QTest::newRow("Twitter: the verifier of another request token")
            << SocialAuth::TWITTER << "twitter.grant"
            << "token:other"
            << ""
            << "Wrong oauth_token in the answer" << twitterApi;
    }
    // A page that answers for the network without being it: the user stays
    // on the form, and neither the network's API nor the service hears of it.
    void forgedAnswersSignNobodyIn()
    {
        QFETCH(QString, provider);
        QFETCH(QString, grant);
        QFETCH(QString, answer);
        QFETCH(QString, forged);
        QFETCH(QString, reason);
        QFETCH(QStringList, api);
        // Stands in for the service, so that a sign-in request would be recorded here instead of
        // being answered by the pond.
        HttpRecorder service;
        // Only /service/closed gets a result; any other path is answered with an empty object.
        service.setHandler([](const HttpRecorder::Request& r) {
            return HttpRecorder::Answer{
                200, r.path == QLatin1String("/service/closed") ? R"({"result":true})" : "{}", 0,
                false};
        });
        // Replaces the address set by init(), and has to do so before startAt() builds the client.
        AppConfig::PHP_SERVER = service.base();
        auto place = [&](QString text) {
            return text.replace(QStringLiteral("{social}"), QString::number(pond.socialPort()))
                .replace(QStringLiteral("{service}"), service.base());
        };
        answer = place(answer);
        forged = place(forged);
        steer(grant, answer);
        startAt();
        signInWith(provider);
        // "/" fits any address: the rows cover five networks with different paths, and the allow
        // button alone tells that the page is there.
        QVERIFY(waitForPage(QStringLiteral("/")));
        QSignalSpy fails(OAuthProxy::socialAuth(), &SocialAuth::fail);
        QSignalSpy successes(OAuthProxy::socialAuth(), &SocialAuth::success);
        // Created after the authorize page is up and before the click, to catch the page the click
        // leads to. The address alone would not tell that this page has finished loading.
        QSignalSpy loaded(view(), &WebView::complete);
        QVERIFY(browser::click(view(), QStringLiteral("allow")));
        if (forged.isEmpty()) {
            // The failure may have come while the click waited for its script.
            QTRY_VERIFY_WITH_TIMEOUT(!fails.isEmpty(), PAGE_MS);
            QCOMPARE(fails.first().first().value<OAuthEvents>().description(),
                     provider + QStringLiteral(" : ") + reason);
        } else {
            // An ordinary page: shown, and looked at no further.
            QTRY_VERIFY_WITH_TIMEOUT(
                !loaded.isEmpty() && URLUtils::samePage(view()->location(), forged), PAGE_MS);
            // The provider does not take the page for an answer, neither a good nor a bad one: the
            // attempt stays open until the close button ends it.
            QCOMPARE(fails.count(), 0);
            QVERIFY(view()->isShown());
            tap(wrapper()->closeButton());
            // Visited by the browser, and by nothing else of the client's.
            const QUrl page(forged);
            int visits = 0;
            // The forged page is served either by the recorder or by the pond, and the port tells
            // which of the two has the record of the visit.
            if (page.port() == QUrl(service.base()).port()) {
                visits = service.requestsTo(page.path()).size();
            } else {
                for (const QJsonValue& v : socialRequests()) {
                    const QJsonObject r = v.toObject();
                    visits += r.value(QStringLiteral("path")).toString() == page.path() &&
                              r.value(QStringLiteral("origin")).toString() ==
                                  page.toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                QUrl::RemoveQuery | QUrl::RemoveFragment);
                }
            }
            QCOMPARE(visits, 1);
        }
        // Holds for both branches: the failure ended the attempt by itself, the ordinary page
        // through the close button.
        verifyNothingRunning();
        QCOMPARE(successes.count(), 0);
        const QStringList calls = socialCalls();
        for (const QString& prefix : api)
            QVERIFY2(calls.filter(prefix).isEmpty(), qPrintable(calls.join(QLatin1Char(' '))));
        // The path of the service's social sign-in. No request there means the forged answer never
        // got as far as the service.
        QVERIFY(service.requestsTo(QStringLiteral("/service/user/ext_authorize")).isEmpty());
        QVERIFY(current<LoginState>()->isFormShown());
        QVERIFY(AppConfig::HASH_KEY.isEmpty());
        QVERIFY(!Alert::isShown());
    }

    void theNetworksPageSpeaksTheClientsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("acceptLanguage"); // as the network receives it
        QTest::addColumn<QString>("allow");
        // The client's "ua" has to reach the network as "uk", the standard code for Ukrainian.
        // English follows the other languages as a second choice and is not repeated for English
        // itself.
        QTest::newRow("Russian") << "ru"
                                 << "ru,en" << QString::fromUtf8("Разрешить");
        QTest::newRow("Ukrainian") << "ua"
                                   << "uk,en" << QString::fromUtf8("Дозволити");
        QTest::newRow("English") << "en"
                                 << "en"
                                 << "Allow";
    }
    void theNetworksPageSpeaksTheClientsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, acceptLanguage);
        QFETCH(QString, allow);
        startAt(QSize(800, 480), lang);
        tap(LoginState::vk_btn);
        QVERIFY(waitForPage(QStringLiteral("/vk/oauth/authorize")));
        // The first request since init() reset the record; the path check that follows makes sure
        // it is the authorize page and not some other request.
        const QJsonObject asked = socialRequests().first().toObject();
        QCOMPARE(asked.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/vk/oauth/authorize"));
        QCOMPARE(asked.value(QStringLiteral("language")).toString(), acceptLanguage);
        // The header shows what was asked for, the button's text that the page really came in that
        // language.
        QCOMPARE(
            browser::run(view(), QStringLiteral("document.getElementById('allow').textContent"))
                .toString(),
            allow);
        // A second attempt in another language asks in that one.
        tap(wrapper()->closeButton());
        // Changed while the form stays up, so the language must be read when an attempt starts.
        // Russian and Ukrainian rows go on in English and expect "Allow"; the English row goes on
        // in Russian.
        AppConfig::lang = lang == QLatin1String("en") ? QStringLiteral("ru") : QStringLiteral("en");
        tap(LoginState::ok_btn);
        QVERIFY(waitForPage(QStringLiteral("/ok/connect/oauth/authorize")));
        QCOMPARE(
            browser::run(view(), QStringLiteral("document.getElementById('allow').textContent"))
                .toString(),
            lang == QLatin1String("en") ? QString::fromUtf8("Разрешить") : QStringLiteral("Allow"));
    }

    void screens_data() { ReviewScreens::sizes(); }
    // The networks' pages in the web view, for review.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        startAt(size);
        for (const QString& provider : {SocialAuth::VK, SocialAuth::OK}) {
            tap(button(provider));
            QVERIFY(waitForPage(QStringLiteral("authorize")));
            // The page is another process's window: a picture of it goes
            // where it shows on the stage.
            QSignalSpy taken(view(), &WebView::pictureTaken);
            // The picture comes back through a signal, so the spy is in place before it is asked
            // for, and the stage is saved only after it has arrived.
            view()->takePicture();
            QVERIFY(taken.wait(PAGE_MS));
            QVERIFY(ReviewScreens::save(*stage(),
                                        provider == SocialAuth::VK ? QStringLiteral("social_vk")
                                                                   : QStringLiteral("social_ok"),
                                        size, 300));
            // Both networks are awaited with "authorize", so the first page has to be closed and
            // hidden before the next tap, or it could be taken for the second one's.
            tap(wrapper()->closeButton());
            QTRY_VERIFY(!view()->isShown());
        }
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc has to be included after it.
QTEST_MAIN(tst_socialsignin)
#include "tst_socialsignin.moc"
