/*
 * Checks how a pop-up opens, closes and places its content on a stage of 800x480. PopUpView tracks
 * the open pop-up across calls, so a new show() first closes the one before it. Closing takes
 * effect at once, with the content disposed and the callback called, while the objects are deleted
 * later by the event loop. The tests rely on that gap to look at closed objects.
 */
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/dialog/PopUpView.h"

#include <QPointer>
#include <QTest>

namespace {

// A dialog-like content: a box of a given size that counts its disposals.
class Box : public PopUpContent
{
public:
    // The shape alone gives the box its size, and the centring tests count on that.
    Box(double w, double h)
    {
        auto* face = new Shape;
        face->fillRect(QRectF(0, 0, w, h), QColor(0x2a4d69));
        addChild(face);
    }
    // Only counts and frees nothing, so a test can tell one disposal from two.
    void dispose() override { ++disposed; }
    int disposed = 0;
};

} // namespace

class tst_popupview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void newShowClosesAndDisposesOpenOne();
    void showWithoutContentClosesOpenOne();
    void contentWithoutOwnerIsDisposed();
    void shadowTap_data();
    void shadowTap();
    void closeTwice();
    void sameContentShownAgainStaysAlive();
    void contentAsksToClose();
    void centring_data();
    void centring();
    void recentresAfterResize();

private:
    std::unique_ptr<Stage> _stage;
};

void tst_popupview::init()
{
    _stage = std::make_unique<Stage>(800, 480);
}

void tst_popupview::cleanup()
{
    // The open pop-up is known through a static call and would outlast the test. It is closed
    // while its stage still exists.
    if (PopUpView* open = PopUpView::openPopUp())
        open->close();
    _stage.reset();
}

void tst_popupview::newShowClosesAndDisposesOpenOne()
{
    auto* first = new Box(200, 100);
    QPointer<Box> firstGuard(first);
    int calls = 0;
    IPopUpViewContainer* handedBack = nullptr;
    PopUpView* a =
        PopUpView::show(_stage.get(), first, UIPopupOptions(), [&](IPopUpViewContainer* c) {
            ++calls;
            handedBack = c;
            // When the callback runs, the closing pop-up must no longer count as the open one, so
            // a callback may look at or change what is open.
            QCOMPARE(PopUpView::openPopUp(), nullptr);
        });
    QVERIFY(a && a->isOpen());
    QPointer<PopUpView> aGuard(a);

    auto* second = new Box(300, 120);
    PopUpView* b = PopUpView::show(_stage.get(), second);
    // The first box can still be read here: it is off the stage and disposed, but its deletion
    // waits for the event loop.
    QCOMPARE(first->disposed, 1);
    QCOMPARE(calls, 1);
    QVERIFY(handedBack == first);
    QVERIFY(!_stage->contains(first));
    QVERIFY(!_stage->contains(aGuard));
    QVERIFY(!a->isOpen());
    QCOMPARE(PopUpView::openPopUp(), b);
    QVERIFY(_stage->contains(second));
    QCOMPARE(_stage->getChildIndex(b), _stage->numChildren() - 1);

    // The closed pop-up and its content go away once the event loop runs.
    QTRY_VERIFY(firstGuard.isNull() && aGuard.isNull());
    QCOMPARE(second->disposed, 0);
}

void tst_popupview::showWithoutContentClosesOpenOne()
{
    auto* content = new Box(200, 100);
    PopUpView::show(_stage.get(), content);
    // Null content opens nothing and returns null, yet it still closes the open pop-up.
    QCOMPARE(PopUpView::show(_stage.get(), nullptr), nullptr);
    QCOMPARE(content->disposed, 1);
    QCOMPARE(PopUpView::openPopUp(), nullptr);
}

void tst_popupview::contentWithoutOwnerIsDisposed()
{
    QPointer<Box> orphan = new Box(10, 10);
    // With no owner there is nowhere to show the content, but show() has taken it over all the
    // same: it is disposed and later deleted, and the caller must not delete it.
    QCOMPARE(PopUpView::show(nullptr, orphan), nullptr);
    QCOMPARE(orphan->disposed, 1);
    QTRY_VERIFY(!orphan);
}

void tst_popupview::shadowTap_data()
{
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("modal ignores the tap") << true << true;
    QTest::newRow("non-modal closes") << false << false;
}

