/*
 * Serves the client's HTTP calls: it picks a handler by path, checks the caller where needed and
 * writes the handler's JSON. addRoutes() fills two tables at construction, _open for paths that
 * need no sign-in and _signed for those that do. handle() answers the images first, then looks in
 * _open, then in _signed, where the auth_hash parameter is turned into a login before the handler
 * runs. Handlers check the form of their parameters and leave the decision to PondModel or its
 * accounts. Refusals are ordinary JSON answers with status 200, except for an unknown path.
 */
#include "PondHttpApi.h"

#include "PondImages.h"
#include "PondModel.h"
#include "PondRequest.h"
#include "PondTexts.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>

#include <limits>

namespace {

using Status = QHttpServerResponder::StatusCode;

constexpr qint64 MAX_ROD = 999;
// Upper bound for price and bait ids, low enough for the casts to int below.
constexpr qint64 MAX_ID = 1000000;
constexpr qint64 MAX_CHAT_LIMIT = 100;

QJsonObject refusal(const QString& key, const QString& lang, const QString& arg = {})
{
    return PondTexts::refusal(key, lang, arg);
}

// Lets "/service/online//" find the route "/service/online". The size check leaves a lone "/" as
// it is.
QString normalisedPath(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// The model is not owned and must outlive this object, as the route handlers reach it through
// this.
PondHttpApi::PondHttpApi(PondModel* model, const QString& secret, QObject* parent)
    : QObject(parent), _model(model), _secret(secret)
{
    addRoutes();
}

bool PondHttpApi::serves(const QString& path)
{
    return path.startsWith(QLatin1String("/service/")) || path.startsWith(QLatin1String("/web/"));
}

// Keys must be written without a slash at the end, since handle() strips it before the lookup.
// Handlers in _open are called with an empty login, those in _signed with the account key from
// loginForToken().
void PondHttpApi::addRoutes()
{
    _open[QStringLiteral("/service/closed")] = [this](const PondRequest&, const QString&) {
        return _model->serviceHours();
    };
    _open[QStringLiteral("/service/lang/dictionary")] = [](const PondRequest& r, const QString&) {
        return PondTexts::dictionary(r.lang());
    };
    _open[QStringLiteral("/service/user/app_authorize")] =
        [this](const PondRequest& r, const QString&) { return signIn(r); };
    _open[QStringLiteral("/service/user/ext_authorize")] =
        [this](const PondRequest& r, const QString&) { return socialSignIn(r); };
    _open[QStringLiteral("/service/user/registrate")] =
        [this](const PondRequest& r, const QString&) { return registerUser(r); };

    _signed[QStringLiteral("/service/fishing/get_rod")] = [this](const PondRequest& r,
                                                                 const QString& login) {
        qint64 rod = 0;
        // rod may be left out here, and the model is then given 0, a number that a caller cannot
        // send because the range starts at 1.
        if (r.has(QStringLiteral("rod")) && !r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
            return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("rod"));
        return _model->rod(login, int(rod), r.lang());
    };
    _signed[QStringLiteral("/service/fishing/get_prices")] =
        [this](const PondRequest&, const QString&) { return _model->prices(); };
    // Starting and prolonging share buy(); the last argument tells them apart.
    _signed[QStringLiteral("/service/fishing/start")] =
        [this](const PondRequest& r, const QString& login) { return buy(r, login, false); };
    _signed[QStringLiteral("/service/fishing/more")] =
        [this](const PondRequest& r, const QString& login) { return buy(r, login, true); };
    _signed[QStringLiteral("/service/fishing/get_bait_prices")] =
        [this](const PondRequest& r, const QString&) { return _model->baitPrices(r.lang()); };
    _signed[QStringLiteral("/service/fishing/bait")] = [this](const PondRequest& r,
                                                              const QString& login) {
        qint64 id = 0;
        // A missing or out-of-range id gets the refusal about the bait, not the general one about
        // a bad parameter.
        if (!r.integer(QStringLiteral("bait_id"), 1, MAX_ID, &id))
            return refusal(QStringLiteral("no_bait"), r.lang());
        return _model->orderBait(login, int(id), r.lang());
    };
    _signed[QStringLiteral("/service/fishing/lure")] = [this](const PondRequest& r,
                                                              const QString& login) {
        return _model->order(login, QStringLiteral("lure"), {}, r.lang());
    };
    _signed[QStringLiteral("/service/fishing/take_off")] = [this](const PondRequest& r,
                                                                  const QString& login) {
        return _model->order(login, QStringLiteral("take_off"), {}, r.lang());
    };
    _signed[QStringLiteral("/service/fishing/deep_change")] = [this](const PondRequest& r,
                                                                     const QString& login) {
        const QString type = r.text(QStringLiteral("type"));
        // The type is passed on to the model as the detail of the order, so it is held to these
        // two words first.
        if (type != QLatin1String("less") && type != QLatin1String("more"))
            return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("type"));
        return _model->order(login, QStringLiteral("deep_change"), type, r.lang());
    };
    _signed[QStringLiteral("/service/fishing/attention")] = [this](const PondRequest& r,
                                                                   const QString& login) {
        const QString type = r.text(QStringLiteral("type"));
        if (type != QLatin1String("tangled") && type != QLatin1String("attention"))
            return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("type"));
        return _model->order(login, QStringLiteral("attention"), type, r.lang());
    };
    _signed[QStringLiteral("/service/user/chat")] =
        [this](const PondRequest& r, const QString& login) { return chat(r, login); };
    _signed[QStringLiteral("/service/user/log")] =
        [this](const PondRequest& r, const QString& login) { return operatorLog(r, login); };
    _signed[QStringLiteral("/service/user/get_chat")] = [this](const PondRequest& r,
                                                               const QString&) {
        qint64 limit = 10;
        // Too large a limit is cut, not refused: 500 gives 100 messages, while 0 is an error and
        // no limit gives 10. The cut is made on the qint64, before the cast to int.
        if (r.has(QStringLiteral("limit")) &&
            !r.integer(QStringLiteral("limit"), 1, std::numeric_limits<int>::max(), &limit))
            return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("limit"));
        return _model->chatHistory(int(std::min(limit, MAX_CHAT_LIMIT)));
    };
    _signed[QStringLiteral("/service/online")] = [this](const PondRequest&, const QString& login) {
        return _model->online(login);
    };
}

