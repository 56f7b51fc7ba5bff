/*
 * Answers for VK during a sign-in, out of memory. A path picks the method: the authorize page and
 * the grant both pass the same check of the application's request, and an allowed grant records a
 * fresh token in _tokens and sends it back in the redirect. Reading the user and verify look that
 * token up later, so they succeed only for tokens this object has issued. Scripts from the context
 * turn single answers into errors or odd cases.
 */
#include "VkStandIn.h"

#include <QJsonArray>

namespace {

// Kept as text because _tokens and the request values are compared as text; demoUser turns it into
// a number for "uid".
const QString USER_ID = QStringLiteral("2718281");

// API errors nest their code and message inside "error", while oauthError below puts a plain text
// there, so a client has to parse the two differently.
QJsonDocument apiError(int code, const QString& message, const QString& method)
{
    return QJsonDocument(QJsonObject{
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("error_code"), code},
                     {QStringLiteral("error_msg"), message},
                     {QStringLiteral("request_params"),
                      QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("method")},
                                             {QStringLiteral("value"), method}}}}}}});
}

QJsonDocument oauthError(const QString& error, const QString& description)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error},
                                     {QStringLiteral("error_description"), description}});
}

} // namespace

VkStandIn::VkStandIn(SocialContext& context) : SocialStandIn(context) {}

// The full record from which usersGet picks fields. "uid" is a number but "city" is an id in text
// form: "1" is the one id that cityById can turn into a name.
QJsonObject VkStandIn::demoUser()
{
    return {{QStringLiteral("uid"), USER_ID.toLongLong()},
            {QStringLiteral("first_name"), QStringLiteral("Иван")},
            {QStringLiteral("last_name"), QStringLiteral("Петров")},
            {QStringLiteral("nickname"), QString()},
            {QStringLiteral("screen_name"), QStringLiteral("ivan.petrov")},
            {QStringLiteral("sex"), 2},
            {QStringLiteral("bdate"), QStringLiteral("12.4.1988")},
            {QStringLiteral("timezone"), 3},
            {QStringLiteral("photo_rec"), QString()},
            {QStringLiteral("city"), QStringLiteral("1")}};
}

// Paths are compared whole. A grant sent with anything but POST matches no branch and ends in the
// 404 below, with the path standing in for the method name.
SocialReply VkStandIn::handle(const SocialCall& call)
{
    if (call.path == QLatin1String("/vk/oauth/authorize"))
        return authorizePage(call);
    if (call.path == QLatin1String("/vk/oauth/grant") && call.method == QLatin1String("POST"))
        return grant(call);
    // The token travels in the fragment, which a browser does not send to the server, so this page
    // is the same after every grant.
    if (call.path == QLatin1String("/vk/oauth/blank.html"))
        return SocialReply::html(QStringLiteral("<!DOCTYPE html><html><head><meta "
                                                "charset=\"utf-8\"></head><body></body></html>"));
    if (call.path == QLatin1String("/vk/api/method/users.get"))
        return usersGet(call);
    if (call.path == QLatin1String("/vk/api/method/places.getCityById"))
        return cityById(call);
    return SocialReply::json(apiError(3, QStringLiteral("Unknown method passed"), call.path), 404);
}

// The first failed check decides the answer: a wrong client_id together with a wrong redirect_uri
// gives 401 invalid_client, not 400. grant repeats the check because a POST can arrive without the
// page having been asked for.
std::optional<SocialReply> VkStandIn::refusal(const SocialCall& call) const
{
    // As the network does: its refusals of the application are JSON, not pages.
    if (!social::sameSecret(_context.settings.vkAppId, call.value(QStringLiteral("client_id"))))
        return SocialReply::json(
            oauthError(QStringLiteral("invalid_client"), QStringLiteral("client_id is incorrect")),
            401);
    if (call.value(QStringLiteral("redirect_uri")) != _context.blankPage())
        return SocialReply::json(oauthError(QStringLiteral("invalid_request"),
                                            QStringLiteral("redirect_uri is incorrect")),
                                 400);
    if (call.value(QStringLiteral("response_type")) != QLatin1String("token"))
        return SocialReply::json(oauthError(QStringLiteral("unsupported_response_type"),
                                            QStringLiteral("response_type is incorrect")),
                                 400);
    return std::nullopt;
}

SocialReply VkStandIn::authorizePage(const SocialCall& call)
{
    if (auto refused = refusal(call))
        return *refused;
    // grant checks the first three of these again, so the posted form has to bring them back
    // unchanged.
    return consent(call, QStringLiteral("VK"), QStringLiteral("Иван Петров"),
                   {QStringLiteral("client_id"), QStringLiteral("redirect_uri"),
                    QStringLiteral("response_type"), QStringLiteral("state")});
}

