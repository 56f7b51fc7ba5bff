#pragma once

#include "app/lang/LangObj.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// How the client reads the service's answers. Every answer is one JSON object
// with `result` and, on refusal, `message`. A body that is not a JSON object is a
// failed operation: the caller changes nothing and shows nothing.
class ServiceAnswer
{
public:
    // The answer's object, or nothing when the body is not JSON or not an object.
    static std::optional<QJsonObject> parse(const QString& body);

    // `result` is JSON true or the number 1. The text "1" is not a success: the
    // service never sends it, and a client that guessed would report a refusal
    // as done.
    static bool succeeded(const QJsonObject& answer);
    // `result` says no as a loosely typed service writes it: missing, null,
    // false, 0, or the text "", "0" or "false". A `result` that is neither this
    // nor a success ("1", "true", 2, an array) says neither.
    static bool refused(const QJsonObject& answer);

    // A flag such as `closed` or `broken`: present and none of false, null, 0 and
    // "". The text "0" is set.
    static bool isSet(const QJsonObject& answer, const QString& key);

    // A member as text: strings as they are, whole numbers in decimal, other
    // numbers as JSON writes them, true/false; empty for null, a missing member,
    // an array or an object.
    static QString text(const QJsonObject& answer, const QString& key);
    // The longest text read where a short one is expected (a message, a name,
    // a token): the longest text shown, as for the dictionary's texts; a
    // longer one counts as not given.
    static constexpr qsizetype SHORT_TEXT_MAX = LangObj::LONGEST_TEXT;
    // text(), empty when longer than SHORT_TEXT_MAX.
    static QString shortText(const QJsonObject& answer, const QString& key);

    // A number from a JSON number or a numeric text (spaces around it allowed);
    // nothing for anything else, or for a number that is not finite.
    static std::optional<double> number(const QJsonValue& value);

    // The explanation of a refusal: `message`, else `error_code`, else empty;
    // each a short text.
    static QString failureMessage(const QJsonObject& answer);

    // The service's words in the body of an error answer (4xx, 5xx): the
    // `message` of a JSON object whose `result` is no success, a short text,
    // trimmed; empty for any other body (a proxy's HTML page, garbage, an object
    // that claims success or says nothing), which tells of no refusal.
    static QString refusalMessage(const QString& body);

    // The coin icon as the service writes it into messages.
    static QString coinIcon();
    // The first coin icon of message replaced by the coin abbreviation; any later
    // one stays as it is.
    static QString replaceCoinIcon(const QString& message);
};
