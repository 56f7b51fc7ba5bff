/*
 * Plays Mailru's side of a sign-in for one demo user. The authorize path checks the query and
 * shows the consent page, a POST to the grant path redirects with a token in the fragment, and
 * api() returns the user to a caller that presents the token as session_key and signs the call.
 * grant() records each token it sends in _tokens with the user's uid; api() and verify() look it
 * up there, and nothing removes it.
 */
#include "MailruStandIn.h"

#include <QJsonArray>
#include <QMap>

namespace {

const QString NETWORK = QStringLiteral("Mailru");

QJsonDocument apiError(int code, const QString& message)
{
    return QJsonDocument(QJsonObject{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("error_code"), code},
                                              {QStringLiteral("error_msg"), message}}}});
}

} // namespace

MailruStandIn::MailruStandIn(SocialContext& context) : SocialStandIn(context) {}

QJsonObject MailruStandIn::demoUser()
{
    // The uid is text because 15410773191172635989 is above the signed 64-bit maximum of
    // 9223372036854775807, and a JSON number read as a double would lose its last digits.
    return {{QStringLiteral("uid"), QStringLiteral("15410773191172635989")},
            {QStringLiteral("first_name"), QStringLiteral("Ольга")},
            {QStringLiteral("last_name"), QStringLiteral("Смирнова")},
            {QStringLiteral("nick"), QStringLiteral("olga.s")},
            {QStringLiteral("email"), QStringLiteral("olga.s@example.ru")},
            {QStringLiteral("sex"), 1},
            {QStringLiteral("birthday"), QStringLiteral("03.02.1992")}};
}

QString MailruStandIn::signature(const SocialCall& call, const QString& secretKey)
{
    // QMap keeps its keys in order, which gives the sorting. The order is by character code, so
    // capitals come before small letters.
    QMap<QString, QString> sorted;
    // When a name is repeated the first one counts, as in SocialCall::value(), so the value that
    // is signed is also the one that api() checks.
    for (const auto& p : call.params)
        if (p.first != QLatin1String("sig") && !sorted.contains(p.first))
            sorted.insert(p.first, p.second);
    // Nothing separates the pairs. For app_id=7, method=users.getInfo and secure=1 the text is
    // "app_id=7method=users.getInfosecure=1", and the secret key follows directly. The values are
    // already percent-decoded, so the caller must sign them in that form.
    QString text;
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value();
    return social::md5Hex(text + secretKey);
}

SocialReply MailruStandIn::handle(const SocialCall& call)
{
    if (call.path == QLatin1String("/mailru/connect/oauth/authorize")) {
        if (auto refused = refusal(call))
            return *refused;
        // The name is written out here and has to agree with first_name and last_name in
        // demoUser().
        return consent(call, NETWORK, QStringLiteral("Ольга Смирнова"),
                       {QStringLiteral("client_id"), QStringLiteral("redirect_uri"),
                        QStringLiteral("response_type"), QStringLiteral("state")});
    }
    if (call.path == QLatin1String("/mailru/connect/oauth/grant") &&
        call.method == QLatin1String("POST"))
        return grant(call);
    if (call.path == QLatin1String("/mailru/api/platform/api"))
        return api(call);
    return SocialReply::json(apiError(3, QStringLiteral("Unknown method")), 404);
}

// Gives nullopt when the call may go on. Both the consent page and grant() depend on it, so a new
// check here needs its parameter among the names passed to consent(). The scope is not looked at.
std::optional<SocialReply> MailruStandIn::refusal(const SocialCall& call) const
{
    auto page = [&call](const QString& message) {
        return SocialReply::html(social::errorPage(NETWORK, message, call.lang()), 400);
    };
    if (!social::sameSecret(_context.settings.mailruAppId, call.value(QStringLiteral("client_id"))))
        return page(QStringLiteral("Unknown application"));
    if (call.value(QStringLiteral("redirect_uri")) != _context.blankPage())
        return page(QStringLiteral("The redirect address is not allowed"));
    if (call.value(QStringLiteral("response_type")) != QLatin1String("token"))
        return page(QStringLiteral("Unsupported response type"));
    return std::nullopt;
}

