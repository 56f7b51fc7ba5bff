#include "app/proxy/ProxyLayer.h"

#include "app/log/Console.h"
#include "app/proxy/ServiceAnswer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {
// Set on a reply the client abandoned, with the reason.
const char* const GIVEN_UP = "vessaraGivenUp";
} // namespace

ProxyLayer::ProxyLayer(Success success, Fail fail, QObject* parent)
    : ProxyLayer(std::move(success), FailWithMessage(), parent, 0)
{
    if (fail)
        _fail = [fail = std::move(fail)](const Failure& failure) { fail(failure.reason); };
}

ProxyLayer::ProxyLayer(Success success, FailWithMessage fail, QObject* parent, int)
    : QObject(parent), _success(std::move(success)), _fail(std::move(fail))
{
}

ProxyLayer::~ProxyLayer()
{
    destroy();
}

void ProxyLayer::destroy()
{
    _destroyed = true;
    for (HttpExchange* exchange : findChildren<HttpExchange*>(Qt::FindDirectChildrenOnly)) {
        exchange->disconnect(this);
        exchange->abort();
        // A callback may be what destroys this object, within the exchange's own report.
        exchange->deleteLater();
    }
    _success = {};
    _fail = {};
}

QNetworkAccessManager* ProxyLayer::network()
{
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager();
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return manager;
}

QByteArray ProxyLayer::encode(const Params& variables)
{
    QByteArray out;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        QString value;
        const QVariant& v = it.value();
        if (v.typeId() == QMetaType::Bool)
            value = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.typeId() == QMetaType::Double && v.toDouble() == double(qint64(v.toDouble())))
            value = QString::number(qint64(v.toDouble()));
        else
            value = v.toString();
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

void ProxyLayer::request(const QString& url, const Params& variables, const QString& method)
{
    if (_destroyed)
        return;
    Console::msg(vessaraNet(), QStringLiteral("ProxyLayer request: ") + url);
    const QByteArray query = encode(variables);
    const bool post = method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;

    QString address = url;
    if (!post && !query.isEmpty())
        address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                   QString::fromLatin1(query);
    const QByteArray form = QByteArrayLiteral("application/x-www-form-urlencoded");
    auto* exchange = new HttpExchange(this);
    connect(exchange, &HttpExchange::answered, this,
            [this, exchange](const HttpExchange::Answer& a) { onAnswered(exchange, a); });
    connect(exchange, &HttpExchange::failed, this,
            [this, exchange](const QString& reason) { onFailed(exchange, reason); });
    HttpExchange::Limits limits;
    limits.headerLines = MAX_HEADER_LINES;
    limits.headerBytes = MAX_HEADER_BYTES;
    limits.bodyBytes = MAX_BODY;
    limits.timeoutMs = _timeoutMs;
    exchange->start(post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"),
                    QUrl(address, QUrl::StrictMode), limits, post ? query : QByteArray(),
                    post ? form : QByteArray());
}

void ProxyLayer::bound(QNetworkReply* reply, int timeoutMs)
{
    // Given up as soon as the announced length or what has arrived (unpacked)
    // passes the limit, before it is all held.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MAX_BODY)
            giveUp(reply, QStringLiteral("answer too large"));
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MAX_BODY)
            giveUp(reply, QStringLiteral("answer too large"));
    });
    // Qt's reader refuses a header block of more than 100 fields, or with a
    // field over 8 KiB, and then goes on as if none had come: with no length
    // to go by it would wait for the server to close. Every sound answer has
    // headers.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
            reply->rawHeaderList().isEmpty())
            giveUp(reply, QStringLiteral("header block refused"));
    });
    // A limit on the whole exchange: a server that sends a byte now and then
    // would never trip a limit on silence.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    connect(limit, &QTimer::timeout, reply,
            [reply] { giveUp(reply, QStringLiteral("no answer in time")); });
    limit->start(timeoutMs);
}

void ProxyLayer::giveUp(QNetworkReply* reply, const QString& reason)
{
    if (reply->property(GIVEN_UP).isValid() || reply->isFinished())
        return;
    reply->setProperty(GIVEN_UP, reason);
    // Reports finished() at once, which ends the request as a failure.
    reply->abort();
}

QString ProxyLayer::failureOf(const QNetworkReply* reply)
{
    const QVariant givenUp = reply->property(GIVEN_UP);
    if (givenUp.isValid())
        return givenUp.toString();
    // Qt may end a reply whose connection closed early as if the body were
    // whole; less than the announced length (of an unpacked body) is not.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > 0 && reply->rawHeader("Content-Encoding").isEmpty() &&
        reply->bytesAvailable() < announced)
        return QStringLiteral("answer cut short");
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return {};
    // An error status still brings the server's answer; a broken or abandoned
    // connection (the errors below ProxyConnectionRefusedError) brings part of
    // one at most.
    const bool connectionError = error < QNetworkReply::ProxyConnectionRefusedError;
    if (!connectionError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return {};
    const QString text = reply->errorString();
    return text.isEmpty() ? QStringLiteral("no answer") : text;
}

void ProxyLayer::onAnswered(HttpExchange* exchange, const HttpExchange::Answer& answer)
{
    exchange->disconnect(this);
    exchange->deleteLater();
    // An error page is the server's word that the call was not carried out,
    // whatever its body says: a caller must not read it as the call's answer,
    // only hear the reason the service gave.
    if (answer.status < 200 || answer.status > 299)
        end({}, QStringLiteral("HTTP %1").arg(answer.status),
            ServiceAnswer::refusalMessage(QString::fromUtf8(answer.body)));
    else
        end(QString::fromUtf8(answer.body), {});
}

void ProxyLayer::onFailed(HttpExchange* exchange, const QString& reason)
{
    exchange->disconnect(this);
    exchange->deleteLater();
    end({}, reason);
}

void ProxyLayer::end(const QString& body, const QString& failure, const QString& message)
{
    const QPointer<ProxyLayer> self(this);
    if (failure.isEmpty()) {
        Console::msg(vessaraNet(), QStringLiteral("ProxyLayer answer: ") + body);
        // A copy: the callback may destroy this request object.
        if (const Success success = _success)
            success(body);
    } else {
        Console::msg(vessaraNet(), QStringLiteral("ProxyLayer error: ") + failure);
        if (const FailWithMessage fail = _fail)
            fail({failure, message});
    }
    if (self)
        Q_EMIT finished();
}
