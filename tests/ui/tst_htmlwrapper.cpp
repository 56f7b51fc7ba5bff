// The web view wrapper over a real stage with a real embedded browser.
#include "html/HTMLWrapper.h"
#include "platform/art/Picture.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "platform/web/WebView.h"

#include "BrowserTests.h"
#include "HttpRecorder.h"
#include "PeerProcess.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <memory>

namespace {

// Builds a self-contained page as a data URL, so that these tests need no server. The body is put
// into the markup first and the whole is percent-encoded afterwards, so that characters such as
// "#" or "%" in it can't cut the URL short: "<p>" travels as "%3Cp%3E". An empty body still leaves
// the input with id "field", which the keyboard tests type into.
QString page(const QString& body)
{
    return QStringLiteral("data:text/html;charset=utf-8,") +
           QString::fromLatin1(QUrl::toPercentEncoding(
               QStringLiteral("<html><body>%1<input id=\"field\"></body></html>").arg(body)));
}

} // namespace

// Each test gets a fresh 960 by 540 stage and a wrapper on it, opens a page and waits on the
// view's signals, because loading finishes only while the event loop runs. Spies and connections
// are therefore made before the page is opened. The tests then check what stands on the stage,
// what the browser itself reports through scripts it runs, and which signals came.
class tst_htmlwrapper : public QObject
{
    Q_OBJECT

    std::unique_ptr<Stage> stage;
    // Built on a raw pointer to the stage, so it is declared after the stage and goes before it.
    std::unique_ptr<HTMLWrapper> wrapper;
    const QRect rect{90, 90, 780, 360};

