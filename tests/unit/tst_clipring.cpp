#include "platform/video/ClipRing.h"

#include <QTest>

namespace {

// A stream of packets at 25 a second in milliseconds, a key frame every
// `gop` packets, each `bytes` long.
AVPacketUPtr packetAt(int index, int gop, int bytes, int64_t offsetMs = 0)
{
    AVPacketUPtr p(av_packet_alloc());
    if (av_new_packet(p.get(), bytes) < 0)
        return {};
    p->dts = p->pts = offsetMs + index * 40;
    if (index % gop == 0)
        p->flags |= AV_PKT_FLAG_KEY;
    return p;
}

} // namespace

class tst_clipring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the ring holds after a stream of some length: always from a key
    // frame, the whole time asked for where there is that much, and within
    // the size bound however rich the stream.
    void keepsTheLastSecondsFromAKeyFrame_data()
    {
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("gop");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<double>("minSpan");
        QTest::addColumn<double>("maxSpan");
        // About the camera's 330 kbit/s.
        QTest::newRow("shorter than the time: all of it") << 250 << 25 << 1650 << 9.9 << 10.0;
        QTest::newRow("a minute of the camera: the last half")
            << 1500 << 25 << 1650 << 30.0 << 31.0;
        QTest::newRow("ten minutes: still the last half") << 15000 << 25 << 1650 << 30.0 << 31.0;
        QTest::newRow("long groups of pictures: whole ones") << 1500 << 250 << 1650 << 30.0 << 40.0;
        // Twenty times as rich: bounded by size, a shorter clip.
        QTest::newRow("a rich stream: bounded by size") << 1500 << 25 << 33000 << 5.0 << 10.2;
    }
    void keepsTheLastSecondsFromAKeyFrame()
    {
        QFETCH(int, packets);
        QFETCH(int, gop);
        QFETCH(int, bytes);
        QFETCH(double, minSpan);
        QFETCH(double, maxSpan);
        ClipRing ring;
        ring.reset(AVRational{1, 1000});
        for (int i = 0; i < packets; ++i)
            ring.push(packetAt(i, gop, bytes).get());
        QVERIFY2(ring.span() >= minSpan && ring.span() <= maxSpan,
                 qPrintable(QString::number(ring.span())));
        QVERIFY(ring.bytes() <= ClipRing::MAX_BYTES);
        const std::vector<AVPacketUPtr> clip = ring.snapshot();
        QCOMPARE(clip.size(), ring.packets());
        QVERIFY(clip.front()->flags & AV_PKT_FLAG_KEY);
        QCOMPARE(clip.back()->dts, int64_t(packets - 1) * 40);
        int64_t sum = 0;
        for (const AVPacketUPtr& p : clip)
            sum += p->size;
        QCOMPARE(sum, ring.bytes());
    }

    // A ring that joins a stream between key frames waits for the next one.
    void beginsOnlyAtAKeyFrame()
    {
        ClipRing ring;
        for (int i = 10; i < 24; ++i)
            ring.push(packetAt(i, 25, 100).get());
        QCOMPARE(ring.packets(), size_t(0));
        ring.push(packetAt(25, 25, 100).get());
        QCOMPARE(ring.packets(), size_t(1));
    }

    // A publisher that started again: its time begins anew, and so does the ring.
    void timeThatRunsBackStartsAnew()
    {
        ClipRing ring;
        for (int i = 0; i < 500; ++i)
            ring.push(packetAt(i, 25, 100, 100000).get());
        QVERIFY(ring.span() > 19.0);
        for (int i = 0; i < 30; ++i)
            ring.push(packetAt(i, 25, 100).get());
        QCOMPARE(ring.packets(), size_t(30));
        QVERIFY(ring.snapshot().front()->flags & AV_PKT_FLAG_KEY);
    }

    // The clip is its own: the ring going on, or going, leaves it whole.
    void aSnapshotOutlivesTheRing()
    {
        std::vector<AVPacketUPtr> clip;
        {
            ClipRing ring;
            for (int i = 0; i < 100; ++i)
                ring.push(packetAt(i, 25, 100).get());
            clip = ring.snapshot();
            for (int i = 100; i < 2000; ++i)
                ring.push(packetAt(i, 25, 100).get());
        }
        QCOMPARE(clip.size(), size_t(100));
        QCOMPARE(clip.back()->size, 100);
        QCOMPARE(clip.back()->dts, int64_t(99 * 40));
    }
};

QTEST_APPLESS_MAIN(tst_clipring)
#include "tst_clipring.moc"
