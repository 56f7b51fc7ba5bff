/*
 * Sets times on the shared FishingTimer and reads back the events it sends. setTime() sends the
 * first one before it returns, with a second already taken off; the rest follow from the event
 * loop, a second apart, until zero. The count and the type live in a single instance that outlasts
 * each test, so cleanup() stops it and clears the type. Sleep is imitated by moving MonotonicClock
 * forward, while the waits for the next step take real time.
 */
#include "app/events/FishingTimerEvent.h"
#include "app/timer/FishingTimer.h"
#include "platform/timer/MonotonicClock.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

QString shown(const FishingTimerEvent& tick)
{
    return QStringLiteral("%1:%2:%3")
        .arg(FishingTimer::leadingZero(tick.data.hour), FishingTimer::leadingZero(tick.data.min),
             FishingTimer::leadingZero(tick.data.sec));
}

// Turns the recorded events into text in the order they were sent, so that a whole run can be
// compared at once and an extra step shows up as well as a missing one.
QStringList ticks(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out.append(shown(args.at(0).value<FishingTimerEvent>()));
    return out;
}

} // namespace

// The shared countdown: what each step shows, that one step at a time is ever
// pending, and that it stops at zero.
class tst_fishingtimer : public QObject
{
    Q_OBJECT

    FishingTimer* timer() const { return FishingTimer::getInstance(); }

private Q_SLOTS:
    // The spies keep signal arguments as QVariant, which needs the type to be known; it is
    // registered before the first spy is made.
    void initTestCase() { qRegisterMetaType<FishingTimerEvent>(); }

    // Runs after each test and each row. A step still pending would otherwise tick into the next
    // test's spy.
    void cleanup()
    {
        timer()->stopTimer();
        // stopTimer() keeps the type, so it has to be cleared separately.
        timer()->setType(QString());
    }

    void oneSharedInstance() { QCOMPARE(FishingTimer::getInstance(), FishingTimer::getInstance()); }

