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
};
