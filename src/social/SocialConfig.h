#pragma once

#include <QString>

// The social networks' application ids and keys, handed to the providers.
// Settings of the deployment: never shown, never logged.
struct SocialConfig
{
    QString vkAppID;
    QString okAppID;
    QString okSecretID;
    QString okAppKEY;
    QString mailruAppID;
    QString mailruSecretID;
    QString twitterAppID;
    QString twitterSecretID;
    QString googleAppID;
};
