/*
 * Checks how a scroll bar sizes its thumb from the visible share, moves it with the pointer and
 * reports its position from 0 to 1. init() puts a 100-unit bar on a new stage for every test, and
 * a test sets the share before it drags, since the share fixes the thumb's length and so its
 * travel. Pointer events go through the stage, at points given in the bar's units and mapped by
 * at().
 */
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIScrollBar.h"

#include "StagePoints.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString MISSING = QStringLiteral("no_such_skin_here");
constexpr double WIDTH = 10;
constexpr double LENGTH = 100;
// Shares under 0.14 of the 100-unit track come to less than this, so 0.05 gives a thumb of 14 and
// not 5.
constexpr double MIN_THUMB = 14;
} // namespace

// The scroll bar on a stage, dragged by the stage's own pointer events.
class tst_uiscrollbar : public QObject
{
    Q_OBJECT

    std::unique_ptr<Stage> stage;
    // Turns null once the bar is deleted, and deleting a null pointer does nothing.
    QPointer<UIScrollBar> bar;

    // A point of the bar, in the bar's units, on the stage.
    QPointF at(double x, double y) const { return bar->mapToScene(QPointF(x, y)); }

private Q_SLOTS:
    void init()
    {
        stage = std::make_unique<Stage>(200, 200);
        bar = new UIScrollBar(MISSING, MISSING, WIDTH, LENGTH, MIN_THUMB);
        bar->setPos(50, 20);
        stage->addChild(bar);
    }

    void cleanup()
    {
        // Deleted while the stage is still there, so the bar leaves its parent before the parent
        // goes.
        delete bar;
        stage.reset();
    }

