#pragma once

#include <QString>

// The social networks' applications of one test run: ids and keys made up
// afresh in the shapes the networks use, given to the pond (lines of its
// settings file) and to the client (its settings in AppConfig).
struct SocialApps
{
    SocialApps();

    QString vkAppID;
    QString okAppID;
    QString okSecretID;
    QString okAppKEY;
    QString googleAppID;
    QString mailruAppID;
    QString mailruSecretID;
    QString twitterAppID;
    QString twitterSecretID;

    QString pondConfig() const;
    // The client's ids and keys, and its servers pointed at the pond's
    // stand-ins on that port.
    void applyToClient(quint16 socialPort) const;
};