    void firstTick_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("tick");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("counting");
        // 301 less the second taken at once is 300, five minutes exactly.
        QTest::newRow("301: five minutes") << 301 << "00:05:00" << 300 << true;
        QTest::newRow("300") << 300 << "00:04:59" << 299 << true;
        QTest::newRow("2") << 2 << "00:00:01" << 1 << true;
        // The one second is gone with the first event, so the count ends within setTime() and no
        // step is left pending.
        QTest::newRow("1: the end at once") << 1 << "00:00:00" << 0 << false;
        QTest::newRow("0") << 0 << "00:00:00" << 0 << false;
        QTest::newRow("negative") << -40 << "00:00:00" << 0 << false;
        // Taking one from the lowest integer would overflow; like other negative times it has to
        // come out as zero.
        QTest::newRow("lowest integer")
            << std::numeric_limits<int>::min() << "00:00:00" << 0 << false;
        QTest::newRow("an hour and a bit") << 3666 << "01:01:05" << 3665 << true;
        QTest::newRow("ten hours") << 36001 << "10:00:00" << 36000 << true;
        QTest::newRow("hundred hours") << 360001 << "100:00:00" << 360000 << true;
        // 2147483646 s are 596523 hours and 846 s, that is 14:06. The hours grow past two digits
        // and are not cut.
        QTest::newRow("highest integer") << std::numeric_limits<int>::max() << "596523:14:06"
                                         << std::numeric_limits<int>::max() - 1 << true;
    }
    void firstTick()
    {
        QFETCH(int, seconds);
        QFETCH(QString, tick);
        QFETCH(int, left);
        QFETCH(bool, counting);
        QSignalSpy spy(timer(), &FishingTimer::tick);
        timer()->setTime(seconds);
        // Read without running the event loop: exactly one event must have been sent during the
        // call.
        QCOMPARE(ticks(spy), QStringList{tick});
        QCOMPARE(spy.at(0).at(0).value<FishingTimerEvent>().type, FishingTimerEvent::TICK);
        QCOMPARE(timer()->t(), left);
        QCOMPARE(timer()->isCounting(), counting);
    }

    void countsDownOnceASecondAndStopsAtZero()
    {
        QSignalSpy spy(timer(), &FishingTimer::tick);
        timer()->setTime(3);
        // The first event comes at once and the other two about one and two seconds later; five
        // seconds leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 5000);
        QCOMPARE(ticks(spy), (QStringList{"00:00:02", "00:00:01", "00:00:00"}));
        // Nothing further is due.
        QVERIFY(!timer()->isCounting());
    }

    void aNewTimeReplacesTheRunningCount()
    {
        QSignalSpy spy(timer(), &FishingTimer::tick);
        timer()->setTime(100);
        timer()->setTime(2);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 5000);
        // One step pending at a time: the old count does not tick on alongside.
        QCOMPARE(ticks(spy), (QStringList{"00:01:39", "00:00:01", "00:00:00"}));
        QVERIFY(!timer()->isCounting());
        QCOMPARE(timer()->t(), 0);
    }

    void aStepShowsTheDeadlineLessNow_data()
    {
        QTest::addColumn<int>("asleepMs");
        QTest::addColumn<QString>("tick");
        QTest::addColumn<bool>("late");
        // 100 shows 99 s at once, so the step a second later is due to show 98.
        QTest::newRow("on time") << 0 << "00:01:38" << false;
        // The step comes 2.4 s after the start, with 96.6 s left of 99: the part of a second
        // counts as a whole one, giving 97.
        QTest::newRow("1.4 s late: not late enough to ask") << 1400 << "00:01:37" << false;
        // 11 s after the start 88 s are left. This delay is long enough for stepLate to be sent as
        // well.
        QTest::newRow("10 s asleep") << 10000 << "00:01:28" << true;
        QTest::newRow("past the end") << 200000 << "00:00:00" << true;
    }
    // The process stopped (a phone asleep) between two steps: the next one
    // shows what is left of the count, not one second less than the one before.
    void aStepShowsTheDeadlineLessNow()
    {
        QFETCH(int, asleepMs);
        QFETCH(QString, tick);
        QFETCH(bool, late);
        QSignalSpy spy(timer(), &FishingTimer::tick);
        QSignalSpy lateSteps(timer(), &FishingTimer::stepLate);
        timer()->setTime(100);
        // Moves the clock forward without waiting. The first event has already gone out, so the
        // jump falls between two steps.
        MonotonicClock::skip(asleepMs);
        QVERIFY(spy.wait(3000));
        // The spy also holds the event sent by setTime(), so the newest one is compared.
        QCOMPARE(ticks(spy).last(), tick);
        QCOMPARE(lateSteps.size(), late ? 1 : 0);
        // Back on its whole seconds: the step after it is on time again.
        if (timer()->isCounting()) {
            // The count past its end has no further step and skips this. For the others stepLate
            // must not be sent again: after the 10 s sleep it stays at one.
            QVERIFY(spy.wait(3000));
            QCOMPARE(lateSteps.size(), late ? 1 : 0);
        }
    }

    void typeChangesWithoutATick()
    {
        QSignalSpy spy(timer(), &FishingTimer::tick);
        timer()->setType(FishingTimer::CATCH);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(timer()->type(), QStringLiteral("catch"));
    }

    void stopKeepsTimeAndType()
    {
        timer()->setType(FishingTimer::RESERVE);
        timer()->setTime(500);
        timer()->stopTimer();
        QVERIFY(!timer()->isCounting());
        // 499 and not 500: the second was taken by setTime(), and stopping takes off nothing more.
        QCOMPARE(timer()->t(), 499);
        QCOMPARE(timer()->type(), QStringLiteral("reserve"));
    }

    void leadingZero_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::newRow("7") << qint64(7) << 2 << "07";
        QTest::newRow("0") << qint64(0) << 2 << "00";
        QTest::newRow("12") << qint64(12) << 2 << "12";
        // The width is a minimum. This is what lets the hundred hours above keep all their digits.
        QTest::newRow("123 keeps its digits") << qint64(123) << 2 << "123";
        QTest::newRow("width 3") << qint64(5) << 3 << "005";
        QTest::newRow("width 1") << qint64(5) << 1 << "5";
    }
    void leadingZero()
    {
        QFETCH(qint64, value);
        QFETCH(int, width);
        QFETCH(QString, text);
        QCOMPARE(FishingTimer::leadingZero(value, width), text);
    }

    void defaultWidthIsTwo() { QCOMPARE(FishingTimer::leadingZero(3), QStringLiteral("03")); }
};

// Without a GUI there is still an event loop, which the one-second steps need.
QTEST_GUILESS_MAIN(tst_fishingtimer)
#include "tst_fishingtimer.moc"
