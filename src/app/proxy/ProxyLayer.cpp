/*
 * Carries a request from its parameters to one callback. request() encodes the parameters and
 * starts an HttpExchange as a child of this object; the exchange reports to onAnswered() or
 * onFailed(), and both finish in end(), which runs the callback and emits finished(). The child
 * list doubles as the record of requests in flight, which destroy() walks to abort them.
 */
#include "app/proxy/ProxyLayer.h"

#include "app/log/Console.h"
#include "app/proxy/ServiceAnswer.h"

#include <QPointer>
#include <QUrl>

// The wrapper hands fail the reason and drops the service's message. An empty fail stays
// unwrapped, because a lambda around it would pass the emptiness test in end() and throw when
// called.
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
    // Within a destructor a virtual call stays with this class, so a subclass's override of
    // destroy() is not reached from here.
    destroy();
}

void ProxyLayer::destroy()
{
    _destroyed = true;
    for (HttpExchange* exchange : findChildren<HttpExchange*>(Qt::FindDirectChildrenOnly)) {
        // Disconnected before the abort, so that nothing abort() reports can come back to
        // onFailed().
        exchange->disconnect(this);
        exchange->abort();
        // A callback may be what destroys this object, within the exchange's own report.
        exchange->deleteLater();
    }
    _success = {};
    _fail = {};
}

QByteArray ProxyLayer::encode(const Params& variables)
{
    // The map iterates in key order, so pairs come out sorted by name. Whole doubles lose their
    // fraction: b = 3.0 and a = true give a=true&b=3.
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

void ProxyLayer::request(const QString& url, const Params& variables, const QString& method,
                         Call call)
{
    if (_destroyed)
        return;
    Console::msg(vessaraNet(), QStringLiteral("ProxyLayer request: ") + url);
    const QByteArray query = encode(variables);
    const bool post = method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;

    QString address = url;
    // An address that already has a query is extended: x?a=1 with b=2 becomes x?a=1&b=2.
    if (!post && !query.isEmpty())
        address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                   QString::fromLatin1(query);
    const QByteArray form = QByteArrayLiteral("application/x-www-form-urlencoded");
    auto* exchange = new HttpExchange(this);
    exchange->setCall(call);
    exchange->setRedirects(HttpExchange::Redirects::SameOrigin);
    connect(exchange, &HttpExchange::answered, this,
            [this, exchange](const HttpExchange::Answer& a) { onAnswered(exchange, a); });
    connect(exchange, &HttpExchange::failed, this,
            [this, exchange](const QString& reason) { onFailed(exchange, reason); });
    HttpExchange::Limits limits;
    limits.timeoutMs = _timeoutMs;
    exchange->start(post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"),
                    QUrl(address, QUrl::StrictMode), limits, post ? query : QByteArray(),
                    post ? form : QByteArray());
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
    // Turns null if the callback deletes this object, and finished() is then not emitted. After a
    // mere destroy() it stays set and finished() still follows.
    const QPointer<ProxyLayer> self(this);
    // An empty failure text is what marks success, so an answer with an empty body still reaches
    // the success callback.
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
