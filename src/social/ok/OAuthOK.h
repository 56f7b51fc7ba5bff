#pragma once

#include "social/ISocialOAuth.h"

#include <QJsonObject>
#include <QString>

// Odnoklassniki's sign-in, OAuth 2.0 authorization-code grant: the authorize
// page redirects to the blank page with a code in the query; the code is
// exchanged for a token ("token.do"), and the user's record is read with a
// signed "fb.do" call of "users.getCurrentUser". The provider follows the web
// view's location changes, not its loaded pages.
class OAuthOK : public ISocialOAuth
{
    Q_OBJECT
public:
    static inline const QString PLATFORM = QStringLiteral("Odnoklassniki");
    static inline const QString METHOD_TOKEN_DO = QStringLiteral("token.do");
    static inline const QString METHOD_FB_DO = QStringLiteral("fb.do");
    static inline const QString METHOD_USERS_GET_CURRENT_USER =
        QStringLiteral("users.getCurrentUser");
    static inline const QString OAUTH_SERVER = QStringLiteral("https://connect.ok.ru");
    static inline const QString API_SERVER = QStringLiteral("https://api.ok.ru");
    static QString authorizePage(const QString& oauthServer = OAUTH_SERVER)
    {
        return oauthServer + QStringLiteral("/oauth/authorize");
    }

    OAuthOK(const QString& appId, const QString& secretKey, const QString& applicationKey,
            const QString& redirect = defaultRedirect(),
            const QString& authorizePageAddress = authorizePage(),
            const QString& apiServer = API_SERVER, QObject* parent = nullptr);

    void authorize(IHTMLWrapper* wrapper) override;
    QString authorizeAddress() const;

    // The signature of a user request: the MD5 of "application_key=" + key +
    // "format=" + format + "method=" + method, followed by the MD5 of the token
    // and the application's secret key.
    static QString getSign(const QString& applicationKey, const QString& format,
                           const QString& method, const QString& accessToken,
                           const QString& secretKey);

    // The variables of the request under way: the token request's, then the
    // user request's.
    QJsonObject vkInfo;

protected:
    void parseLocationData(const QString& location) override;

private:
    static QString defaultRedirect();
    void requestAccessToken();
    void onRequestAccesTokenHandler(const QString& body);
    void getUserInfo(const QString& accessToken);
    void onUserAnswer(const QString& body);
    void onFailHandler(const OAuthRequest::Failure& failure);

    QString _appId;
    QString _secretKey;
    QString _applicationKey;
    QString _redirect;
    QString _authorizePage;
    QString _apiServer;
    OAuthRequest* _request = nullptr;
    QString _accessToken;
};
