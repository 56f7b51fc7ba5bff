#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

class QHttpServerRequest;

// One request to a stand-in network: its parameters from the query and, for
// a form POST, the body, decoded as browsers encode them ("+" is a space),
// in the order they came, repeats included.
struct SocialCall
{
    QString method;
    QString path;
    QString origin; // scheme://host:port the client addressed
    QList<QPair<QString, QString>> params;
    QByteArray query;          // the query as it came, undecoded
    QByteArray acceptLanguage; // the header as it came

    static SocialCall from(const QHttpServerRequest& request);
    bool has(const QString& name) const;
    // The first value of name; empty when absent.
    QString value(const QString& name) const;
    // The language the caller's browser asks for: "ru", "ua" or "en".
    QString lang() const;
};

// What a stand-in answers: a status, a body of a type, maybe a redirect.
// A held reply is answered only when the test lets it go.
struct SocialReply
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QByteArray location;
    bool hold = false;

    static SocialReply json(const QJsonDocument& document, int status = 200);
    static SocialReply html(const QString& page, int status = 200);
    static SocialReply form(const QString& text, int status = 200);
    static SocialReply redirect(const QString& url);
    static SocialReply unavailable();
    static SocialReply notJson();
    static SocialReply held();
};

namespace social {

// A random lower-case hexadecimal text of n characters.
QString randomHex(int n);
QString md5Hex(const QString& text);
// Equal texts, compared in the same time whatever the guess.
bool sameSecret(const QString& expected, const QString& given);
QString htmlEscaped(const QString& text);
// Percent-encoding for the redirects the stand-ins build.
QString encoded(const QString& value);

// The consent page, in lang ("ru", "ua" or "en"): the network asks its
// signed-in user whether the application may have their profile. The form
// posts the hidden fields and the button pressed (decision = allow or deny)
// to action.
QString consentPage(const QString& network, const QString& userName, const QString& action,
                    const QList<QPair<QString, QString>>& hidden, const QString& lang);
// A page of the network, in lang, saying that the request cannot be served;
// the message is the network's own and stays as it is.
QString errorPage(const QString& network, const QString& message,
                  const QString& lang = QStringLiteral("en"));

} // namespace social
