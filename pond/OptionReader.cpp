/*
 * Looks up program options on the command line first, then in an optional INI file, then in the
 * caller's fallback. read() has to run before value() or isSet(), since it parses the arguments
 * and opens the file.
 */
#include "OptionReader.h"

OptionReader::OptionReader(const QString& description, const Option* options, size_t count)
{
    _parser.setApplicationDescription(description);
    _parser.addHelpOption();
    for (size_t i = 0; i < count; ++i) {
        const Option& option = options[i];
        if (option.takesValue)
            _parser.addOption(QCommandLineOption(
                QLatin1String(option.name), QLatin1String(option.help), QStringLiteral("value")));
        else
            _parser.addOption(
                QCommandLineOption(QLatin1String(option.name), QLatin1String(option.help)));
    }
}

bool OptionReader::read(const QStringList& arguments, QString* error)
{
    _parser.process(arguments);
    if (_parser.isSet(QStringLiteral("config"))) {
        _file = std::make_unique<QSettings>(_parser.value(QStringLiteral("config")),
                                            QSettings::IniFormat);
        if (_file->status() != QSettings::NoError) {
            *error = QStringLiteral("cannot read the config file");
            return false;
        }
    }
    return true;
}

// With port=80 in the file and --port 90 on the command line, the result is 90; with neither, it
// is fallback.
QString OptionReader::value(const char* name, const QString& fallback) const
{
    const QString key = QLatin1String(name);
    if (_parser.isSet(key))
        return _parser.value(key);
    if (_file && _file->contains(key))
        return _file->value(key).toString();
    return fallback;
}

bool OptionReader::isSet(const char* name) const
{
    // Asks the command line alone; a key set just in the file gives false.
    return _parser.isSet(QLatin1String(name));
}
