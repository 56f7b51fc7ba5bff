/*
 * Fills the static settings from INI files and derives the language code, the statistics address
 * and the refusal of plain http from them. loadAllSettings() goes from the least preferred file to
 * the most preferred; loadSettings() hands each known key to its setter in settingKeys(), which
 * writes straight into the static member, so a later file replaces just the keys it holds. Each
 * way out of loadSettings() rebuilds PUSHER_OPTIONS, which is a copy of other settings. Plain http
 * is judged after the last file, since the address and ALLOW_PLAIN_HTTP may come from different
 * ones.
 */
#include "config/AppConfig.h"

#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

QString AppConfig::normalisedLang()
{
    // The system's code for Ukrainian is "uk"; the service calls it "ua".
    if (lang == QLatin1String("uk"))
        return QStringLiteral("ua");
    // The comparison is exact: "ru" and "ua" pass, while "RU", "de" and an empty lang all become
    // "en". "en" itself is not in the list and comes out right through this same fallback.
    if (!supportedLangs.contains(lang))
        return QStringLiteral("en");
    return lang;
}

QString AppConfig::getLangUrl()
{
    // Writing the result back does no harm on a repeated call: "uk" becomes "ua", and "ua" stays
    // "ua".
    lang = normalisedLang();
    return LANG_URL() + QStringLiteral("?lang=") + lang;
}

QString AppConfig::getOnlineUrl()
{
    // The token is the service's; encoded so that no character of it can end the
    // parameter or the address.
    return ONLINE_URL() + QStringLiteral("/?auth_hash=") +
           QString::fromLatin1(QUrl::toPercentEncoding(HASH_KEY));
}

namespace {

using Setter = std::function<void(const QVariant&)>;

// The setters made here and below hold a reference to their target, so it must outlive them; the
// static members of AppConfig do.
Setter text(QString& target)
{
    return [&target](const QVariant& v) { target = v.toString(); };
}

// Text that is not a whole int leaves the earlier value in place: " 443 " gives 443, while "443x",
// an empty value or one too large for an int changes nothing.
Setter number(int& target)
{
    return [&target](const QVariant& v) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok)
            target = n;
    };
}

// Unlike number(), this one writes on any text: "Yes" and "1" give true, everything else, "on" and
// an empty value included, gives false. A later file can therefore switch a flag off again.
Setter flag(bool& target)
{
    return [&target](const QVariant& v) {
        const QString s = v.toString().trimmed().toLower();
        target =
            (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes"));
    };
}

// Built on the first call and shared afterwards. Names must match in case, and QSettings puts a
// section's name before its keys, so PORT under a section "net" arrives as "net/PORT" and counts
// as unknown. A new setting needs a line here as well as its member.
const std::map<QString, Setter>& settingKeys()
{
    static const std::map<QString, Setter> keys = {
        {QStringLiteral("PHP_SERVER"), text(AppConfig::PHP_SERVER)},
        {QStringLiteral("VIDEO_URL"), text(AppConfig::VIDEO_URL)},
        {QStringLiteral("STREAM_NAME"), text(AppConfig::STREAM_NAME)},
        {QStringLiteral("SERVER"), text(AppConfig::SERVER)},
        {QStringLiteral("PORT"), number(AppConfig::PORT)},
        {QStringLiteral("DOMAIN_POLICY_PATH"), text(AppConfig::DOMAIN_POLICY_PATH)},
        {QStringLiteral("PUSHER_KEY"), text(AppConfig::PUSHER_KEY)},
        {QStringLiteral("PUSHER_HOST"), text(AppConfig::PUSHER_HOST)},
        {QStringLiteral("PUSHER_PORT"), number(AppConfig::PUSHER_PORT)},
        {QStringLiteral("PUSHER_ENCRYPTED"), flag(AppConfig::PUSHER_ENCRYPTED)},
        {QStringLiteral("SECRET_KEY"), text(AppConfig::SECRET_KEY)},
        {QStringLiteral("ALLOW_PLAIN_HTTP"), flag(AppConfig::ALLOW_PLAIN_HTTP)},
        {QStringLiteral("vkAppID"), text(AppConfig::vkAppID)},
        {QStringLiteral("okAppID"), text(AppConfig::okAppID)},
        {QStringLiteral("okSecretID"), text(AppConfig::okSecretID)},
        {QStringLiteral("okAppKEY"), text(AppConfig::okAppKEY)},
        {QStringLiteral("mailruAppID"), text(AppConfig::mailruAppID)},
        {QStringLiteral("mailruSecretID"), text(AppConfig::mailruSecretID)},
        {QStringLiteral("twitterAppID"), text(AppConfig::twitterAppID)},
        {QStringLiteral("twitterSecretID"), text(AppConfig::twitterSecretID)},
        {QStringLiteral("googleAppID"), text(AppConfig::googleAppID)},
        {QStringLiteral("VK_OAUTH_SERVER"), text(AppConfig::VK_OAUTH_SERVER)},
        {QStringLiteral("VK_API_SERVER"), text(AppConfig::VK_API_SERVER)},
        {QStringLiteral("OK_OAUTH_SERVER"), text(AppConfig::OK_OAUTH_SERVER)},
        {QStringLiteral("OK_API_SERVER"), text(AppConfig::OK_API_SERVER)},
        {QStringLiteral("GOOGLE_OAUTH_SERVER"), text(AppConfig::GOOGLE_OAUTH_SERVER)},
        {QStringLiteral("GOOGLE_API_SERVER"), text(AppConfig::GOOGLE_API_SERVER)},
        {QStringLiteral("MAILRU_OAUTH_SERVER"), text(AppConfig::MAILRU_OAUTH_SERVER)},
        {QStringLiteral("MAILRU_API_SERVER"), text(AppConfig::MAILRU_API_SERVER)},
        {QStringLiteral("TWITTER_API_SERVER"), text(AppConfig::TWITTER_API_SERVER)},
    };
    return keys;
}

// These are copies: a later change to PUSHER_HOST, say, reaches PUSHER_OPTIONS only when this runs
// again. The origin is the service's address, so a file that sets just PHP_SERVER changes the
// options too.
void buildPusherOptions()
{
    AppConfig::PUSHER_OPTIONS.key = AppConfig::PUSHER_KEY;
    AppConfig::PUSHER_OPTIONS.host = AppConfig::PUSHER_HOST;
    AppConfig::PUSHER_OPTIONS.port = AppConfig::PUSHER_PORT;
    AppConfig::PUSHER_OPTIONS.encrypted = AppConfig::PUSHER_ENCRYPTED;
    AppConfig::PUSHER_OPTIONS.origin = AppConfig::PHP_SERVER;
}

} // namespace

