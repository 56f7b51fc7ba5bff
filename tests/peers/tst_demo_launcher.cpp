// The demo launcher: soketi, the pond and the client must share one set of
// fresh secrets, kept private, and everything must stop when the client ends.
#include "support/PeerProcess.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// However the test ends, the launcher ends as an interrupted one does: its trap
// stops what it started. Only if that does not happen in time is its whole
// process group killed.
class LauncherGuard
{
public:
    explicit LauncherGuard(QProcess& launcher) : _launcher(launcher)
    {
        // Its own group, so that what it started can be found; and SIGTERM when
        // this process dies without running any destructor.
        _launcher.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    }
    ~LauncherGuard()
    {
        if (_launcher.state() == QProcess::NotRunning)
            return;
        const auto group = pid_t(_launcher.processId());
        _launcher.terminate();
        if (_launcher.waitForFinished(20000))
            return;
        ::kill(-group, SIGKILL);
        _launcher.waitForFinished(3000);
    }

private:
    QProcess& _launcher;
};

} // namespace

class tst_DemoLauncher : public QObject
{
    Q_OBJECT

private slots:
    void sharesFreshSecretsAndStopsEverything();

private:
    QJsonObject get(const QUrl& url);
    static QByteArray environmentOf(const QByteArray& argument);
    QNetworkAccessManager _network;
};

QByteArray tst_DemoLauncher::environmentOf(const QByteArray& argument)
{
    // The process among this user's whose command line holds that argument.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().split('\0').contains(argument))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly))
            return environ.readAll();
    }
    return {};
}

