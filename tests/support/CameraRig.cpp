/*
 * Brings up the video server, the pond and the cameras in the order they depend on each other, and
 * talks to the pond over HTTP and its rod port. start() succeeds only once each camera's stream
 * can be played. admin() is call() with the token added, and sendPackets() uses it to learn when
 * its packets were counted.
 */
#include "CameraRig.h"

#include "PeerProcess.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

CameraRig::~CameraRig()
{
    stop();
}

bool CameraRig::start(int cameras, const QStringList& cameraArguments,
                      const QStringList& pondArguments)
{
    // A repeated start begins afresh. What a failed start left running stays until stop() or the
    // destructor.
    stop();
    if (!_rtmp.start()) {
        _error = _rtmp.errorString();
        return false;
    }
    // Fish bite only when the caller says so.
    if (!_pond.start(_noPushes, QStringList{QStringLiteral("--bite-seconds"), QStringLiteral("0")} +
                                    pondArguments)) {
        _error = _pond.errorString();
        return false;
    }
    if (!_cameras.start(cameras, _pond.httpPort(), _pond.adminToken(), _rtmp.applicationUrl(),
                        cameraArguments)) {
        _error = _cameras.errorString();
        return false;
    }
    for (int rod = 1; rod <= cameras; ++rod) {
        // The rod number is padded to two digits, so rod 3 is awaited as rod_03. Each stream has
        // its own 30 seconds.
        if (!_rtmp.waitPlayable(QStringLiteral("rod_%1").arg(rod, 2, 10, QLatin1Char('0')),
                                30000)) {
            _error = _rtmp.errorString();
            return false;
        }
    }
    return true;
}

void CameraRig::stop()
{
    // The reverse of the start order: the cameras go before the servers they use.
    _cameras.stop();
    _pond.stop();
    _rtmp.stop();
}

bool CameraRig::startCamera(QProcess& camera, quint16 pondPort, int rod,
                            const QStringList& arguments)
{
    if (_cameras.startOne(camera, rod, pondPort, _pond.adminToken(), _rtmp.applicationUrl(),
                          arguments))
        return true;
    _error = _cameras.errorString();
    return false;
}

QJsonObject CameraRig::call(const QString& path, const QList<QPair<QString, QString>>& params)
{
    QUrlQuery query;
    // QUrlQuery would leave a plus sign as it is, which servers commonly read as a space; encoded
    // beforehand, it goes out as %2B.
    for (const auto& [name, value] : params)
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url(_pond.base() + path);
    url.setQuery(query);
    QNetworkReply* reply = _network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    // A body that is empty or not a JSON object gives an empty object, so callers see a failed
    // call as an answer without fields.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

QJsonObject CameraRig::admin(const QString& path, QList<QPair<QString, QString>> params)
{
    params.append({QStringLiteral("token"), _pond.adminToken()});
    return call(path, params);
}

QString CameraRig::signIn()
{
    // The signature is the MD5 of the name=value pairs, joined without separators, followed by the
    // pond's secret. Another order of the pairs would give another digest.
    const QByteArray sig =
        QCryptographicHash::hash("login=demopassword=demo" + _pond.secret().toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex();
    return call(QStringLiteral("/service/user/app_authorize"),
                {{QStringLiteral("login"), QStringLiteral("demo")},
                 {QStringLiteral("password"), QStringLiteral("demo")},
                 {QStringLiteral("sig"), QString::fromLatin1(sig)}})
        .value(QStringLiteral("auth_hash"))
        .toString();
}

QByteArray CameraRig::packets(const QString& ticket, int command, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out.append(char(1));
        // The ticket is decoded from hex and padded with zeros or cut to 16 bytes, so a packet has
        // 18 bytes whatever the ticket's length; three packets make 54.
        out.append(QByteArray::fromHex(ticket.toLatin1()).leftJustified(16, '\0', true));
        out.append(char(command));
    }
    return out;
}

bool CameraRig::sendPackets(const QString& ticket, int command, int count)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _pond.rodPort());
    if (!socket.waitForConnected(5000))
        return false;
    // Read before the write, because the wait below looks for a rise: with 7 accepted before and 5
    // sent, it ends at 12.
    const int before =
        admin(QStringLiteral("/admin/rod_commands")).value(QStringLiteral("accepted")).toInt();
    socket.write(packets(ticket, command, count));
    if (!socket.waitForBytesWritten(5000))
        return false;
    // The rod server has them all once it counts them.
    return QTest::qWaitFor(
        [&] {
            return admin(QStringLiteral("/admin/rod_commands"))
                       .value(QStringLiteral("accepted"))
                       .toInt() >= before + count;
        },
        10000);
}