SocialReply MailruStandIn::grant(const SocialCall& call)
{
    if (auto refused = refusal(call))
        return *refused;
    const QString uid = demoUser().value(QStringLiteral("uid")).toString();
    QString script = _context.takeScript(QStringLiteral("mailru.grant"));
    // script is passed by address, so it is tested only after this call.
    const Answer answer = answerTo(call, &script);
    if (script == QLatin1String("code"))
        return SocialReply::redirect(answer.to + QStringLiteral("?code=") + social::randomHex(20) +
                                     answer.state);
    // Tested before the decision, so this script gives an empty token even when the user pressed
    // "deny". Nothing is recorded for it.
    if (script == QLatin1String("emptytoken"))
        return SocialReply::redirect(answer.to + QStringLiteral("#access_token=&x_mailru_vid=") +
                                     uid + answer.state);
    if (call.value(QStringLiteral("decision")) != QLatin1String("allow"))
        return SocialReply::redirect(
            answer.to +
            QStringLiteral("#error=access_denied&error_description=user%20denied%20access") +
            answer.state);
    const QString token = social::randomHex(40);
    // Recorded before the redirect leaves, so the token is known by the time the client uses it.
    // The refresh token below is not stored, and no path here accepts one.
    _tokens.insert(token, uid);
    return SocialReply::redirect(answer.to + QStringLiteral("#access_token=") + token +
                                 QStringLiteral("&token_type=bearer&expires_in=86400"
                                                "&refresh_token=") +
                                 social::randomHex(32) + QStringLiteral("&x_mailru_vid=") + uid +
                                 answer.state);
}

SocialReply MailruStandIn::api(const SocialCall& call)
{
    QString script;
    // A reply from steered() goes out before any check of the call. The two scripts below also
    // come before the checks, so they work even for an unsigned call.
    if (auto reply = steered(QStringLiteral("mailru.users.getInfo"), &script))
        return *reply;
    if (script == QLatin1String("error"))
        return SocialReply::json(apiError(1, QStringLiteral("Unknown error")));
    if (script == QLatin1String("empty"))
        return SocialReply::json(QJsonDocument(QJsonArray()));
    // Refusals come with status 400 and the reason in the body.
    if (!social::sameSecret(_context.settings.mailruAppId, call.value(QStringLiteral("app_id"))))
        return SocialReply::json(apiError(101, QStringLiteral("application is not found")), 400);
    // md5Hex() gives small hex digits, so the caller's sig is lowered first and either case is
    // accepted. The signature is checked before the method and the session key: a call with a bad
    // signature and an unknown key gets 104, not 102.
    if (call.value(QStringLiteral("secure")) != QLatin1String("1") ||
        !social::sameSecret(signature(call, _context.settings.mailruSecret),
                            call.value(QStringLiteral("sig")).toLower()))
        return SocialReply::json(apiError(104, QStringLiteral("signature is invalid")), 400);
    if (call.value(QStringLiteral("method")) != QLatin1String("users.getInfo"))
        return SocialReply::json(apiError(3, QStringLiteral("Unknown method")), 400);
    if (!_tokens.contains(call.value(QStringLiteral("session_key"))))
        return SocialReply::json(apiError(102, QStringLiteral("session key is expired")), 400);
    // The user comes inside an array, even though there is just one; the "empty" script above
    // sends the same array with nobody in it.
    return SocialReply::json(QJsonDocument(QJsonArray{demoUser()}));
}

bool MailruStandIn::verify(const QString& identifier, const QString& token) const
{
    // Without contains(), an unknown token would yield an empty string and match an empty
    // identifier.
    return !token.isEmpty() && _tokens.contains(token) && _tokens.value(token) == identifier;
}
