#include "app/state/CommandLoop.h"
#include "app/state/KeyState.h"
#include "config/AppConfig.h"

#include "HeldControls.h"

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
        QTest::qWait(160);
        QVERIFY(sent.isEmpty());
        KeyState::isUp = true;
        QTRY_VERIFY(sent.size() >= 2);
        KeyState::isUp = false;
        QTest::qWait(60);
        const auto count = sent.size();
        QTest::qWait(160);
        QCOMPARE(sent.size(), count);
        for (int c : sent)
            QCOMPARE(c, AppConfig::MOVE_N);
        loop.stop();
        QVERIFY(!loop.isRunning());
    }
};

QTEST_MAIN(tst_commandloop)
#include "tst_commandloop.moc"
