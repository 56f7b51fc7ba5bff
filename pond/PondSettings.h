#pragma once

#include <QString>
#include <QStringList>

// What one run of the pond is told at start: from the command line, or from an
// INI file given with --config whose keys are the option names (so secrets
// need not appear in the process list). The command line wins over the file.
struct PondSettings
{
    quint16 httpPort = 0; // 0: any free port
    quint16 rodPort = 0;
    QString secret;     // request-signing secret of the two sign-in calls
    QString adminToken; // empty: the admin endpoints refuse everything
    QString publicUrl;  // the address clients use for the pond; default http://127.0.0.1:PORT
    QString soketiHost = QStringLiteral("127.0.0.1");
    quint16 soketiPort = 0; // 0: pushes are dropped
    QString soketiAppId;
    QString soketiKey;
    QString soketiSecret;
    double minuteSeconds = 60; // real seconds per minute of fishing time
    int rods = 4;
    // A fish bites this long after the float settles (real seconds); 0 for never.
    int biteMinSeconds = 40;
    int biteMaxSeconds = 150;
    QString readyFile;
    QString configFile; // the --config file, if any, for settings kept elsewhere
    bool printPorts = false;

    // Fills the settings from the arguments; false with a reason in error
    // when they are not usable.
    bool parse(const QStringList& arguments, QString* error);
};
