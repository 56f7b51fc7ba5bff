/*
 * Starts the sign-in at the authorize page and follows the addresses reported to
 * parseLocationData() until the redirect page brings a token or an error. What one step learns is
 * kept for the next: vkInfo holds the redirect's values, from which the user request takes its id
 * and token, and userInfo holds the record that the city lookup completes. Both API calls share
 * one request object that is rewired before each, so the lookup starts only once the user answer
 * is in. Failures of either request object meet in onFailHandler().
 */
#include "social/vk/OAuthVK.h"

#include "utils/url/URLUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

const QString USER_FIELDS = QStringLiteral(
    "uid,first_name,last_name,nickname,screen_name,sex,bdate,timezone,photo_rec,city");

// Brings the forms a field may take down to plain text: "5" and 5 both give "5", and {"id": 5}
// goes through once more and gives "5" too. Null, an array or a missing field gives an empty
// string, which onUserAnswer() takes as no city.
QString text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    if (value.isObject())
        return text(value.toObject().value(QStringLiteral("id")));
    return {};
}

// Keeps a "&" or "=" inside a value from starting another parameter: "a&b" becomes "a%26b". The
// encoded form is pure ASCII, so reading it as Latin-1 loses nothing.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

OAuthVK::OAuthVK(const QString& appId, const QString& redirect, const QString& authorizePageAddress,
                 const QString& apiServer, QObject* parent)
    : ISocialOAuth(PLATFORM, parent), _appId(appId), _redirect(redirect),
      _authorizePage(authorizePageAddress), _apiServer(apiServer), _request(makeRequest()),
      _pageFetch(makeRequest())
{
}

// With response_type=token the answer comes back in the fragment, where parseLocationData() looks
// for it. The redirect goes in as it stands and is the same string the reported addresses are
// later compared with.
QString OAuthVK::authorizeAddress() const
{
    return _authorizePage + QStringLiteral("?client_id=") + _appId +
           QStringLiteral("&redirect_uri=") + _redirect +
           QStringLiteral("&scope=12&display=mobile&response_type=token&v=5.28&state=") + state();
}

void OAuthVK::authorize(IHTMLWrapper* wrapper)
{
    if (!checkAppId(_appId))
        return;
    startFrame(wrapper, PageEvent::PageLoaded, authorizeAddress());
}

void OAuthVK::parseLocationData(const QString& location)
{
    if (!URLUtils::samePage(location, _redirect)) {
        // The authorize page itself may be the network's refusal of the
        // application; only a failed fetch of it tells. Nothing is fetched
        // from anywhere else.
        if (location.contains(QLatin1String("authorize?")) &&
            URLUtils::sameServer(location, _authorizePage)) {
            // Another authorize address may be reported later; without this, one failed fetch
            // would then reach onFailHandler() several times. Only the failure is connected, so a
            // fetch that succeeds changes nothing.
            _pageFetch->disconnect(this, nullptr);
            connect(_pageFetch, &OAuthRequest::failed, this, &OAuthVK::onFailHandler);
            _pageFetch->get(location);
        }
        return;
    }
    if (!acceptState(location))
        return;
    if (location.contains(QLatin1String("access_token"))) {
        // "#access_token=abc&user_id=7" gives vkInfo the two entries that getUserInfo() reads, so
        // this has to come before that call.
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location, QStringLiteral("#")));
        getUserInfo();
        closeWeb();
    } else if (location.contains(QLatin1String("#code"))) {
        closeWeb();
        dispatchFail(QStringLiteral("Use response_type=token instead response_type=code"));
    } else if (location.contains(QLatin1String("?err=2"))) {
        closeWeb();
        dispatchFail(QStringLiteral("Please clear all sessions and cookies and relogin"));
    } else if (location.contains(QLatin1String("error_description"))) {
        vkInfo = URLUtils::decodeVariables(URLUtils::getQueryString(location, QStringLiteral("#")));
        closeWeb();
        dispatchFail(vkInfo.value(QStringLiteral("error_description")).toString(), vkInfo);
    }
}

