/*
 * Signs a user in with a code that is traded for a token, then reads the user's record with that
 * token. parseLocationData() takes the code from the redirect and starts a chain on one request
 * object: requestAccessToken(), onRequestAccesTokenHandler(), getUserInfo(), onUserAnswer(). Both
 * requests connect their own answer handler, and the token step removes its handler before the
 * next is connected, so that an answer reaches only the step it belongs to. vkInfo is rebuilt for
 * each request, while _accessToken keeps the token for the final result.
 */
#include "social/ok/OAuthOK.h"

#include "social/vk/OAuthVK.h"
#include "utils/url/URLUtils.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace {

QString md5(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

OAuthOK::OAuthOK(const QString& appId, const QString& secretKey, const QString& applicationKey,
                 const QString& redirect, const QString& authorizePageAddress,
                 const QString& apiServer, QObject* parent)
    : ISocialOAuth(PLATFORM, parent), _appId(appId), _secretKey(secretKey),
      _applicationKey(applicationKey), _redirect(redirect), _authorizePage(authorizePageAddress),
      _apiServer(apiServer)
{
}

QString OAuthOK::defaultRedirect()
{
    return OAuthVK::blankPage();
}

QString OAuthOK::authorizeAddress() const
{
    return _authorizePage + QStringLiteral("?client_id=") + _appId +
           QStringLiteral("&response_type=code&redirect_uri=") + _redirect +
           QStringLiteral("&layout=m&state=") + state();
}

void OAuthOK::authorize(IHTMLWrapper* wrapper)
{
    startFrame(wrapper, PageEvent::LocationChanged, authorizeAddress());
}

QString OAuthOK::getSign(const QString& applicationKey, const QString& format,
                         const QString& method, const QString& accessToken,
                         const QString& secretKey)
{
    // For key K, token t and secret s the hashed text is
    // "application_key=Kformat=JSONmethod=users.getCurrentUser" followed by the 32 hex digits of
    // md5("ts"). The token enters only through that inner hash, though getUserInfo() sends it as a
    // variable of its own.
    return md5(QStringLiteral("application_key=") + applicationKey + QStringLiteral("format=") +
               format + QStringLiteral("method=") + method + md5(accessToken + secretKey));
}

void OAuthOK::parseLocationData(const QString& location)
{
    if (!URLUtils::samePage(location, _redirect) || !acceptState(location))
        return;
    // With the question mark in the pattern, the code is found only as the first variable of the
    // query.
    if (location.contains(QLatin1String("?code="))) {
        // Whatever else the redirect carries goes on with the code.
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location));
        conceal(vkInfo.value(QStringLiteral("code")).toString());
        // Inserted after the decoding, because insert() replaces a value of the same name: a
        // client_id in the redirect cannot displace the application's own.
        vkInfo.insert(QStringLiteral("redirect_uri"), _redirect);
        vkInfo.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        vkInfo.insert(QStringLiteral("client_id"), _appId);
        vkInfo.insert(QStringLiteral("client_secret"), _secretKey);
        // The failed connection is set up once, together with the request object, and covers both
        // the token request and the user request.
        if (!_request) {
            _request = makeRequest();
            connect(_request, &OAuthRequest::failed, this, &OAuthOK::onFailHandler);
        }
        requestAccessToken();
        closeWeb();
    } else if (location.contains(QLatin1String("?error="))) {
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location));
        closeWeb();
        dispatchFail(vkInfo.value(QStringLiteral("error")).toString(), vkInfo);
    }
}

void OAuthOK::requestAccessToken()
{
    connect(_request, &OAuthRequest::answered, this, &OAuthOK::onRequestAccesTokenHandler,
            Qt::UniqueConnection);
    _request->post(_apiServer + QStringLiteral("/oauth/") + METHOD_TOKEN_DO, vkInfo);
}

void OAuthOK::onRequestAccesTokenHandler(const QString& body)
{
    // Only this handler is cut. The failed connection has to survive, as getUserInfo() sends its
    // request on the same object; left connected, this handler would also receive the user's
    // record.
    disconnect(_request, &OAuthRequest::answered, this, &OAuthOK::onRequestAccesTokenHandler);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // The answer [1] parses without an error, so the message is then "not a JSON object" and
        // errorID is 0; a syntax error gives Qt's own text and code.
        const QString message = error.error != QJsonParseError::NoError
                                    ? error.errorString()
                                    : QStringLiteral("not a JSON object");
        dispatchFail(
            message,
            QJsonObject{{QStringLiteral("errorID"), int(error.error)},
                        {QStringLiteral("message"), message},
                        {QStringLiteral("name"), QStringLiteral("SyntaxError")},
                        {QStringLiteral("stackTrace"), QString()},
                        {QStringLiteral("all"),
                         QStringLiteral("Token answer unreadable at offset %1").arg(error.offset)},
                        {QStringLiteral("data"), body}});
        return;
    }
    const QJsonObject answer = doc.object();
    if (answer.contains(QStringLiteral("access_token"))) {
        getUserInfo(answer.value(QStringLiteral("access_token")).toString());
        return;
    }
    if (answer.contains(QStringLiteral("error")))
        dispatchFail(answer.value(QStringLiteral("error_description")).toString(), answer);
}

void OAuthOK::getUserInfo(const QString& accessToken)
{
    _accessToken = accessToken;
    conceal(accessToken);
    const QString format = QStringLiteral("JSON");
    vkInfo = QJsonObject{
        {QStringLiteral("method"), METHOD_USERS_GET_CURRENT_USER},
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("format"), format},
        {QStringLiteral("application_key"), _applicationKey},
        {QStringLiteral("sig"),
         getSign(_applicationKey, format, METHOD_USERS_GET_CURRENT_USER, accessToken, _secretKey)},
    };
    connect(_request, &OAuthRequest::answered, this, &OAuthOK::onUserAnswer, Qt::UniqueConnection);
    _request->post(_apiServer + QStringLiteral("/") + METHOD_FB_DO, vkInfo);
}

void OAuthOK::onUserAnswer(const QString& body)
{
    // The chain ends here, so all connections to this provider go, failed included.
    _request->disconnect(this, nullptr);
    const auto answer = bodyObject(body.toUtf8());
    if (!answer) {
        dispatchFail(QStringLiteral("XML code sended"), vkInfo);
        return;
    }
    // A refusal can arrive with a 2xx status, so the answer is judged by its fields: uid means
    // success, error_code a failure.
    if (answer->contains(QStringLiteral("uid")))
        dispatchSuccess(*answer, _accessToken);
    else if (answer->contains(QStringLiteral("error_code")))
        dispatchFail(answer->value(QStringLiteral("error_msg")).toString(), *answer);
}

void OAuthOK::onFailHandler(const OAuthRequest::Failure& failure)
{
    _request->disconnect(this, nullptr);
    dispatchFail(failure.description, failureRecord(failure));
}
