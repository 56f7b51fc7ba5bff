/*
 * Plays a network that signs users in with OAuth 1.0a. A request token is issued, shown on the
 * consent page, given a verifier by the grant and then traded for an access token, with which the
 * profile can be read. Both kinds of token are kept with their secrets, because refusal()
 * recomputes each signed call's signature from them and remembers the nonces already used. A
 * test's script is taken before the signature check, so a scripted answer comes whatever the
 * request holds. verify() later tells the service whose access token it was given.
 */
#include "TwitterStandIn.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

const QString NETWORK = QStringLiteral("Twitter");
// Allowed in both directions: a timestamp exactly 600 seconds off still passes, 601 does not.
constexpr qint64 CLOCK_SLACK_S = 600;

// RFC 3986 percent-encoding of the UTF-8 bytes: only ALPHA, DIGIT, "-", ".",
// "_" and "~" stay as they are.
QString encode(const QString& value)
{
    // The digits must be upper case, because the encoded text is itself signed: "%2f" and "%2F"
    // would give different signatures.
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : value.toUtf8()) {
        // Where char is signed, a byte above 127 is negative and would index outside the digits.
        // "é" is the bytes C3 A9 and becomes "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

// The code goes into the body only; the HTTP status is 401 for each of them, code 415 for a
// callback included.
SocialReply unauthorized(int code, const QString& message)
{
    return SocialReply::json(
        QJsonDocument(QJsonObject{{QStringLiteral("errors"),
                                   QJsonArray{QJsonObject{{QStringLiteral("code"), code},
                                                          {QStringLiteral("message"), message}}}}}),
        401);
}

} // namespace

TwitterStandIn::TwitterStandIn(SocialContext& context) : SocialStandIn(context) {}

QJsonObject TwitterStandIn::demoUser()
{
    // id and id_str have to stay the same number: access tokens and verify() use the text, while
    // the profile shows both.
    return {{QStringLiteral("id"), 783214},
            {QStringLiteral("id_str"), QStringLiteral("783214")},
            {QStringLiteral("name"), QStringLiteral("Pond Angler")},
            {QStringLiteral("screen_name"), QStringLiteral("pond_angler")},
            {QStringLiteral("lang"), QStringLiteral("ru")}};
}

// The signed text is the method, the address without its query, and the sorted parameters, each
// encoded and joined by "&". Parameters b=2 and a="x y" become "a=x%20y&b=2", which is encoded
// once more as a whole to "a%3Dx%2520y%26b%3D2".
QString TwitterStandIn::signature(const SocialCall& call, const QString& consumerSecret,
                                  const QString& tokenSecret)
{
    QList<QPair<QString, QString>> pairs;
    // The signature cannot cover itself, so it is left out; every other parameter counts, repeats
    // included.
    for (const auto& p : call.params)
        if (p.first != QLatin1String("oauth_signature"))
            pairs.append({encode(p.first), encode(p.second)});
    // Sorting follows the encoding because the order is that of the encoded texts. Pairs with
    // equal names are ordered by value.
    std::sort(pairs.begin(), pairs.end());
    QStringList joined;
    for (const auto& p : pairs)
        joined.append(p.first + QLatin1Char('=') + p.second);
    const QString base = call.method + QLatin1Char('&') + encode(call.origin + call.path) +
                         QLatin1Char('&') + encode(joined.join(QLatin1Char('&')));
    // The "&" stays even when there is no token secret yet, as in the request token step.
    const QString key = encode(consumerSecret) + QLatin1Char('&') + encode(tokenSecret);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(base.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1)
            .toBase64());
}

