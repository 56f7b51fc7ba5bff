/*
 * Turns each event into one signed HTTP POST and keeps a log of the latest ones. publish() logs
 * the event with status 0 before sending, and onFinished() later writes the HTTP status into that
 * entry and moves a counter. The two meet through a sequence number, because the log may be
 * trimmed or cleared while a reply is on its way.
 */
#include "PusherPublisher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
constexpr int MAX_RECENT = 100;
constexpr int PUSH_TIMEOUT_MS = 10000;
} // namespace

PusherPublisher::PusherPublisher(const QString& host, quint16 port, const QString& appId,
                                 const QString& key, const QString& secret, QObject* parent)
    : QObject(parent), _host(host), _port(port), _appId(appId), _key(key), _secret(secret.toUtf8())
{
}

void PusherPublisher::publish(const QString& channel, const QString& event, const QJsonObject& data)
{
    // A sequence number, not a position. With _first 5 and 100 entries this is 105; the append and
    // trim below leave _first at 6, so the entry is found at 105 - 6 = 99, the last place.
    const int index = _first + int(_recent.size());
    _recent.append(QJsonObject{{QStringLiteral("channel"), channel},
                               {QStringLiteral("event"), event},
                               {QStringLiteral("data"), data},
                               {QStringLiteral("status"), 0}});
    while (_recent.size() > MAX_RECENT) {
        _recent.removeFirst();
        ++_first;
    }
    // The entry then keeps status 0, no counter moves and published is not emitted.
    if (_port == 0 || _appId.isEmpty())
        return;

    // data is JSON text inside the JSON body, so it is encoded twice. The MD5 in the query is
    // taken over these exact bytes, so the same array must be posted.
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{QStringLiteral("name"), event},
                        {QStringLiteral("channels"), QJsonArray{channel}},
                        {QStringLiteral("data"),
                         QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}})
            .toJson(QJsonDocument::Compact);
    const QByteArray path = "/apps/" + QUrl::toPercentEncoding(_appId) + "/events";
    // The query names are already in the alphabetical order the signature is taken over.
    const QByteArray query = "auth_key=" + QUrl::toPercentEncoding(_key) + "&auth_timestamp=" +
                             QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
                             "&auth_version=1.0&body_md5=" +
                             QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    // The signature covers the query as it stands here, so it can only be appended afterwards.
    const QByteArray signature =
        QMessageAuthenticationCode::hash("POST\n" + path + "\n" + query, _secret,
                                         QCryptographicHash::Sha256)
            .toHex();

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(_host);
    url.setPort(_port);
    url.setPath(QString::fromLatin1(path));
    url.setQuery(QString::fromLatin1(query + "&auth_signature=" + signature), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(PUSH_TIMEOUT_MS);
    QNetworkReply* reply = _network.post(request, body);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, index] { onFinished(reply, index); });
}

void PusherPublisher::onFinished(QNetworkReply* reply, int index)
{
    reply->deleteLater();
    // Without an HTTP response the attribute is invalid and reads as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status / 100 == 2;
    ok ? ++_sent : ++_failed;
    const int at = index - _first;
    QString channel;
    QString event;
    // The position is negative once the entry has been trimmed or cleared; the push is still
    // counted.
    if (at >= 0 && at < _recent.size()) {
        QJsonObject entry = _recent.at(at).toObject();
        entry.insert(QStringLiteral("status"), status);
        channel = entry.value(QStringLiteral("channel")).toString();
        event = entry.value(QStringLiteral("event")).toString();
        _recent.replace(at, entry);
    }
    emit published(channel, event, status);
}

QJsonObject PusherPublisher::report() const
{
    return {{QStringLiteral("result"), true},
            {QStringLiteral("sent"), _sent},
            {QStringLiteral("failed"), _failed},
            {QStringLiteral("recent"), _recent}};
}

void PusherPublisher::reset()
{
    // Steps past the cleared entries: after three pushes _first goes from 0 to 3, so a late reply
    // for number 2 gets -1 and cannot touch a newer entry.
    _first += int(_recent.size());
    _recent = {};
    _sent = 0;
    _failed = 0;
}
