#include "platform/video/VideoReader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Where the video reader loads its module from. A library of the module's name
// (the probe, built beside the tests) lies in a folder on LD_LIBRARY_PATH, as
// one could on a user's machine; whatever is missing beside the client, the
// probe is never loaded, so its constructors never run in the client.
class tst_videomodule : public QObject
{
    Q_OBJECT

    QTemporaryDir _scratch;
    QString _installed;

    QString marker() const { return _scratch.filePath(QStringLiteral("probe-loaded")); }

    // What one play() with the module looked for at path reports.
    static QString playWith(const QString& path)
    {
        VideoReader::setModule(path);
        VideoReader reader;
        QSignalSpy notFound(&reader, &VideoReader::streamNotFound);
        QSignalSpy failed(&reader, &VideoReader::connectionFailed);
        // No server is asked: the module is loaded before anything else.
        reader.play(QStringLiteral("rtmp://127.0.0.1:1/flvplayback"), QStringLiteral("rod_01"));
        if (!QTest::qWaitFor([&] { return !notFound.isEmpty() || !failed.isEmpty(); }, 10000))
            return QStringLiteral("no report");
        if (!failed.isEmpty())
            return QStringLiteral("connection failed: ") + failed.first().at(0).toString();
        return notFound.first().at(0).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_scratch.isValid());
        const QString probe = QStringLiteral(VESSARA_VIDEO_PROBE_DIR);
        QVERIFY2(QFile::exists(probe + QStringLiteral("/libvessara-video.so")), qPrintable(probe));
        QVERIFY2(qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':')).contains(probe),
                 "the probe's folder is not on LD_LIBRARY_PATH");
        qputenv("VESSARA_PROBE_MARKER", QFile::encodeName(marker()));
        _installed = VideoReader::module();
    }

    void init() { QFile::remove(marker()); }
    void cleanupTestCase() { VideoReader::setModule(_installed); }

    void aModuleMissingBesideTheClientIsNotLookedForElsewhere_data()
    {
        QTest::addColumn<QByteArray>("content"); // of the module's file; none for no file
        QTest::newRow("no module") << QByteArray();
        QTest::newRow("a file that is no library") << QByteArray("not a library\n");
    }
    void aModuleMissingBesideTheClientIsNotLookedForElsewhere()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir beside;
        QVERIFY(beside.isValid());
        if (!content.isEmpty()) {
            QFile file(beside.filePath(QStringLiteral("libvessara-video.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QString report = playWith(beside.filePath(VideoReader::MODULE));
        // Told as a video that cannot be played.
        QVERIFY2(report.startsWith(QLatin1String("the video module did not load")),
                 qPrintable(report));
        QVERIFY2(!QFile::exists(marker()), "a library of the module's name was loaded from "
                                           "the library path");
    }

    // The probe does what the rows above rely on: loaded, it leaves its mark,
    // and, being no module, is refused.
    void theProbeLeavesItsMarkWhenLoaded()
    {
        const QString report = playWith(QStringLiteral(VESSARA_VIDEO_PROBE_DIR) + QLatin1Char('/') +
                                        VideoReader::MODULE);
        QVERIFY2(report.startsWith(QLatin1String("the video module did not load")),
                 qPrintable(report));
        QVERIFY(QFile::exists(marker()));
    }
};

QTEST_MAIN(tst_videomodule)
#include "tst_videomodule.moc"