// Gives nothing when the call may go on, otherwise the reply to send. tokenSecret has to belong to
// the call's oauth_token, and is empty before there is one. Passing uses up the nonce, so it can
// be run only once per call: a second run on the same call would refuse it.
std::optional<SocialReply> TwitterStandIn::refusal(const SocialCall& call,
                                                   const QString& tokenSecret)
{
    // The version may be left out, but if it is sent it must be "1.0".
    if (!social::sameSecret(_context.settings.twitterConsumerKey,
                            call.value(QStringLiteral("oauth_consumer_key"))) ||
        call.value(QStringLiteral("oauth_signature_method")) != QLatin1String("HMAC-SHA1") ||
        (call.has(QStringLiteral("oauth_version")) &&
         call.value(QStringLiteral("oauth_version")) != QLatin1String("1.0")))
        return unauthorized(32, QStringLiteral("Could not authenticate you."));
    bool ok = false;
    const qint64 timestamp = call.value(QStringLiteral("oauth_timestamp")).toLongLong(&ok);
    if (!ok || qAbs(QDateTime::currentSecsSinceEpoch() - timestamp) > CLOCK_SLACK_S)
        return unauthorized(135, QStringLiteral("Timestamp out of bounds."));
    // Checked before the nonce is looked at, so a wrongly signed call cannot use up a nonce that
    // the real client is about to send.
    if (!social::sameSecret(signature(call, _context.settings.twitterConsumerSecret, tokenSecret),
                            call.value(QStringLiteral("oauth_signature"))))
        return unauthorized(32, QStringLiteral("Could not authenticate you."));
    // A signed request is good once.
    const QString once = call.value(QStringLiteral("oauth_nonce")) + QLatin1Char(' ') +
                         call.value(QStringLiteral("oauth_timestamp")) + QLatin1Char(' ') +
                         call.value(QStringLiteral("oauth_token"));
    // The nonce counts together with its timestamp and token, so the same nonce with another
    // timestamp is a new request. An empty one is refused.
    if (call.value(QStringLiteral("oauth_nonce")).isEmpty() || _nonces.contains(once))
        return unauthorized(32, QStringLiteral("Could not authenticate you."));
    _nonces.insert(once);
    return std::nullopt;
}

SocialReply TwitterStandIn::handle(const SocialCall& call)
{
    if (call.path == QLatin1String("/twitter/oauth/request_token"))
        return requestToken(call);
    if (call.path == QLatin1String("/twitter/oauth/authorize"))
        return authorizePage(call);
    // The grant changes state, so only a POST reaches it; a GET falls through to the 404 below.
    if (call.path == QLatin1String("/twitter/oauth/grant") && call.method == QLatin1String("POST"))
        return grant(call);
    if (call.path == QLatin1String("/twitter/oauth/access_token"))
        return accessToken(call);
    if (call.path == QLatin1String("/twitter/1.1/account/verify_credentials.json"))
        return verifyCredentials(call);
    return SocialReply::json(
        QJsonDocument(QJsonObject{
            {QStringLiteral("errors"),
             QJsonArray{QJsonObject{{QStringLiteral("code"), 34},
                                    {QStringLiteral("message"),
                                     QStringLiteral("Sorry, that page does not exist.")}}}}}),
        404);
}

SocialReply TwitterStandIn::requestToken(const SocialCall& call)
{
    QString script;
    if (auto reply = steered(QStringLiteral("twitter.request_token"), &script))
        return *reply;
    if (script == QLatin1String("error"))
        return unauthorized(32, QStringLiteral("Could not authenticate you."));
    // A reply that lost its token on the way.
    if (script == QLatin1String("notoken"))
        return SocialReply::form(QStringLiteral("oauth_callback_confirmed=true"));
    // No token exists yet, so the call is signed with the consumer secret alone.
    if (auto refused = refusal(call, QString()))
        return *refused;
    const QString callback = call.value(QStringLiteral("oauth_callback"));
    if (callback != _context.blankPage())
        return unauthorized(415, QStringLiteral("Callback URL not approved for this client."));
    const QString token = social::randomHex(27);
    // The verifier stays empty until the user allows the request; the other steps read that as
    // "not granted yet".
    _requestTokens.insert(token, {social::randomHex(32), callback, {}, {}});
    return SocialReply::form(
        QStringLiteral("oauth_token=") + token + QStringLiteral("&oauth_token_secret=") +
        _requestTokens.value(token).secret + QStringLiteral("&oauth_callback_confirmed=true"));
}

SocialReply TwitterStandIn::authorizePage(const SocialCall& call)
{
    const QString token = call.value(QStringLiteral("oauth_token"));
    // A request that has its verifier was already granted, so its consent page is not shown again.
    if (!_requestTokens.contains(token) || !_requestTokens.value(token).verifier.isEmpty())
        return SocialReply::html(social::errorPage(NETWORK,
                                                   QStringLiteral("This page is no longer valid."),
                                                   call.lang()),
                                 400);
    // The token travels as a hidden field, which is how the grant finds the request again.
    return consent(call, NETWORK, demoUser().value(QStringLiteral("name")).toString(),
                   {QStringLiteral("oauth_token")});
}

