#include "app/state/CommandLoop.h"
#include "app/state/KeyState.h"
#include "config/AppConfig.h"

#include "HeldControls.h"

#include <QElapsedTimer>
#include <QTest>

class tst_commandloop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { KeyState::clear(); }

    void heldControlsChooseOneCommand_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("command");
        QTest::newRow("nothing") << "" << -1;
        QTest::newRow("up") << "U" << AppConfig::MOVE_N;
        QTest::newRow("down") << "D" << AppConfig::MOVE_S;
        QTest::newRow("left") << "L" << AppConfig::MOVE_W;
        QTest::newRow("right") << "R" << AppConfig::MOVE_E;
        QTest::newRow("left+up") << "LU" << AppConfig::MOVE_NW;
        QTest::newRow("right+up") << "RU" << AppConfig::MOVE_NE;
        QTest::newRow("left+down") << "LD" << AppConfig::MOVE_SW;
        QTest::newRow("right+down") << "RD" << AppConfig::MOVE_SE;
        QTest::newRow("pull") << "P" << AppConfig::PULL;
        QTest::newRow("release") << "X" << AppConfig::RELEASE;
        QTest::newRow("release wins over pull") << "PX" << AppConfig::RELEASE;
        QTest::newRow("direction wins over pull") << "UP" << AppConfig::MOVE_N;
        QTest::newRow("diagonal wins over pull") << "RDP" << AppConfig::MOVE_SE;
        QTest::newRow("left+right: right") << "LR" << AppConfig::MOVE_E;
        QTest::newRow("up+down: up") << "UD" << AppConfig::MOVE_N;
        QTest::newRow("all four: left and up") << "LURD" << AppConfig::MOVE_NW;
    }
    void heldControlsChooseOneCommand()
    {
        QFETCH(QString, held);
        QFETCH(int, command);
        holdControls(held);
        QCOMPARE(CommandLoop::chooseCommand(), command);
    }

    void sendsOnlyWhileSomethingIsHeld()
    {
        QList<int> sent;
        CommandLoop loop([&](int c) { sent.append(c); });
        loop.start();
        QTRY_VERIFY(loop.ticks() >= 3);
        QVERIFY(sent.isEmpty());
        KeyState::isUp = true;
        QTRY_VERIFY(sent.size() >= 2);
        KeyState::isUp = false;
        // Ticks that began before the lift may still send; those after it do not.
        qint64 lifted = loop.ticks() + 1;
        QTRY_VERIFY(loop.ticks() > lifted);
        const auto count = sent.size();
        lifted = loop.ticks();
        QTRY_VERIFY(loop.ticks() >= lifted + 3);
        QCOMPARE(sent.size(), count);
        for (int c : sent)
            QCOMPARE(c, AppConfig::MOVE_N);
        loop.stop();
        QVERIFY(!loop.isRunning());
    }

    void stoppedByItsOwnPacketItStaysStopped()
    {
        // The socket closes as a packet is written: the tick that stopped the
        // loop is its last one.
        KeyState::isDown = true;
        int sent = 0;
        CommandLoop* loop = nullptr;
        CommandLoop owned([&](int) {
            if (++sent == 3)
                loop->stop();
        });
        loop = &owned;
        owned.start();
        QTRY_COMPARE(sent, 3);
        QVERIFY(!owned.isRunning());
        const qint64 ticks = owned.ticks();
        // A fresh loop beside it proves time has passed for several ticks.
        CommandLoop witness([](int) {});
        witness.start();
        QTRY_VERIFY(witness.ticks() >= 3);
        QCOMPARE(owned.ticks(), ticks);
        QCOMPARE(sent, 3);
    }

    void aPressSendsAtOnceAndTheHoldRunsOnFromIt()
    {
        QList<qint64> sentAt;
        QElapsedTimer clock;
        clock.start();
        CommandLoop loop([&](int c) {
            QCOMPARE(c, AppConfig::MOVE_E);
            sentAt.append(clock.elapsed());
        });
        loop.start();
        // Idle ticks pass: the grid is well under way when the press comes.
        QTRY_VERIFY(loop.ticks() >= 3);
        const qint64 ticks = loop.ticks();
        KeyState::isRight = true;
        loop.pressed();
        QCOMPARE(sentAt.size(), 1);
        QCOMPARE(loop.ticks(), ticks);
        QTRY_VERIFY(sentAt.size() >= 3);
        loop.stop();
        // A grid still running from the start would have put the next tick
        // anywhere within a period of the press.
        for (int i = 1; i < sentAt.size(); ++i)
            QVERIFY2(
                sentAt[i] - sentAt[i - 1] >= AppConfig::PASS_DELAY - 2,
                qPrintable(QStringLiteral("%1 ms between packets").arg(sentAt[i] - sentAt[i - 1])));
    }

    void aPressSendsNothingWhereTheGridWouldNot()
    {
        QList<int> sent;
        CommandLoop* running = nullptr;
        CommandLoop loop([&](int c) {
            sent.append(c);
            // A second control pressed just as a tick sent: its command waits
            // for the next tick.
            if (sent.size() == 1 && running) {
                KeyState::isLeft = true;
                running->pressed();
            }
        });
        running = &loop;
        // Stopped: nothing goes out.
        KeyState::isUp = true;
        loop.pressed();
        QVERIFY(sent.isEmpty());
        // Just started: the status packet went out with the start.
        loop.start();
        loop.pressed();
        QVERIFY(sent.isEmpty());
        // A poll for an exact count could miss it between two ticks: wait for
        // at least so many packets and look at the ones that matter.
        QTRY_VERIFY(sent.size() >= 1);
        QCOMPARE(sent.first(), AppConfig::MOVE_N);
        QTRY_VERIFY(sent.size() >= 2);
        QCOMPARE(sent.at(1), AppConfig::MOVE_NW);
        loop.stop();
        // Nothing held: a press of nothing sends nothing either.
        KeyState::clear();
        const int sentBefore = sent.size();
        CommandLoop idle([&](int c) { sent.append(c); });
        idle.start();
        QTRY_VERIFY(idle.ticks() >= 2);
        idle.pressed();
        QCOMPARE(sent.size(), sentBefore);
    }

    // Ticks run at start + n × period; `now` is when tick `tick` actually ran.
    void lateTicksAreCaughtUpWithoutBursts_data()
    {
        QTest::addColumn<qint64>("tick");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("nextTick");
        QTest::addColumn<qint64>("nextAt");
        QTest::newRow("on time") << qint64(4) << qint64(200) << qint64(5) << qint64(250);
        QTest::newRow("a little late: the grid holds")
            << qint64(4) << qint64(210) << qint64(5) << qint64(250);
        QTest::newRow("late: the next one half a period after")
            << qint64(4) << qint64(235) << qint64(5) << qint64(260);
        QTest::newRow("past the next one's time: caught up, not skipped")
            << qint64(4) << qint64(262) << qint64(5) << qint64(287);
        QTest::newRow("two periods late: one missed tick dropped")
            << qint64(4) << qint64(305) << qint64(6) << qint64(330);
        QTest::newRow("a long stall: only the latest tick kept")
            << qint64(4) << qint64(1010) << qint64(20) << qint64(1035);
        QTest::newRow("early (a timer that fired before its time)")
            << qint64(4) << qint64(198) << qint64(5) << qint64(250);
    }
    void lateTicksAreCaughtUpWithoutBursts()
    {
        QFETCH(qint64, tick);
        QFETCH(qint64, now);
        QFETCH(qint64, nextTick);
        QFETCH(qint64, nextAt);
        const CommandLoop::Next next = CommandLoop::nextTick(tick, now, 50);
        QCOMPARE(next.tick, nextTick);
        QCOMPARE(next.at, nextAt);
    }
};

QTEST_MAIN(tst_commandloop)
#include "tst_commandloop.moc"
