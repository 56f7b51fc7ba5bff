// A run whose embedded browser cannot start: the social buttons say so and
// nothing else happens. No case here starts a browser.
#include "app/lang/LangObj.h"
#include "app/proxy/OAuthProxy.h"
#include "app/state/LoginState.h"
#include "app/state/SocialSignIn.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "html/HTMLWrapper.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"
#include "social/SocialAuth.h"
#include "ui/buttons/UIButton.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "HttpRecorder.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

// Each case takes away one thing the embedded browser needs, through environment variables or the
// program path held by WebView. Both belong to the whole process and outlast a case, so a case
// sets up what it depends on before it makes a view.
class tst_socialunavailable : public QObject, public ClientFixture
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> service;

    LoginState* login() const { return current<LoginState>(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The recorder has to exist before PHP_SERVER is set, since the address of the service
        // comes from its base().
        service = std::make_unique<HttpRecorder>();
        service->setHandler([](const HttpRecorder::Request& r) {
            if (r.path == QLatin1String("/service/closed"))
                return HttpRecorder::Answer{200, R"({"result":true})", 0, false};
            return HttpRecorder::Answer{200, "{}", 0, false};
        });
        AppConfig::PHP_SERVER = service->base();
        AppConfig::vkAppID = QStringLiteral("5123456");
        AppConfig::okAppID = QStringLiteral("123456789");
        AppConfig::okSecretID = QStringLiteral("0123456789ABCDEF01234567");
        AppConfig::okAppKEY = QStringLiteral("ABCDEFGHIJKLMNOPQ");
    }

    // Qt Test calls this before every data row as well as every plain case, so a path that one row
    // changed is put back for the next. The sandbox variables are not touched here; the cases that
    // depend on them set or clear them themselves.
    void init()
    {
        // The browser's helper nowhere, unless a case brings it back; the
        // browser program of this build.
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        WebView::setProgram(QStringLiteral(VESSARA_BINARY_DIR "/") + WebView::PROGRAM);
    }

    void theButtonsShowAnAlert_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("why");
        QTest::newRow("VK, no helper process") << SocialAuth::VK << "helper";
        QTest::newRow("Odnoklassniki, no helper process") << SocialAuth::OK << "helper";
        // A client installed without its browser program beside it.
        QTest::newRow("VK, no browser program") << SocialAuth::VK << "program";
        // Started as root without the browser's sandbox switched off, as
        // the client may be by hand: the browser would end the whole client.
        QTest::newRow("VK, as root with the sandbox on") << SocialAuth::VK << "root";
    }
    // Goes through the real client: the login form is brought up, a social button is tapped, and
    // the alert, the provider and the web view are then looked at. The "helper" rows need no
    // branch, because init() has already pointed the helper path nowhere.
    void theButtonsShowAnAlert()
    {
        QFETCH(QString, provider);
        QFETCH(QString, why);
        if (why == QLatin1String("program")) {
            qunsetenv("QTWEBENGINEPROCESS_PATH");
            WebView::setProgram(QStringLiteral("/nonexistent/") + WebView::PROGRAM);
        }
        if (why == QLatin1String("root")) {
            if (::geteuid() != 0)
                QSKIP("Only as root does the browser refuse its sandbox");
            // The helper path from init() is dropped so that the sandbox is the only obstacle
            // left. Both variables go because either can switch the sandbox off, as
            // theSandboxSwitchedOff() shows.
            qunsetenv("QTWEBENGINEPROCESS_PATH");
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        }
        // Checked before the client is built, so a row whose setup did not make the browser
        // unavailable stops here and not at a missing alert.
        QVERIFY(!WebView::isAvailable());
        LangObj::reset();
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        root->setCurrentState(new LoginState(root.get(), root->stage()));
        // login() is tested first because the login state may not be the current one yet while
        // this polls.
        QTRY_VERIFY(login() && login()->isFormShown());
        tap(provider == SocialAuth::VK ? LoginState::vk_btn : LoginState::ok_btn);
        QVERIFY(Alert::isShown());
        QCOMPARE(Alert::shownMessage(), LangObj::get(QStringLiteral("and_social_unavailable")));
        // No provider was even chosen: the tap ended at the alert. In
        // aBrowserThatWillNotStartFailsTheAttempt() a provider exists and is merely no longer
        // running.
        QVERIFY(!OAuthProxy::socialAuth()->currentProvider());
        HTMLWrapper* wrapper = SocialSignIn::existing()->htmlWrapper();
        QVERIFY(!wrapper->webView()->hasBrowser());
        QVERIFY(!wrapper->webView()->isShown());
        Alert::close();
        // The client goes on.
        QVERIFY(login()->isFormShown());
        // Deferred deletions are carried out now, as no event loop runs between rows and objects
        // left over from this client could otherwise outlive it into the next one.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void theSandboxSwitchedOff_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("off");
        QTest::newRow("its variable")
            << QByteArray("QTWEBENGINE_DISABLE_SANDBOX") << QByteArray("1") << true;
        // A value of 0 still counts as switched off: the variable's presence decides, not what it
        // holds.
        QTest::newRow("its variable, set to anything")
            << QByteArray("QTWEBENGINE_DISABLE_SANDBOX") << QByteArray("0") << true;
        QTest::newRow("its switch among the browser's flags")
            << QByteArray("QTWEBENGINE_CHROMIUM_FLAGS") << QByteArray("--disable-gpu --no-sandbox")
            << true;
        // The flag here merely begins with --no-sandbox, so a plain substring search would wrongly
        // answer true. The switch has to match as a whole word.
        QTest::newRow("other flags only") << QByteArray("QTWEBENGINE_CHROMIUM_FLAGS")
                                          << QByteArray("--disable-gpu --no-sandboxes") << false;
        QTest::newRow("nothing") << QByteArray() << QByteArray() << false;
    }
    void theSandboxSwitchedOff()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, off);
        // Both are cleared first, since a value from the shell or an earlier case would turn the
        // "nothing" row true.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // The "nothing" row has no variable name and leaves both unset.
        if (!variable.isEmpty())
            qputenv(variable.constData(), value);
        QCOMPARE(WebView::sandboxSwitchedOff(), off);
        qunsetenv(variable.constData());
    }

    // A browser program that was there when the view was made and will not
    // start when a page is wanted: the attempt fails, the client goes on.
    void aBrowserThatWillNotStartFailsTheAttempt()
    {
        qunsetenv("QTWEBENGINEPROCESS_PATH");
        // As root the browser counts as unavailable while its sandbox is on, and the view would
        // then be made without a browser, failing the hasBrowser() check below.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        Stage stage(800, 480);
        HTMLWrapper wrapper(&stage);
        QVERIFY(wrapper.webView()->hasBrowser());
        // The order matters: the path is spoilt after the view has found its browser and before
        // authorize() wants a page. Done earlier, this would be the case of a browser missing from
        // the start.
        WebView::setProgram(QStringLiteral("/nonexistent/") + WebView::PROGRAM);
        SocialConfig config;
        config.vkAppID = QStringLiteral("5123456");
        SocialAuth auth(&wrapper, config);
        QSignalSpy fails(&auth, &SocialAuth::fail);
        auth.authorize(SocialAuth::VK);
        // wait() only counts a signal that arrives while it runs, so this also requires the
        // failure to come later from the event loop and not from inside authorize().
        QVERIFY(fails.wait());
        QCOMPARE(fails.first().first().value<OAuthEvents>().description(),
                 QStringLiteral("Vkontakte : The embedded browser cannot start"));
        QVERIFY(!auth.currentProvider()->isRunning());
        QVERIFY(!wrapper.webView()->isShown());
    }

    // A provider run straight through the dispatcher fails as for a page that
    // cannot load, rather than waiting for pages that never come.
    void aProviderFailsWithoutABrowser()
    {
        // The helper path from init() still leads nowhere, so this view is made with the browser
        // unavailable. Calling authorize() directly skips the login form and its alert, and the
        // failure has to carry the same text as when the browser is lost later.
        Stage stage(800, 480);
        HTMLWrapper wrapper(&stage);
        SocialConfig config;
        config.vkAppID = QStringLiteral("5123456");
        SocialAuth auth(&wrapper, config);
        QSignalSpy fails(&auth, &SocialAuth::fail);
        auth.authorize(SocialAuth::VK);
        QVERIFY(fails.wait());
        QCOMPARE(fails.first().first().value<OAuthEvents>().description(),
                 QStringLiteral("Vkontakte : The embedded browser cannot start"));
        QVERIFY(!auth.currentProvider()->isRunning());
    }
};

QTEST_MAIN(tst_socialunavailable)
#include "tst_socialunavailable.moc"
