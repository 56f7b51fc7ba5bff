/*
 * Runs one form-encoded GET or POST at a time and turns its end into either answered() or
 * failed(). Both kinds go through send(), which first cancels whatever was under way, and
 * onFinished() sorts the reply by its HTTP status. A cancelled request reports nothing: its reply
 * is disconnected, and a failure still waiting in the event loop is recognised as stale by
 * _generation.
 */
#include "social/OAuthRequest.h"

#include "app/log/Console.h"
#include "app/proxy/ProxyLayer.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    // Outdates a queued "No valid address" failure: one queued at generation 5 finds 6 when its
    // timer fires and stays silent.
    ++_generation;
    _pendingFailure = false;
    if (_reply) {
        // abort() emits finished() at once, which would otherwise run onFinished() and report the
        // cancelled request.
        _reply->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
    }
    _reply = nullptr;
}

void OAuthRequest::send(const QString& url, const QJsonObject& variables, bool post)
{
    cancel();
    const QByteArray form = ProxyLayer::encode(variables.toVariantMap());
    // For a GET the variables join the address: "p?a=1" with "b=2" becomes "p?a=1&b=2". For a POST
    // they travel only in the body.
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
    QNetworkRequest request(target);
    // Redirects are followed, but not from https down to http, so a request begun encrypted
    // doesn't continue in the clear.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        _reply = ProxyLayer::network()->post(request, form);
    } else {
        _reply = ProxyLayer::network()->get(request);
    }
    _reply->setParent(this);
    connect(_reply, &QNetworkReply::finished, this, &OAuthRequest::onFinished);
    ProxyLayer::bound(_reply);
}

void OAuthRequest::onFinished()
{
    QNetworkReply* reply = _reply;
    // Cleared before any signal, so a listener may start the next request on this object without
    // send() aborting the reply still being read here.
    _reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    // Given up, or broken off before the body was whole: no answer at all.
    const QString broken = ProxyLayer::failureOf(reply);
    // A broken exchange counts as no answer even if a status of 200 had come: the body is dropped
    // and the code becomes 0, which leads to "ioError" below.
    const QByteArray body = broken.isEmpty() ? reply->readAll() : QByteArray();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = broken.isEmpty() && status.isValid() ? status.toInt() : 0;
    // What a network answers is its own: pages and records about the user
    // stay out of the log, which tells only how the exchange went.
    Console::msg(vessaraNet(),
                 QStringLiteral("OAuthRequest answer %1, %2 bytes").arg(code).arg(body.size()));
    // An empty body with 204 is an answer too; a redirect that was not followed, such as 304, is a
    // failure.
    if (code >= 200 && code < 300) {
        Q_EMIT answered(QString::fromUtf8(body));
        return;
    }
    // Described without the address: it may carry a token.
    Failure failure;
    failure.status = code;
    // Kept for the listener, as a network may explain a 400 in its body.
    failure.body = body;
    if (code != 0) {
        failure.type = QStringLiteral("httpStatus");
        failure.description = QStringLiteral("HTTP status %1").arg(code);
    } else {
        failure.type = QStringLiteral("ioError");
        // Otherwise the error's enum name is used, as in "Network error: HostNotFoundError".
        failure.description =
            QStringLiteral("Network error: ") +
            // The client's own reasons; Qt's texts may carry the address.
            (!broken.isEmpty() && (reply->error() == QNetworkReply::NoError ||
                                   reply->error() == QNetworkReply::OperationCanceledError)
                 ? broken
                 : QString::fromLatin1(
                       QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(
                           reply->error())));
    }
    Q_EMIT failed(failure);
}