// The first check that fails gives the reason. On success why is left as it was, and it may be
// null throughout.
bool AppConfig::isTrustedSettingsFile(const QString& path, QString* why)
{
    // The compiled-in file is the client's own.
    if (path.startsWith(QLatin1Char(':')))
        return true;
    // stat() follows symbolic links, so the owner and mode tested below are those of the file that
    // will be read, not of the link.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (why)
            *why = QStringLiteral("it cannot be read");
        return false;
    }
    if (info.st_mode & S_IWOTH) {
        if (why)
            *why = QStringLiteral("every user may write it");
        return false;
    }
    // For a client running as user 1000, files of users 0 and 1000 pass and one of user 1001 is
    // refused.
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        if (why)
            *why = QStringLiteral("another user owns it");
        return false;
    }
    return true;
}

bool AppConfig::loadSettings(const QString& path, QStringList* unknown)
{
    // A file that is missing or refused changes no setting, but the options are still built, so
    // they match the defaults even if no file is ever read.
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "vessara: settings file not found: %s\n", qPrintable(path));
        buildPusherOptions();
        return false;
    }
    QString why;
    if (!isTrustedSettingsFile(path, &why)) {
        std::fprintf(stderr, "vessara: settings file %s ignored: %s\n", qPrintable(path),
                     qPrintable(why));
        buildPusherOptions();
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    const auto& keys = settingKeys();
    // Kept for this call alone: a key unknown in two files is reported for each of them.
    QSet<QString> reported;
    for (const QString& key : settings.allKeys()) {
        const auto it = keys.find(key);
        if (it == keys.end()) {
            // Only the key's name: its value may be a secret.
            if (!reported.contains(key)) {
                reported.insert(key);
                std::fprintf(stderr, "vessara: unknown setting %s ignored\n", qPrintable(key));
                if (unknown)
                    unknown->append(key);
            }
            continue;
        }
        it->second(settings.value(key));
    }
    buildPusherOptions();
    // The setters have already run by now, so false does not mean that the file had no effect.
    return settings.status() == QSettings::NoError;
}

QStringList AppConfig::deploymentFiles()
{
    // The user's folder comes first in the list, the least preferred of the
    // system's last: read the other way round, so that each overrides the
    // one before.
    QStringList files =
        QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, deploymentFileName());
    std::reverse(files.begin(), files.end());
    return files;
}

bool AppConfig::loadAllSettings(const QString& commandLineFile)
{
    // The results are dropped on purpose: a built-in or deployment file that cannot be used leaves
    // the earlier values standing. Only the file named on the command line decides what is
    // returned.
    loadSettings(builtInSettingsPath());
    for (const QString& file : deploymentFiles())
        loadSettings(file);
    const bool read = commandLineFile.isEmpty() || loadSettings(commandLineFile);
    if (plainHttpRefused())
        // The address itself stays out: it is the deployment's.
        std::fprintf(stderr,
                     "vessara: the service's address is plain http to another machine, which "
                     "would show the password to anyone on the way; sign-in is refused (use "
                     "https, or set ALLOW_PLAIN_HTTP=true)\n");
    return read;
}

bool AppConfig::isLoopbackAddress(const QString& address)
{
    // QUrl gives the host in lower case and without the brackets of an IPv6 address. Without a
    // scheme there is no host to find: "localhost:8080" is read as scheme "localhost", so the
    // answer is false.
    const QString host = QUrl(address).host();
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost"))
        return true;
    // QHostAddress parses numeric addresses and looks no names up, so any name but localhost gives
    // a null address and counts as another machine.
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

bool AppConfig::plainHttpRefused()
{
    const QUrl service(PHP_SERVER);
    return service.scheme() == QLatin1String("http") && !isLoopbackAddress(PHP_SERVER) &&
           !ALLOW_PLAIN_HTTP;
}
