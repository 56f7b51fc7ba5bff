/*
 * Plays the Odnoklassniki side of a sign-in for one demo user, using a code that is exchanged for
 * a token. authorizePage() shows the consent page, grant() redirects with a code, tokenDo() trades
 * the code for a token, and fbDo() returns the profile for a signed call with that token. Each
 * step leaves what the next one needs: grant() writes _codes, tokenDo() takes from it and writes
 * _tokens, and fbDo() and verify() read _tokens.
 */
#include "OkStandIn.h"

#include <QMap>

namespace {

// Both the profile's uid and the owner stored with each code come from here, so verify() succeeds
// for the uid that the client reads from the profile.
const QString USER_ID = QStringLiteral("561234987012");

// token.do reports errors as two strings, while fb.do uses the numbered form of apiError(); a
// client has to read them differently.
QJsonDocument oauthError(const QString& error, const QString& description)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error},
                                     {QStringLiteral("error_description"), description}});
}

QJsonDocument apiError(int code, const QString& message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error_code"), code},
                                     {QStringLiteral("error_msg"), message},
                                     {QStringLiteral("error_data"), QJsonValue::Null}});
}

} // namespace

OkStandIn::OkStandIn(SocialContext& context) : SocialStandIn(context) {}

QJsonObject OkStandIn::demoUser()
{
    return {{QStringLiteral("uid"), USER_ID},
            {QStringLiteral("name"), QStringLiteral("Мария Иванова")},
            {QStringLiteral("first_name"), QStringLiteral("Мария")},
            {QStringLiteral("last_name"), QStringLiteral("Иванова")},
            {QStringLiteral("gender"), QStringLiteral("female")},
            {QStringLiteral("birthday"), QStringLiteral("1990-07-21")},
            {QStringLiteral("locale"), QStringLiteral("ru")}};
}

QString OkStandIn::signature(const SocialCall& call, const QString& secretKey)
{
    QMap<QString, QString> sorted;
    // The token is left out of the pairs because it enters through the inner hash. A repeated name
    // counts once, with its first value, as in SocialCall::value().
    for (const auto& p : call.params)
        if (p.first != QLatin1String("sig") && p.first != QLatin1String("access_token") &&
            !sorted.contains(p.first))
            sorted.insert(p.first, p.second);
    QString text;
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value();
    // With application_key=K, method=users.getCurrentUser and token T, this is the MD5 of
    // "application_key=Kmethod=users.getCurrentUser" followed by the MD5 of T and the secret key.
    // The inner hash goes in as small hex digits; capitals there would change the result.
    return social::md5Hex(text +
                          social::md5Hex(call.value(QStringLiteral("access_token")) + secretKey));
}

SocialReply OkStandIn::handle(const SocialCall& call)
{
    if (call.path == QLatin1String("/ok/connect/oauth/authorize"))
        return authorizePage(call);
    if (call.path == QLatin1String("/ok/connect/oauth/grant") &&
        call.method == QLatin1String("POST"))
        return grant(call);
    if (call.path == QLatin1String("/ok/api/oauth/token.do"))
        return tokenDo(call);
    if (call.path == QLatin1String("/ok/api/fb.do"))
        return fbDo(call);
    // An unknown path ends here, and so does a GET to the grant path.
    return SocialReply::json(apiError(3, QStringLiteral("METHOD : unknown method")), 404);
}

SocialReply OkStandIn::authorizePage(const SocialCall& call)
{
    const QString redirect = call.value(QStringLiteral("redirect_uri"));
    // The redirect address is checked first because the later refusals are sent to it. A wrong one
    // gets a page instead, so the browser is not sent to an address that was not agreed.
    if (redirect != _context.blankPage())
        return SocialReply::html(social::errorPage(QStringLiteral("Odnoklassniki"),
                                                   QStringLiteral("redirect_uri is not allowed"),
                                                   call.lang()),
                                 400);
    // Only the state is wanted here, so answerTo() gets an empty script and takeScript() is not
    // called; the "ok.grant" script is left for grant().
    QString unsteered;
    const QString state = answerTo(call, &unsteered).state;
    // With a redirect it can trust, the network reports its refusals there.
    if (!social::sameSecret(_context.settings.okAppId, call.value(QStringLiteral("client_id"))))
        return SocialReply::redirect(redirect + QStringLiteral("?error=invalid_client") + state);
    if (call.value(QStringLiteral("response_type")) != QLatin1String("code"))
        return SocialReply::redirect(redirect + QStringLiteral("?error=unsupported_response_type") +
                                     state);
    // response_type is not among the names because grant() does not check it.
    return consent(
        call, QStringLiteral("Odnoklassniki"), demoUser().value(QStringLiteral("name")).toString(),
        {QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("state")});
}

