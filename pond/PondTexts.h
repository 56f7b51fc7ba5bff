#pragma once

#include <QJsonObject>
#include <QString>

// The texts the pond hands out: the client's dictionary in the three
// languages the service speaks, and the pond's own refusal messages.
class PondTexts
{
public:
    // "ru", "ua" or "en"; anything else answers in English.
    static QString normalisedLang(const QString& lang);
    // Key to text, every key the client has.
    static QJsonObject dictionary(const QString& lang);
    // A refusal or notice text by its key; "{0}" is filled with arg.
    static QString message(const QString& key, const QString& lang, const QString& arg = {});
    // The refusal envelope: result false and the message of that key.
    static QJsonObject refusal(const QString& key, const QString& lang, const QString& arg = {});
    // The name of a bait in the given language.
    static QString baitName(int id, const QString& lang);
};
