#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The texts the pond hands out: the client's dictionary in the three
// languages the service speaks, and the pond's own refusal messages.
class PondTexts
{
public:
    // "ru", "ua" or "en" ("uk", the standard code for Ukrainian, is "ua");
    // anything else answers in English.
    static QString normalisedLang(const QString& lang);
    // The language an Accept-Language header asks for: the most wanted of the
    // three that the service speaks, English when it names none of them; empty
    // when the header names no language at all.
    static QString acceptedLang(const QByteArray& acceptLanguage);
    // Key to text, every key the client has.
    static QJsonObject dictionary(const QString& lang);
    // A refusal or notice text by its key; "{0}" is filled with arg.
    static QString message(const QString& key, const QString& lang, const QString& arg = {});
    // The refusal envelope: result false and the message of that key.
    static QJsonObject refusal(const QString& key, const QString& lang, const QString& arg = {});
    // The name of a bait in the given language.
    static QString baitName(int id, const QString& lang);
};