QJsonObject tst_DemoLauncher::get(const QUrl& url)
{
    QNetworkReply* reply = _network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

void tst_DemoLauncher::sharesFreshSecretsAndStopsEverything()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess demo;
    LauncherGuard guard(demo);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Started as the README says, with nothing of the browser's given here.
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    // This build's programs, wherever its folder is.
    env.insert(QStringLiteral("VESSARA_BUILD_DIR"), QStringLiteral(VESSARA_BINARY_DIR));
    demo.setProcessEnvironment(env);
    demo.setWorkingDirectory(peers::sourcePath(QString()));
    demo.setProcessChannelMode(QProcess::SeparateChannels);
    // The client renders one picture after a while and quits: the run's end.
    demo.start(QStringLiteral("bash"),
               {peers::sourcePath(QStringLiteral("tools/demo.sh")), QStringLiteral("--screenshot"),
                out.filePath(QStringLiteral("shot.png")), QStringLiteral("--after"),
                QStringLiteral("8000")});
    QVERIFY(demo.waitForStarted(5000));

    QString output;
    static const QRegularExpression dirLine(QStringLiteral("token is in (\\S+)/pond\\.ini"));
    QDeadlineTimer deadline(40000);
    while (!dirLine.match(output).hasMatch() && !deadline.hasExpired() &&
           demo.state() == QProcess::Running) {
        demo.waitForReadyRead(200);
        output += QString::fromUtf8(demo.readAllStandardOutput());
    }
    const QString runDir = dirLine.match(output).captured(1);
    QVERIFY2(!runDir.isEmpty(),
             qPrintable(output + QString::fromUtf8(demo.readAllStandardError())));

    // The client is started as tools/run.sh starts it: as root, the browser of
    // its social sign-in is told to do without the sandbox it cannot have
    // there, and otherwise it keeps it.
    const QByteArray clientConfig = (runDir + QStringLiteral("/vessara.ini")).toUtf8();
    QByteArray clientEnvironment;
    QTRY_VERIFY_WITH_TIMEOUT(!(clientEnvironment = environmentOf(clientConfig)).isEmpty(), 20000);
    QCOMPARE(clientEnvironment.split('\0').contains("QTWEBENGINE_DISABLE_SANDBOX=1"),
             geteuid() == 0);

    // Private: only the owner may read the secrets.
    QCOMPARE(QFileInfo(runDir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    const QString clientFile = runDir + QStringLiteral("/vessara.ini");
    QCOMPARE(QFileInfo(clientFile).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner),
             QFileDevice::Permissions());
    QSettings client(clientFile, QSettings::IniFormat);
    for (const char* key : {"PHP_SERVER", "SERVER", "PORT", "DOMAIN_POLICY_PATH", "PUSHER_KEY",
                            "PUSHER_HOST", "PUSHER_PORT", "SECRET_KEY", "VIDEO_URL"})
        QVERIFY2(client.contains(QLatin1String(key)), key);
    const QString secret = client.value(QStringLiteral("SECRET_KEY")).toString();
    const QString key = client.value(QStringLiteral("PUSHER_KEY")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{17}$")).match(secret).hasMatch(),
             "signing secret");
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{20}$")).match(key).hasMatch(),
             "push key");

    // The pond checks signatures with the client's secret.
    const QString server = client.value(QStringLiteral("PHP_SERVER")).toString();
    const QByteArray sig = QCryptographicHash::hash("login=demopassword=demo" + secret.toUtf8(),
                                                    QCryptographicHash::Md5)
                               .toHex();
    const QJsonObject signedIn = get(
        QUrl(server + QStringLiteral("/service/user/app_authorize?login=demo&password=demo&sig=") +
             QString::fromLatin1(sig)));
    QVERIFY2(!signedIn.value(QStringLiteral("auth_hash")).toString().isEmpty(),
             qPrintable(QJsonDocument(signedIn).toJson()));

    // soketi knows the client's push key.
    const quint16 pushPort = quint16(client.value(QStringLiteral("PUSHER_PORT")).toUInt());
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=test&version=1")
                         .arg(pushPort)
                         .arg(key)));
    QVERIFY(messages.wait(10000));
    QVERIFY(messages.first().first().toString().contains(
        QLatin1String("pusher:connection_established")));
    socket.close();

    // The operator's page is where the launcher says, behind the token of the
    // run's settings, which the terminal never shows.
    static const QRegularExpression pageLine(QStringLiteral("operator's page: (\\S+)"));
    const QString pageUrl = pageLine.match(output).captured(1);
    QVERIFY2(pageUrl == server + QStringLiteral("/operator/"), qPrintable(output));
    const QString adminToken = QSettings(runDir + QStringLiteral("/pond.ini"), QSettings::IniFormat)
                                   .value(QStringLiteral("admin-token"))
                                   .toString();
    QVERIFY(!adminToken.isEmpty());
    QVERIFY(!output.contains(adminToken));
    QNetworkRequest deskRequest(QUrl(server + QStringLiteral("/admin/desk")));
    deskRequest.setRawHeader("X-Admin-Token", adminToken.toUtf8());
    QNetworkReply* desk = _network.get(deskRequest);
    QSignalSpy deskAnswered(desk, &QNetworkReply::finished);
    QVERIFY(deskAnswered.wait(10000));
    QCOMPARE(QJsonDocument::fromJson(desk->readAll())
                 .object()
                 .value(QStringLiteral("rods"))
                 .toArray()
                 .size(),
             4);
    desk->deleteLater();
    QNetworkReply* page = _network.get(QNetworkRequest(QUrl(pageUrl)));
    QSignalSpy pageAnswered(page, &QNetworkReply::finished);
    QVERIFY(pageAnswered.wait(10000));
    QVERIFY(page->readAll().contains("Operator's desk"));
    page->deleteLater();

    // The stand-in networks know the client's applications.
    const QString vkOAuth = client.value(QStringLiteral("VK_OAUTH_SERVER")).toString();
    QNetworkAccessManager network;
    QNetworkReply* consent = network.get(QNetworkRequest(
        QUrl(vkOAuth + QStringLiteral("/authorize?client_id=") +
             client.value(QStringLiteral("vkAppID")).toString() + QStringLiteral("&redirect_uri=") +
             vkOAuth + QStringLiteral("/blank.html&response_type=token"))));
    QSignalSpy consented(consent, &QNetworkReply::finished);
    QVERIFY(consented.wait(10000));
    QCOMPARE(consent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(consent->readAll().contains("id=\"allow\""));
    consent->deleteLater();
    const quint16 socialPort = quint16(QUrl(vkOAuth).port());
    for (const char* key :
         {"okAppID", "okSecretID", "okAppKEY", "VK_API_SERVER", "OK_OAUTH_SERVER", "OK_API_SERVER"})
        QVERIFY2(client.value(QLatin1String(key)).toString().size() > 0, key);

    // Every rod's camera is on the air while the client runs.
    const QString video = client.value(QStringLiteral("VIDEO_URL")).toString();
    std::vector<std::unique_ptr<QProcess>> players;
    for (int rod = 1; rod <= 4; ++rod) {
        players.push_back(std::make_unique<QProcess>());
        players.back()->setStandardInputFile(QProcess::nullDevice());
        players.back()->setProcessChannelMode(QProcess::MergedChannels);
        players.back()->start(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-rtmp_live"),
                               QStringLiteral("live"), QStringLiteral("-i"),
                               video + QStringLiteral("/rod_0%1").arg(rod),
                               QStringLiteral("-frames:v"), QStringLiteral("1"),
                               QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    }
    for (auto& player : players) {
        QVERIFY(player->waitForFinished(15000));
        QVERIFY2(player->exitCode() == 0, player->readAll().constData());
    }

    const quint16 rodPort = quint16(client.value(QStringLiteral("PORT")).toUInt());
    const quint16 httpPort = quint16(QUrl(server).port());
    const quint16 videoPort = quint16(QUrl(video).port());
    QVERIFY(demo.waitForFinished(30000));
    QCOMPARE(demo.exitCode(), 0);
    // It waited for the cameras and found them.
    const QString errors = QString::fromUtf8(demo.readAllStandardError());
    QVERIFY2(!errors.contains(QLatin1String("video stays dark")) &&
                 !errors.contains(QLatin1String("no picture from")),
             qPrintable(errors));
    QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("shot.png"))));
    // Everything it started is gone, and so are the secrets.
    QVERIFY(!QFileInfo::exists(runDir));
    QTRY_VERIFY_WITH_TIMEOUT(!peers::waitForPort(httpPort, 100), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!peers::waitForPort(rodPort, 100), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!peers::waitForPort(pushPort, 100), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!peers::waitForPort(socialPort, 100), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!peers::waitForPort(videoPort, 100), 5000);
}

QTEST_MAIN(tst_DemoLauncher)
#include "tst_demo_launcher.moc"
