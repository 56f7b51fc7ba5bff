#pragma once

#include "platform/pusher/PusherOptions.h"

#include <QString>
#include <QStringList>

// The application-wide configuration. Deployment settings (addresses, keys, the
// signing secret) come from INI settings files read once at start, each over
// the one before: the one compiled into the client, the system's
// (/etc/xdg/vessara/vessara.ini), the user's (~/.config/vessara/vessara.ini),
// then one given on the command line. Nothing here is ever written back,
// logged or shown.
class AppConfig
{
public:
    // Deployment settings, one INI key each, named as here.
    static inline QString PHP_SERVER = QStringLiteral("http://127.0.0.1:8080");
    static inline QString VIDEO_URL = QStringLiteral("rtmp://127.0.0.1:1935/flvplayback");
    static inline QString SERVER = QStringLiteral("127.0.0.1");
    static inline int PORT = 5555;
    static inline QString DOMAIN_POLICY_PATH = QStringLiteral("127.0.0.1");
    static inline QString PUSHER_KEY;
    static inline QString PUSHER_HOST = QStringLiteral("127.0.0.1");
    static inline int PUSHER_PORT = 80;
    static inline bool PUSHER_ENCRYPTED = false;
    static inline QString SECRET_KEY;
    // Sign-in sends the login and password in the query of a GET: over plain
    // http to another machine anyone on the way reads them. Such a service
    // address is refused unless this is set.
    static inline bool ALLOW_PLAIN_HTTP = false;
    // Social networks: application ids and keys.
    static inline QString vkAppID;
    static inline QString okAppID;
    static inline QString okSecretID;
    static inline QString okAppKEY;
    static inline QString mailruAppID;
    static inline QString mailruSecretID;
    static inline QString twitterAppID;
    static inline QString twitterSecretID;
    static inline QString googleAppID;
    // Their servers: a base address each (scheme, host, port, optional path, no
    // trailing slash); empty means the network's own.
    static inline QString VK_OAUTH_SERVER;
    static inline QString VK_API_SERVER;
    static inline QString OK_OAUTH_SERVER;
    static inline QString OK_API_SERVER;
    static inline QString GOOGLE_OAUTH_SERVER;
    static inline QString GOOGLE_API_SERVER;
    static inline QString MAILRU_OAUTH_SERVER;
    static inline QString MAILRU_API_SERVER;
    static inline QString TWITTER_API_SERVER;

    // Fixed for the build.
    static inline PusherOptions PUSHER_OPTIONS;
    static inline const QString COMMONCHAT_CHANNEL = QStringLiteral("fishing");
    static inline const QStringList supportedLangs = {QStringLiteral("ru"), QStringLiteral("ua")};
    static inline const QString FISHING_CURRENCY = QStringLiteral("VSC");
    static constexpr int applicationWidth = 800;
    static constexpr int applicationHeight = 480;
    static constexpr int VIDEO_INDEX = 1;
    static constexpr int PASS_DELAY = 50;

    // Command codes of the rod-control connection.
    static constexpr int STATUS = 0;
    static constexpr int MOVE_N = 1;
    static constexpr int MOVE_NE = 2;
    static constexpr int MOVE_E = 3;
    static constexpr int MOVE_SE = 4;
    static constexpr int MOVE_S = 5;
    static constexpr int MOVE_SW = 6;
    static constexpr int MOVE_W = 7;
    static constexpr int MOVE_NW = 8;
    static constexpr int PULL = 9;
    static constexpr int RELEASE = 10;
    static constexpr int SERVICE = 11;

    // Start values, computed by the root.
    static inline QString lang;
    static inline double appWidth = 0;
    static inline double appHeight = 0;
    static inline double scaleFactor = 1;

    // Values set while the client runs.
    static inline QString HASH_KEY;
    static inline QString STREAM_NAME = QStringLiteral("rod_04");
    static inline unsigned startX = 0;
    static inline unsigned videoWidth = 0;

    // Endpoint addresses: PHP_SERVER followed by the path.
    static QString CLOSED_URL() { return PHP_SERVER + QStringLiteral("/service/closed"); }
    static QString LANG_URL() { return PHP_SERVER + QStringLiteral("/service/lang/dictionary"); }
    static QString AUTH_URL() { return PHP_SERVER + QStringLiteral("/service/user/app_authorize"); }
    static QString SOCIAL_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/user/ext_authorize");
    }
    static QString REGISTER_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/user/registrate");
    }
    static QString FREE_ROD() { return PHP_SERVER + QStringLiteral("/service/fishing/get_rod"); }
    static QString FISHINGPRICES_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/get_prices");
    }
    static QString START_FISHING_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/start");
    }
    static QString MORE_FISHING_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/more");
    }
    static QString BAITPRICES_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/get_bait_prices");
    }
    static QString BAIT_URL() { return PHP_SERVER + QStringLiteral("/service/fishing/bait"); }
    static QString LURE_URL() { return PHP_SERVER + QStringLiteral("/service/fishing/lure"); }
    static QString DEEPCHANGE_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/deep_change");
    }
    static QString TAKEOFF_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/take_off");
    }
    static QString ATTENTION_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/fishing/attention");
    }
    static QString CHAT_URL() { return PHP_SERVER + QStringLiteral("/service/user/chat"); }
    static QString LOG_URL() { return PHP_SERVER + QStringLiteral("/service/user/log"); }
    static QString CHATHISTORY_URL()
    {
        return PHP_SERVER + QStringLiteral("/service/user/get_chat");
    }
    static QString ONLINE_URL() { return PHP_SERVER + QStringLiteral("/service/online"); }

    // `lang` as the service knows it: "uk" is "ua", anything else but a
    // supported code "en".
    static QString normalisedLang();
    // Normalises `lang` ("uk" becomes "ua", anything else but a supported code
    // "en", for the rest of the run) and returns the dictionary address.
    static QString getLangUrl();
    // The statistics address that carries the token in its path.
    static QString getOnlineUrl();

    // Reads the deployment settings from an INI file. A key the client does not
    // know is reported once on stderr; a missing key keeps its default. Returns
    // false when the file cannot be read. Unknown keys are also listed in `unknown`.
    static bool loadSettings(const QString& path, QStringList* unknown = nullptr);
    // The settings file compiled into the client.
    static QString builtInSettingsPath() { return QStringLiteral(":/settings/vessara.ini"); }
    // Where a deployment's settings file is looked for, relative to a
    // configuration folder.
    static QString deploymentFileName() { return QStringLiteral("vessara/vessara.ini"); }
    // The deployment's settings files there are, in the order they are read:
    // the system's configuration folders (the least preferred first), then
    // the user's.
    static QStringList deploymentFiles();
    // Reads the built-in settings, the deployment's files, then
    // commandLineFile unless empty. False when commandLineFile cannot be used.
    static bool loadAllSettings(const QString& commandLineFile = {});
    // Whether a settings file may steer the client: one that another user could
    // have written (writable by others, or owned by someone other than this
    // user or the administrator) could send the passwords anywhere. why: the
    // reason when it may not.
    static bool isTrustedSettingsFile(const QString& path, QString* why = nullptr);

    // Whether the service's address is refused: plain http to a host other
    // than this machine, while ALLOW_PLAIN_HTTP is not set.
    static bool plainHttpRefused();
    // Whether a service address stays on this machine (127.0.0.0/8, ::1,
    // localhost).
    static bool isLoopbackAddress(const QString& address);
};
