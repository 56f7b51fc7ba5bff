/*
 * Runs the pond program as a child process and questions it over loopback HTTP. Starting writes a
 * settings file with fresh secrets, launches the program and waits for a ready file, whose JSON
 * gives the ports it chose. The admin calls use the HTTP port and the token from that start, so
 * they need one that succeeded; the counting methods just pick numbers out of one admin answer.
 * Stopping drops the process but leaves the ports and secrets at their last values.
 */
#include "PondProcess.h"

#include "PeerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace {

QString randomSecret()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    // sizeof counts the closing zero byte too: 63 - 1 leaves 62 characters, so the index runs from
    // 0 to 61.
    for (int i = 0; i < 17; ++i)
        out += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof(chars) - 1))]);
    return out;
}

} // namespace

PondProcess::PondProcess() = default;

PondProcess::~PondProcess()
{
    stop();
}

bool PondProcess::start(const SoketiProcess& soketi, const QStringList& extra,
                        const QString& extraConfig)
{
    stop();
    _secret = randomSecret();
    _adminToken = peers::randomHex(24);
    // A new name for each start: _dir lives as long as the object, and a ready file left by an
    // earlier start would end the wait below at once, with the old ports.
    const QString ready = _dir.filePath(QStringLiteral("ready-%1").arg(peers::randomHex(6)));
    const QString config = _dir.filePath(QStringLiteral("pond-%1.ini").arg(peers::randomHex(6)));
    {
        // Closed at the end of this block, so the settings are written out before the pond reads
        // them.
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) {
            _error = QStringLiteral("cannot write the pond's settings");
            return false;
        }
        // Narrowed to the owner before the secrets go in.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(QStringLiteral("secret=%1\nadmin-token=%2\nsoketi-port=%3\nsoketi-app-id=%4\n"
                               "soketi-key=%5\nsoketi-secret=%6\n")
                    .arg(_secret, _adminToken)
                    .arg(soketi.port())
                    .arg(soketi.appId(), soketi.key(), soketi.secret())
                    .toUtf8());
        f.write(extraConfig.toUtf8());
    }
    _process = std::make_unique<QProcess>();
    peers::dieWithParent(*_process);
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process->start(
        peers::binaryPath(QStringLiteral("pond/pond")),
        QStringList{QStringLiteral("--config"), config, QStringLiteral("--ready-file"), ready} +
            extra);
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("the pond did not start");
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(ready) && !deadline.hasExpired()) {
        // Events keep running during the wait, so objects on this thread still work.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    QFile file(ready);
    // After a timeout the file is not there, so this is where a late pond is reported.
    if (!file.open(QIODevice::ReadOnly)) {
        _error = QStringLiteral("the pond did not get ready");
        return false;
    }
    // A port that is missing from the JSON reads as 0, and the start then counts as failed.
    const QJsonObject ports = QJsonDocument::fromJson(file.readAll()).object();
    _http = quint16(ports.value(QStringLiteral("http")).toInt());
    _rod = quint16(ports.value(QStringLiteral("rod")).toInt());
    _social = quint16(ports.value(QStringLiteral("social")).toInt());
    return _http != 0 && _rod != 0 && _social != 0;
}

void PondProcess::stop()
{
    if (!_process)
        return;
    peers::stopProcess(*_process);
    _process.reset();
}

bool PondProcess::endsWhenAsked(int graceMs)
{
    if (!_process || _process->state() == QProcess::NotRunning)
        return false;
    _process->terminate();
    // Taken before stop(), which ends the process in either case.
    const bool ended = _process->waitForFinished(graceMs);
    stop();
    return ended;
}

int PondProcess::accepted(int rod, int command) const
{
    // A missing key gives an empty object and at last 0, so no answer looks like no packets. For
    // rod 1 and command 5 the path is rods, "1", "5".
    return rodCommands()
        .value(QStringLiteral("rods"))
        .toObject()
        .value(QString::number(rod))
        .toObject()
        .value(QString::number(command))
        .toInt();
}

QJsonObject PondProcess::admin(const QString& path,
                               const QList<QPair<QString, QString>>& params) const
{
    QUrlQuery query;
    // Encoded by hand so that a value cannot split the query: "a&b" goes out as "a%26b".
    for (const auto& p : params)
        query.addQueryItem(p.first, QString::fromLatin1(QUrl::toPercentEncoding(p.second)));
    query.addQueryItem(QStringLiteral("token"), _adminToken);
    QUrl url(base() + path);
    url.setQuery(query);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 10 s without an answer; an empty body then becomes the "error" object
    // below.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    if (!doc.isObject())
        return {{QStringLiteral("error"), QStringLiteral("no answer")}};
    return doc.object();
}

int PondProcess::rodConnections() const
{
    return rodCommands().value(QStringLiteral("connections")).toInt(-1);
}
