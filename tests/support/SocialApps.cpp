/*
 * Makes up one set of ids and keys on construction and hands the same set to both sides, as
 * settings lines from pondConfig() and as AppConfig values from applyToClient(). Both have to come
 * from the same object, as another one holds other values. The AppConfig values are shared by the
 * whole process and stay until something sets them again.
 */
#include "SocialApps.h"

#include "config/AppConfig.h"

#include <QRandomGenerator>

namespace {

// Characters may repeat; bounded(size) gives 0 to size - 1, so the terminating zero is not picked.
QString randomText(int length, const char* alphabet)
{
    const int size = int(qstrlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(size)]);
    return out;
}

const char* DIGITS = "0123456789";
const char* MIXED = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

// The fixed first digit keeps a numeric id from starting with zero: 5 and the random 042917 give
// the seven-digit 5042917.
SocialApps::SocialApps()
    : vkAppID(QLatin1Char('5') + randomText(6, DIGITS)),
      okAppID(QLatin1Char('1') + randomText(8, DIGITS)),
      okSecretID(randomText(24, "0123456789ABCDEF")),
      okAppKEY(randomText(17, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")),
      googleAppID(randomText(12, DIGITS) + QStringLiteral(".apps.example")),
      mailruAppID(QLatin1Char('7') + randomText(5, DIGITS)),
      mailruSecretID(randomText(32, "0123456789abcdef")),
      // Characters that OAuth 1.0a signing must encode, so a slip shows.
      twitterAppID(randomText(21, MIXED)), twitterSecretID(randomText(30, MIXED) + "!*'()~")
{
}

QString SocialApps::pondConfig() const
{
    // The secret needs no escaping inside its quotes, as its characters include neither a double
    // quote nor a backslash.
    return QStringLiteral("vk-app-id=%1\nok-app-id=%2\nok-app-secret=%3\nok-app-key=%4\n"
                          "google-client-id=%5\nmailru-app-id=%6\nmailru-secret=%7\n"
                          "twitter-consumer-key=%8\n")
               .arg(vkAppID, okAppID, okSecretID, okAppKEY, googleAppID, mailruAppID,
                    mailruSecretID, twitterAppID) +
           // Quoted: the INI reader would take the characters of the secret apart.
           QStringLiteral("twitter-consumer-secret=\"%1\"\n").arg(twitterSecretID);
}

void SocialApps::applyToClient(quint16 socialPort) const
{
    AppConfig::vkAppID = vkAppID;
    AppConfig::okAppID = okAppID;
    AppConfig::okSecretID = okSecretID;
    AppConfig::okAppKEY = okAppKEY;
    AppConfig::googleAppID = googleAppID;
    AppConfig::mailruAppID = mailruAppID;
    AppConfig::mailruSecretID = mailruSecretID;
    AppConfig::twitterAppID = twitterAppID;
    AppConfig::twitterSecretID = twitterSecretID;
    // One port serves all the networks, told apart by the first part of the path.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(socialPort);
    AppConfig::VK_OAUTH_SERVER = base + QStringLiteral("/vk/oauth");
    AppConfig::VK_API_SERVER = base + QStringLiteral("/vk/api");
    AppConfig::OK_OAUTH_SERVER = base + QStringLiteral("/ok/connect");
    AppConfig::OK_API_SERVER = base + QStringLiteral("/ok/api");
    AppConfig::GOOGLE_OAUTH_SERVER = base + QStringLiteral("/google/accounts");
    AppConfig::GOOGLE_API_SERVER = base + QStringLiteral("/google/apis");
    AppConfig::MAILRU_OAUTH_SERVER = base + QStringLiteral("/mailru/connect");
    AppConfig::MAILRU_API_SERVER = base + QStringLiteral("/mailru/api");
    AppConfig::TWITTER_API_SERVER = base + QStringLiteral("/twitter");
}