    void thumbLength_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<double>("length");
        QTest::newRow("all in view") << 1.0 << LENGTH;
        // A share above 1 is held to the full track: 3.0 still gives 100 units, not 300.
        QTest::newRow("more than all") << 3.0 << LENGTH;
        QTest::newRow("a third") << 1.0 / 3 << LENGTH / 3;
        QTest::newRow("too short to hold") << 0.05 << MIN_THUMB;
        QTest::newRow("nothing") << 0.0 << MIN_THUMB;
    }

    void thumbLength()
    {
        QFETCH(double, share);
        QFETCH(double, length);
        bar->setVisibleShare(share);
        QCOMPARE(bar->thumbLength(), length);
        QCOMPARE(bar->thumb()->height(), length);
        QCOMPARE(bar->thumb()->y(), 0.0);
        QCOMPARE(bar->position(), 0.0);
    }

    void aMinimumLongerThanTheTrackIsTheTrack()
    {
        // The 10-unit track is shorter than the 14-unit minimum, so the thumb fills it and has no
        // travel. The position must then be 0, and not the result of a division by zero.
        QPointer<UIScrollBar> shortBar(new UIScrollBar(MISSING, MISSING, WIDTH, 10, MIN_THUMB));
        shortBar->setVisibleShare(0.1);
        QCOMPARE(shortBar->thumbLength(), 10.0);
        QCOMPARE(shortBar->position(), 0.0);
        delete shortBar;
    }

    // The thumb goes where the pointer takes the point it was held by, within
    // the track.
    void drag_data()
    {
        QTest::addColumn<double>("grab"); // from the thumb's top
        QTest::addColumn<double>("to");   // the pointer's end, in the bar's units
        QTest::addColumn<double>("top");  // the thumb's top after the drag
        QTest::newRow("held at its top, halfway") << 0.0 << 35.0 << 35.0;
        // The grip is kept: held 20 below the thumb's top, a pointer at 55 puts the top at 55 - 20
        // = 35.
        QTest::newRow("held low, halfway") << 20.0 << 55.0 << 35.0;
        QTest::newRow("to the bottom") << 10.0 << 80.0 << 70.0;
        QTest::newRow("far below the bar") << 10.0 << 400.0 << 70.0;
        QTest::newRow("far above the bar") << 10.0 << -300.0 << 0.0;
    }

    void drag()
    {
        QFETCH(double, grab);
        QFETCH(double, to);
        QFETCH(double, top);
        bar->setVisibleShare(0.3);
        QSignalSpy scrolled(bar.data(), &UIScrollBar::scrolled);
        stage->pointerPress(at(WIDTH / 2, grab));
        QVERIFY(bar->dragging());
        QVERIFY(!bar->thumb()->mouseEnabled());
        stage->pointerMove(at(WIDTH / 2, (grab + to) / 2));
        stage->pointerMove(at(WIDTH / 2, to));
        QCOMPARE(bar->thumb()->y(), top);
        stage->pointerRelease(at(WIDTH / 2, to));
        QCOMPARE(bar->thumb()->y(), top);
        // A share of 0.3 makes the thumb 30 long and leaves 70 of travel, so a top of 35 is
        // position 0.5.
        QCOMPARE(bar->position(), top / (LENGTH - 30));
        // Each move and the release.
        QCOMPARE(scrolled.size(), 3);
        // The signal carries the new position. It comes even for a move that leaves the thumb
        // where it was: in the row far above the bar the top stays at 0 through all three signals.
        QCOMPARE(scrolled.last().first().toDouble(), bar->position());
        QVERIFY(!bar->dragging());
        QVERIFY(bar->thumb()->mouseEnabled());
        // Once released, the pointer moves the thumb no more.
        stage->pointerMove(at(WIDTH / 2, 0));
        QCOMPARE(bar->thumb()->y(), top);
        QCOMPARE(scrolled.size(), 3);
    }

    void theTrackStartsNoDrag()
    {
        bar->setVisibleShare(0.3);
        QSignalSpy scrolled(bar.data(), &UIScrollBar::scrolled);
        // The thumb covers 0 to 30, so a press at 80 lands on bare track.
        stage->pointerPress(at(WIDTH / 2, 80));
        stage->pointerMove(at(WIDTH / 2, 90));
        stage->pointerRelease(at(WIDTH / 2, 90));
        QVERIFY(!bar->dragging());
        QCOMPARE(bar->thumb()->y(), 0.0);
        QCOMPARE(scrolled.size(), 0);
    }

    // A longer thumb keeps to the shorter travel it leaves.
    void aLongerThumbStaysOnTheTrack()
    {
        bar->setVisibleShare(0.2);
        stage->pointerPress(at(WIDTH / 2, 5));
        // With no move in between, the release alone carries the thumb: 500 - 5 = 495 is held to
        // the travel of 80.
        stage->pointerRelease(at(WIDTH / 2, 500));
        QCOMPARE(bar->thumb()->y(), 80.0);
        QCOMPARE(bar->position(), 1.0);
        bar->setVisibleShare(0.5);
        // At a share of 0.5 the thumb is 50 long and its old top of 80 would hang over the end, so
        // it is pulled back to 50, which is still position 1.
        QCOMPARE(bar->thumb()->y(), 50.0);
        QCOMPARE(bar->position(), 1.0);
        bar->toTop();
        QCOMPARE(bar->position(), 0.0);
    }

    void endedOrTakenDownMidDrag_data()
    {
        QTest::addColumn<bool>("takenDown");
        QTest::newRow("drag ended") << false;
        QTest::newRow("bar taken down") << true;
    }

    // Whoever hides the bar mid-drag hears nothing from the pointer after.
    void endedOrTakenDownMidDrag()
    {
        QFETCH(bool, takenDown);
        bar->setVisibleShare(0.3);
        QSignalSpy scrolled(bar.data(), &UIScrollBar::scrolled);
        // Taken before the drag, since bar->thumb() is null after destroy() and the test still has
        // to watch this button go.
        QPointer<UIButton> thumb = bar->thumb();
        stage->pointerPress(at(WIDTH / 2, 5));
        stage->pointerMove(at(WIDTH / 2, 25));
        QCOMPARE(scrolled.size(), 1);
        if (takenDown) {
            bar->destroy();
            QVERIFY(!bar->thumb());
            bar->destroy();
        } else {
            bar->endDrag();
            QVERIFY(thumb->mouseEnabled());
        }
        QVERIFY(!bar->dragging());
        stage->pointerMove(at(WIDTH / 2, 60));
        stage->pointerRelease(at(WIDTH / 2, 60));
        QCOMPARE(scrolled.size(), 1);
        // A thumb taken down may be deleted only once the event loop runs, hence the waiting
        // check. One whose drag was ended stays where the pointer left it, at 25 - 5 = 20.
        if (takenDown)
            QTRY_VERIFY(!thumb);
        else
            QCOMPARE(thumb->y(), 20.0);
    }
};

QTEST_MAIN(tst_uiscrollbar)
#include "tst_uiscrollbar.moc"
