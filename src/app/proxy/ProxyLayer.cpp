#include "app/proxy/ProxyLayer.h"

#include "app/log/Console.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

ProxyLayer::ProxyLayer(Success success, Fail fail, QObject* parent)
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
    for (QNetworkReply* reply : findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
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
    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    request.setTransferTimeout(_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply* reply;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = network()->post(request, query);
    } else {
        reply = network()->get(request);
    }
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void ProxyLayer::onFinished(QNetworkReply* reply)
{
    reply->disconnect(this);
    reply->deleteLater();
    const QPointer<ProxyLayer> self(this);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::NoError || status.isValid()) {
        const QString body = QString::fromUtf8(reply->readAll());
        Console::msg(vessaraNet(), QStringLiteral("ProxyLayer answer: ") + body);
        // A copy: the callback may destroy this request object.
        if (const Success success = _success)
            success(body);
    } else {
        Console::msg(vessaraNet(), QStringLiteral("ProxyLayer error: ") + reply->errorString());
        if (const Fail fail = _fail)
            fail(reply->errorString());
    }
    if (self)
        Q_EMIT finished();
}
