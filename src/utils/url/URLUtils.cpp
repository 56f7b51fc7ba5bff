/*
 * Compares addresses by server or page and reads the variables an address carries. Comparisons
 * parse both sides through strict() and then go through serverOf(); samePage() adds the path, so
 * query and fragment play no part. answerVariables() merges the fragment and the query, both read
 * by decodeVariables().
 */
#include "utils/url/URLUtils.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace {

// Fills in the scheme's usual port, so that an https address with and without :443 compares equal.
// Other schemes give -1 when no port is written.
int portOf(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("wss"))
        return url.port(443);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("ws"))
        return url.port(80);
    return url.port();
}

bool serverOf(const QUrl& a, const QUrl& b)
{
    // QUrl writes scheme and host in lower case; an address it cannot read
    // is no server at all.
    return a.isValid() && b.isValid() && !a.host().isEmpty() && a.scheme() == b.scheme() &&
           a.userInfo(QUrl::FullyEncoded) == b.userInfo(QUrl::FullyEncoded) &&
           a.host(QUrl::FullyEncoded) == b.host(QUrl::FullyEncoded) && portOf(a) == portOf(b);
}

QUrl strict(const QString& address)
{
    // "/a/./b" is the page "/a/b", as the browser goes there.
    return QUrl(address, QUrl::StrictMode).adjusted(QUrl::NormalizePathSegments);
}

} // namespace

QString URLUtils::getQueryString(const QString& url, const QString& separator)
{
    const qsizetype at = url.indexOf(separator);
    // Without the separator the whole text comes back, not an empty one.
    return at < 0 ? url : url.mid(at + separator.size());
}

QJsonObject URLUtils::decodeVariables(const QString& text)
{
    auto decode = [](QString part) {
        // Must precede the percent decoding, so that an encoded plus survives: "a%2Bb+c" becomes
        // "a+b c".
        part.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
    };
    QJsonObject out;
    for (const QString& pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign only: "a=b=c" gives "a" the value "b=c".
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = decode(equals < 0 ? pair : pair.left(equals));
        // The first of repeated names wins, and a pair without a name is skipped.
        if (name.isEmpty() || out.contains(name))
            continue;
        out.insert(name, decode(equals < 0 ? QString() : pair.mid(equals + 1)));
    }
    return out;
}

bool URLUtils::samePage(const QString& location, const QString& address)
{
    const QUrl a = strict(location);
    const QUrl b = strict(address);
    return serverOf(a, b) && a.path(QUrl::FullyEncoded) == b.path(QUrl::FullyEncoded);
}

bool URLUtils::sameServer(const QString& location, const QString& address)
{
    return serverOf(strict(location), strict(address));
}

QJsonObject URLUtils::answerVariables(const QString& location)
{
    const QUrl url = strict(location);
    // Taken still encoded, so that a "%26" inside a value does not split it. On a shared name the
    // fragment wins over the query.
    QJsonObject out = decodeVariables(url.fragment(QUrl::FullyEncoded));
    const QJsonObject query = decodeVariables(url.query(QUrl::FullyEncoded));
    for (auto it = query.constBegin(); it != query.constEnd(); ++it)
        if (!out.contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}