SocialReply OkStandIn::grant(const SocialCall& call)
{
    const QString redirect = call.value(QStringLiteral("redirect_uri"));
    if (redirect != _context.blankPage() ||
        !social::sameSecret(_context.settings.okAppId, call.value(QStringLiteral("client_id"))))
        return SocialReply::html(social::errorPage(QStringLiteral("Odnoklassniki"),
                                                   QStringLiteral("Bad request"), call.lang()),
                                 400);
    // The script is taken only after the checks, so a bad request leaves it for the next one.
    QString script = _context.takeScript(QStringLiteral("ok.grant"));
    const Answer answer = answerTo(call, &script);
    // Anything but "allow" counts as a refusal, a missing decision included. No code is made then,
    // and the "extra" script has no effect.
    if (call.value(QStringLiteral("decision")) != QLatin1String("allow"))
        return SocialReply::redirect(answer.to + QStringLiteral("?error=access_denied") +
                                     answer.state);
    const QString code = social::randomHex(40);
    // The code is tied to the user here, since tokenDo() learns from _codes alone whom the token
    // is for.
    _codes.insert(code, USER_ID);
    // The network may hand back more than the code and the state.
    const QString extra = script == QLatin1String("extra")
                              ? QStringLiteral("&permissions_granted=VALUABLE%20ACCESS")
                              : QString();
    return SocialReply::redirect(answer.to + QStringLiteral("?code=") + code + answer.state +
                                 extra);
}

SocialReply OkStandIn::tokenDo(const SocialCall& call)
{
    QString script;
    // A scripted reply or error leaves before the code is taken, so the same code can still be
    // exchanged on a later try.
    if (auto reply = steered(QStringLiteral("ok.token.do"), &script))
        return *reply;
    if (script == QLatin1String("error"))
        return SocialReply::json(
            oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Expired code")));
    // This and the refusals below pass no status, so the client has to find the error in the body.
    if (call.value(QStringLiteral("grant_type")) != QLatin1String("authorization_code"))
        return SocialReply::json(oauthError(QStringLiteral("unsupported_grant_type"),
                                            QStringLiteral("grant_type is not supported")));
    if (!social::sameSecret(_context.settings.okAppId, call.value(QStringLiteral("client_id"))) ||
        !social::sameSecret(_context.settings.okAppSecret,
                            call.value(QStringLiteral("client_secret"))))
        return SocialReply::json(oauthError(QStringLiteral("invalid_client"),
                                            QStringLiteral("Invalid client credentials")));
    if (call.value(QStringLiteral("redirect_uri")) != _context.blankPage())
        return SocialReply::json(oauthError(QStringLiteral("invalid_request"),
                                            QStringLiteral("redirect_uri does not match")));
    // take() removes the code as it reads it, so a second exchange finds nothing and gets "Expired
    // code". It stands after the other checks so that a call with, say, a wrong client_secret does
    // not use up the code.
    const QString user = _codes.take(call.value(QStringLiteral("code")));
    if (user.isEmpty())
        return SocialReply::json(
            oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Expired code")));
    const QString token = social::randomHex(48);
    _tokens.insert(token, user);
    // expires_in is sent as text, not as a number. The refresh token is not stored, and grant_type
    // accepts nothing but "authorization_code".
    return SocialReply::json(
        QJsonDocument(QJsonObject{{QStringLiteral("access_token"), token},
                                  {QStringLiteral("token_type"), QStringLiteral("session")},
                                  {QStringLiteral("refresh_token"), social::randomHex(32)},
                                  {QStringLiteral("expires_in"), QStringLiteral("1800")}}));
}

SocialReply OkStandIn::fbDo(const SocialCall& call)
{
    QString script;
    if (auto reply = steered(QStringLiteral("ok.fb.do"), &script))
        return *reply;
    if (script == QLatin1String("error"))
        return SocialReply::json(
            apiError(102, QStringLiteral("PARAM_SESSION_EXPIRED : Session expired")));
    // The order of the checks decides which error a client sees: method, application key, token,
    // signature. A call with an unknown token and a bad signature gets 102, not 104.
    if (call.value(QStringLiteral("method")) != QLatin1String("users.getCurrentUser"))
        return SocialReply::json(apiError(3, QStringLiteral("METHOD : unknown method")));
    if (!social::sameSecret(_context.settings.okAppKey,
                            call.value(QStringLiteral("application_key"))))
        return SocialReply::json(
            apiError(101, QStringLiteral("PARAM_API_KEY : Application key is invalid")));
    // value() gives an empty string for an unknown token, and no token is stored with an empty
    // user, so empty means unknown.
    const QString user = _tokens.value(call.value(QStringLiteral("access_token")));
    if (user.isEmpty())
        return SocialReply::json(
            apiError(102, QStringLiteral("PARAM_SESSION_EXPIRED : Session expired")));
    // The sig is lowered because md5Hex() gives small digits, so capitals are accepted too.
    if (!social::sameSecret(signature(call, _context.settings.okAppSecret),
                            call.value(QStringLiteral("sig")).toLower()))
        return SocialReply::json(
            apiError(104, QStringLiteral("PARAM_SIGNATURE : Invalid signature")));
    return SocialReply::json(QJsonDocument(demoUser()));
}

bool OkStandIn::verify(const QString& identifier, const QString& token) const
{
    // Tokens enter _tokens in tokenDo() only, so a code that was never exchanged does not pass
    // here.
    return !token.isEmpty() && _tokens.contains(token) && _tokens.value(token) == identifier;
}
