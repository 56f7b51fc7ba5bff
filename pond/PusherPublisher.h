#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

// Publishes events through the realtime service's HTTP events API, each
// request signed with the application's secret (HMAC-SHA256 over method, path
// and the sorted query, with the body's MD5). Fire and forget: a failed push
// is counted and kept in the recent list, never retried. Without a port it
// only records what it would have sent.
class PusherPublisher : public QObject
{
    Q_OBJECT
public:
    PusherPublisher(const QString& host, quint16 port, const QString& appId, const QString& key,
                    const QString& secret, QObject* parent = nullptr);

    // data goes out as the event's JSON text.
    void publish(const QString& channel, const QString& event, const QJsonObject& data);

    // The last pushes with their outcome, newest last, for the operator's view.
    QJsonObject report() const;
    void reset();

signals:
    void published(const QString& channel, const QString& event, int httpStatus);

private:
    void onFinished(class QNetworkReply* reply, int index);

    QNetworkAccessManager _network;
    QString _host;
    quint16 _port;
    QString _appId;
    QString _key;
    QByteArray _secret;
    QJsonArray _recent;
    int _sent = 0;
    int _failed = 0;
    int _first = 0; // sequence number of _recent[0]
};