void tst_popupview::shadowTap()
{
    QFETCH(bool, modal);
    QFETCH(bool, staysOpen);
    // Something under the shadow must not get the tap either way.
    auto* below = new Shape;
    // Covers the corner from 0 to 100, where the first tap lands at 20,20. The content stands at
    // 300 to 500 across and 190 to 290 down, so that tap misses it.
    below->fillRect(QRectF(0, 0, 100, 100), Qt::white);
    _stage->addChild(below);
    int belowTaps = 0;
    connect(below, &DisplayObject::tapped, this, [&] { ++belowTaps; });

    auto* content = new Box(200, 100);
    UIPopupOptions options;
    options.modal = modal;
    options.pivotCenter = false;
    PopUpView* popup = PopUpView::show(_stage.get(), content, options);
    QCOMPARE(popup->shadow()->objectName(), QStringLiteral("shadow_bg"));

    _stage->tapAt(QPointF(20, 20));
    QCOMPARE(belowTaps, 0);
    QCOMPARE(popup->isOpen(), staysOpen);
    QCOMPARE(content->disposed, staysOpen ? 0 : 1);
    // A tap on the content itself never closes.
    if (staysOpen) {
        // The centre of the stage, and so of the content.
        _stage->tapAt(QPointF(400, 240));
        QVERIFY(popup->isOpen());
    }
}

void tst_popupview::closeTwice()
{
    auto* content = new Box(200, 100);
    int calls = 0;
    PopUpView* popup = PopUpView::show(_stage.get(), content, UIPopupOptions(),
                                       [&](IPopUpViewContainer*) { ++calls; });
    QCOMPARE(popup->close(), nullptr);
    // The event loop has not run since the first close, so the pointer still holds. The second
    // call must find nothing left to do: one disposal and one callback in total.
    QCOMPARE(popup->close(), nullptr);
    QCOMPARE(content->disposed, 1);
    QCOMPARE(calls, 1);
    QCOMPARE(PopUpView::openPopUp(), nullptr);
}

void tst_popupview::sameContentShownAgainStaysAlive()
{
    auto* content = new Box(200, 100);
    QPointer<Box> guard(content);
    PopUpView::show(_stage.get(), content);
    PopUpView* again = PopUpView::show(_stage.get(), content);
    QCOMPARE(content->disposed, 1);
    // Closing the first pop-up disposes the content that the second one is about to show. Running
    // the pending deletions here proves that the content was not left among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard.isNull());
    QVERIFY(again->isOpen());
    QVERIFY(_stage->contains(content));
}

void tst_popupview::contentAsksToClose()
{
    auto* content = new Box(200, 100);
    PopUpView* popup = PopUpView::show(_stage.get(), content);
    // The content holds no pointer to its pop-up here. It asks by signal, and the pop-up closes
    // itself within the emit.
    Q_EMIT content->contentClosed();
    QVERIFY(!popup->isOpen());
    QCOMPARE(content->disposed, 1);
}

// With the pivot at the centre, the position is the middle of the area. Otherwise it is half of
// the room left, rounded down: (800 - 201) / 2 = 299.5 gives 299. Content that is too large gets a
// negative place, also rounded down and not towards zero: (800 - 863) / 2 = -31.5 gives -32.
void tst_popupview::centring_data()
{
    QTest::addColumn<bool>("pivotCenter");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QPointF>("position");
    QTest::newRow("pivot at the centre") << true << QSizeF(200, 100) << QPointF(400, 240);
    QTest::newRow("top-left, fits") << false << QSizeF(200, 100) << QPointF(300, 190);
    QTest::newRow("top-left, odd room") << false << QSizeF(201, 101) << QPointF(299, 189);
    QTest::newRow("wider than the area") << false << QSizeF(862, 100) << QPointF(-31, 190);
    QTest::newRow("wider by an odd amount") << false << QSizeF(863, 543) << QPointF(-32, -32);
}

void tst_popupview::centring()
{
    QFETCH(bool, pivotCenter);
    QFETCH(QSizeF, content);
    QFETCH(QPointF, position);
    auto* box = new Box(content.width(), content.height());
    UIPopupOptions options;
    options.pivotCenter = pivotCenter;
    PopUpView::show(_stage.get(), box, options);
    QCOMPARE(box->pos(), position);
}

void tst_popupview::recentresAfterResize()
{
    auto* box = new Box(200, 100);
    UIPopupOptions options(800, 480, false);
    PopUpView::show(_stage.get(), box, options);
    auto* more = new Shape;
    // Grows the content from 200x100 to 400x300.
    more->fillRect(QRectF(0, 100, 400, 200), Qt::gray);
    box->addChild(more);
    // Sent after the shape is added, so that the new size is the one measured: (800 - 400) / 2 =
    // 200 and (480 - 300) / 2 = 90.
    Q_EMIT box->contentResized();
    QCOMPARE(box->pos(), QPointF(200, 90));
}

QTEST_MAIN(tst_popupview)
#include "tst_popupview.moc"
