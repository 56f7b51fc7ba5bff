/*
 * Signs a user in with a token that arrives in a page address, then fetches the user's record with
 * it. authorize() opens the authorize page; parseLocationData() waits for the redirect and keeps
 * the fragment's variables in vkInfo, from which getUserInfo() and onUserAnswer() both take the
 * token. One request object serves the provider, and its handlers disconnect it once the outcome
 * is in, so getUserInfo() has to connect them before it sends.
 */
#include "social/google/OAuthGoogle.h"

#include "social/vk/OAuthVK.h"
#include "utils/url/URLUtils.h"

OAuthGoogle::OAuthGoogle(const QString& clientId, const QString& redirect,
                         const QString& authorizePageAddress, const QString& apiBaseAddress,
                         QObject* parent)
    : ISocialOAuth(PLATFORM, parent), _clientId(clientId), _redirect(redirect),
      _authorizePage(authorizePageAddress), _apiBase(apiBaseAddress), _request(makeRequest())
{
}

QString OAuthGoogle::defaultRedirect()
{
    return OAuthVK::blankPage();
}

QString OAuthGoogle::authorizeAddress() const
{
    // SCOPE is already percent-encoded and goes in as it stands: encoding it again would turn %3A
    // into %253A. The redirect and the client id are not encoded here either.
    return _authorizePage + QStringLiteral("?redirect_uri=") + _redirect +
           QStringLiteral("&response_type=token&client_id=") + _clientId +
           QStringLiteral("&scope=") + SCOPE + QStringLiteral("&state=") + state();
}

void OAuthGoogle::authorize(IHTMLWrapper* wrapper)
{
    if (!checkAppId(_clientId))
        return;
    startFrame(wrapper, PageEvent::PageLoaded, authorizeAddress());
}

void OAuthGoogle::parseLocationData(const QString& location)
{
    if (!URLUtils::samePage(location, _redirect) || !acceptState(location))
        return;
    // The token is looked for first, so a location that carries both a token and a code goes on to
    // the user request.
    if (location.contains(QLatin1String("access_token"))) {
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location, QStringLiteral("#")));
        getUserInfo();
        closeWeb();
    } else if (location.contains(QLatin1String("?code"))) {
        closeWeb();
        dispatchFail(QStringLiteral("Use response_type=token instead response_type=code"));
    } else if (location.contains(QLatin1String("error_description"))) {
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location, QStringLiteral("#")));
        closeWeb();
        dispatchFail(vkInfo.value(QStringLiteral("error_description")).toString(), vkInfo);
    }
}

void OAuthGoogle::getUserInfo()
{
    const QString token = vkInfo.value(QStringLiteral("access_token")).toString();
    conceal(token);
    connect(_request, &OAuthRequest::answered, this, &OAuthGoogle::onUserAnswer,
            Qt::UniqueConnection);
    connect(_request, &OAuthRequest::failed, this, &OAuthGoogle::onFailHandler,
            Qt::UniqueConnection);
    // Without a token an empty address is requested, so the outcome still comes through the
    // handlers connected above.
    if (token.isEmpty())
        _request->get(QString());
    else
        _request->get(_apiBase + METHOD_USERINFO,
                      QJsonObject{{QStringLiteral("access_token"), token}});
}

void OAuthGoogle::onUserAnswer(const QString& body)
{
    _request->disconnect(this, nullptr);
    answerWithRecord(body, QStringLiteral("id"), QStringLiteral("message"),
                     vkInfo.value(QStringLiteral("access_token")).toString());
}

void OAuthGoogle::onFailHandler(const OAuthRequest::Failure& failure)
{
    _request->disconnect(this, nullptr);
    dispatchFail(failure.description, failureRecord(failure));
}
