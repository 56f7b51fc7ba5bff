#include "CrossSiteGuard.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QUrl>

namespace {

bool isLoopbackName(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool CrossSiteGuard::isForeign(const QHttpServerRequest& request)
{
    const QByteArray host = request.value("Host");
    const QByteArray origin = request.value("Origin");
    const QByteArray fetchSite = request.value("Sec-Fetch-Site").toLower();

    // A name that is not loopback reached us only because someone's DNS said so.
    const QUrl self(QStringLiteral("http://") + QString::fromLatin1(host));
    if (!host.isEmpty() && (!self.isValid() || !isLoopbackName(self.host())))
        return true;
    if (!fetchSite.isEmpty() && fetchSite != "same-origin" && fetchSite != "none")
        return true;
    if (origin.isEmpty())
        return false;
    // "null" is what a sandboxed frame, a file or a redirect chain sends.
    const QUrl from(QString::fromLatin1(origin));
    return host.isEmpty() || !from.isValid() || from.scheme() != QLatin1String("http") ||
           from.host().compare(self.host(), Qt::CaseInsensitive) != 0 ||
           from.port(80) != self.port(80) || !from.path().isEmpty();
}
