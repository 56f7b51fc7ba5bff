/*
 * Hands out loopback ports, controls child processes, and runs soketi as one of them. A port is
 * locked against other test processes first and probed second, and the lock outlives the probe so
 * that a peer can bind later. SoketiProcess::start() makes a new port and identity, while
 * restart() keeps both; the two meet in launch(), which passes them through the environment and
 * waits for the port to accept. trigger() and occupiedChannels() go through apiCall(), which signs
 * with that same identity and blocks in a local event loop.
 */
#include "PeerProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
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

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// Ports for peers are taken below the range the system hands out by itself
// (to bind(0) and to outgoing connections), so that nothing else on the
// machine takes one between our probe and the peer's bind.
std::pair<int, int> reservableRange()
{
    // Used when the proc file cannot be read or does not hold two numbers.
    int low = 32768;
    int high = 60999;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = range.readAll().simplified().split(' ');
        if (parts.size() == 2) {
            low = parts.at(0).toInt();
            high = parts.at(1).toInt();
        }
    }
    // Prefers up to 12000 ports just below the system's range, provided some 4000 lie there above
    // 1024. With low = 32768 the result is 20768 to 32767.
    if (low - 1 - 1024 >= 4000)
        return {std::max(1024, low - 12000), low - 1};
    // Otherwise the ports above the range, if at least 4000: high = 60999 leaves 4536, so 61000 to
    // 65535. Failing both, peers share the whole unprivileged range with the system.
    if (65535 - high >= 4000)
        return {high + 1, 65535};
    return {1024, 65535};
}

// Holds a lock on the port's file in a directory shared by every test process
// (and the demo launcher) until this process ends; false when another holds it.
// Without the lock, a peer may fail to bind, or a soketi may share the port
// silently: it listens with SO_REUSEPORT, and the system would split the
// connections between two services with different keys.
bool reserve(quint16 port)
{
    static const QString dir = [] {
        // Shared by every user's runs, and sticky as /tmp is.
        const QString d = QDir::tempPath() + QStringLiteral("/vessara-ports");
        // Only the process that created the directory widens its mode; chmod is needed because the
        // umask would strip bits from a mode given to mkdir.
        if (::mkdir(QFile::encodeName(d).constData(), 0700) == 0)
            ::chmod(QFile::encodeName(d).constData(), 01777);
        return d;
    }();
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QString::number(port));
    // Close-on-exec matters here: a flock lock belongs to the open file, so a child that inherited
    // the descriptor would keep the port reserved after this process ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // a directory we cannot write to: the probe alone decides
    // A second open of the same file conflicts even within one process, so a port locked here is
    // not handed out twice by this process either.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open on purpose: the lock lasts as long as this process.
    return true;
}

} // namespace

namespace peers {

quint16 freePort()
{
    const auto [low, high] = reservableRange();
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(low, high + 1));
        // The lock comes before the probe, so two test processes cannot both find the port free
        // and take it. A port that then fails the probe stays locked, which merely removes it from
        // later draws.
        if (!reserve(port))
            continue;
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

bool waitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        // Keeps this process's own timers and sockets served while it waits, in case the peer
        // depends on them; the sleep below prevents a busy loop when connections are refused at
        // once.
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

void stopProcess(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void dieWithParent(QProcess& process)
{
    // Runs in the child between fork and exec, and the setting survives the exec of an ordinary
    // program. Linux ties the signal to the thread that started the child, so starting a peer from
    // a short-lived thread would end it with that thread.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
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
    // Tries to bind until it works or 5 seconds pass; the probe closes on leaving the loop body,
    // and after the deadline the launch is attempted anyway.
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
    peers::dieWithParent(*_process);
    _process->setProcessEnvironment(env);
    _process->setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, stderr follows stdout to the null device.
    _process->setStandardOutputFile(QProcess::nullDevice());
    _process->start(bin, {QStringLiteral("start")});
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("soketi did not start");
        return false;
    }
    // A started process is not yet a listening one, so readiness is judged by the port. On a
    // timeout the process is stopped rather than left half started.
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

QByteArray SoketiProcess::apiCall(const QByteArray& method, const QString& path,
                                  const QByteArray& payload, int* status)
{
    // Parameters in alphabetical order, as the signature requires.
    QString query = QStringLiteral("auth_key=%1&auth_timestamp=%2&auth_version=1.0")
                        .arg(_key)
                        .arg(QDateTime::currentSecsSinceEpoch());
    // body_md5 sorts after the auth_ names, so appending it keeps the order. It ties the signature
    // to the payload.
    if (method == "POST")
        query +=
            QStringLiteral("&body_md5=") +
            QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Md5).toHex());
    const QByteArray toSign = method + "\n" + path.toUtf8() + "\n" + query.toUtf8();
    const QByteArray signature =
        QMessageAuthenticationCode::hash(toSign, _secret.toUtf8(), QCryptographicHash::Sha256)
            .toHex();

    QNetworkAccessManager manager;
    // The last three values go in with a single arg() call, so a percent sign inside the path or
    // query is not taken for a placeholder.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2?%3&auth_signature=%4")
                                     .arg(_port)
                                     .arg(path, query, QString::fromLatin1(signature))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = method == "POST" ? manager.post(request, payload) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait to 10 seconds. If no status line has come by then, the attribute read below
    // is empty and converts to 0.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

int SoketiProcess::trigger(const QString& channel, const QString& event, const QString& data)
{
    QJsonObject body{{QStringLiteral("name"), event},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("data"), data}};
    int status = 0;
    const QByteArray answered =
        apiCall("POST", QStringLiteral("/apps/%1/events").arg(_appId),
                QJsonDocument(body).toJson(QJsonDocument::Compact), &status);
    // soketi answers a refused event with status 200 and the real code in the body.
    const QJsonObject answer = QJsonDocument::fromJson(answered).object();
    // An answer of 200 whose body holds an error and code 413 is reported as 413; an error without
    // a numeric code counts as 400.
    if (answer.contains(QStringLiteral("error")))
        status = answer.value(QStringLiteral("code")).toInt(400);
    return status;
}

bool SoketiProcess::occupiedChannels(QStringList* channels)
{
    int status = 0;
    const QByteArray answered =
        apiCall("GET", QStringLiteral("/apps/%1/channels").arg(_appId), {}, &status);
    const QJsonObject answer = QJsonDocument::fromJson(answered).object();
    // An empty object is a valid answer and gives an empty list. Anything else, including a body
    // that is not JSON, returns false and leaves *channels untouched.
    if (!answer.value(QStringLiteral("channels")).isObject())
        return false;
    *channels = answer.value(QStringLiteral("channels")).toObject().keys();
    return true;
}
