#pragma once

#include <QString>

// The stand-in networks' own settings: their port and the applications they
// know (the client's ids and keys). Read from the pond's --config INI file;
// a value missing there is made up at random, so nothing is built in and a
// client without the run's settings is refused.
struct SocialSettings
{
    quint16 port = 0; // 0: any free port
    QString vkAppId;
    QString okAppId;
    QString okAppSecret;
    QString okAppKey;
    QString googleClientId;
    QString mailruAppId;
    QString mailruSecret;
    QString twitterConsumerKey;
    QString twitterConsumerSecret;

    // False with a reason when the file names a port that is not one.
    bool read(const QString& configFile, QString* error);
};