    // Asks the wrapper every time instead of keeping the pointer, which is null once destroy() has
    // run.
    WebView* view() const { return wrapper->webView(); }

private Q_SLOTS:
    void initTestCase() { browser::prepare(); }
    void init()
    {
        stage = std::make_unique<Stage>(960, 540);
        wrapper = std::make_unique<HTMLWrapper>(stage.get(), rect, 1.125);
        QVERIFY(view()->hasBrowser());
    }
    void cleanup()
    {
        // The wrapper goes while its stage still exists.
        wrapper.reset();
        stage.reset();
        // Objects released with deleteLater() would otherwise wait for an event loop to delete
        // them; this does it now, so that none of them lives on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void madeInvisibleOnTheStage()
    {
        // The constructor already puts the view on the stage, but hidden; the close button doesn't
        // exist until a page has loaded.
        QCOMPARE(view()->parentObject(), stage.get());
        QVERIFY(!view()->isShown());
        QVERIFY(!wrapper->closeButton());
        QCOMPARE(wrapper->kind(), HTMLWrapper::MOBILE);
    }

    void wholeStageByDefault()
    {
        // Without a rectangle the wrapper takes the stage's full size.
        HTMLWrapper whole(stage.get());
        QCOMPARE(whole.viewport(), QRect(0, 0, 960, 540));
    }

    void aLoadedPageShowsTheViewAndTheCloseButton()
    {
        QSignalSpy loaded(view(), &WebView::complete);
        wrapper->open(page(QStringLiteral("<p>one</p>")));
        // Opening only starts the load. The view stays hidden until the page is complete, so this
        // must be checked before the event loop runs again.
        QVERIFY(!view()->isShown());
        QVERIFY(loaded.wait(20000));
        // The page under a bar of its own, scaled, the two filling the rectangle.
        const int bar = int(std::lround(HTMLWrapper::BAR_HEIGHT * 1.125));
        // Only the top edge moves down by the bar's height. Left, right and bottom stay those of
        // the rectangle, so bar and page together fill it without a gap or an overlap.
        QCOMPARE(view()->viewPort(), rect.adjusted(0, bar, 0, 0));
        QCOMPARE(wrapper->bar()->getBounds(stage.get()),
                 QRectF(rect.x(), rect.y(), rect.width(), bar));
        Picture* close = wrapper->closeButton();
        QVERIFY(close);
        QCOMPARE(close->parentObject(), stage.get());
        // At the bar's right end: off the page, and off whatever lies around it.
        const QRectF bounds = close->getBounds(stage.get());
        QVERIFY(QRectF(rect).contains(bounds));
        QVERIFY(bounds.bottom() <= view()->viewPort().top());
        // The rectangle spans x from 90 to 869, so its centre is 479 in whole pixels and the
        // button must start to the right of that.
        QVERIFY(bounds.left() > rect.center().x());
        // A side of 40 less a margin of 4 at both ends is 32, which the wrapper's scale of 1.125
        // makes 36.
        QCOMPARE(bounds.width(), (40 - 2 * 4) * 1.125);
        // On top: the view, the bar, then its button, over whatever came before.
        QCOMPARE(stage->getChildIndex(close), stage->numChildren() - 1);
        QCOMPARE(stage->getChildIndex(wrapper->bar()), stage->numChildren() - 2);
        QCOMPARE(stage->getChildIndex(view()), stage->numChildren() - 3);
    }

    void theCloseButtonReportsClosingThenCloses()
    {
        QSignalSpy loaded(view(), &WebView::complete);
        QSignalSpy closing(wrapper.get(), &IHTMLWrapper::closing);
        // Set by the slot while the signal is being emitted, which shows that the view is still up
        // when listeners hear of the closing and is hidden only afterwards.
        bool shownWhenClosing = false;
        connect(wrapper.get(), &IHTMLWrapper::closing, this,
                [&] { shownWhenClosing = view()->isShown(); });
        wrapper->open(page(QStringLiteral("<p>one</p>")));
        QVERIFY(loaded.wait(20000));
        const QRectF bounds = wrapper->closeButton()->getBounds(stage.get());
        stage->tapAt(bounds.center());
        QCOMPARE(closing.count(), 1);
        QVERIFY(shownWhenClosing);
        QVERIFY(wrapper->isClosed());
        QVERIFY(!view()->isShown());
        // The button is taken off the stage but not deleted: the wrapper still returns it, without
        // a parent.
        QVERIFY(!wrapper->closeButton()->parentObject());
        // Blanked, so that nothing of the page stays behind.
        QTRY_COMPARE_WITH_TIMEOUT(view()->location(), QStringLiteral("about:blank"), 20000);
    }

    // Escape closes the page as its close button does, typed in the page or
    // anywhere on the stage, while a tap could reach the button.
    void escapeIsTheCloseButton_data()
    {
        QTest::addColumn<bool>("inThePage");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<bool>("closes");
        QTest::newRow("typed in the page") << true << false << true;
        QTest::newRow("typed beside it") << false << false << true;
        QTest::newRow("the button covered") << false << true << false;
    }
    void escapeIsTheCloseButton()
    {
        QFETCH(bool, inThePage);
        QFETCH(bool, covered);
        QFETCH(bool, closes);
        // Local to the test, so the window is gone before cleanup() resets the stage it shows.
        std::unique_ptr<StageView> window(stage->createView());
        window->show();
        // Key presses need an active window, not merely a visible one.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QSignalSpy loaded(view(), &WebView::complete);
        QSignalSpy closing(wrapper.get(), &IHTMLWrapper::closing);
        wrapper->open(page(QString()));
        QVERIFY(loaded.wait(20000));
        if (inThePage) {
            wrapper->setFocus();
            browser::run(view(), QStringLiteral("document.getElementById('field').focus()"));
        }
        if (covered) {
            auto* cover = new Shape;
            cover->fillRect(QRectF(0, 0, 960, 540), Qt::black, 0.5);
            // Added after the page has loaded, so it lies above the close button and takes the
            // taps meant for it.
            stage->addChild(cover);
        }
        // A key typed in the page reaches the browser's own window, not the
        // client's.
        if (inThePage)
            view()->typeText(QStringLiteral("\x1b"));
        else
            QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(closing.count(), closes ? 1 : 0, 20000);
        QCOMPARE(wrapper->isClosed(), closes);
        QCOMPARE(view()->isShown(), !closes);
    }

    void aPageLoadedAfterClosingShowsNothing()
    {
        // Closed before anything was opened. The page is then loaded on the view directly, past
        // the wrapper's open(), to show that a late completion neither shows the view nor makes a
        // button.
        wrapper->close();
        QSignalSpy loaded(view(), &WebView::complete);
        view()->loadURL(page(QStringLiteral("<p>late</p>")));
        QVERIFY(loaded.wait(20000));
        QVERIFY(!view()->isShown());
        QVERIFY(!wrapper->closeButton());
        // A provider's fresh start shows pages again.
        wrapper->setIsClosed(false);
        wrapper->open(page(QStringLiteral("<p>again</p>")));
        QTRY_VERIFY_WITH_TIMEOUT(view()->isShown(), 20000);
    }

    void navigationReportsItsLocationsInOrder()
    {
        // One list takes all three signals, so the comparison below checks their order as well as
        // their arguments, and a repeated signal would fail it too.
        QStringList events;
        connect(view(), &WebView::locationChanging, this,
                [&](const QString& l) { events << QStringLiteral("changing ") + l; });
        connect(view(), &WebView::locationChange, this,
                [&](const QString& l) { events << QStringLiteral("change ") + l; });
        connect(view(), &WebView::complete, this, [&] { events << QStringLiteral("complete"); });
        const QString url = page(QStringLiteral("<p>one</p>"));
        wrapper->open(url);
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("complete")), 20000);
        QCOMPARE(events,
                 (QStringList{QStringLiteral("changing ") + url, QStringLiteral("change ") + url,
                              QStringLiteral("complete")}));
        QCOMPARE(view()->location(), url);
    }

    void aPageThatCannotLoadIsAnError()
    {
        QSignalSpy errors(view(), &WebView::error);
        QSignalSpy loaded(view(), &WebView::complete);
        // Nobody listens there.
        wrapper->open(QStringLiteral("http://127.0.0.1:%1/authorize").arg(peers::freePort()));
        QVERIFY(errors.wait(20000));
        // The signal carries the browser's error number first and the name of the same error
        // second.
        QCOMPARE(errors.first().at(0).toInt(), -102);
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("net::ERR_CONNECTION_REFUSED"));
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!view()->isShown());
    }

    void aPageSentWithAnErrorStatusIsStillAPage()
    {
        // Networks answer a refused application with an error status and a page
        // that says why; the user sees it like any other.
        HttpRecorder server;
        server.answerWith(R"({"error":"invalid_client"})", 401);
        QSignalSpy errors(view(), &WebView::error);
        QSignalSpy loaded(view(), &WebView::complete);
        wrapper->open(server.base() + QStringLiteral("/authorize?client_id=1"));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(errors.count(), 0);
        QVERIFY(view()->isShown());
        QVERIFY(browser::run(view(), QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QLatin1String("invalid_client")));
    }

    void focusReachesTheBrowser()
    {
        QSignalSpy loaded(view(), &WebView::complete);
        QSignalSpy focusIn(view(), &WebView::focusIn);
        QSignalSpy focusOut(view(), &WebView::focusOut);
        wrapper->open(page(QString()));
        QVERIFY(loaded.wait(20000));
        wrapper->setFocus();
        // Focus passes to the browser asynchronously, so it is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(view()->hasBrowserFocus(), 20000);
        QCOMPARE(focusIn.count(), 1);
        QVERIFY(stage->hasKeyboardFocus(view()));
        // Typed text reaches the page.
        browser::run(view(), QStringLiteral("document.getElementById('field').focus()"));
        view()->typeText(QStringLiteral("abc"));
        QTRY_COMPARE_WITH_TIMEOUT(
            browser::run(view(), QStringLiteral("document.getElementById('field').value"))
                .toString(),
            QStringLiteral("abc"), 20000);
        // Escape is not the page's: the client is told instead. (With the close
        // button out of reach, the client leaves the page open.)
        auto* cover = new Shape;
        cover->fillRect(QRectF(0, 0, 960, 540), Qt::black, 0.5);
        stage->addChild(cover);
        QSignalSpy escape(view(), &WebView::escapePressed);
        browser::run(view(), QStringLiteral("window.escapes=0;document.addEventListener('keydown',"
                                            "function(e){if(e.key==='Escape')escapes++;})"));
        // The literal is split because a hex escape takes every hex digit that follows, and "e" is
        // one: unsplit, "\x1be" would be a single character. With "abc" already in the field, "d"
        // and "e" make "abcde", and the "e" arriving shows that typing went on past Escape.
        view()->typeText(QStringLiteral("d\x1b"
                                        "e"));
        QTRY_COMPARE_WITH_TIMEOUT(
            browser::run(view(), QStringLiteral("document.getElementById('field').value"))
                .toString(),
            QStringLiteral("abcde"), 20000);
        QCOMPARE(escape.count(), 1);
        // The page's own listener counted no Escape, so the key was taken before the page could
        // see it.
        QCOMPARE(browser::run(view(), QStringLiteral("escapes")).toInt(), 0);
        // The stage takes the keyboard back.
        stage->setKeyboardFocus(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!view()->hasBrowserFocus(), 20000);
        QCOMPARE(focusOut.count(), 1);
    }

    // In a window that shows the stage larger, the page covers the
    // rectangle as the window shows it, laid out as at the stage's own size.
    void aScaledWindowShowsThePageAtItsScale()
    {
        std::unique_ptr<StageView> window(stage->createView());
        window->resize(1440, 810);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // 1440 / 960 and 810 / 540 are both 1.5, so the stage fills the window evenly.
        QTRY_COMPARE(stage->viewScale(), 1.5);
        QSignalSpy loaded(view(), &WebView::complete);
        wrapper->open(page(QString()));
        QVERIFY(loaded.wait(20000));
        // The page still measures itself as 780 wide, whatever the window's scale. It is polled
        // because the browser may take up the new size after the load completes.
        QTRY_COMPARE_WITH_TIMEOUT(
            browser::run(view(), QStringLiteral("[innerWidth, innerHeight]")).toList(),
            (QVariantList{rect.width(), wrapper->pageRect().height()}), 20000);
        QSignalSpy taken(view(), &WebView::pictureTaken);
        view()->takePicture();
        QVERIFY(taken.wait(20000));
        // The picture has the window's pixels: 780 * 1.5 makes it 1170 wide.
        QCOMPARE(view()->picture().size(), wrapper->pageRect().size() * 1.5);
    }

    void callbacksAroundLoading()
    {
        // Declared before the wrapper whose callbacks refer to it, so it outlives them.
        QStringList calls;
        HTMLWrapper withCallbacks(stage.get(), rect, 1,
                                  {{QStringLiteral("show"), [&] { calls << "show"; }},
                                   {QStringLiteral("hide"), [&] { calls << "hide"; }}},
                                  HTMLWrapper::WEB);
        QCOMPARE(withCallbacks.kind(), HTMLWrapper::WEB);
        withCallbacks.open(page(QString()));
        // "show" is called within open() itself, before the event loop runs; "hide" follows later,
        // once loading is over.
        QCOMPARE(calls, QStringList{"show"});
        QTRY_COMPARE_WITH_TIMEOUT(calls, (QStringList{"show", "hide"}), 20000);
        withCallbacks.showPreloader();
        QCOMPARE(calls.last(), QStringLiteral("show"));
    }

    void destroyTakesEverythingOff()
    {
        QSignalSpy loaded(view(), &WebView::complete);
        wrapper->open(page(QString()));
        QVERIFY(loaded.wait(20000));
        // These pointers turn null when their objects are deleted, so they can be tested after
        // destroy() without touching freed memory.
        QPointer<WebView> webView = view();
        QPointer<Picture> close = wrapper->closeButton();
        wrapper->destroy();
        QVERIFY(!wrapper->webView());
        // Deletion may be deferred, so at this point the view is either gone already or at least
        // off the stage. The checks below run the event loop until both objects are really
        // deleted.
        QVERIFY(!webView || !webView->parentObject());
        QTRY_VERIFY(!webView);
        QTRY_VERIFY(!close);
        // Once destroyed, the wrapper has no view left; a second destroy(), an open() and a
        // close() must all return without trying to use one.
        wrapper->destroy();
        wrapper->open(page(QString()));
        wrapper->close();
    }
};

QTEST_MAIN(tst_htmlwrapper)
#include "tst_htmlwrapper.moc"
