/*
 * Plays Google's side of a sign-in for one demo user. handle() picks the step by path: the auth
 * path checks the query and shows the consent page, a POST to the grant path redirects with a
 * fresh token, and userinfo() returns the profile for that token. The steps share _tokens, which
 * grant() fills and userinfo() and verify() read; entries stay there as long as the object lives.
 */
#include "GoogleStandIn.h"

namespace {

const QString NETWORK = QStringLiteral("Google");

QJsonDocument apiError(int code, const QString& message)
{
    return QJsonDocument(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                          {QStringLiteral("message"), message}}}});
}

} // namespace

GoogleStandIn::GoogleStandIn(SocialContext& context) : SocialStandIn(context) {}

QJsonObject GoogleStandIn::demoUser()
{
    // The id is text because 108234567890123456789 is larger than a 64-bit integer can hold.
    return {{QStringLiteral("id"), QStringLiteral("108234567890123456789")},
            {QStringLiteral("email"), QStringLiteral("demo.angler@example.com")},
            {QStringLiteral("verified_email"), true},
            {QStringLiteral("name"), QStringLiteral("Demo Angler")},
            {QStringLiteral("given_name"), QStringLiteral("Demo")},
            {QStringLiteral("family_name"), QStringLiteral("Angler")},
            {QStringLiteral("locale"), QStringLiteral("en")}};
}

SocialReply GoogleStandIn::handle(const SocialCall& call)
{
    if (call.path == QLatin1String("/google/accounts/o/oauth2/auth")) {
        if (auto refused = refusal(call))
            return *refused;
        // grant() runs refusal() again on its own call, so the client_id, redirect_uri,
        // response_type and scope named here have to reach that call too.
        return consent(call, NETWORK, demoUser().value(QStringLiteral("name")).toString(),
                       {QStringLiteral("client_id"), QStringLiteral("redirect_uri"),
                        QStringLiteral("response_type"), QStringLiteral("scope"),
                        QStringLiteral("state")});
    }
    // A GET to this path falls through to the 404 at the end.
    if (call.path == QLatin1String("/google/accounts/o/oauth2/grant") &&
        call.method == QLatin1String("POST"))
        return grant(call);
    if (call.path == QLatin1String("/google/apis/oauth2/v1/userinfo"))
        return userinfo(call);
    return SocialReply::json(apiError(404, QStringLiteral("Not Found")), 404);
}

// Gives nullopt when the call may go on, otherwise an error page. The page goes out with status
// 400 even where its text says 401.
std::optional<SocialReply> GoogleStandIn::refusal(const SocialCall& call) const
{
    auto page = [&call](const QString& message) {
        return SocialReply::html(social::errorPage(NETWORK, message, call.lang()), 400);
    };
    if (!social::sameSecret(_context.settings.googleClientId,
                            call.value(QStringLiteral("client_id"))))
        return page(QStringLiteral("Error 401: invalid_client"));
    if (call.value(QStringLiteral("redirect_uri")) != _context.blankPage())
        return page(QStringLiteral("Error 400: redirect_uri_mismatch"));
    if (call.value(QStringLiteral("response_type")) != QLatin1String("token"))
        return page(QStringLiteral("Error 400: unsupported_response_type"));
    // addForm() has already turned '+' and %20 into spaces. Whole items are compared, so both full
    // scope addresses must be there, in either order; further scopes do no harm, and the short
    // "email" does not count.
    const QStringList scopes = call.value(QStringLiteral("scope")).split(QLatin1Char(' '));
    for (const char* needed : {"https://www.googleapis.com/auth/userinfo.email",
                               "https://www.googleapis.com/auth/userinfo.profile"})
        if (!scopes.contains(QLatin1String(needed)))
            return page(QStringLiteral("Error 400: invalid_scope"));
    return std::nullopt;
}

SocialReply GoogleStandIn::grant(const SocialCall& call)
{
    // The POST is a new request with fields of its own, so what was checked for the consent page
    // is checked again before a token is made.
    if (auto refused = refusal(call))
        return *refused;
    QString script = _context.takeScript(QStringLiteral("google.grant"));
    // answerTo() is handed the address of script, so the tests of script have to come after it.
    const Answer answer = answerTo(call, &script);
    // This script wins over the user's decision. The code is not stored and no path here accepts
    // one. answer.state is appended without a separator, here and below, so it must bring its own.
    if (script == QLatin1String("code"))
        return SocialReply::redirect(answer.to + QStringLiteral("?code=4/") +
                                     social::randomHex(24) + answer.state);
    if (call.value(QStringLiteral("decision")) != QLatin1String("allow"))
        return SocialReply::redirect(
            answer.to +
            QStringLiteral("#error=access_denied&error_description=The%20user%20denied%20access") +
            answer.state);
    // "emptytoken": the token's place left empty.
    QString token;
    // Only a token that is really sent is recorded. The empty one is not in _tokens, so userinfo()
    // answers it with 401.
    if (script != QLatin1String("emptytoken")) {
        token = QStringLiteral("ya29.") + social::randomHex(40);
        _tokens.insert(token, demoUser().value(QStringLiteral("id")).toString());
    }
    return SocialReply::redirect(answer.to + QStringLiteral("#access_token=") + token +
                                 QStringLiteral("&token_type=Bearer&expires_in=3599") +
                                 answer.state);
}

SocialReply GoogleStandIn::userinfo(const SocialCall& call)
{
    QString script;
    // A reply from steered() is sent as it is, before the token is looked at.
    if (auto reply = steered(QStringLiteral("google.userinfo"), &script))
        return *reply;
    // The 403 is in the body only; the status is left to json()'s default, unlike the 401 below.
    if (script == QLatin1String("error"))
        return SocialReply::json(
            apiError(403, QStringLiteral("The caller does not have permission")));
    if (!_tokens.contains(call.value(QStringLiteral("access_token"))))
        return SocialReply::json(apiError(401, QStringLiteral("Invalid Credentials")), 401);
    return SocialReply::json(QJsonDocument(demoUser()));
}

bool GoogleStandIn::verify(const QString& identifier, const QString& token) const
{
    // contains() is needed because value() gives an empty string for an unknown token, which would
    // equal an empty identifier.
    return !token.isEmpty() && _tokens.contains(token) && _tokens.value(token) == identifier;
}