void OAuthVK::getUserInfo()
{
    const QString uid = vkInfo.value(QStringLiteral("user_id")).toString();
    const QString token = vkInfo.value(QStringLiteral("access_token")).toString();
    conceal(token);
    QString address;
    if (!uid.isEmpty() && !token.isEmpty())
        address = _apiServer + QStringLiteral("/method/") + METHOD_USERS_GET +
                  QStringLiteral("?uids=") + encoded(uid) + QStringLiteral("&fields=") +
                  USER_FIELDS + QStringLiteral("&access_token=") + encoded(token);
    // The city lookup uses the same object with another slot. If old connections stayed, a
    // repeated sign-in would send the user answer to onCityAnswer() as well.
    _request->disconnect(this, nullptr);
    connect(_request, &OAuthRequest::failed, this, &OAuthVK::onFailHandler);
    connect(_request, &OAuthRequest::answered, this, &OAuthVK::onUserAnswer);
    _request->get(address);
}

void OAuthVK::onUserAnswer(const QString& body)
{
    const auto answer = bodyObject(body.toUtf8());
    if (!answer) {
        failUnreadable(body);
        return;
    }
    if (answer->contains(QStringLiteral("response"))) {
        const QJsonArray users = answer->value(QStringLiteral("response")).toArray();
        if (users.isEmpty() || !users.first().isObject()) {
            dispatchFail(QStringLiteral("Empty JSON"), *answer);
            return;
        }
        // One id was asked for, so only the first entry counts. With a city the outcome waits for
        // onCityAnswer(); without one, success is reported at once.
        userInfo = users.first().toObject();
        const QString city = text(userInfo.value(QStringLiteral("city")));
        if (!city.isEmpty() && city != QLatin1String("undefined"))
            getUserLocation(city);
        else
            dispatchSuccess(userInfo, vkInfo.value(QStringLiteral("access_token")).toString());
        return;
    }
    // A refusal can also come as a readable answer, with the reason in "error_msg" inside the
    // "error" object; onFailHandler() reads "error_description" beside "error" instead.
    if (answer->contains(QStringLiteral("error"))) {
        const QJsonObject error = answer->value(QStringLiteral("error")).toObject();
        dispatchFail(error.value(QStringLiteral("error_msg")).toString(), error);
    }
}

void OAuthVK::getUserLocation(const QString& city)
{
    _request->disconnect(this, nullptr);
    connect(_request, &OAuthRequest::failed, this, &OAuthVK::onFailHandler);
    connect(_request, &OAuthRequest::answered, this, &OAuthVK::onCityAnswer);
    _request->get(_apiServer + QStringLiteral("/method/") + METHOD_PLACES_GET_CITY_BYID +
                  QStringLiteral("?cids=") + encoded(city));
}

void OAuthVK::onCityAnswer(const QString& body)
{
    const QString token = vkInfo.value(QStringLiteral("access_token")).toString();
    const auto answer = bodyObject(body.toUtf8());
    // The city is a detail: without its name the id stands.
    if (!answer || answer->contains(QStringLiteral("error")) ||
        !answer->contains(QStringLiteral("response"))) {
        if (!answer || answer->contains(QStringLiteral("error")))
            dispatchSuccess(userInfo, token);
        return;
    }
    // An empty list leaves the id in place, and the sign-in still succeeds.
    const QJsonArray cities = answer->value(QStringLiteral("response")).toArray();
    if (!cities.isEmpty())
        userInfo.insert(QStringLiteral("city"),
                        cities.first().toObject().value(QStringLiteral("name")));
    dispatchSuccess(userInfo, token);
}

void OAuthVK::onFailHandler(const OAuthRequest::Failure& failure)
{
    // Both request objects report here, so the sender tells which one failed; the other keeps its
    // connections and may still be at work.
    auto* request = qobject_cast<OAuthRequest*>(sender());
    if (request)
        request->disconnect(this, nullptr);
    const auto body = bodyObject(failure.body);
    if (!body) {
        dispatchFail(failure.description, failureRecord(failure));
        return;
    }
    if (body->contains(QStringLiteral("error")))
        dispatchFail(body->value(QStringLiteral("error_description")).toString(), *body);
}
