#pragma once

#include "social/ISocialOAuth.h"

#include <QJsonObject>
#include <QString>

// Google's sign-in, OAuth 2.0 implicit grant: the authorize page redirects to
// the blank page with the token in the fragment; the user's record is then
// read with "userinfo".
class OAuthGoogle : public ISocialOAuth
{
    Q_OBJECT
public:
    static inline const QString PLATFORM = QStringLiteral("Google");
    static inline const QString METHOD_USERINFO = QStringLiteral("userinfo");
    static inline const QString OAUTH_SERVER = QStringLiteral("https://accounts.google.com");
    static inline const QString API_SERVER = QStringLiteral("https://www.googleapis.com");
    // The scopes are names on Google's own server, wherever the API is reached.
    static inline const QString SCOPE =
        QStringLiteral("https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email+"
                       "https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.profile");
    static QString authorizePage(const QString& oauthServer = OAUTH_SERVER)
    {
        return oauthServer + QStringLiteral("/o/oauth2/auth");
    }
    static QString apiBase(const QString& apiServer = API_SERVER)
    {
        return apiServer + QStringLiteral("/oauth2/v1/");
    }

    explicit OAuthGoogle(const QString& clientId, const QString& redirect = defaultRedirect(),
                         const QString& authorizePageAddress = authorizePage(),
                         const QString& apiBaseAddress = apiBase(), QObject* parent = nullptr);

    void authorize(IHTMLWrapper* wrapper) override;
    QString authorizeAddress() const;

    // What the redirect's fragment held.
    QJsonObject vkInfo;

protected:
    void parseLocationData(const QString& location) override;

private:
    static QString defaultRedirect();
    void getUserInfo();
    void onUserAnswer(const QString& body);
    void onFailHandler(const OAuthRequest::Failure& failure);

    QString _clientId;
    QString _redirect;
    QString _authorizePage;
    QString _apiBase;
    OAuthRequest* _request;
};
