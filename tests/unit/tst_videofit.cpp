#include "app/video/VideoDisplay.h"
#include "platform/video/LateFrameFilter.h"

#include <QTest>

class TestVideoFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fit_data();
    void fit();
    void fitRejectsEmptySizes();
    void lateFrames_data();
    void lateFrames();
};

void TestVideoFit::fit_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("640x480 on 800x480")
        << QSize(800, 480) << QSize(640, 480) << QRect(80, 0, 640, 480);
    QTest::newRow("480x360 on 960x540")
        << QSize(960, 540) << QSize(480, 360) << QRect(120, 0, 720, 540);
    QTest::newRow("960x540 on 800x480")
        << QSize(800, 480) << QSize(960, 540) << QRect(0, 15, 800, 450);
    QTest::newRow("fractions cut, odd bar halved down")
        << QSize(800, 480) << QSize(333, 200) << QRect(0, 0, 799, 480);
    QTest::newRow("same shape fills")
        << QSize(800, 480) << QSize(400, 240) << QRect(0, 0, 800, 480);
}

void TestVideoFit::fit()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    QCOMPARE(VideoDisplay::fit(screen.width(), screen.height(), picture.width(), picture.height()),
             expected);
}

void TestVideoFit::fitRejectsEmptySizes()
{
    // A decoder that reports no size must not place the picture anywhere.
    QVERIFY(VideoDisplay::fit(800, 480, 0, 480).isEmpty());
    QVERIFY(VideoDisplay::fit(800, 480, 640, 0).isEmpty());
    QVERIFY(VideoDisplay::fit(0, 0, 640, 480).isEmpty());
}

void TestVideoFit::lateFrames_data()
{
    // Arrival times of 100 pictures at 25 per second, each described by its
    // delay behind the steady pace, in seconds.
    QTest::addColumn<QList<double>>("delays");
    QTest::addColumn<int>("minShown");
    QTest::addColumn<int>("maxShown");

    QList<double> steady, jitter, backlog, slower;
    for (int i = 0; i < 100; ++i) {
        steady << 0.0;
        jitter << (i % 3) * 0.03;
        // Pictures 20..44 were held back and arrive together at the time of 45.
        backlog << (i >= 20 && i < 45 ? (45 - i) * 0.04 : 0.0);
        // From picture 10 on the network is 0.5 s slower for good.
        slower << (i >= 10 ? 0.5 : 0.0);
    }
    QTest::newRow("steady stream: every picture") << steady << 100 << 100;
    QTest::newRow("small jitter: every picture") << jitter << 100 << 100;
    QTest::newRow("backlog: the held-back ones skipped") << backlog << 76 << 85;
    QTest::newRow("lasting slow-down: shows again") << slower << 70 << 99;
}

void TestVideoFit::lateFrames()
{
    QFETCH(QList<double>, delays);
    QFETCH(int, minShown);
    QFETCH(int, maxShown);
    LateFrameFilter filter(0.04);
    int shown = 0;
    int skippedInARow = 0;
    int longestSkip = 0;
    int shownInLastSecond = 0;
    for (int i = 0; i < delays.size(); ++i) {
        const double pts = i * 0.04;
        const bool accepted = filter.accept(pts, 100.0 + pts + delays[i]);
        shown += accepted ? 1 : 0;
        skippedInARow = accepted ? 0 : skippedInARow + 1;
        longestSkip = std::max(longestSkip, skippedInARow);
        if (i >= delays.size() - 25 && accepted)
            ++shownInLastSecond;
    }
    QVERIFY2(shown >= minShown && shown <= maxShown, qPrintable(QString::number(shown)));
    QVERIFY(longestSkip <= LateFrameFilter::MAX_SKIPPED_IN_A_ROW);
    // Whatever happened before, the picture runs at full pace in the end.
    QCOMPARE(shownInLastSecond, 25);
}

QTEST_APPLESS_MAIN(TestVideoFit)
#include "tst_videofit.moc"
