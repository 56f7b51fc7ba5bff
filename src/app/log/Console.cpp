#include "app/log/Console.h"

#include "config/AppConfig.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <utility>

Q_LOGGING_CATEGORY(vessaraNet, "vessara.net", QtWarningMsg)
Q_LOGGING_CATEGORY(vessaraPush, "vessara.push", QtWarningMsg)
Q_LOGGING_CATEGORY(vessaraRod, "vessara.rod", QtWarningMsg)
Q_LOGGING_CATEGORY(vessaraVideo, "vessara.video", QtWarningMsg)
Q_LOGGING_CATEGORY(vessaraScreen, "vessara.screen", QtWarningMsg)

namespace {

// Names under which the service, the push service and the social networks carry
// credentials, in parameters and in JSON members alike.
const QString SECRET_NAMES = QStringLiteral(
    "auth_hash|hash|sig|signature|oauth_signature|password|confirm_password|pass|passwd|secret|"
    "secret_key|client_secret|app_secret|consumer_secret|oauth_token_secret|session_secret_key|"
    "token|access_token|refresh_token|oauth_token|oauth_verifier|session_key|key|app_key|"
    "api_key|application_key|consumer_key|auth");
// An OAuth code travels as a parameter only; in JSON a "code" is a network's
// error number, which a log is for. A code the client was handed is one of
// the values it holds and goes wherever it appears.
const QString PARAMETER_NAMES = SECRET_NAMES + QStringLiteral("|code");

// Shorter values would take out ordinary words and numbers with them.
constexpr int MIN_CONCEALED = 6;

QSet<QString>& concealed()
{
    static QSet<QString> values;
    return values;
}

QString hideParameters(const QString& text)
{
    // name=value up to the end of the parameter, in an address or a form body.
    static const QRegularExpression pair(
        QStringLiteral("(?<![A-Za-z0-9_])(%1)=[^&\\s\"'<>]*").arg(PARAMETER_NAMES),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(pair, QStringLiteral("\\1=") + Console::HIDDEN);
    return out;
}

QString hideJsonMembers(const QString& text)
{
    // "name": "text" (escapes included) or "name": a bare value.
    static const QRegularExpression member(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)")
            .arg(SECRET_NAMES),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(member, QStringLiteral("\\1\"") + Console::HIDDEN + QLatin1Char('"'));
    return out;
}

QString hideValue(QString text, const QString& value)
{
    if (value.size() < MIN_CONCEALED)
        return text;
    text.replace(value, Console::HIDDEN);
    // As it travels in an address or a form body.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (encoded != value)
        text.replace(encoded, Console::HIDDEN, Qt::CaseInsensitive);
    return text;
}

} // namespace

void Console::msg(const QString& text)
{
    msg(vessaraScreen(), text);
}

void Console::msg(const QLoggingCategory& category, const QString& text)
{
    // Nothing is looked at while the category is off.
    qCDebug(category).noquote() << redact(text);
}

QString Console::redact(const QString& text)
{
    QString out = hideJsonMembers(hideParameters(text));
    // The social networks' application ids are the deployment's too.
    const QStringList held{
        AppConfig::HASH_KEY,           AppConfig::SECRET_KEY,   AppConfig::PUSHER_KEY,
        AppConfig::PUSHER_OPTIONS.key, AppConfig::vkAppID,      AppConfig::okAppID,
        AppConfig::okSecretID,         AppConfig::okAppKEY,     AppConfig::mailruAppID,
        AppConfig::mailruSecretID,     AppConfig::twitterAppID, AppConfig::twitterSecretID,
        AppConfig::googleAppID};
    for (const QString& value : held)
        out = hideValue(out, value);
    for (const QString& value : std::as_const(concealed()))
        out = hideValue(out, value);
    return out;
}

void Console::conceal(const QString& value)
{
    if (value.size() >= MIN_CONCEALED)
        concealed().insert(value);
}

void Console::forgetConcealed()
{
    concealed().clear();
}
