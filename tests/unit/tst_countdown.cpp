/*
 * Runs Countdown from fixed present and event times, in seconds, with a period of a few
 * milliseconds, so that hours of counting need no real waiting. A callback collects the texts it
 * writes and a signal spy counts timerStopped. startTimer() writes the first value before it
 * returns; later ones come from the event loop, which is why the tests poll for them.
 */
#include "app/timer/Countdown.h"
#include "support/EventOrder.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <limits>

class tst_countdown : public QObject
{
    Q_OBJECT
private:
    // The text names no zone, so Qt reads it as local time.
    static qint64 at(const char* iso) { return QDateTime::fromString(iso, Qt::ISODate).toSecsSinceEpoch(); }

private Q_SLOTS:
    void firstValues_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("event");
        QTest::addColumn<QStringList>("shown");
        // The first value already has one second taken off: 3600 s ahead shows 3599 s, which is
        // 00:59:59.
        QTest::newRow("an hour ahead") << at("2026-03-05T10:00:00") << at("2026-03-05T11:00:00")
                                       << QStringList{"00:59:59", "00:59:58"};
        QTest::newRow("next morning") << at("2026-03-05T23:30:00") << at("2026-03-06T11:00:00")
                                      << QStringList{"11:29:59", "11:29:58"};
        // Hours do not wrap at 24: 108000 s less one is 29:59:59.
        QTest::newRow("30 hours ahead") << at("2026-03-05T10:00:00") << at("2026-03-06T16:00:00")
                                        << QStringList{"29:59:59", "29:59:58"};
        // 10 min 10 s to midnight, a whole Sunday and 11 hours make 35:10:10; less the first
        // second, 35:10:09.
        QTest::newRow("Saturday to Monday") << at("2026-03-07T23:49:50") << at("2026-03-09T11:00:00")
                                            << QStringList{"35:10:09", "35:10:08"};
    }
    void firstValues()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, event);
        QFETCH(QStringList, shown);
        QStringList written;
        Countdown countdown(now, event, [&](const QString& t) { written.append(t); });
        // The 20 is the period in milliseconds. A step takes one second off the count however
        // short the period is.
        countdown.startTimer(20);
        // value(0) gives an empty string for an empty list, so a missing first value fails the
        // comparison instead of stopping on an assertion.
        QCOMPARE(written.value(0), shown.at(0));
        QTRY_VERIFY(written.size() >= 2);
        QCOMPARE(written.at(1), shown.at(1));
        countdown.stopTimer();
    }

    void stopsAtTheOpening_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<int>("valuesShown");
        QTest::newRow("opening already passed") << qint64(-60) << 0;
        QTest::newRow("opening now") << qint64(0) << 0;
        QTest::newRow("one second ahead") << qint64(1) << 0;
        // Three seconds show 00:00:02 and 00:00:01. Zero itself is not written: it ends the count,
        // which is also why one second ahead shows nothing.
        QTest::newRow("three seconds ahead") << qint64(3) << 2;
    }
    void stopsAtTheOpening()
    {
        QFETCH(qint64, ahead);
        QFETCH(int, valuesShown);
        const qint64 now = at("2026-03-05T10:59:00");
        QStringList written;
        Countdown countdown(now, now + ahead, [&](const QString& t) { written.append(t); });
        // Connected before the start, because a count with nothing left may end inside
        // startTimer().
        QSignalSpy stopped(&countdown, &Countdown::timerStopped);
        countdown.startTimer(10);
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(written.size(), valuesShown);
        QVERIFY(!countdown.isRunning());
        // Five of its periods more: a timer still running would have fired again.
        QVERIFY(eventOrder::periodsPassed(10, 5));
        QCOMPARE(stopped.size(), 1);
    }

    void aDayAheadDoesNotStopAtTheSameClockTime()
    {
        // 24 h 00 m 02 s ahead: the clock reads the opening's time after 2 s, but
        // a whole day is still left.
        const qint64 now = at("2026-03-05T10:59:58");
        QStringList written;
        Countdown countdown(now, now + 24 * 3600 + 2, [&](const QString& t) { written.append(t); });
        QSignalSpy stopped(&countdown, &Countdown::timerStopped);
        countdown.startTimer(10);
        QTRY_VERIFY(written.size() >= 3);
        // 86402 s ahead gives 24:00:01, then 24:00:00 and here 23:59:59, the first value past the
        // matching clock time.
        QCOMPARE(written.at(2), "23:59:59");
        QCOMPARE(stopped.size(), 0);
    }

    void timesAtTheEndsOfTheRange_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("event");
        QTest::addColumn<bool>("counts");
        const qint64 most = std::numeric_limits<qint64>::max();
        const qint64 least = std::numeric_limits<qint64>::min();
        QTest::newRow("present at the top, opening at the bottom") << most << least << false;
        // Subtracting these two directly would overflow qint64.
        QTest::newRow("present at the bottom, opening at the top") << least << most << true;
        QTest::newRow("both at the top") << most << most << false;
    }
    void timesAtTheEndsOfTheRange()
    {
        // Held within Countdown::LIMIT: the milliseconds never overflow.
        QFETCH(qint64, now);
        QFETCH(qint64, event);
        QFETCH(bool, counts);
        QStringList written;
        Countdown countdown(now, event, [&](const QString& t) { written.append(t); });
        countdown.startTimer(10);
        // Checked without waiting: a count with nothing left is already over when startTimer()
        // returns.
        QCOMPARE(countdown.isRunning(), counts);
        QCOMPARE(written.size(), counts ? 1 : 0);
        // With the two times held at opposite ends, the distance is twice LIMIT, and the first
        // value is one second less.
        if (counts)
            QCOMPARE(written.at(0), Countdown::format(2 * Countdown::LIMIT - 1));
        countdown.stopTimer();
    }

    void stopTimerSendsTheEventOnce()
    {
        // An empty writer is allowed, even though 100 s are left and there is a value to write.
        Countdown countdown(0, 100, {});
        QSignalSpy stopped(&countdown, &Countdown::timerStopped);
        countdown.startTimer();
        countdown.stopTimer();
        countdown.stopTimer();
        // The second stop finds the count already ended and sends nothing, so a listener may act
        // on the signal without guarding against repeats.
        QCOMPARE(stopped.size(), 1);
    }
};

QTEST_MAIN(tst_countdown)
#include "tst_countdown.moc"