void PondHttpApi::handle(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const PondRequest params(request);
    const QString path = normalisedPath(params.path());

    // Images are answered before the form check and the sign-in, so they load without an
    // auth_hash.
    if (path == QLatin1String("/web/frontend/img/vsc24.png")) {
        responder.write(PondImages::coin(), "image/png");
        return;
    }
    // Accepts just the digits 1 to 4, the same range that PondAccounts::add() gives out, so the
    // toInt() below has a digit to work on.
    static const QRegularExpression avatarPath(
        QStringLiteral("^/web/frontend/img/avatar/([1-4])\\.png$"));
    if (const auto match = avatarPath.match(path); match.hasMatch()) {
        responder.write(PondImages::avatar(match.captured(1).toInt()), "image/png");
        return;
    }

    QJsonObject answer;
    Status status = Status::Ok;
    // Runs ahead of both tables, so no handler sees parameters that failed the check.
    if (!params.isWellFormed()) {
        answer = refusal(QStringLiteral("bad_encoding"), params.lang());
    } else if (auto open = _open.find(path); open != _open.end()) {
        answer = open->second(params, {});
    } else if (auto guarded = _signed.find(path); guarded != _signed.end()) {
        // The lookup also marks the user as online, so any call on a signed path with a valid
        // token keeps the account in the online count.
        const QString login =
            _model->accounts().loginForToken(params.text(QStringLiteral("auth_hash")));
        // The language is noted just when the request names one, so a call without lang does not
        // overwrite an earlier choice. This happens before the handler runs.
        if (!login.isEmpty() && params.has(QStringLiteral("lang")))
            _model->noteLanguage(login, params.givenLang());
        answer = login.isEmpty() ? refusal(QStringLiteral("need_auth"), params.lang())
                                 : guarded->second(params, login);
    } else {
        // The one branch that changes the status: a missing sign-in or a bad parameter still goes
        // out as 200.
        answer = refusal(QStringLiteral("unknown_path"), params.lang());
        status = Status::NotFound;
    }
    responder.write(QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json",
                    status);
}

bool PondHttpApi::signatureMatches(const QString& signedText, const QString& sig) const
{
    // The secret is put after the text, and the digest is written as 32 lower-case hex digits, so
    // a signature in upper case does not match.
    const QByteArray expected =
        QCryptographicHash::hash((signedText + _secret).toUtf8(), QCryptographicHash::Md5).toHex();
    const QByteArray given = sig.toLatin1();
    if (given.size() != expected.size())
        return false;
    // Same time for every wrong guess, so the secret cannot be found byte by byte.
    int difference = 0;
    // Relies on the size check above, as the index runs over expected and reads given at the same
    // place.
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= expected.at(i) ^ given.at(i);
    return difference == 0;
}

