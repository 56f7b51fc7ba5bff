/*
 * Runs a sign-in of three signed GET requests with a web page between the first and the second.
 * requestToken() fetches a temporary token, onRequestTokenHanler() opens the authorize page for
 * it, parseLocationData() takes the verifier from the redirect, requestAccessToken() exchanges
 * both for the user's token, and getUserInfo() reads the record with that. The steps share
 * _authToken and _authTokenSecret, which hold the temporary pair until the exchange and the user's
 * pair after it. Each request is preceded by expect(), so that the single request object answers
 * to that step alone.
 */
#include "social/twitter/OAuthTwitter.h"

#include "social/vk/OAuthVK.h"
#include "utils/url/URLUtils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cmath>

OAuthTwitter::OAuthTwitter(const QString& consumerKey, const QString& consumerSecret,
                           const QString& redirect, const QString& apiServer,
                           const QString& apiVersion, QObject* parent)
    : ISocialOAuth(PLATFORM, parent), _consumerKey(consumerKey), _secretConsumerKey(consumerSecret),
      _redirect(redirect), _apiServer(apiServer),
      _apiVersion(QLatin1Char('/') + apiVersion + QLatin1Char('/')), _request(makeRequest())
{
}

QString OAuthTwitter::defaultRedirect()
{
    return OAuthVK::blankPage();
}

