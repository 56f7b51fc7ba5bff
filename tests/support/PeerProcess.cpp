#include "PeerProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace peers {

quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool waitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return false;
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(VESSARA_SOURCE_DIR "/") + relative;
}

QString binaryPath(const QString& relative)
{
    return QStringLiteral(VESSARA_BINARY_DIR "/") + relative;
}

QString randomHex(int n)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    for (int i = 0; i < n; ++i)
        out += QLatin1Char(digits[QRandomGenerator::global()->bounded(16)]);
    return out;
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace peers

SoketiProcess::SoketiProcess() = default;

SoketiProcess::~SoketiProcess()
{
    stop();
}

bool SoketiProcess::start(int timeoutMs)
{
    stop();
    _port = peers::freePort();
    _appId = QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    _key = peers::randomHex(20);
    _secret = peers::randomHex(32);
    return launch(timeoutMs);
}

bool SoketiProcess::restart(int timeoutMs)
{
    if (_port == 0) {
        _error = QStringLiteral("soketi was never started");
        return false;
    }
    stop();
    // The old process may leave the port briefly unbindable.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, _port))
            break;
        QThread::msleep(50);
    }
    return launch(timeoutMs);
}

bool SoketiProcess::launch(int timeoutMs)
{
    const QString bin = peers::sourcePath(QStringLiteral(".deps/soketi/node_modules/.bin/soketi"));
    if (!QFile::exists(bin)) {
        _error = QStringLiteral("soketi is not installed (run tools/test.sh once)");
        return false;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOKETI_PORT"), QString::number(_port));
    env.insert(QStringLiteral("SOKETI_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("SOKETI_DEFAULT_APP_ID"), _appId);
    env.insert(QStringLiteral("SOKETI_DEFAULT_APP_KEY"), _key);
    env.insert(QStringLiteral("SOKETI_DEFAULT_APP_SECRET"), _secret);
    env.insert(QStringLiteral("SOKETI_METRICS_ENABLED"), QStringLiteral("false"));
    env.insert(QStringLiteral("SOKETI_METRICS_SERVER_PORT"), QString::number(peers::freePort()));
    env.insert(QStringLiteral("SOKETI_DEBUG"), QStringLiteral("0"));

    _process = std::make_unique<QProcess>();
    _process->setProcessEnvironment(env);
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _process->setStandardOutputFile(QProcess::nullDevice());
    _process->start(bin, {QStringLiteral("start")});
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("soketi did not start");
        return false;
    }
    if (!peers::waitForPort(_port, timeoutMs)) {
        _error = QStringLiteral("soketi did not answer on its port");
        stop();
        return false;
    }
    return true;
}

void SoketiProcess::stop()
{
    if (!_process)
        return;
    peers::stopProcess(*_process);
    _process.reset();
}

bool SoketiProcess::isRunning() const
{
    return _process && _process->state() == QProcess::Running;
}

int SoketiProcess::trigger(const QString& channel, const QString& event, const QString& data)
{
    QJsonObject body{{QStringLiteral("name"), event},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("data"), data}};
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QString path = QStringLiteral("/apps/%1/events").arg(_appId);
    const QByteArray bodyMd5 = QCryptographicHash::hash(payload, QCryptographicHash::Md5).toHex();
    // Parameters in alphabetical order, as the signature requires.
    const QString query =
        QStringLiteral("auth_key=%1&auth_timestamp=%2&auth_version=1.0&body_md5=%3")
            .arg(_key)
            .arg(QDateTime::currentSecsSinceEpoch())
            .arg(QString::fromLatin1(bodyMd5));
    const QByteArray toSign = "POST\n" + path.toUtf8() + "\n" + query.toUtf8();
    const QByteArray signature =
        QMessageAuthenticationCode::hash(toSign, _secret.toUtf8(), QCryptographicHash::Sha256)
            .toHex();

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2?%3&auth_signature=%4")
                                     .arg(_port)
                                     .arg(path, query, QString::fromLatin1(signature))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager.post(request, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // soketi answers a refused event with status 200 and the real code in the body.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (answer.contains(QStringLiteral("error")))
        status = answer.value(QStringLiteral("code")).toInt(400);
    reply->deleteLater();
    return status;
}
