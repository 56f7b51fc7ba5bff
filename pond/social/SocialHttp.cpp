/*
 * Turns a Qt request into a SocialCall and builds the replies, pages and small text helpers that
 * the sign-in classes share. SocialCall::from() flattens the query and a posted form into one list
 * of decoded pairs, which has() and value() search from the front. The SocialReply functions only
 * fill in a reply; sending it is left to the caller. The consent and error pages take their
 * wording from textsFor() and escape the names, messages and fields they are given.
 */
#include "SocialHttp.h"

#include "PondTexts.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Appends the decoded pairs to out and keeps their order and any repeats. "a=1&b&c=x%3Dy+z" gives
// a with "1", b with an empty value, and c with "x=y z".
void addForm(QList<QPair<QString, QString>>& out, const QByteArray& encoded)
{
    for (QByteArray pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Must come before the percent-decoding: a '+' stands for a space, while %2B has to end up
        // as a real plus sign.
        pair.replace('+', ' ');
        // Only the first '=' divides the pair, so "k=a=b" gives k the value "a=b". The split comes
        // before the decoding so that an escaped %3D is not taken for the divider.
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
}

} // namespace

SocialCall SocialCall::from(const QHttpServerRequest& request)
{
    SocialCall call;
    // Any method other than POST is recorded as GET.
    call.method = request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST")
                                                                       : QStringLiteral("GET");
    const QUrl url = request.url();
    call.path = url.path();
    const QByteArray host = request.value("Host");
    call.origin = QStringLiteral("http://") +
                  (host.isEmpty() ? url.host() + QLatin1Char(':') + QString::number(url.port())
                                  : QString::fromLatin1(host));
    // Kept fully encoded because addForm() does the decoding; a %26 inside a value must not turn
    // into a separator before the split. Encoded text is plain ASCII, so toLatin1() loses nothing.
    call.query = url.query(QUrl::FullyEncoded).toLatin1();
    call.acceptLanguage = request.value("Accept-Language");
    // The query goes in before the body. As value() returns the first match, a name given in both
    // places has the query's value.
    addForm(call.params, call.query);
    const QByteArray type = request.value("Content-Type").toLower();
    // A POST without a type counts as a form, and startsWith() lets a trailing "; charset=UTF-8"
    // pass. Other bodies, such as JSON, add no parameters.
    if (call.method == QLatin1String("POST") &&
        (type.isEmpty() || type.startsWith("application/x-www-form-urlencoded")))
        addForm(call.params, request.body());
    return call;
}

// Tells a missing name from an empty value, which value() can't do, since it returns an empty
// string for both.
bool SocialCall::has(const QString& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return true;
    return false;
}

QString SocialCall::value(const QString& name) const
{
    // The first match wins. The signature() methods keep the first of a repeated name too, so a
    // change here would let the signed and the checked values differ.
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return {};
}

QString SocialCall::lang() const
{
    const QString accepted = PondTexts::acceptedLang(acceptLanguage);
    return accepted.isEmpty() ? QStringLiteral("en") : accepted;
}

SocialReply SocialReply::json(const QJsonDocument& document, int status)
{
    SocialReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = document.toJson(QJsonDocument::Compact);
    return r;
}

SocialReply SocialReply::html(const QString& page, int status)
{
    SocialReply r;
    r.status = status;
    // contentType is not set, so it keeps the default that SocialReply declares.
    r.body = page.toUtf8();
    return r;
}

SocialReply SocialReply::form(const QString& text, int status)
{
    SocialReply r;
    r.status = status;
    r.contentType = "application/x-www-form-urlencoded";
    r.body = text.toUtf8();
    return r;
}

// The address is used as given, so callers must have percent-encoded the values they put into it.
SocialReply SocialReply::redirect(const QString& url)
{
    SocialReply r;
    r.status = 302;
    r.location = url.toUtf8();
    r.body = "<html><body>Redirecting</body></html>";
    return r;
}

SocialReply SocialReply::unavailable()
{
    SocialReply r;
    r.status = 503;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "Service Unavailable";
    return r;
}

