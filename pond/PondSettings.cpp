/*
 * Turns the command line, or an INI file it names, into the checked values of one run.
 * OptionReader gathers the raw texts by option name; parse() then converts them field by field,
 * with the header's initial values as defaults. It stops at the first value that is out of range
 * and reports the reason.
 */
#include "PondSettings.h"

#include "OptionReader.h"

#include <iterator>

namespace {

using Option = OptionReader::Option;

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
    {"bite-seconds",
     "Seconds from a still float to a bite: MIN-MAX or N (0: no bites; "
     "default 40-150).",
     true},
    {"ready-file", "Write the chosen ports as JSON into this file once listening.", true},
    {"print-ports", "Print the chosen ports on standard output once listening.", false},
};

// Writes *port only on success. The range is tested before narrowing because 65536 would wrap to
// 0, which stands for any free port.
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

// Fields are assigned as they are read, so after a false return the settings may be partly changed
// and should not be used. error must point to a string, since the refusals below write through it.
bool PondSettings::parse(const QStringList& arguments, QString* error)
{
    OptionReader options(QStringLiteral("Local stand-in for the fishing service."), OPTIONS,
                         std::size(OPTIONS));
    if (!options.read(arguments, error))
        return false;
    if (options.isSet("config"))
        configFile = options.value("config", QString());
    // Each lookup passes the field's present value as the fallback, so a default is changed in the
    // header alone.
    auto value = [&](const char* name, const QString& fallback) {
        return options.value(name, fallback);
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
    printPorts = options.isSet("print-ports");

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
    // The default is put into the same MIN-MAX form, so it takes the same path as a given value.
    const QString bites =
        value("bite-seconds", QStringLiteral("%1-%2").arg(biteMinSeconds).arg(biteMaxSeconds));
    const QStringList range = bites.split(QLatin1Char('-'));
    // Starts true because a single number has no maximum to convert. "40-150" gives 40 and 150,
    // and "30" gives 30 for both. "-5" splits into an empty text and "5", so the minimum fails to
    // convert.
    bool maxOk = true;
    biteMinSeconds = range.value(0).trimmed().toInt(&ok);
    biteMaxSeconds = range.size() == 2 ? range.value(1).trimmed().toInt(&maxOk) : biteMinSeconds;
    if (!ok || !maxOk || range.size() > 2 || biteMinSeconds < 0 ||
        biteMaxSeconds < biteMinSeconds || biteMaxSeconds > 24 * 3600) {
        *error = QStringLiteral("bite-seconds must be N or MIN-MAX, from 0 to 86400 seconds");
        return false;
    }
    if (secret.isEmpty()) {
        *error = QStringLiteral("a request-signing secret is required (--secret)");
        return false;
    }
    return true;
}
