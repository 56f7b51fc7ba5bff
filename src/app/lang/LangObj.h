#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The application-wide table of shown texts. Every key has a built-in Russian
// text; the service's dictionary may replace texts but never adds keys. Screens
// read a text when they build the control that shows it, so a later merge does
// not change controls that already exist.
class LangObj
{
public:
    // Texts that are the same in every language and are not in the table: the
    // dictionary cannot replace them. CONNECTION_ERROR is what the start-up says
    // before the dictionary has come (or when it cannot come), and the video's
    // alert; every later failure speaks the user's language
    // (`and_connection_error`, orConnectionError()).
    static inline const QString CONNECTION_ERROR = QStringLiteral("Internet connection error");
    static inline const QString OK = QStringLiteral("OK");
    static inline const QString NO_COUNTDOWN = QStringLiteral("0:00:00");
    // The longest text shown: a longer one would only stall the text layout.
    static constexpr qsizetype LONGEST_TEXT = 4096;

    // The current text of key; empty for a key the table does not have.
    static QString get(const QString& key);
    static bool has(const QString& key);
    static QStringList keys();

    // Replaces the text of every table key that the dictionary holds as a
    // string other than "undefined". Members that are no key, values that are
    // not strings (null, numbers, objects) and texts longer than LONGEST_TEXT
    // are ignored: a text is either the service's text or the built-in one.
    // Returns the number of texts replaced.
    static int merge(const QJsonObject& dictionary);

    // Puts value0 in place of the first "{0}" and value1 in place of the first
    // "{1}" of text; nothing else changes. Placeholders are found in text
    // itself, so a value that happens to contain "{1}" is left as it is.
    static QString fill(const QString& text, const QString& value0, const QString& value1 = {});

    // text, or the text of a refusal without a reason (`and_refused`) when text
    // is empty: what a refusal says when the service gave no reason.
    static QString orRefused(const QString& text);

    // text, or the text of a failed request (`and_connection_error`) when text
    // is empty: what a failure says when the service gave no reason.
    static QString orConnectionError(const QString& text);

    // The built-in text of key, whatever the dictionary made of it; empty for a
    // key the table does not have.
    static QString builtInText(const QString& key);

    // Back to the built-in texts.
    static void reset();
};
