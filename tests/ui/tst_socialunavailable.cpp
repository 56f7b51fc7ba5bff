// A run whose embedded browser cannot start: the social buttons say so and
// nothing else happens. Its own process, as a browser started once stays.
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

#include "HttpRecorder.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class tst_socialunavailable : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> service;
    std::unique_ptr<vessara_android> root;

    LoginState* login() const { return qobject_cast<LoginState*>(root->currentState()); }
    void tap(const DisplayObject* o)
    {
        root->stage()->tapAt(o->mapToScene(o->localBounds().center()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Where no helper process is.
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        QVERIFY(!WebView::isAvailable());
        service = std::make_unique<HttpRecorder>();
        service->setHandler([](const HttpRecorder::Request& r) {
            if (r.path == QLatin1String("/service/closed"))
                return HttpRecorder::Answer{200, R"({"result":true})", 0, false};
            return HttpRecorder::Answer{200, "{}", 0, false};
        });
        AppConfig::PHP_SERVER = service->base();
        AppConfig::vkAppID = QStringLiteral("5123456");
    }

    void theButtonsShowAnAlert_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("VK") << SocialAuth::VK;
        QTest::newRow("Odnoklassniki") << SocialAuth::OK;
    }
    void theButtonsShowAnAlert()
    {
        QFETCH(QString, provider);
        LangObj::reset();
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        root->setCurrentState(new LoginState(root.get(), root->stage()));
        QTRY_VERIFY(login() && login()->isFormShown());
        tap(provider == SocialAuth::VK ? LoginState::vk_btn : LoginState::ok_btn);
        QVERIFY(Alert::isShown());
        QCOMPARE(Alert::shownMessage(), LangObj::get(QStringLiteral("and_social_unavailable")));
        QVERIFY(!OAuthProxy::socialAuth()->currentProvider());
        HTMLWrapper* wrapper = SocialSignIn::existing()->htmlWrapper();
        QVERIFY(!wrapper->webView()->hasBrowser());
        QVERIFY(!wrapper->webView()->isShown());
        Alert::close();
        QVERIFY(login()->isFormShown());
        root.reset();
        QTest::qWait(10);
    }

    // A provider run straight through the dispatcher fails as for a page that
    // cannot load, rather than waiting for pages that never come.
    void aProviderFailsWithoutABrowser()
    {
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