SocialReply TwitterStandIn::grant(const SocialCall& call)
{
    const QString token = call.value(QStringLiteral("oauth_token"));
    if (!_requestTokens.contains(token))
        return SocialReply::html(social::errorPage(NETWORK,
                                                   QStringLiteral("This page is no longer valid."),
                                                   call.lang()),
                                 400);
    Token& request = _requestTokens[token];
    // Anything but "allow" counts as a denial, a missing decision included. The request is then
    // forgotten, so its token cannot be exchanged later.
    if (call.value(QStringLiteral("decision")) != QLatin1String("allow")) {
        // Copied before the removal, which destroys the entry that request refers to.
        const QString callback = request.callback;
        _requestTokens.remove(token);
        return SocialReply::redirect(callback + QStringLiteral("?denied=") + token);
    }
    request.verifier = social::randomHex(32);
    // A test may send the answer elsewhere ("at:URL"), name another request
    // token in it ("token:other") or add a parameter after the verifier ("extra").
    const QString script = _context.takeScript(QStringLiteral("twitter.grant"));
    const QString callback =
        script.startsWith(QLatin1String("at:")) ? script.mid(3) : request.callback;
    // The made-up token has the usual length but is not stored, so exchanging it ends in code 89.
    const QString named = script == QLatin1String("token:other") ? social::randomHex(27) : token;
    const QString extra = script == QLatin1String("extra") ? QStringLiteral("&lang=ru") : QString();
    return SocialReply::redirect(callback + QStringLiteral("?oauth_token=") + named +
                                 QStringLiteral("&oauth_verifier=") + request.verifier + extra);
}

SocialReply TwitterStandIn::accessToken(const SocialCall& call)
{
    QString script;
    if (auto reply = steered(QStringLiteral("twitter.access_token"), &script))
        return *reply;
    if (script == QLatin1String("error"))
        return unauthorized(89, QStringLiteral("Invalid or expired token."));
    const QString token = call.value(QStringLiteral("oauth_token"));
    if (!_requestTokens.contains(token))
        return unauthorized(89, QStringLiteral("Invalid or expired token."));
    // A copy, because the entry is removed below.
    const Token request = _requestTokens.value(token);
    if (auto refused = refusal(call, request.secret))
        return *refused;
    // An empty verifier means the user has not allowed the request; without this test an empty
    // oauth_verifier would match it. A refusal here keeps the request, so the client may try again
    // with a new nonce.
    if (request.verifier.isEmpty() ||
        !social::sameSecret(request.verifier, call.value(QStringLiteral("oauth_verifier"))))
        return unauthorized(32, QStringLiteral("Could not authenticate you."));
    // A request token buys one access token; a second exchange finds nothing.
    _requestTokens.remove(token);
    const QJsonObject user = demoUser();
    // The token starts with the user's id, as in "783214-" followed by 40 hexadecimal characters.
    const QString access =
        user.value(QStringLiteral("id_str")).toString() + QLatin1Char('-') + social::randomHex(40);
    _accessTokens.insert(
        access, {social::randomHex(45), {}, {}, user.value(QStringLiteral("id_str")).toString()});
    return SocialReply::form(
        QStringLiteral("oauth_token=") + access + QStringLiteral("&oauth_token_secret=") +
        _accessTokens.value(access).secret + QStringLiteral("&user_id=") +
        user.value(QStringLiteral("id_str")).toString() + QStringLiteral("&screen_name=") +
        user.value(QStringLiteral("screen_name")).toString());
}

SocialReply TwitterStandIn::verifyCredentials(const SocialCall& call)
{
    QString script;
    if (auto reply = steered(QStringLiteral("twitter.verify_credentials"), &script))
        return *reply;
    // This scripted error comes with status 200 and a single "error" object, unlike the 401 and
    // "errors" list below, so a client has to read the body to notice it.
    if (script == QLatin1String("error"))
        return SocialReply::json(QJsonDocument(
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("error_code"), 89},
                                     {QStringLiteral("error_msg"),
                                      QStringLiteral("Invalid or expired token.")}}}}));
    const QString token = call.value(QStringLiteral("oauth_token"));
    if (!_accessTokens.contains(token))
        return unauthorized(89, QStringLiteral("Invalid or expired token."));
    // Signed with the access token's own secret; the request token's secret no longer serves.
    if (auto refused = refusal(call, _accessTokens.value(token).secret))
        return *refused;
    return SocialReply::json(QJsonDocument(demoUser()));
}

bool TwitterStandIn::verify(const QString& identifier, const QString& token) const
{
    // The identifier is compared as text with the id_str stored at the exchange, so "783214"
    // matches and the screen name does not. Request tokens are not accepted here.
    return !token.isEmpty() && _accessTokens.contains(token) &&
           _accessTokens.value(token).user == identifier;
}
