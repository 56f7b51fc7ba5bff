#pragma once

#include <QLoggingCategory>
#include <QString>

// The client's log. Every diagnostic goes through msg(), to one of the Qt logging
// categories below. All of them are off unless QT_LOGGING_RULES turns them on
// (for example QT_LOGGING_RULES="vessara.*=true"), so a user's phone writes
// nothing. What is written has been through redact() first: a field log may be
// pasted anywhere, so no token, signature, password, secret or key is in it.
Q_DECLARE_LOGGING_CATEGORY(vessaraNet)    // "vessara.net": requests and answers
Q_DECLARE_LOGGING_CATEGORY(vessaraPush)   // "vessara.push": the push connection
Q_DECLARE_LOGGING_CATEGORY(vessaraRod)    // "vessara.rod": the rod-control socket
Q_DECLARE_LOGGING_CATEGORY(vessaraVideo)  // "vessara.video": the live picture
Q_DECLARE_LOGGING_CATEGORY(vessaraScreen) // "vessara.screen": screens, dialogs, texts

class Console
{
public:
    static void msg(const QString& text);
    static void msg(const QLoggingCategory& category, const QString& text);

    // text with the value of every credential taken out: name=value pairs of
    // addresses and form bodies, "name": value members of JSON texts (names such
    // as auth_hash, sig, password, secret, token, key), and anywhere in it the
    // values the client holds (the sign-in token, the signing secret, the push
    // key, the social networks' keys) and those given to conceal().
    static QString redact(const QString& text);

    // A credential that redact() must take out wherever it appears, also where
    // it goes by no telling name (a social network's token in its answer).
    static void conceal(const QString& value);
    // Forgets what conceal() was given; for tests.
    static void forgetConcealed();

    static inline const QString HIDDEN = QStringLiteral("***");
};
