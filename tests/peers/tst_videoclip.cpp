#include "platform/video/VideoReader.h"

#include "CameraRig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What ffprobe says of a file: its format and streams, and its first frame.
QJsonObject probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                   QStringLiteral("json"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), QStringLiteral("-show_frames"),
                   QStringLiteral("-read_intervals"), QStringLiteral("%+#1"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The names of an MP4 file's top-level boxes, in their order.
QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList boxes;
    qint64 at = 0;
    while (at + 8 <= file.size() && boxes.size() < 20) {
        file.seek(at);
        const QByteArray head = file.read(16);
        quint64 size = (quint64(quint8(head[0])) << 24) | (quint64(quint8(head[1])) << 16) |
                       (quint64(quint8(head[2])) << 8) | quint64(quint8(head[3]));
        boxes << QString::fromLatin1(head.mid(4, 4));
        if (size == 1 && head.size() >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | quint8(head[i]);
        }
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

// A reader playing the camera, its pictures taken as the screen takes them (so
// that each is told), and what it says of its clips.
struct Playing
{
    VideoReader reader;
    int frames = 0;
    QSignalSpy saved{&reader, &VideoReader::clipSaved};
    QSignalSpy failed{&reader, &VideoReader::clipFailed};

    Playing(const QString& url, const QString& stream)
    {
        QObject::connect(&reader, &VideoReader::frameReady, &reader, [this] {
            reader.takeFrame();
            ++frames;
        });
        reader.play(url, stream);
    }
    bool told() const { return !saved.isEmpty() || !failed.isEmpty(); }
};

} // namespace

// A clip of the live stream: the half minute the reader kept and the ten
// seconds after the moment of asking, as they came from the server, written
// while the pictures go on.
class tst_videoclip : public QObject
{
    Q_OBJECT

    // The pond's camera: a rod's picture at the pace and richness of the real one.
    CameraRig _rig;
    QTemporaryDir _folder;
    QString url() { return _rig.rtmp().applicationUrl(); }
    static inline const QString STREAM = QStringLiteral("rod_01");

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_rig.start(1), qPrintable(_rig.errorString()));
        QVERIFY2(_rig.rtmp().waitPlayable(STREAM), qPrintable(_rig.rtmp().errorString()));
        QVERIFY(_folder.isValid());
    }

    void theLastHalfMinuteAndTheNextTenSeconds()
    {
        Playing playing(url(), STREAM);
        VideoReader& reader = playing.reader;
        const int& frames = playing.frames;
        QSignalSpy& saved = playing.saved;
        QSignalSpy& failed = playing.failed;
        QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 15000);
        // The ring fills for as long as the stream plays: half a minute and its
        // next key frame.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QTRY_VERIFY_WITH_TIMEOUT(sinceFirst.elapsed() > 31500, 40000);

        const QString path = _folder.filePath(QStringLiteral("Vessara clip.mp4"));
        QVERIFY(reader.saveClip(path, 10000));
        QVERIFY(reader.isSavingClip());
        // One at a time: a second one is refused, not queued.
        QVERIFY(!reader.saveClip(_folder.filePath(QStringLiteral("second.mp4")), 10000));
        const int framesBefore = frames;
        QTRY_VERIFY_WITH_TIMEOUT(playing.told(), 30000);
        QVERIFY2(failed.isEmpty(),
                 failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QCOMPARE(saved.first().first().toString(), path);
        QVERIFY(!reader.isSavingClip());
        // The pictures went on while it was gathered and written.
        QVERIFY(frames > framesBefore + 100);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(_folder.filePath(QStringLiteral("second.mp4"))));

        const QJsonObject described = probe(path);
        const QJsonArray streams = described.value(QStringLiteral("streams")).toArray();
        QCOMPARE(streams.size(), 1);
        QCOMPARE(streams.at(0).toObject().value(QStringLiteral("codec_name")).toString(),
                 QStringLiteral("h264"));
        const double duration = described.value(QStringLiteral("format"))
                                    .toObject()
                                    .value("duration")
                                    .toString()
                                    .toDouble();
        qInfo("clip: %.2f s, %lld bytes", duration, QFile(path).size());
        QVERIFY2(duration >= 39.0 && duration <= 41.0, qPrintable(QString::number(duration)));
        const QJsonArray first = described.value(QStringLiteral("frames")).toArray();
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.at(0).toObject().value(QStringLiteral("key_frame")).toInt(), 1);
        QVERIFY(first.at(0).toObject().value(QStringLiteral("pts_time")).toString().toDouble() <
                0.1);
        // The index before the pictures: it plays while it is still being copied.
        const QStringList boxes = topLevelBoxes(path);
        QVERIFY2(boxes.indexOf(QStringLiteral("moov")) >= 0 &&
                     boxes.indexOf(QStringLiteral("moov")) < boxes.indexOf(QStringLiteral("mdat")),
                 qPrintable(boxes.join(QLatin1Char(' '))));
    }

    void aFolderThatCannotBeWrittenFails()
    {
        Playing playing(url(), STREAM);
        VideoReader& reader = playing.reader;
        const int& frames = playing.frames;
        QSignalSpy& saved = playing.saved;
        QSignalSpy& failed = playing.failed;
        QTRY_VERIFY_WITH_TIMEOUT(frames > 30, 15000);
        const QString path = _folder.filePath(QStringLiteral("no such folder/clip.mp4"));
        QVERIFY(reader.saveClip(path, 500));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 15000);
        QCOMPARE(failed.first().at(0).toString(), path);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QVERIFY(saved.isEmpty());
        QVERIFY(!reader.isSavingClip());
        // The stream goes on, and the next clip may be asked for.
        const int before = frames;
        QTRY_VERIFY_WITH_TIMEOUT(frames > before + 10, 5000);
        QVERIFY(reader.saveClip(_folder.filePath(QStringLiteral("short.mp4")), 500));
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty() || failed.size() > 1, 15000);
        QVERIFY2(failed.size() == 1, qPrintable(failed.last().at(1).toString()));
        QVERIFY(QFile::exists(_folder.filePath(QStringLiteral("short.mp4"))));
    }

    void nothingPlaysNothingIsSaved()
    {
        VideoReader reader;
        QVERIFY(!reader.saveClip(_folder.filePath(QStringLiteral("none.mp4")), 1000));
        QVERIFY(!reader.isSavingClip());
    }

    // A clip asked for and the play stopped before the worker took it: told, and
    // the next one may be asked for.
    void aClipAskedAsThePlayStopsIsTold()
    {
        Playing playing(url(), STREAM);
        VideoReader& reader = playing.reader;
        const int& frames = playing.frames;
        QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 15000);
        QVERIFY(reader.saveClip(_folder.filePath(QStringLiteral("stopped.mp4")), 60000));
        reader.stop();
        QTRY_VERIFY_WITH_TIMEOUT(playing.told(), 15000);
        QVERIFY(!reader.isSavingClip());
    }
};

QTEST_MAIN(tst_videoclip)
#include "tst_videoclip.moc"
