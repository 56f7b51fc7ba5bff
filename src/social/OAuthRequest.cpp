#include "social/OAuthRequest.h"

#include "app/log/Console.h"
#include "app/proxy/ProxyLayer.h"

#include "platform/http/HttpExchange.h"

#include <QTimer>
#include <QUrl>

OAuthRequest::OAuthRequest(QObject* parent) : QObject(parent) {}

OAuthRequest::~OAuthRequest()
{
    cancel();
}

void OAuthRequest::get(const QString& url, const QJsonObject& variables)
{
    send(url, variables, false);
}

void OAuthRequest::post(const QString& url, const QJsonObject& variables)
{
    send(url, variables, true);
}

void OAuthRequest::cancel()
{
    ++_generation;
    _pendingFailure = false;
    if (HttpExchange* exchange = _exchange) {
        _exchange = nullptr;
        exchange->disconnect(this);
        exchange->abort();
        // Its own report may be what brought us here.
        exchange->deleteLater();
    }
}

void OAuthRequest::send(const QString& url, const QJsonObject& variables, bool post)
{
    cancel();
    const QByteArray form = ProxyLayer::encode(variables.toVariantMap());
    QString address = url;
    if (!post && !form.isEmpty())
        address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                   QString::fromLatin1(form);
    const QUrl target(address, QUrl::StrictMode);
    if (address.isEmpty() || !target.isValid() || target.isRelative()) {
        // Reported later, as a network failure would be.
        _pendingFailure = true;
        const int generation = _generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != _generation)
                return;
            _pendingFailure = false;
            Q_EMIT failed({0, {}, QStringLiteral("ioError"), QStringLiteral("No valid address")});
        });
        return;
    }
    Console::msg(vessaraNet(),
                 QStringLiteral("OAuthRequest %1 %2")
                     .arg(post ? QStringLiteral("POST") : QStringLiteral("GET"), address));
    auto* exchange = new HttpExchange(this);
    _exchange = exchange;
    exchange->setCall(post ? HttpExchange::Call::Changing : HttpExchange::Call::Reading);
    exchange->setRedirects(HttpExchange::Redirects::SameHost);
    connect(exchange, &HttpExchange::answered, this,
            [this](const HttpExchange::Answer& a) { onAnswered(a.body, a.status); });
    connect(exchange, &HttpExchange::failed, this, &OAuthRequest::onFailed);
    HttpExchange::Limits limits;
    limits.timeoutMs = ProxyLayer::defaultTimeoutMs;
    exchange->start(post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), target, limits,
                    post ? form : QByteArray(),
                    post ? QByteArrayLiteral("application/x-www-form-urlencoded") : QByteArray());
}

void OAuthRequest::onAnswered(const QByteArray& body, int status)
{
    cancel();
    // What a network answers is its own: pages and records about the user
    // stay out of the log, which tells only how the exchange went.
    Console::msg(vessaraNet(),
                 QStringLiteral("OAuthRequest answer %1, %2 bytes").arg(status).arg(body.size()));
    if (status >= 200 && status < 300) {
        Q_EMIT answered(QString::fromUtf8(body));
        return;
    }
    Failure failure;
    failure.status = status;
    failure.body = body;
    failure.type = QStringLiteral("httpStatus");
    failure.description = QStringLiteral("HTTP status %1").arg(status);
    Q_EMIT failed(failure);
}

void OAuthRequest::onFailed(const QString& reason)
{
    cancel();
    Console::msg(vessaraNet(), QStringLiteral("OAuthRequest answer 0, 0 bytes"));
    // The exchange's own reasons, which never carry the address (nor a token in it).
    Q_EMIT failed({0, {}, QStringLiteral("ioError"), QStringLiteral("Network error: ") + reason});
}
