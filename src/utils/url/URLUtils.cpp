#include "utils/url/URLUtils.h"

#include <QByteArray>
#include <QStringList>

QString URLUtils::getQueryString(const QString& url, const QString& separator)
{
    const qsizetype at = url.indexOf(separator);
    return at < 0 ? url : url.mid(at + separator.size());
}

QJsonObject URLUtils::decodeVariables(const QString& text)
{
    auto decode = [](QString part) {
        part.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
    };
    QJsonObject out;
    for (const QString& pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = decode(equals < 0 ? pair : pair.left(equals));
        if (name.isEmpty() || out.contains(name))
            continue;
        out.insert(name, decode(equals < 0 ? QString() : pair.mid(equals + 1)));
    }
    return out;
}
