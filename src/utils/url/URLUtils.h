#pragma once

#include <QJsonObject>
#include <QString>

// Pieces of addresses, as the social sign-in reads them from the web view.
class URLUtils
{
public:
    // The part of url after the first occurrence of separator; the whole url
    // when the separator does not occur.
    static QString getQueryString(const QString& url,
                                  const QString& separator = QStringLiteral("?"));

    // The name=value pairs of a query or fragment, joined by "&", names and
    // values percent-decoded as UTF-8 ("+" is a space). The first of a repeated
    // name wins; a pair without "=" has the empty value.
    static QJsonObject decodeVariables(const QString& text);

    // Whether location is the page at address: the same scheme, user, host,
    // port (a scheme's own port written or not) and path, whatever query or
    // fragment either carries. Letters of the scheme and the host in either
    // case; the path exactly.
    static bool samePage(const QString& location, const QString& address);
    // Whether location is on the server of address: the same scheme, user,
    // host and port.
    static bool sameServer(const QString& location, const QString& address);

    // The variables of the query and of the fragment together; a name in the
    // fragment wins over the same in the query.
    static QJsonObject answerVariables(const QString& location);
};