// Missing parameters are reported by name, in the order of the list, before the signature is
// looked at.
QJsonObject PondHttpApi::signIn(const PondRequest& r)
{
    for (const char* name : {"login", "password", "sig"}) {
        if (!r.has(QLatin1String(name)))
            return refusal(QStringLiteral("missing"), r.lang(), QLatin1String(name));
    }
    const QString login = r.text(QStringLiteral("login"));
    const QString password = r.text(QStringLiteral("password"));
    // Names and values are joined without separators: login "demo" with password "abc" is signed
    // as "login=demopassword=abc". The client has to build the same text, in this order.
    if (!signatureMatches(QStringLiteral("login=") + login + QStringLiteral("password=") + password,
                          r.text(QStringLiteral("sig"))))
        return refusal(QStringLiteral("bad_sig"), r.lang());
    return _model->accounts().signIn(login, password, r.lang());
}

QJsonObject PondHttpApi::socialSignIn(const PondRequest& r)
{
    for (const char* name : {"name", "identifier", "provider", "sig"}) {
        if (!r.has(QLatin1String(name)))
            return refusal(QStringLiteral("missing"), r.lang(), QLatin1String(name));
    }
    const QString name = r.text(QStringLiteral("name"));
    const QString identifier = r.text(QStringLiteral("identifier"));
    const QString provider = r.text(QStringLiteral("provider"));
    // Here the signed parts stand in the order identifier, name, provider, which differs from the
    // list above. access_token is not part of the signed text.
    if (!signatureMatches(QStringLiteral("identifier=") + identifier + QStringLiteral("name=") +
                              name + QStringLiteral("provider=") + provider,
                          r.text(QStringLiteral("sig"))))
        return refusal(QStringLiteral("bad_sig"), r.lang());
    // The signature only says the client sent it; the network says who the user is.
    if (!_socialCheck ||
        !_socialCheck(provider, identifier, r.text(QStringLiteral("access_token"))))
        return refusal(QStringLiteral("bad_social"), r.lang());
    return _model->accounts().socialSignIn(provider, identifier, name, r.lang());
}

// phone is missing from the list because it is optional; trimming turns a blank one into an empty
// one, which registerUser() accepts.
QJsonObject PondHttpApi::registerUser(const PondRequest& r)
{
    for (const char* name : {"name", "password", "confirm_password", "email"}) {
        if (!r.has(QLatin1String(name)))
            return refusal(QStringLiteral("missing"), r.lang(), QLatin1String(name));
    }
    return _model->accounts().registerUser(
        r.text(QStringLiteral("name")), r.text(QStringLiteral("password")),
        r.text(QStringLiteral("confirm_password")), r.text(QStringLiteral("email")),
        r.text(QStringLiteral("phone")).trimmed(), r.lang());
}

QJsonObject PondHttpApi::buy(const PondRequest& r, const QString& login, bool prolong)
{
    qint64 rod = 0;
    qint64 id = 0;
    bool reserve = false;
    bool sms = false;
    if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
        return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("rod"));
    // An id that cannot be a price is answered as an unknown price, while a bad rod is reported as
    // a bad parameter.
    if (!r.integer(QStringLiteral("id"), 1, MAX_ID, &id))
        return refusal(QStringLiteral("no_price"), r.lang());
    if (!r.flag(QStringLiteral("reserve"), &reserve))
        return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("reserve"));
    if (!r.flag(QStringLiteral("sms"), &sms))
        return refusal(QStringLiteral("bad_param"), r.lang(), QStringLiteral("sms"));
    // A running period cannot be reserved, so reserve=1 is dropped when prolonging; its form has
    // still been checked above.
    return _model->buy(login, int(rod), int(id), reserve && !prolong, prolong, r.lang());
}

// msg goes on as sent, and the model's answer comes back unchanged.
QJsonObject PondHttpApi::chat(const PondRequest& r, const QString& login)
{
    return _model->chat(login, r.text(QStringLiteral("msg")), r.lang());
}

QJsonObject PondHttpApi::operatorLog(const PondRequest& r, const QString& login)
{
    return _model->operatorLog(login, r.text(QStringLiteral("msg")), r.lang());
}
