#pragma once

#include "social/ISocialOAuth.h"

#include <QJsonObject>
#include <QString>

// VK's sign-in, OAuth 2.0 implicit grant: the authorize page redirects to the
// blank page with the token in the fragment; the user's record is then read
// with "users.get" and, when it names a city, the city's name with
// "places.getCityById". One API request is under way at a time. Besides the
// redirect page, only the authorize server's pages are looked at: one of them
// may be fetched again in the background, to read the network's refusal.
class OAuthVK : public ISocialOAuth
{
    Q_OBJECT
public:
    static inline const QString PLATFORM = QStringLiteral("Vkontakte");
    static inline const QString METHOD_USERS_GET = QStringLiteral("users.get");
    static inline const QString METHOD_PLACES_GET_CITY_BYID = QStringLiteral("places.getCityById");
    // The network's own servers; a deployment's settings may name others.
    static inline const QString OAUTH_SERVER = QStringLiteral("https://oauth.vk.com");
    static inline const QString API_SERVER = QStringLiteral("https://api.vk.com");
    // The redirect page of every provider.
    static QString blankPage(const QString& oauthServer = OAUTH_SERVER)
    {
        return oauthServer + QStringLiteral("/blank.html");
    }
    static QString authorizePage(const QString& oauthServer = OAUTH_SERVER)
    {
        return oauthServer + QStringLiteral("/authorize");
    }

    explicit OAuthVK(const QString& appId, const QString& redirect = blankPage(),
                     const QString& authorizePageAddress = authorizePage(),
                     const QString& apiServer = API_SERVER, QObject* parent = nullptr);

    void authorize(IHTMLWrapper* wrapper) override;

    // The first page: the authorize page with the application's request.
    QString authorizeAddress() const;

    // What the redirect's fragment held, and the user's record.
    QJsonObject vkInfo;
    QJsonObject userInfo;

protected:
    void parseLocationData(const QString& location) override;

private:
    void getUserInfo();
    void getUserLocation(const QString& city);
    void onUserAnswer(const QString& body);
    void onCityAnswer(const QString& body);
    void onFailHandler(const OAuthRequest::Failure& failure);

    QString _appId;
    QString _redirect;
    QString _authorizePage;
    QString _apiServer;
    OAuthRequest* _request;
    OAuthRequest* _pageFetch;
};