// Well-formed XML in place of the expected JSON, so a client's JSON parser fails at the first
// character.
SocialReply SocialReply::notJson()
{
    return html(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<response><error>not JSON</error></response>"));
}

SocialReply SocialReply::held()
{
    SocialReply r;
    // Only the hold flag is set; status and body keep their defaults, so the flag has to be looked
    // at before them.
    r.hold = true;
    return r;
}

namespace social {

// Gives n small hex digits drawn from the operating system's random source. Each digit carries 4
// bits, so 40 digits make 160; zero or less gives an empty string.
QString randomHex(int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QLatin1Char("0123456789abcdef"[QRandomGenerator::system()->bounded(16)]);
    return out;
}

// Hashes the UTF-8 form and gives 32 small hex digits. Callers that compare with a received
// signature lower it first.
QString md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool sameSecret(const QString& expected, const QString& given)
{
    const QByteArray a = expected.toUtf8();
    const QByteArray b = given.toUtf8();
    // The loop below reads both arrays by one index, so the lengths must be equal.
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length instead of stopping at the first one, so the
    // time taken does not show where the texts part. For "ab" and "ac" the first step adds 0 and
    // the second 'b' ^ 'c' = 1, so the result is false.
    int difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i) ^ b.at(i);
    return difference == 0;
}

QString htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Escapes the characters that would divide a query: "a&b=c" becomes "a%26b%3Dc".
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

namespace {

// Put into the pages through QLatin1String, so it must stay plain ASCII. The "allow" rule depends
// on the button's id in consentPage().
const char* PAGE_STYLE = R"(
  html,body{margin:0;height:100%;background:#eef1f4;font-family:"DejaVu Sans",sans-serif;color:#1d2733}
  .page{display:flex;flex-direction:column;height:100%;box-sizing:border-box;padding:14px 18px}
  .bar{font-size:13px;color:#5a6775;border-bottom:1px solid #cfd6dd;padding-bottom:8px}
  .bar b{color:#1d2733;font-size:15px}
  .card{flex:1;display:flex;flex-direction:column;justify-content:center}
  h1{font-size:19px;font-weight:normal;margin:0 0 6px}
  p{font-size:14px;margin:0 0 4px;color:#3a4654}
  .who{font-size:14px;margin:10px 0 16px;padding:8px 10px;background:#fff;border:1px solid #d5dbe1;border-radius:4px}
  .buttons{display:flex;gap:12px}
  button{font:inherit;font-size:15px;padding:9px 26px;border-radius:4px;border:1px solid #8895a3;background:#fff;color:#1d2733}
  button#allow{background:#2f6fb0;border-color:#2f6fb0;color:#fff}
)";

// What the pages say, in each language the service speaks.
struct PageTexts
{
    const char* bar;
    const char* question;
    const char* detail;
    const char* signedInAs;
    const char* allow;
    const char* deny;
    const char* wrong;
    // Kept apart from the service's own language name because the two can differ: "ua" is written
    // into the page as "uk", the standard code for Ukrainian.
    const char* htmlLang;
};

// Falls back to English for an unknown or empty name. The tables are static, so the reference
// stays good after the return; their texts are listed in the order of the fields, and a new field
// needs its place in all three.
const PageTexts& textsFor(const QString& lang)
{
    static const PageTexts en{"stand-in sign-in",
                              "Allow the application access?",
                              "It will see your name and your public profile.",
                              "Signed in as",
                              "Allow",
                              "Deny",
                              "Something went wrong",
                              "en"};
    static const PageTexts ru{"вход на стенде",
                              "Разрешить приложению доступ?",
                              "Оно увидит ваше имя и открытый профиль.",
                              "Вы вошли как",
                              "Разрешить",
                              "Отклонить",
                              "Что-то пошло не так",
                              "ru"};
    static const PageTexts ua{"вхід на стенді",
                              "Дозволити застосунку доступ?",
                              "Він побачить ваше ім’я та відкритий профіль.",
                              "Ви увійшли як",
                              "Дозволити",
                              "Відхилити",
                              "Щось пішло не так",
                              "uk"};
    if (lang == QLatin1String("ru"))
        return ru;
    if (lang == QLatin1String("ua"))
        return ua;
    return en;
}

} // namespace

QString consentPage(const QString& network, const QString& userName, const QString& action,
                    const QList<QPair<QString, QString>>& hidden, const QString& lang)
{
    // Put together piece by piece: no text given here is read for placeholders.
    const PageTexts& t = textsFor(lang);
    // toHtmlEscaped() covers the angle brackets, the ampersand and the double quote but not the
    // single quote, so attributes that hold given text must be written in double quotes.
    const QString name = htmlEscaped(network);
    QString page =
        QStringLiteral("<!DOCTYPE html><html lang=\"") + QLatin1String(t.htmlLang) +
        QStringLiteral("\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>") +
        name + QStringLiteral("</title><style>") + QLatin1String(PAGE_STYLE) +
        QStringLiteral("</style></head><body><div class=\"page\"><div class=\"bar\"><b>") + name +
        QStringLiteral("</b> &middot; ") + QString::fromUtf8(t.bar) +
        QStringLiteral("</div><div class=\"card\"><h1>") + QString::fromUtf8(t.question) +
        QStringLiteral("</h1><p>") + QString::fromUtf8(t.detail) +
        QStringLiteral("</p><div class=\"who\">") + QString::fromUtf8(t.signedInAs) +
        QStringLiteral(" <b>") + htmlEscaped(userName) +
        QStringLiteral("</b></div><form method=\"post\" action=\"") + htmlEscaped(action) +
        QStringLiteral("\">");
    // These fields come back with the posted form, so the next step gets the request's parameters
    // without anything being kept here.
    for (const auto& field : hidden)
        page += QStringLiteral("<input type=\"hidden\" name=\"") + htmlEscaped(field.first) +
                QStringLiteral("\" value=\"") + htmlEscaped(field.second) + QStringLiteral("\">");
    // Both buttons share the name "decision", and a browser sends only the one that was pressed,
    // so grant() sees either "allow" or "deny".
    page += QStringLiteral("<div class=\"buttons\">"
                           "<button id=\"allow\" name=\"decision\" value=\"allow\">") +
            QString::fromUtf8(t.allow) +
            QStringLiteral("</button><button id=\"deny\" name=\"decision\" value=\"deny\">") +
            QString::fromUtf8(t.deny) +
            QStringLiteral("</button></div></form></div></div></body></html>");
    return page;
}

// Only the heading is translated; the message is shown as the caller gave it, after escaping.
QString errorPage(const QString& network, const QString& message, const QString& lang)
{
    const PageTexts& t = textsFor(lang);
    const QString name = htmlEscaped(network);
    return QStringLiteral("<!DOCTYPE html><html lang=\"") + QLatin1String(t.htmlLang) +
           QStringLiteral("\"><head><meta charset=\"utf-8\"><title>") + name +
           QStringLiteral("</title><style>") + QLatin1String(PAGE_STYLE) +
           QStringLiteral("</style></head><body><div class=\"page\"><div class=\"bar\"><b>") +
           name + QStringLiteral("</b></div><div class=\"card\"><h1>") +
           QString::fromUtf8(t.wrong) + QStringLiteral("</h1><p id=\"error\">") +
           htmlEscaped(message) + QStringLiteral("</p></div></div></body></html>");
}

} // namespace social