SocialReply VkStandIn::grant(const SocialCall& call)
{
    if (auto refused = refusal(call))
        return *refused;
    // A refused request has returned by now, so no script is asked for on its behalf. With
    // "go:/other" the browser is sent to "/other".
    QString script = _context.takeScript(QStringLiteral("vk.grant"));
    // A page that sends the browser somewhere else instead of answering.
    if (script.startsWith(QLatin1String("go:")))
        return SocialReply::redirect(script.mid(3));
    // answerTo gets the script by pointer and may change it, so the comparisons below have to stay
    // after this call. answer.state goes at the end of every redirect that follows.
    const Answer answer = answerTo(call, &script);
    // Redirects the network has been seen to send besides its usual two.
    if (script == QLatin1String("code"))
        return SocialReply::redirect(answer.to + QStringLiteral("#code=") + social::randomHex(18) +
                                     answer.state);
    // Unlike the other answers built on answer.to, this one carries its parameter in the query and
    // not in the fragment.
    if (script == QLatin1String("err2"))
        return SocialReply::redirect(answer.to + QStringLiteral("?err=2") + answer.state);
    // Anything but the exact text "allow" is a denial and creates no token. The "code" and "err2"
    // scripts have returned before this, so they win over whatever the user decided.
    if (call.value(QStringLiteral("decision")) != QLatin1String("allow"))
        return SocialReply::redirect(
            answer.to +
            QStringLiteral("#error=access_denied&error_reason=user_denied"
                           "&error_description=User%20denied%20your%20request") +
            answer.state);
    const QString token = social::randomHex(64);
    // Recorded before the redirect is built, and also under "nouser": that token still works in
    // usersGet although the redirect does not say whose it is.
    _tokens.insert(token, USER_ID);
    QString fragment =
        QStringLiteral("#access_token=") + token + QStringLiteral("&expires_in=86400");
    // "nouser": a token without the user it belongs to.
    if (script != QLatin1String("nouser"))
        fragment += QStringLiteral("&user_id=") + USER_ID;
    // Success and an error text in one answer:
    // "#access_token=...&expires_in=86400&user_id=2718281&error_description=Partly%20granted",
    // then the state.
    if (script == QLatin1String("both"))
        fragment += QStringLiteral("&error_description=Partly%20granted");
    return SocialReply::redirect(answer.to + fragment + answer.state);
}

// The order of the checks decides which error a client sees: a script first, then the token (5),
// then the user asked for (15).
SocialReply VkStandIn::usersGet(const SocialCall& call)
{
    const QString method = QStringLiteral("users.get");
    QString script;
    if (auto reply = steered(QStringLiteral("vk.users.get"), &script))
        return *reply;
    // value() gives an empty string for a token that is not in the table, so an unknown token and
    // a missing one both end in error 5.
    const QString user = _tokens.value(call.value(QStringLiteral("access_token")));
    if (script == QLatin1String("error") || user.isEmpty())
        return SocialReply::json(apiError(
            5, QStringLiteral("User authorization failed: invalid access_token."), method));
    // The whole parameter must equal the token's user; a list such as "2718281,5" is refused even
    // though it contains that user.
    if (call.value(QStringLiteral("uids")) != user)
        return SocialReply::json(apiError(15, QStringLiteral("Access denied"), method));
    if (script == QLatin1String("empty"))
        return SocialReply::json(
            QJsonDocument(QJsonObject{{QStringLiteral("response"), QJsonArray()}}));
    // Only the fields asked for, as the network sends them.
    const QStringList fields = call.value(QStringLiteral("fields")).split(QLatin1Char(','));
    const QJsonObject all = demoUser();
    // These three are sent whether or not "fields" names them.
    QJsonObject record{{QStringLiteral("uid"), all.value(QStringLiteral("uid"))},
                       {QStringLiteral("first_name"), all.value(QStringLiteral("first_name"))},
                       {QStringLiteral("last_name"), all.value(QStringLiteral("last_name"))}};
    // Names must match exactly: "sex,foo" adds "sex" and drops "foo". Naming "uid" again only
    // overwrites the same value, and an empty list splits into one empty name, which matches
    // nothing.
    for (const QString& field : fields)
        if (all.contains(field))
            record.insert(field, all.value(field));
    // Has to follow the loop, which would otherwise put the city back.
    if (script == QLatin1String("nocity"))
        record.remove(QStringLiteral("city"));
    return SocialReply::json(
        QJsonDocument(QJsonObject{{QStringLiteral("response"), QJsonArray{record}}}));
}

SocialReply VkStandIn::cityById(const SocialCall& call)
{
    QString script;
    if (auto reply = steered(QStringLiteral("vk.places.getCityById"), &script))
        return *reply;
    if (script == QLatin1String("error"))
        return SocialReply::json(
            apiError(100, QStringLiteral("One of the parameters specified was missing or invalid"),
                     QStringLiteral("places.getCityById")));
    QJsonArray cities;
    // Unknown ids are left out, not reported: "1, 7" gives one city and "7" an empty array.
    // Trimming lets an id after a space match, and a repeated "1" is listed twice.
    for (const QString& id : call.value(QStringLiteral("cids")).split(QLatin1Char(','))) {
        if (id.trimmed() == QLatin1String("1"))
            cities.append(QJsonObject{{QStringLiteral("cid"), 1},
                                      {QStringLiteral("name"), QStringLiteral("Москва")}});
    }
    return SocialReply::json(QJsonDocument(QJsonObject{{QStringLiteral("response"), cities}}));
}

// contains() is needed besides the comparison: for an unknown token value() returns an empty
// string, which would equal an empty identifier. The token is not used up, so it can be verified
// again.
bool VkStandIn::verify(const QString& identifier, const QString& token) const
{
    return !token.isEmpty() && _tokens.contains(token) && _tokens.value(token) == identifier;
}
