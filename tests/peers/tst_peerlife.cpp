// The peers a test starts end with it, also when it crashes and no destructor
// runs: a test run must not leave services on the machine's ports.
#include "support/PeerProcess.h"
#include "support/PondProcess.h"
#include "support/RtmpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>

namespace {

const char* const CRASH = "--crash-with-peers";

// Starts every kind of peer, writes their ports to `file` and aborts.
int crashWithPeers(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SoketiProcess soketi;
    PondProcess pond;
    RtmpServer rtmp;
    if (!soketi.start() || !pond.start(soketi) || !rtmp.start())
        return 2;
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly))
        return 3;
    const QJsonObject ports{{"soketi", soketi.port()},
                            {"pond", pond.httpPort()},
                            {"rods", pond.rodPort()},
                            {"rtmp", rtmp.port()}};
    const QJsonArray pids{soketi.processId(), pond.processId(), rtmp.processId()};
    out.write(QJsonDocument(QJsonObject{{"ports", ports}, {"pids", pids}}).toJson());
    out.close();
    std::abort();
}

// Still one of the peers started above, not a process that took its number since.
bool isPeer(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid <= 0 || !cmdline.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = cmdline.readAll();
    return line.contains("pond/pond") || line.contains("soketi") || line.contains("nginx");
}

} // namespace

class tst_peerlife : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void peersEndWithACrashedTest()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ports.json"));
        QProcess crashing;
        // Not this test's output: a peer left behind would hold it open.
        crashing.setStandardOutputFile(QProcess::nullDevice());
        crashing.setStandardErrorFile(QProcess::nullDevice());
        crashing.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CRASH), file});
        QVERIFY(crashing.waitForFinished(120000));
        QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(in.readAll()).object();
        // Whatever the outcome, nothing of it stays.
        const QJsonArray pids = written.value(QStringLiteral("pids")).toArray();
        auto reap = qScopeGuard([pids] {
            for (const QJsonValue& pid : pids)
                if (isPeer(pid.toInteger()))
                    ::kill(pid_t(pid.toInteger()), SIGKILL);
        });
        QCOMPARE(pids.size(), 3);
        const QJsonObject ports = written.value(QStringLiteral("ports")).toObject();
        QCOMPARE(ports.size(), 4);
        for (auto it = ports.begin(); it != ports.end(); ++it) {
            const auto port = quint16(it.value().toInt());
            QVERIFY2(port != 0, qPrintable(it.key()));
            QTRY_VERIFY2_WITH_TIMEOUT(!peers::waitForPort(port, 100), qPrintable(it.key()), 15000);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], CRASH) == 0)
        return crashWithPeers(argc, argv);
    QCoreApplication app(argc, argv);
    tst_peerlife test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_peerlife.moc"
