/*
 * Turns the service's reply bodies into typed values. parse() gives the object in which functions
 * such as succeeded() and text() look up members, and a missing or oddly typed member leads to a
 * defined result instead of an error. shortText() builds on text(), and both message functions on
 * shortText(), so one length limit holds for them. No state is kept between calls.
 */
#include "app/proxy/ServiceAnswer.h"

#include "config/AppConfig.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

std::optional<QJsonObject> ServiceAnswer::parse(const QString& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // Valid JSON is not enough: "[1]" parses but is an array, and gives nothing, as an empty body
    // does.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool ServiceAnswer::succeeded(const QJsonObject& answer)
{
    const QJsonValue result = answer.value(QStringLiteral("result"));
    if (result.isBool())
        return result.toBool();
    return result.isDouble() && result.toDouble() == 1.0;
}

bool ServiceAnswer::refused(const QJsonObject& answer)
{
    const QJsonValue result = answer.value(QStringLiteral("result"));
    switch (result.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return true;
    case QJsonValue::Bool:
        return !result.toBool();
    case QJsonValue::Double:
        return result.toDouble() == 0.0;
    case QJsonValue::String: {
        // Trimmed and compared without case, so " False " is a refusal, while "no" is not.
        const QString word = result.toString().trimmed();
        return word.isEmpty() || word == QLatin1String("0") ||
               word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    }
    case QJsonValue::Array:
    case QJsonValue::Object:
        return false;
    }
    return false;
}

bool ServiceAnswer::isSet(const QJsonObject& answer, const QString& key)
{
    const QJsonValue value = answer.value(key);
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    }
    return false;
}

QString ServiceAnswer::text(const QJsonObject& answer, const QString& key)
{
    const QJsonValue value = answer.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 9.0e15 lie under 2^53, where a double holds each integer exactly:
        // 1500000 gives "1500000", not an exponent form. The rest get 17 significant digits,
        // enough to read the same double back; 2.5 gives "2.5".
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    default:
        return {};
    }
}

QString ServiceAnswer::shortText(const QJsonObject& answer, const QString& key)
{
    QString value = text(answer, key);
    if (value.size() > SHORT_TEXT_MAX)
        return {};
    return value;
}

std::optional<double> ServiceAnswer::number(const QJsonValue& value)
{
    double number = 0;
    bool ok = false;
    if (value.isDouble()) {
        number = value.toDouble();
        ok = true;
    } else if (value.isString()) {
        number = value.toString().trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString ServiceAnswer::failureMessage(const QJsonObject& answer)
{
    // A message over the limit comes back empty, so error_code is used in its place.
    const QString message = shortText(answer, QStringLiteral("message"));
    if (!message.isEmpty())
        return message;
    return shortText(answer, QStringLiteral("error_code"));
}

QString ServiceAnswer::refusalMessage(const QString& body)
{
    const std::optional<QJsonObject> answer = parse(body);
    // Stricter than failureMessage(): a message that is the number 404 gives nothing here, where
    // failureMessage() gives "404".
    if (!answer || succeeded(*answer) || !answer->value(QStringLiteral("message")).isString())
        return {};
    return shortText(*answer, QStringLiteral("message")).trimmed();
}

QString ServiceAnswer::coinIcon()
{
    return QStringLiteral("<img class=\"vsc\" src=\"") + AppConfig::PHP_SERVER +
           QStringLiteral("/web/frontend/img/vsc24.png\" />");
}

QString ServiceAnswer::replaceCoinIcon(const QString& message)
{
    const QString icon = coinIcon();
    // Found only when the markup matches coinIcon() character for character; otherwise the message
    // is returned unchanged.
    const qsizetype at = message.indexOf(icon);
    if (at < 0)
        return message;
    QString out = message;
    out.replace(at, icon.size(), AppConfig::FISHING_CURRENCY);
    return out;
}
