#pragma once

#include "social/ISocialOAuth.h"

#include <QJsonObject>
#include <QString>

// Mailru's sign-in, OAuth 2.0 implicit grant: the authorize page redirects to
// the blank page with the token in the fragment; the user's record is then
// read from the platform API with a signed "users.getInfo". A refusal page
// is not recognised: it stays open until the user closes it.
class OAuthMailRu : public ISocialOAuth
{
    Q_OBJECT
public:
    static inline const QString PLATFORM = QStringLiteral("Mailru");
    static inline const QString METHOD_USERS_GETINFO = QStringLiteral("users.getInfo");
    static inline const QString OAUTH_SERVER = QStringLiteral("https://connect.mail.ru");
    static inline const QString API_SERVER = QStringLiteral("https://www.appsmail.ru");
    static QString authorizePage(const QString& oauthServer = OAUTH_SERVER)
    {
        return oauthServer + QStringLiteral("/oauth/authorize");
    }
    static QString apiAddress(const QString& apiServer = API_SERVER)
    {
        return apiServer + QStringLiteral("/platform/api");
    }

    OAuthMailRu(const QString& appId, const QString& secretKey,
                const QString& redirect = defaultRedirect(),
                const QString& authorizePageAddress = authorizePage(),
                const QString& apiAddressValue = apiAddress(), QObject* parent = nullptr);

    void authorize(IHTMLWrapper* wrapper) override;
    QString authorizeAddress() const;

    // The MD5 of the request's parameters other than "sig", in name order,
    // each name=value, joined without separators, followed by the secret key.
    static QString getSign(const QString& appId, const QString& method, const QString& sessionKey,
                           const QString& secretKey);

    // What the redirect's fragment held.
    QJsonObject vkInfo;

protected:
    void parseLocationData(const QString& location) override;

private:
    static QString defaultRedirect();
    void getUserInfo(const QString& accessToken);
    void onUserAnswer(const QString& body);
    void onFailHandler(const OAuthRequest::Failure& failure);

    QString _appId;
    QString _secretKey;
    QString _redirect;
    QString _authorizePage;
    QString _apiAddress;
    OAuthRequest* _request;
};
