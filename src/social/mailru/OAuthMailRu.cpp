/*
 * Signs a user in with a token from the redirect's fragment and then asks the platform API for the
 * user's record with an MD5-signed request. authorize() opens the page, parseLocationData() picks
 * the token out of the redirect, and getUserInfo() signs and sends the one API call. Its outcome
 * goes to onUserAnswer() or onFailHandler(); both first cut the request's connections, which
 * getUserInfo() makes anew. vkInfo carries the token from the redirect to the successful result.
 */
#include "social/mailru/OAuthMailRu.h"

#include "social/vk/OAuthVK.h"
#include "utils/url/URLUtils.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

OAuthMailRu::OAuthMailRu(const QString& appId, const QString& secretKey, const QString& redirect,
                         const QString& authorizePageAddress, const QString& apiAddressValue,
                         QObject* parent)
    : ISocialOAuth(PLATFORM, parent), _appId(appId), _secretKey(secretKey), _redirect(redirect),
      _authorizePage(authorizePageAddress), _apiAddress(apiAddressValue), _request(makeRequest())
{
}

QString OAuthMailRu::defaultRedirect()
{
    return OAuthVK::blankPage();
}

QString OAuthMailRu::authorizeAddress() const
{
    return _authorizePage + QStringLiteral("?client_id=") + _appId +
           QStringLiteral("&response_type=token&redirect_uri=") + _redirect +
           QStringLiteral("&display=mobile&state=") + state();
}

QString OAuthMailRu::getSign(const QString& appId, const QString& method, const QString& sessionKey,
                             const QString& secretKey)
{
    // With app id 7, session key abc and secret s, the text for users.getInfo is
    // "app_id=7method=users.getInfosecure=1session_key=abcs", and the result is its MD5 as 32
    // lowercase hex digits. The pairs have to match what getUserInfo() sends, so a parameter added
    // there needs its place in name order here.
    const QString text = QStringLiteral("app_id=") + appId + QStringLiteral("method=") + method +
                         QStringLiteral("secure=1session_key=") + sessionKey + secretKey;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void OAuthMailRu::authorize(IHTMLWrapper* wrapper)
{
    if (!checkAppId(_appId))
        return;
    startFrame(wrapper, PageEvent::PageLoaded, authorizeAddress());
}

void OAuthMailRu::parseLocationData(const QString& location)
{
    if (!URLUtils::samePage(location, _redirect) || !acceptState(location))
        return;
    if (location.contains(QLatin1String("access_token"))) {
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location, QStringLiteral("#")));
        const QString token = vkInfo.value(QStringLiteral("access_token")).toString();
        if (!token.isEmpty())
            getUserInfo(token);
        closeWeb();
    } else if (location.contains(QLatin1String("?code"))) {
        closeWeb();
        dispatchFail(QStringLiteral("Use response_type=token instead response_type=code"));
    }
}

void OAuthMailRu::getUserInfo(const QString& accessToken)
{
    conceal(accessToken);
    // Unique connections keep a repeated call from having one answer handled twice.
    connect(_request, &OAuthRequest::answered, this, &OAuthMailRu::onUserAnswer,
            Qt::UniqueConnection);
    connect(_request, &OAuthRequest::failed, this, &OAuthMailRu::onFailHandler,
            Qt::UniqueConnection);
    _request->get(_apiAddress,
                  QJsonObject{{QStringLiteral("method"), METHOD_USERS_GETINFO},
                              {QStringLiteral("secure"), QStringLiteral("1")},
                              {QStringLiteral("app_id"), _appId},
                              {QStringLiteral("session_key"), accessToken},
                              {QStringLiteral("sig"),
                               getSign(_appId, METHOD_USERS_GETINFO, accessToken, _secretKey)}});
}

void OAuthMailRu::onUserAnswer(const QString& body)
{
    _request->disconnect(this, nullptr);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        failUnreadable(body);
        return;
    }
    // array() gives an empty array for a document of another kind, so first is then an empty
    // object. [{"uid":"5"}] succeeds with that one object; entries after the first are ignored.
    const QJsonArray users = doc.array();
    const QJsonObject first = users.isEmpty() ? QJsonObject() : users.first().toObject();
    if (doc.isArray() && first.contains(QStringLiteral("uid"))) {
        dispatchSuccess(first, vkInfo.value(QStringLiteral("access_token")).toString());
        return;
    }
    // A refusal can come with a 2xx status and so reach this handler. Only the nested error record
    // is passed on, not the object around it.
    if (doc.isObject() && doc.object().contains(QStringLiteral("error"))) {
        const QJsonObject record = doc.object().value(QStringLiteral("error")).toObject();
        dispatchFail(record.value(QStringLiteral("error_msg")).toString(), record);
        return;
    }
    // A bare [] is wrapped as {"data":[]}, since the failure's record has to be an object.
    dispatchFail(QStringLiteral("Empty JSON"),
                 doc.isObject() ? doc.object()
                                : QJsonObject{{QStringLiteral("data"), doc.array()}});
}

void OAuthMailRu::onFailHandler(const OAuthRequest::Failure& failure)
{
    _request->disconnect(this, nullptr);
    // An error status may still carry the API's own record, whose error_msg is then used in place
    // of the request's description. Here the whole body goes along, not just the nested record.
    const auto body = bodyObject(failure.body);
    if (!body) {
        dispatchFail(failure.description, failureRecord(failure));
        return;
    }
    if (body->contains(QStringLiteral("error")))
        dispatchFail(body->value(QStringLiteral("error"))
                         .toObject()
                         .value(QStringLiteral("error_msg"))
                         .toString(),
                     *body);
}
