/*
 * Fills the settings from the INI file and makes up a random text for each id or secret the file
 * lacks. The port is checked first, so a bad one fails before any id is set. Made-up values differ
 * from one read to the next, so a client has to be given those of the running pond.
 */
#include "SocialSettings.h"

#include <QRandomGenerator>
#include <QSettings>

#include <memory>

namespace {

QString randomText(int length, const char* alphabet)
{
    const int size = int(qstrlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(size)]);
    return out;
}

} // namespace

bool SocialSettings::read(const QString& configFile, QString* error)
{
    std::unique_ptr<QSettings> file;
    if (!configFile.isEmpty())
        file = std::make_unique<QSettings>(configFile, QSettings::IniFormat);
    // An empty entry counts as missing: "vk-app-id=" yields seven random digits. The length and
    // alphabet bind only made-up values; a text from the file is taken as it is.
    auto value = [&](const char* key, int length, const char* alphabet) {
        const QString name = QLatin1String(key);
        if (file && file->contains(name) && !file->value(name).toString().isEmpty())
            return file->value(name).toString();
        return randomText(length, alphabet);
    };
    if (file && file->contains(QStringLiteral("social-port"))) {
        bool ok = false;
        const uint p = file->value(QStringLiteral("social-port")).toString().toUInt(&ok);
        // The upper limit guards the narrowing below, where 65536 would become 0, meaning any free
        // port.
        if (!ok || p > 65535) {
            *error = QStringLiteral("social-port must be a number from 0 to 65535");
            return false;
        }
        port = quint16(p);
    }
    const char* digits = "0123456789";
    const char* upperHex = "0123456789ABCDEF";
    const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char* mixed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    vkAppId = value("vk-app-id", 7, digits);
    okAppId = value("ok-app-id", 9, digits);
    okAppSecret = value("ok-app-secret", 24, upperHex);
    okAppKey = value("ok-app-key", 17, upper);
    googleClientId = value("google-client-id", 24, mixed);
    mailruAppId = value("mailru-app-id", 6, digits);
    mailruSecret = value("mailru-secret", 32, "0123456789abcdef");
    twitterConsumerKey = value("twitter-consumer-key", 25, mixed);
    twitterConsumerSecret = value("twitter-consumer-secret", 50, mixed);
    return true;
}
