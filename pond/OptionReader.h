#pragma once

#include <QCommandLineParser>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The options of a pond program, from its command line or from an INI file
// given with --config whose keys are the option names (so that secrets need
// not appear in the process list). The command line wins over the file.
class OptionReader
{
public:
    struct Option
    {
        const char* name;
        const char* help;
        bool takesValue = true;
    };

    // options must hold "config"; they outlive the reader.
    OptionReader(const QString& description, const Option* options, size_t count);

    // False, with a reason in error, when the file cannot be read. Stops the
    // program for --help or an option it does not know, as QCommandLineParser does.
    bool read(const QStringList& arguments, QString* error);
    QString value(const char* name, const QString& fallback) const;
    bool isSet(const char* name) const;

private:
    QCommandLineParser _parser;
    std::unique_ptr<QSettings> _file;
};
