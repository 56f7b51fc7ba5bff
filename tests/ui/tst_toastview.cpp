/*
 * Checks how long toasts stay on a stage, when none is made, and how a toast's box is sized and
 * centred. Each case makes its own 800 by 480 stage and passes options with the same dimensions to
 * ToastView::show(), which returns the toast or null. Closing is followed through the closed
 * signal, the stage's children and guarded pointers, because a toast deletes itself.
 */
#include "platform/display/Stage.h"
#include "ui/dialog/ToastView.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The delay is in milliseconds; winWidth is the widest a box may get before its text wraps.
std::shared_ptr<UIToastOptions> options(unsigned delay, unsigned winWidth = 200)
{
    auto o =
        std::make_shared<UIToastOptions>(QStringLiteral("toast_bg"), winWidth, 800, 480, delay);
    o->fontFamily = QStringLiteral("_sans");
    return o;
}

} // namespace

class tst_toastview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoToastsCloseOnTheirOwnDelays();
    void nothingWithoutOwnerOrText();
    void sizing_data();
    void sizing();
};

void tst_toastview::twoToastsCloseOnTheirOwnDelays()
{
    Stage stage(800, 480);
    // Both are up together, with 450 ms between their delays, so a timer shared by the two would
    // show as a wrong count below.
    ToastView* early =
        ToastView::show(&stage, QStringLiteral("Ground-bait ordered."), options(150));
    ToastView* late = ToastView::show(&stage, QStringLiteral("Bait ordered."), options(600));
    QVERIFY(early && late);
    QPointer<ToastView> earlyGuard(early);
    QPointer<ToastView> lateGuard(late);
    QSignalSpy earlyClosed(early, &ToastView::closed);
    QSignalSpy lateClosed(late, &ToastView::closed);
    QVERIFY(stage.contains(early) && stage.contains(late));

    QTRY_COMPARE_WITH_TIMEOUT(earlyClosed.count(), 1, 2000);
    QCOMPARE(lateClosed.count(), 0);
    QVERIFY(stage.contains(late));
    // The guard is passed because the toast may already be deleted by now; it then reads as null
    // where the raw pointer would dangle.
    QVERIFY(!stage.contains(earlyGuard));

    QTRY_COMPARE_WITH_TIMEOUT(lateClosed.count(), 1, 3000);
    QCOMPARE(earlyClosed.count(), 1);
    // Deletion may come after the closed signal, so it is waited for.
    QTRY_VERIFY(earlyGuard.isNull() && lateGuard.isNull());
    QCOMPARE(stage.numChildren(), 0);
}

void tst_toastview::nothingWithoutOwnerOrText()
{
    Stage stage(800, 480);
    QCOMPARE(ToastView::show(nullptr, QStringLiteral("text"), options(50)), nullptr);
    QCOMPARE(ToastView::show(&stage, QString(), options(50)), nullptr);
    QCOMPARE(stage.numChildren(), 0);
}

void tst_toastview::sizing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("short text") << QStringLiteral("Saved.") << false;
    QTest::newRow("too long for the widest box")
        << QStringLiteral("The operator has been called and will come to your rod shortly.")
        << true;
}

void tst_toastview::sizing()
{
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    Stage stage(800, 480);
    auto o = options(5000);
    // The scale enlarges the toast as a whole: the box is measured unscaled below, and only the
    // centring multiplies by 1.5.
    o->scaleFactor = 1.5;
    ToastView* toast = ToastView::show(&stage, text, o);
    const UILabel* label = toast->label();
    const double boxWidth = toast->box()->mc()->width();
    const double boxHeight = toast->box()->mc()->height();
    if (wraps) {
        QCOMPARE(boxWidth, 200.0);
        QVERIFY(label->numLines() > 1);
    } else {
        // The box is the label plus 20 on the left and right, and 10 above and below, which is why
        // the label sits at (20, 10).
        QCOMPARE(boxWidth, label->width() + 40);
        QCOMPARE(label->numLines(), 1);
    }
    QCOMPARE(boxHeight, label->height() + 20);
    QCOMPARE(label->pos(), QPointF(20, 10));
    QCOMPARE(toast->scaleX(), 1.5);
    // For the wrapped text the box is 200 wide, 300 once scaled, which leaves 500 of the stage's
    // 800 and puts x at 250.
    QCOMPARE(toast->x(), double(UIContainer::integerHalf(800 - boxWidth * 1.5)));
    QCOMPARE(toast->y(), double(UIContainer::integerHalf(480 - boxHeight * 1.5)));
    toast->close();
}

QTEST_MAIN(tst_toastview)
#include "tst_toastview.moc"
