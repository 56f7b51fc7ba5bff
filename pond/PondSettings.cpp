#include "PondSettings.h"

#include <QCommandLineParser>
#include <QSettings>

#include <memory>

namespace {

struct Option
{
    const char* name;
    const char* help;
    bool takesValue;
};

const Option OPTIONS[] = {
    {"config", "INI file with any of these options as keys.", true},
    {"http-port", "Port of the HTTP API (0: any free port).", true},
    {"rod-port", "Port of the rod-control server (0: any free port).", true},
    {"secret", "Request-signing secret of the sign-in calls.", true},
    {"admin-token", "Token the admin endpoints require.", true},
    {"public-url", "Address clients use for the pond (default http://127.0.0.1:PORT).", true},
    {"soketi-host", "Host of soketi's HTTP API.", true},
    {"soketi-port", "Port of soketi's HTTP API (0: pushes are dropped).", true},
    {"soketi-app-id", "soketi application id.", true},
    {"soketi-key", "soketi application key.", true},
    {"soketi-secret", "soketi application secret.", true},
    {"minute-seconds", "Real seconds per minute of fishing time (default 60).", true},
    {"rods", "Number of rods (1-99, default 4).", true},
    {"ready-file", "Write the chosen ports as JSON into this file once listening.", true},
    {"print-ports", "Print the chosen ports on standard output once listening.", false},
};

bool readPort(const QString& text, quint16* port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

bool PondSettings::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the fishing service."));
    parser.addHelpOption();
    for (const Option& option : OPTIONS) {
        if (option.takesValue)
            parser.addOption(QCommandLineOption(
                QLatin1String(option.name), QLatin1String(option.help), QStringLiteral("value")));
        else
            parser.addOption(
                QCommandLineOption(QLatin1String(option.name), QLatin1String(option.help)));
    }
    parser.process(arguments);

    std::unique_ptr<QSettings> file;
    if (parser.isSet(QStringLiteral("config"))) {
        configFile = parser.value(QStringLiteral("config"));
        file = std::make_unique<QSettings>(parser.value(QStringLiteral("config")),
                                           QSettings::IniFormat);
        if (file->status() != QSettings::NoError) {
            *error = QStringLiteral("cannot read the config file");
            return false;
        }
    }
    auto value = [&](const char* name, const QString& fallback) {
        const QString key = QLatin1String(name);
        if (parser.isSet(key))
            return parser.value(key);
        if (file && file->contains(key))
            return file->value(key).toString();
        return fallback;
    };

    if (!readPort(value("http-port", QString::number(httpPort)), &httpPort) ||
        !readPort(value("rod-port", QString::number(rodPort)), &rodPort) ||
        !readPort(value("soketi-port", QString::number(soketiPort)), &soketiPort)) {
        *error = QStringLiteral("a port must be a number from 0 to 65535");
        return false;
    }
    secret = value("secret", secret);
    adminToken = value("admin-token", adminToken);
    publicUrl = value("public-url", publicUrl);
    soketiHost = value("soketi-host", soketiHost);
    soketiAppId = value("soketi-app-id", soketiAppId);
    soketiKey = value("soketi-key", soketiKey);
    soketiSecret = value("soketi-secret", soketiSecret);
    readyFile = value("ready-file", readyFile);
    printPorts = parser.isSet(QStringLiteral("print-ports"));

    bool ok = false;
    minuteSeconds = value("minute-seconds", QString::number(minuteSeconds)).toDouble(&ok);
    if (!ok || !(minuteSeconds >= 0.001 && minuteSeconds <= 3600)) {
        *error = QStringLiteral("minute-seconds must lie between 0.001 and 3600");
        return false;
    }
    rods = value("rods", QString::number(rods)).toInt(&ok);
    if (!ok || rods < 1 || rods > 99) {
        *error = QStringLiteral("rods must lie between 1 and 99");
        return false;
    }
    if (secret.isEmpty()) {
        *error = QStringLiteral("a request-signing secret is required (--secret)");
        return false;
    }
    return true;
}
