#include "platform/power/ScreenAwake.h"

#include "ScreenSaverBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Keeping the screen awake through a desktop's screen saver on a session bus of
// the test's own, and a desktop without one.
class tst_screenawake : public QObject
{
    Q_OBJECT

    ScreenSaverBus desktop;

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("vessara"));
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanup()
    {
        // Whatever a case held is given back when its objects go.
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }

    void holdInhibitsAndReleaseGivesItBack()
    {
        ScreenAwake awake;
        QSignalSpy taken(&awake, &ScreenAwake::inhibited);
        awake.hold(QStringLiteral("Идёт оплаченная рыбалка"));
        QVERIFY(awake.isHeld());
        QTRY_COMPARE(taken.size(), 1);
        QCOMPARE(desktop.inhibitions().size(), 1);
        QCOMPARE(desktop.inhibitions().at(0).application, QStringLiteral("vessara"));
        QCOMPARE(desktop.inhibitions().at(0).reason, QStringLiteral("Идёт оплаченная рыбалка"));
        const uint cookie = desktop.inhibitions().at(0).cookie;
        // A second hold is the same inhibition.
        awake.hold(QStringLiteral("again"));
        awake.release();
        QVERIFY(!awake.isHeld());
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
        QCOMPARE(desktop.released().last(), cookie);
        const qsizetype given = desktop.released().size();
        // Releasing twice gives nothing more back.
        awake.release();
        awake.hold(QStringLiteral("next period"));
        QTRY_COMPARE(taken.size(), 2);
        QCOMPARE(desktop.released().size(), given);
    }

    void releasedBeforeTheDesktopAnswers()
    {
        // What earlier cases gave back is no answer of this one.
        const qsizetype before = desktop.released().size();
        {
            ScreenAwake awake;
            awake.hold(QStringLiteral("short"));
            awake.release();
            awake.hold(QStringLiteral("short"));
        }
        // The object is gone before any answer: whatever the desktop granted
        // comes back.
        QTRY_VERIFY(desktop.released().size() > before);
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }

    void twoHoldersHoldApart()
    {
        auto root = std::make_unique<ScreenAwake>();
        ScreenAwake fishing;
        QSignalSpy rootTaken(root.get(), &ScreenAwake::inhibited);
        QSignalSpy fishingTaken(&fishing, &ScreenAwake::inhibited);
        root->hold(QStringLiteral("run"));
        fishing.hold(QStringLiteral("period"));
        QTRY_VERIFY(rootTaken.size() == 1 && fishingTaken.size() == 1);
        QCOMPARE(desktop.inhibitions().size(), 2);
        fishing.release();
        QTRY_COMPARE(desktop.inhibitions().size(), 1);
        QCOMPARE(desktop.inhibitions().at(0).reason, QStringLiteral("run"));
        root.reset();
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }

    void desktopWithoutAScreenSaver()
    {
        desktop.withdrawService();
        ScreenAwake awake;
        QSignalSpy taken(&awake, &ScreenAwake::inhibited);
        QSignalSpy refused(&awake, &ScreenAwake::refused);
        awake.hold(QStringLiteral("period"));
        QVERIFY(awake.isHeld());
        QTRY_COMPARE(refused.size(), 1);
        QVERIFY(taken.isEmpty());
        // Fishing goes on as it would with a screen saver.
        awake.release();
        QVERIFY(!awake.isHeld());
        QVERIFY(desktop.offerService());
        QVERIFY(desktop.inhibitions().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_screenawake)
#include "tst_screenawake.moc"
