#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

// One HTTP request of a social provider to a network's server, GET or POST
// with form-encoded variables. Exactly one of answered (a 2xx status, with
// the body) and failed (any other status, with the body the server sent, or no
// answer at all) follows each request. Starting a new request, cancel() or
// deleting the object abandons the one under way: nothing is reported for it.
class OAuthRequest : public QObject
{
    Q_OBJECT
public:
    struct Failure
    {
        int status = 0;  // the HTTP status; 0 when no answer came
        QByteArray body; // what the server sent with it
        QString type;    // "httpStatus" or "ioError"
        QString description;
    };

    explicit OAuthRequest(QObject* parent = nullptr);
    ~OAuthRequest() override;

    // The variables go into the address's query, after any it already has.
    void get(const QString& url, const QJsonObject& variables = {});
    void post(const QString& url, const QJsonObject& variables);
    void cancel();
    bool isBusy() const { return !_reply.isNull() || _pendingFailure; }

Q_SIGNALS:
    void answered(const QString& body);
    void failed(const OAuthRequest::Failure& failure);

private:
    void send(const QString& url, const QJsonObject& variables, bool post);
    void onFinished();

    QPointer<QNetworkReply> _reply;
    bool _pendingFailure = false;
    int _generation = 0;
};