QString OAuthTwitter::percentEncode(const QString& value)
{
    // Qt's encoding keeps exactly the unreserved characters of RFC 3986.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString OAuthTwitter::prepareParams(const Parameters& parameters)
{
    // Encoded before sorting, so the order is that of the encoded text. A parameter b of "x y" and
    // an a of "1" give "a=1&b=x%20y".
    Parameters encoded;
    for (const auto& [name, value] : parameters)
        encoded.append({percentEncode(name), percentEncode(value)});
    std::sort(encoded.begin(), encoded.end());
    QStringList pairs;
    for (const auto& [name, value] : encoded)
        pairs.append(name + QLatin1Char('=') + value);
    return pairs.join(QLatin1Char('&'));
}

QString OAuthTwitter::prepareBaseString(const QString& address, const QString& parameterString,
                                        const QString& method)
{
    // The parameters are encoded a second time here: "a=1&b=x%20y" becomes "a%3D1%26b%3Dx%2520y".
    // That leaves bare ampersands only as separators between method, address and parameters.
    return method + QLatin1Char('&') + percentEncode(address) + QLatin1Char('&') +
           percentEncode(parameterString);
}

QString OAuthTwitter::signing_key(const QString& consumerSecret, const QString& tokenSecret)
{
    // The ampersand stays when there is no token secret yet: a consumer secret abc alone gives
    // "abc&".
    return percentEncode(consumerSecret) + QLatin1Char('&') + percentEncode(tokenSecret);
}

QString OAuthTwitter::getSignature(const QString& baseString, const QString& signingKey)
{
    return QString::fromLatin1(QMessageAuthenticationCode::hash(baseString.toUtf8(),
                                                                signingKey.toUtf8(),
                                                                QCryptographicHash::Sha1)
                                   .toBase64());
}

QString OAuthTwitter::nonceFor(double uniform)
{
    // A uniform value from 0 up to 1 gives 0 to 1869f in hex; 0.5 becomes 49999.5, rounds to 50000
    // and reads c350.
    return QString::number(qint64(std::lround(uniform * 99999)), 16);
}

QString OAuthTwitter::timestampFor(qint64 msecsSinceEpoch)
{
    // Whole seconds, rounded to the nearest: 1499 ms gives 1 and 1500 ms gives 2.
    return QString::number(std::llround(double(msecsSinceEpoch) / 1000.0));
}

OAuthTwitter::Parameters OAuthTwitter::signedParameters(const QString& address,
                                                        const QString& token,
                                                        const QString& verifier,
                                                        const QString& tokenSecret) const
{
    Parameters parameters{
        {QStringLiteral("oauth_callback"), _redirect},
        {QStringLiteral("oauth_consumer_key"), _consumerKey},
        {QStringLiteral("oauth_nonce"), nonceFor(QRandomGenerator::system()->generateDouble())},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), timestampFor(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
    };
    // Empty values are left out, so they are neither signed nor sent: both in the first request,
    // the verifier in the user request.
    if (!token.isEmpty())
        parameters.append({QStringLiteral("oauth_token"), token});
    if (!verifier.isEmpty())
        parameters.append({QStringLiteral("oauth_verifier"), verifier});
    // The signature covers the parameters gathered so far, so it is computed last and appended
    // after them; a parameter added below this line would go out unsigned.
    const QString signature = getSignature(prepareBaseString(address, prepareParams(parameters)),
                                           signing_key(_secretConsumerKey, tokenSecret));
    parameters.append({QStringLiteral("oauth_signature"), signature});
    return parameters;
}

QHash<QString, QString> OAuthTwitter::parseReply(const QString& body)
{
    // As sent: the values are not decoded.
    QHash<QString, QString> reply;
    // From "oauth_token=ab&oauth_token=cd&=x&flag" only oauth_token=ab is kept: the first of a
    // repeated name wins, and pairs with no name or no equals sign are skipped. A value keeps
    // equals signs of its own.
    for (const QString& pair : body.trimmed().split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0 && !reply.contains(pair.left(equals)))
            reply.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return reply;
}

void OAuthTwitter::send(const QString& address, const QString& token, const QString& verifier)
{
    QJsonObject query;
    // Signed with whatever _authTokenSecret holds at this moment, so a step has to set it before
    // calling. Nonce and timestamp are drawn anew for each call.
    for (const auto& [name, value] : signedParameters(address, token, verifier, _authTokenSecret))
        query.insert(name, value);
    _request->get(address, query);
}

void OAuthTwitter::authorize(IHTMLWrapper* wrapper)
{
    // The page can open only once the first answer is in, so the web view is kept here for
    // callBrowser() to pick up.
    keep(wrapper);
    requestToken();
}

void OAuthTwitter::expect(void (OAuthTwitter::*onAnswer)(const QString&), bool failAloud)
{
    // Cut first, because the failure handler is a lambda, which Qt::UniqueConnection cannot
    // recognise as a duplicate: without this, earlier steps' handlers would run again.
    _request->disconnect(this, nullptr);
    connect(_request, &OAuthRequest::answered, this, onAnswer);
    connect(_request, &OAuthRequest::failed, this,
            [this, failAloud](const OAuthRequest::Failure& f) {
                _request->disconnect(this, nullptr);
                if (failAloud)
                    dispatchFail(f.description, failureRecord(f));
            });
}

void OAuthTwitter::requestToken()
{
    expect(&OAuthTwitter::onRequestTokenHanler, true);
    // A secret left from an earlier attempt would spoil the signature of a request that has no
    // token.
    _authTokenSecret.clear();
    send(_apiServer + REQUEST_TOKEN, QString(), QString());
}

void OAuthTwitter::onRequestTokenHanler(const QString& body)
{
    _request->disconnect(this, nullptr);
    const QHash<QString, QString> reply = parseReply(body);
    _authToken = reply.value(QStringLiteral("oauth_token"));
    _authTokenSecret = reply.value(QStringLiteral("oauth_token_secret"));
    conceal(_authToken);
    conceal(_authTokenSecret);
    // Without a token the authorize page would ask the user about nothing.
    if (_authToken.isEmpty()) {
        dispatchFail(QStringLiteral("No oauth_token in the answer"));
        return;
    }
    // The characters !*'() stay bare in the address: a token "a(b/c" goes in as "a(b%2Fc".
    callBrowser(_apiServer + AUTHORIZE + QStringLiteral("?oauth_token=") +
                QString::fromLatin1(QUrl::toPercentEncoding(_authToken, "!*'()")));
}

void OAuthTwitter::callBrowser(const QString& address)
{
    if (!wrapper())
        return;
    startFrame(wrapper(), PageEvent::PageLoaded, address);
}

void OAuthTwitter::parseLocationData(const QString& location)
{
    const QString marker = QStringLiteral("oauth_verifier=");
    const qsizetype at = location.indexOf(marker);
    if (at < 0 || !URLUtils::samePage(location, _redirect))
        return;
    // The verifier of another request token would be exchanged for nothing
    // good: only this attempt's own is taken.
    if (URLUtils::answerVariables(location).value(QStringLiteral("oauth_token")).toString() !=
        _authToken) {
        dispatchFail(QStringLiteral("Wrong oauth_token in the answer"));
        return;
    }
    // To the end of the location, whatever follows.
    _authVerifier = location.mid(at + marker.size());
    conceal(_authVerifier);
    requestAccessToken();
    closeWeb();
}

void OAuthTwitter::requestAccessToken()
{
    expect(&OAuthTwitter::onRequestAccessTokenHanler, true);
    send(_apiServer + ACCESS, _authToken, _authVerifier);
}

void OAuthTwitter::onRequestAccessTokenHanler(const QString& body)
{
    _request->disconnect(this, nullptr);
    const QHash<QString, QString> reply = parseReply(body);
    // The temporary pair is replaced before getUserInfo() runs, because its request is signed with
    // the new secret.
    _authToken = reply.value(QStringLiteral("oauth_token"));
    _authTokenSecret = reply.value(QStringLiteral("oauth_token_secret"));
    conceal(_authToken);
    conceal(_authTokenSecret);
    _userId = reply.value(QStringLiteral("user_id"));
    _userName = reply.value(QStringLiteral("screen_name"));
    getUserInfo();
}

void OAuthTwitter::getUserInfo()
{
    // A failed user request ends the attempt without a word.
    expect(&OAuthTwitter::onSuccessHandler, false);
    send(_apiServer + _apiVersion + METHOD_ACCOUNT_VERIFY_CREDENTIALS, _authToken, QString());
}

void OAuthTwitter::onSuccessHandler(const QString& body)
{
    _request->disconnect(this, nullptr);
    // By now _authToken is the user's own token, so that is the one handed on with the record.
    answerWithRecord(body, QStringLiteral("id"), QStringLiteral("error_msg"), _authToken);
}
