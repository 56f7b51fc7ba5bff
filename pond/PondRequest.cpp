/*
 * Decodes a request into a name-to-text table at construction, the query first and then a form
 * body, so a query value beats a body value of the same name. A pair that cannot be used is left
 * out and marks the request as not well formed, while the others stay readable. The readers
 * convert from that table on demand and change nothing.
 */
#include "PondRequest.h"

#include "PondTexts.h"

#include <QHttpServerRequest>
#include <QStringDecoder>
#include <QUrl>

PondRequest::PondRequest(const QHttpServerRequest& request)
{
    _path = request.url().path();
    _acceptedLang = PondTexts::acceptedLang(request.value("Accept-Language"));
    // The encoded form keeps an escaped "&" inside a value as %26, so addForm() splits at real
    // separators only.
    addForm(request.url().query(QUrl::FullyEncoded).toLatin1());
    const QByteArray type = request.value("Content-Type").toLower();
    if (request.body().size() > MAX_BODY_SIZE)
        _wellFormed = false;
    else if (request.method() == QHttpServerRequest::Method::Post &&
             (type.isEmpty() || type.startsWith("application/x-www-form-urlencoded")))
        addForm(request.body());
}

void PondRequest::addForm(const QByteArray& encoded)
{
    for (const QByteArray& pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" gives "b=c" for a, and a bare "a" is present with
        // an empty value.
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // This must precede percent-decoding, or a literal plus sent as %2B would become a space
        // too.
        name.replace('+', ' ');
        value.replace('+', ' ');
        QStringDecoder keyDecoder(QStringDecoder::Utf8);
        QStringDecoder textDecoder(QStringDecoder::Utf8);
        const QString key = keyDecoder(QByteArray::fromPercentEncoding(name));
        const QString text = textDecoder(QByteArray::fromPercentEncoding(value));
        // A value cut mid-character or not UTF-8 at all is refused, not guessed at.
        if (keyDecoder.hasError() || textDecoder.hasError() || key.size() > 64 ||
            text.size() > MAX_VALUE_LENGTH) {
            _wellFormed = false;
            continue;
        }
        if (!_values.contains(key))
            _values.insert(key, text);
    }
}

bool PondRequest::integer(const QString& name, qint64 min, qint64 max, qint64* out) const
{
    // An absent name reads as empty text, which fails the conversion; *out is then left untouched.
    const QString value = text(name).trimmed();
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < min || number > max)
        return false;
    *out = number;
    return true;
}

bool PondRequest::flag(const QString& name, bool* out) const
{
    const QString value = text(name).trimmed().toLower();
    if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("false")) {
        *out = false;
        return true;
    }
    if (value == QLatin1String("1") || value == QLatin1String("true")) {
        *out = true;
        return true;
    }
    return false;
}

QString PondRequest::lang() const
{
    // The sign-in calls carry no language: the caller's system says which it reads.
    if (!has(QStringLiteral("lang")) && !_acceptedLang.isEmpty())
        return _acceptedLang;
    return givenLang();
}

QString PondRequest::givenLang() const
{
    if (has(QStringLiteral("lang")))
        return PondTexts::normalisedLang(text(QStringLiteral("lang")));
    return QStringLiteral("ru");
}
