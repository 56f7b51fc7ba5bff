// The pond's stand-in social networks and the service's check of their tokens,
// spoken to over plain HTTP as the networks' real clients would.
#include "PeerProcess.h"
#include "PondProcess.h"
#include "SocialApps.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

using Params = QList<QPair<QString, QString>>;

// One finished HTTP exchange, copied out of the network reply so it outlives it. The status stays
// 0 when no HTTP answer arrived, so a comparison with a real code then fails.
struct Reply
{
    int status = 0;
    QByteArray location;
    QByteArray body;
    // A body that is not a JSON object gives an empty object, so lookups in it yield empty strings
    // and zeros instead of an error.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Lower-case hex of the digest over the UTF-8 bytes, the form in which the signatures below are
// sent.
QString md5(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Reads the name=value pairs after the # of a redirect address. The values come out as JSON
// strings, numbers included, and of a repeated name the last one stays.
QJsonObject fragment(const QByteArray& location)
{
    QJsonObject out;
    // The fragment stays encoded until it is split, and only then is each item decoded; otherwise
    // an encoded & or = inside a value would be taken for a separator.
    const QUrlQuery q(QUrl(QString::fromUtf8(location)).fragment(QUrl::FullyEncoded));
    for (const auto& item : q.queryItems(QUrl::FullyDecoded))
        out.insert(item.first, item.second);
    return out;
}

// OAuth 1.0a signing written out here once more, so that the pond is held
// against a third reading of RFC 5849.
QString rfc3986(const QString& value)
{
    // Letters, digits and - . _ ~ stay as they are, and other bytes become %XX with capital hex
    // digits, which OAuth signing demands.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Signs a GET only, so the request must go out through send without post. The url is given without
// its query, and params is a copy because it is encoded in place.
QString oauthSignature(const QString& url, Params params, const QString& consumerSecret,
                       const QString& tokenSecret)
{
    // Encoding comes before sorting because the protocol orders the encoded pairs, by name and
    // then by value. The encoded text is plain ASCII, so string order equals byte order.
    for (auto& p : params)
        p = {rfc3986(p.first), rfc3986(p.second)};
    std::sort(params.begin(), params.end());
    QStringList pairs;
    for (const auto& p : params)
        pairs << p.first + QLatin1Char('=') + p.second;
    // The joined pairs are encoded a second time here: the colon of a callback address is %3A in
    // its pair and %253A in the base string.
    const QString base = QStringLiteral("GET&") + rfc3986(url) + QLatin1Char('&') +
                         rfc3986(pairs.join(QLatin1Char('&')));
    // The & stays even when there is no token secret yet, so a consumer secret "abc" alone gives
    // the key "abc&".
    const QString key = rfc3986(consumerSecret) + QLatin1Char('&') + rfc3986(tokenSecret);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(base.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1)
            .toBase64());
}

} // namespace

// The tests share one pond, started in initTestCase, so accounts made by one test are still there
// for the next. Most tests first obtain a grant as a consenting user would, read the token or code
// from the redirect, and then use it in a signed call.
class tst_pondsocial : public QObject
{
    Q_OBJECT

    SoketiProcess noPushes;
    // Declared after noPushes, which is passed to its start, so on destruction the pond goes
    // first.
    PondProcess pond;
    // Source of the application ids and secrets for both sides: the pond is started with its
    // pondConfig, and the tests sign with the same values.
    SocialApps apps;
    QNetworkAccessManager network;

    // Needs a started pond, since the port is asked for at each call. The path is filled in last,
    // so a percent sign in it is not taken for a placeholder.
    QString social(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(pond.socialPort()).arg(path);
    }
    QString blankPage() const { return social(QStringLiteral("/vk/oauth/blank.html")); }

    // Sends one request and waits for its answer, with the parameters in the query for a GET and
    // in a form body for a POST. The Russian default for language matters: the refusal text that
    // aTokenThatDoesNotNameTheUserIsRefused expects is Russian.
    Reply send(const QString& url, const Params& params, bool post = false,
               const QByteArray& language = "ru-RU,en,*")
    {
        QUrlQuery query;
        // QUrlQuery expects items already encoded and would leave a + or a % as it stands.
        // Encoding each part first makes "Ivan Petrov" into Ivan%20Petrov and keeps an & inside a
        // value from starting a new parameter.
        for (const auto& [name, value] : params)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                               QString::fromLatin1(QUrl::toPercentEncoding(value)));
        const QByteArray encoded = query.query(QUrl::FullyEncoded).toLatin1();
        // The encoded text becomes the query here, replacing one already in url; for a POST the
        // address stays as given and the same bytes form the body.
        QUrl target(url);
        if (!post)
            target.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
        QNetworkRequest request(target);
        // Redirects must not be followed: the tests check the 302 itself and read the token, code
        // or state out of its Location.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // The pond answers a call without `lang` in the caller's language.
        if (!language.isEmpty())
            request.setRawHeader("Accept-Language", language);
        QNetworkReply* reply;
        if (post) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/x-www-form-urlencoded"));
            reply = network.post(request, encoded);
        } else {
            reply = network.get(request);
        }
        // The reply makes progress only while an event loop runs, so connecting after the request
        // is issued does not miss the finished signal.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after ten seconds so that a silent server fails the test instead of
        // hanging it. The loop is the timer's context object, so a timer still pending after a
        // quick answer goes away with it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.location = reply->rawHeader("Location");
        out.body = reply->readAll();
        // The status, header and body are copied out before this; the reply itself is destroyed
        // later, from an event loop.
        reply->deleteLater();
        return out;
    }

    // A VK token for the demo user, as the network's pages give it.
    QJsonObject vkGrant()
    {
        const Params request{{QStringLiteral("client_id"), apps.vkAppID},
                             {QStringLiteral("redirect_uri"), blankPage()},
                             {QStringLiteral("response_type"), QStringLiteral("token")}};
        // The consent page must accept the application first. Otherwise the result is empty, and a
        // caller sees it as a missing access_token.
        if (send(social(QStringLiteral("/vk/oauth/authorize")), request).status != 200)
            return {};
        // The same parameters again with the decision added, posted as the Allow button of the
        // page would post them.
        const Reply granted = send(social(QStringLiteral("/vk/oauth/grant")),
                                   request + Params{{QStringLiteral("decision"), "allow"}}, true);
        // The token is in the fragment of the redirect, beside the user_id that the sign-in needs
        // as its identifier.
        return granted.status == 302 ? fragment(granted.location) : QJsonObject();
    }

    // Signs in at the pond's own service, not at a network, and returns its JSON answer whether it
    // accepts or refuses.
    QJsonObject socialSignIn(const QString& provider, const QString& identifier,
                             const QString& name, const QString& token)
    {
        // The signed text is the pairs in name order with nothing between them, then the pond's
        // secret: identifier=1name=Ivan Petrovprovider=Vkontakte and the secret. The values are
        // unencoded, and the access token is not covered, so a wrong token still comes with a
        // right signature and is judged on its own.
        const QString sig =
            md5(QStringLiteral("identifier=") + identifier + QStringLiteral("name=") + name +
                QStringLiteral("provider=") + provider + pond.secret());
        return send(pond.base() + QStringLiteral("/service/user/ext_authorize"),
                    {{QStringLiteral("name"), name},
                     {QStringLiteral("identifier"), identifier},
                     {QStringLiteral("provider"), provider},
                     {QStringLiteral("sig"), sig},
                     {QStringLiteral("access_token"), token}})
            .json();
    }

    // The exchange of an Odnoklassniki code for the demo user, as the network's
    // pages give the code.
    Params okExchange()
    {
        // Posts the decision straight to the grant address, without opening the consent page
        // first.
        const Reply granted = send(social(QStringLiteral("/ok/connect/oauth/grant")),
                                   {{QStringLiteral("client_id"), apps.okAppID},
                                    {QStringLiteral("redirect_uri"), blankPage()},
                                    {QStringLiteral("decision"), QStringLiteral("allow")}},
                                   true);
        // Odnoklassniki returns its code in the query of the redirect, where the other networks
        // here put a token in the fragment.
        const QString code = QUrlQuery(QUrl(QString::fromUtf8(granted.location)))
                                 .queryItemValue(QStringLiteral("code"));
        // The redirect address is the same one the code was granted for. The list is returned
        // unsent, so that aCodeIsGoodOnce can send it twice.
        return {{QStringLiteral("code"), code},
                {QStringLiteral("redirect_uri"), blankPage()},
                {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                {QStringLiteral("client_id"), apps.okAppID},
                {QStringLiteral("client_secret"), apps.okSecretID}};
    }

    // Runs the grant and then the exchange; the result is empty when the exchange yields no
    // access_token, which callers must check.
    QString okToken()
    {
        return send(social(QStringLiteral("/ok/api/oauth/token.do")), okExchange(), true)
            .json()
            .value(QStringLiteral("access_token"))
            .toString();
    }

    // What an application asks a network's authorize page for, and where the
    // network's grant answers.
    struct Authorize
    {
        QString page;
        QString grant;
        // Sent to both addresses, with the decision added for the grant. Tests may change their
        // copy first, by adding a state or another client_id.
        Params request;
    };
    // Knows three networks by name and treats any other name as Google, so a misspelt name in a
    // data row is not reported. Keep client_id first in the request: pagesSpeakTheBrowsersLanguage
    // replaces it by index.
    Authorize authorizeOn(const QString& network) const
    {
        const QString google = QStringLiteral("https://www.googleapis.com/auth/userinfo.email "
                                              "https://www.googleapis.com/auth/userinfo.profile");
        // Serves the networks whose two addresses differ only in their base, /authorize and
        // /grant; they vary in application id and in whether they give a token or a code.
        auto made = [this](const QString& base, const QString& id, const QString& type) {
            return Authorize{social(base + QStringLiteral("/authorize")),
                             social(base + QStringLiteral("/grant")),
                             {{QStringLiteral("client_id"), id},
                              {QStringLiteral("redirect_uri"), blankPage()},
                              {QStringLiteral("response_type"), type}}};
        };
        if (network == QLatin1String("VK"))
            return made(QStringLiteral("/vk/oauth"), apps.vkAppID, QStringLiteral("token"));
        if (network == QLatin1String("Odnoklassniki"))
            return made(QStringLiteral("/ok/connect/oauth"), apps.okAppID, QStringLiteral("code"));
        if (network == QLatin1String("Mailru"))
            return made(QStringLiteral("/mailru/connect/oauth"), apps.mailruAppID,
                        QStringLiteral("token"));
        // Google is built by hand because its page ends in /auth and its request carries a scope,
        // two addresses separated by a space.
        Authorize a;
        a.page = social(QStringLiteral("/google/accounts/o/oauth2/auth"));
        a.grant = social(QStringLiteral("/google/accounts/o/oauth2/grant"));
        a.request = {{QStringLiteral("client_id"), apps.googleAppID},
                     {QStringLiteral("redirect_uri"), blankPage()},
                     {QStringLiteral("response_type"), QStringLiteral("token")},
                     {QStringLiteral("scope"), google}};
        return a;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so they may rely on a running
        // pond.
        QVERIFY2(pond.start(noPushes, {}, apps.pondConfig()), qPrintable(pond.errorString()));
    }

    // Follows the whole path from grant to sign-in, then signs in again under another name. The
    // nickname of the first sign-in stays, so an earlier test that signed this VK user in under a
    // different name would break the first comparison.
    void aNetworksTokenSignsTheUserIn()
    {
        const QJsonObject grant = vkGrant();
        const QString token = grant.value(QStringLiteral("access_token")).toString();
        const QString uid = grant.value(QStringLiteral("user_id")).toString();
        QVERIFY(!token.isEmpty());
        // The name is signed with its space, as sent.
        const QJsonObject answer =
            socialSignIn(QStringLiteral("Vkontakte"), uid, QStringLiteral("Ivan Petrov"), token);
        QVERIFY(!answer.value(QStringLiteral("auth_hash")).toString().isEmpty());
        QCOMPARE(answer.value(QStringLiteral("nickname")).toString(),
                 QStringLiteral("Ivan Petrov"));
        // The same account the next time.
        const QJsonObject again =
            socialSignIn(QStringLiteral("Vkontakte"), uid, QStringLiteral("Other"), token);
        QCOMPARE(again.value(QStringLiteral("nickname")).toString(), QStringLiteral("Ivan Petrov"));
    }

    void aTokenThatDoesNotNameTheUserIsRefused_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("identifier"); // "uid": the token's own user
        QTest::addColumn<QString>("token");      // "vk", "ok" or a text as it stands
        QTest::newRow("no token") << "Vkontakte"
                                  << "uid"
                                  << "";
        QTest::newRow("a made-up token") << "Vkontakte"
                                         << "uid"
                                         << "0123abcd";
        QTest::newRow("another user's identifier") << "Vkontakte"
                                                   << "1"
                                                   << "vk";
        // The token is genuine but was issued by VK; it must not vouch for a user of a different
        // network.
        QTest::newRow("another network's token") << "Odnoklassniki"
                                                 << "uid"
                                                 << "vk";
        // Here "vk" is the provider's name, unlike the "Vkontakte" that works, while the "vk" in
        // the last column stands for a real token.
        QTest::newRow("a network the pond does not know") << "vk"
                                                          << "uid"
                                                          << "vk";
    }
    void aTokenThatDoesNotNameTheUserIsRefused()
    {
        QFETCH(QString, provider);
        QFETCH(QString, identifier);
        QFETCH(QString, token);
        const QJsonObject grant = vkGrant();
        // The markers are replaced only now because the user id and token exist only once the
        // grant has been made.
        if (identifier == QLatin1String("uid"))
            identifier = grant.value(QStringLiteral("user_id")).toString();
        if (token == QLatin1String("vk"))
            token = grant.value(QStringLiteral("access_token")).toString();
        const QJsonObject answer =
            socialSignIn(provider, identifier, QStringLiteral("Ivan Petrov"), token);
        // Compared as a JSON value, so an answer with no result at all fails; reading it with
        // toBool would give false for that too.
        QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(false));
        QVERIFY(!answer.contains(QStringLiteral("auth_hash")));
        // The message is the same in each row, so the answer does not tell which part of the check
        // failed.
        QCOMPARE(answer.value(QStringLiteral("message")).toString(),
                 QString::fromUtf8("Социальная сеть не подтвердила вход"));
    }

    void odnoklassnikiChecksTheSignature_data()
    {
        QTest::addColumn<bool>("rightSignature");
        QTest::addColumn<int>("errorCode");
        // The 0 stands for no error: toInt gives it when the answer has no error_code.
        QTest::newRow("signed as the network asks") << true << 0;
        QTest::newRow("signed without the token") << false << 104;
    }
    void odnoklassnikiChecksTheSignature()
    {
        QFETCH(bool, rightSignature);
        QFETCH(int, errorCode);
        const QString token = okToken();
        QVERIFY(!token.isEmpty());
        // The signed pairs run in name order without separators. The access_token is sent with the
        // call but left out of this text; it enters through the key below.
        const QString pairs = QStringLiteral("application_key=") + apps.okAppKEY +
                              QStringLiteral("format=JSONmethod=users.getCurrentUser");
        // The right key is itself a digest, of the token followed by the application's secret. The
        // wrong one digests the secret alone, so it is the same for every token.
        const QString sig = rightSignature ? md5(pairs + md5(token + apps.okSecretID))
                                           : md5(pairs + md5(apps.okSecretID));
        const QJsonObject answer =
            send(social(QStringLiteral("/ok/api/fb.do")),
                 {{QStringLiteral("method"), QStringLiteral("users.getCurrentUser")},
                  {QStringLiteral("access_token"), token},
                  {QStringLiteral("format"), QStringLiteral("JSON")},
                  {QStringLiteral("application_key"), apps.okAppKEY},
                  {QStringLiteral("sig"), sig}},
                 true)
                .json();
        QCOMPARE(answer.value(QStringLiteral("error_code")).toInt(), errorCode);
        QCOMPARE(answer.contains(QStringLiteral("uid")), rightSignature);
    }

    void aCodeIsGoodOnce()
    {
        // Built once and sent twice on purpose; a second call of okExchange would ask for a new
        // grant instead of reusing the code.
        const Params exchange = okExchange();
        QVERIFY(send(social(QStringLiteral("/ok/api/oauth/token.do")), exchange, true)
                    .json()
                    .contains(QStringLiteral("access_token")));
        QCOMPARE(send(social(QStringLiteral("/ok/api/oauth/token.do")), exchange, true)
                     .json()
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("invalid_grant"));
    }

    void authorizePagesRefuseStrangers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("clientId"); // "app": the run's own application
        QTest::addColumn<QString>("redirect"); // "blank": the blank page
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("VK, the application") << "/vk/oauth/authorize"
                                             << "app"
                                             << "blank" << 200 << QByteArray();
        QTest::newRow("VK, an unknown application") << "/vk/oauth/authorize"
                                                    << "1234567"
                                                    << "blank" << 401 << QByteArray();
        QTest::newRow("VK, a foreign redirect") << "/vk/oauth/authorize"
                                                << "app"
                                                << "http://example.invalid/" << 400 << QByteArray();
        // Where VK answers 401 on its own page, Odnoklassniki sends the browser back to the
        // application with the error in the query.
        QTest::newRow("Odnoklassniki, an unknown application")
            << "/ok/connect/oauth/authorize"
            << "123456789"
            << "blank" << 302 << QByteArray("/vk/oauth/blank.html?error=invalid_client");
        // An unknown address is answered with 400 in place of a redirect, so the error is not
        // carried there.
        QTest::newRow("Odnoklassniki, a foreign redirect")
            << "/ok/connect/oauth/authorize"
            << "app"
            << "http://example.invalid/" << 400 << QByteArray();
    }
    void authorizePagesRefuseStrangers()
    {
        QFETCH(QString, path);
        QFETCH(QString, clientId);
        QFETCH(QString, redirect);
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        // The path alone tells the network, which decides both the application id and whether a
        // token or a code is asked for.
        const bool vk = path.startsWith(QLatin1String("/vk/"));
        if (clientId == QLatin1String("app"))
            clientId = vk ? apps.vkAppID : apps.okAppID;
        if (redirect == QLatin1String("blank"))
            redirect = blankPage();
        const Reply reply =
            send(social(path), {{QStringLiteral("client_id"), clientId},
                                {QStringLiteral("redirect_uri"), redirect},
                                {QStringLiteral("response_type"),
                                 vk ? QStringLiteral("token") : QStringLiteral("code")}});
        QCOMPARE(reply.status, status);
        // Only the end is compared, since the host and port in front belong to the run. An empty
        // expectation matches whatever came, so in those rows the status decides.
        QVERIFY(reply.location.endsWith(location));
        if (status == 200) {
            QVERIFY(reply.body.contains("id=\"allow\""));
            QVERIFY(reply.body.contains("id=\"deny\""));
        }
    }

    // Each change spoils one thing in an otherwise correct request; the empty one leaves it whole.
    void twitterChecksEverySignature_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::newRow("signed as the protocol asks") << "" << 200;
        QTest::newRow("another consumer secret") << "secret" << 401;
        QTest::newRow("the signature of other parameters") << "tampered" << 401;
        QTest::newRow("a timestamp twenty minutes off") << "clock" << 401;
        QTest::newRow("a foreign callback") << "callback" << 401;
        QTest::newRow("the same request twice") << "replay" << 401;
    }
    void twitterChecksEverySignature()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        const QString url = social(QStringLiteral("/twitter/oauth/request_token"));
        // Shifted by 1200 seconds, twenty minutes, in the clock row. The shifted time is what gets
        // signed, so the signature is right and only the time is wrong.
        const qint64 now = QDateTime::currentSecsSinceEpoch() + (change == "clock" ? 1200 : 0);
        // The foreign callback is also signed as sent, so that row tests the callback and not the
        // signature. The nonce joins a random number to the time, so a fresh one is made for each
        // row and only the replay row repeats it.
        Params params{
            {"oauth_callback", change == "callback" ? "http://example.invalid/" : blankPage()},
            {"oauth_consumer_key", apps.twitterAppID},
            {"oauth_nonce", QString::number(QRandomGenerator::global()->bounded(99999), 16) +
                                QString::number(now)},
            {"oauth_signature_method", "HMAC-SHA1"},
            {"oauth_timestamp", QString::number(now)},
            {"oauth_version", "1.0"}};
        // The token secret is empty because no token has been issued at this first step of the
        // protocol.
        QString signature = oauthSignature(
            url, params, change == "secret" ? QStringLiteral("other") : apps.twitterSecretID, "");
        // Index 1 is the consumer key, so the order of the list above matters. It changes after
        // signing, and the signature no longer fits what is sent.
        if (change == "tampered")
            params[1].second += QLatin1Char('x');
        // Added after signing, because the signature does not cover itself.
        params.append({"oauth_signature", signature});
        // The first sending must succeed; otherwise the 401 that follows would not show that the
        // repetition was the cause.
        if (change == "replay")
            QCOMPARE(send(url, params).status, 200);
        const Reply reply = send(url, params);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body.startsWith("oauth_token="), status == 200);
    }

    void mailruChecksTheSignature_data()
    {
        QTest::addColumn<bool>("rightSignature");
        QTest::addColumn<int>("status");
        QTest::newRow("signed as the network asks") << true << 200;
        QTest::newRow("signed with another secret") << false << 400;
    }
    void mailruChecksTheSignature()
    {
        QFETCH(bool, rightSignature);
        QFETCH(int, status);
        const Params request{{QStringLiteral("client_id"), apps.mailruAppID},
                             {QStringLiteral("redirect_uri"), blankPage()},
                             {QStringLiteral("response_type"), QStringLiteral("token")}};
        const Reply granted = send(social(QStringLiteral("/mailru/connect/oauth/grant")),
                                   request + Params{{"decision", "allow"}}, true);
        const QString token = fragment(granted.location).value("access_token").toString();
        QVERIFY(!token.isEmpty());
        // For Mailru the secret follows the pairs directly, without the inner digest of
        // Odnoklassniki: app_id, method, secure and session_key in name order, then the secret.
        // The wrong row ends in "x" instead.
        const QString sig = md5(QStringLiteral("app_id=") + apps.mailruAppID +
                                QStringLiteral("method=users.getInfosecure=1session_key=") + token +
                                (rightSignature ? apps.mailruSecretID : QStringLiteral("x")));
        const Reply reply =
            send(social(QStringLiteral("/mailru/api/platform/api")), {{"method", "users.getInfo"},
                                                                      {"secure", "1"},
                                                                      {"app_id", apps.mailruAppID},
                                                                      {"session_key", token},
                                                                      {"sig", sig}});
        QCOMPARE(reply.status, status);
        const QJsonDocument answer = QJsonDocument::fromJson(reply.body);
        // Success is an array of users and refusal an object with a nested error, hence the two
        // ways of reading. The uid must be a JSON string: 15410773191172635989 is far above 2^53,
        // so a double would lose its last digits.
        if (rightSignature)
            QCOMPARE(answer.array().first().toObject().value("uid").toString(),
                     QStringLiteral("15410773191172635989"));
        else
            QCOMPARE(answer.object().value("error").toObject().value("error_code").toInt(), 104);
    }

    void aGoogleTokenNamesItsUserToo()
    {
        const Params request{{QStringLiteral("client_id"), apps.googleAppID},
                             {QStringLiteral("redirect_uri"), blankPage()},
                             {QStringLiteral("response_type"), QStringLiteral("token")},
                             {QStringLiteral("scope"),
                              QStringLiteral("https://www.googleapis.com/auth/userinfo.email "
                                             "https://www.googleapis.com/auth/userinfo.profile")}};
        const Reply granted = send(social(QStringLiteral("/google/accounts/o/oauth2/grant")),
                                   request + Params{{"decision", "allow"}}, true);
        const QString token = fragment(granted.location).value("access_token").toString();
        QVERIFY(!token.isEmpty());
        // The identifier is written out as text; with 21 digits it would not fit a 64-bit integer.
        const QJsonObject answer =
            socialSignIn(QStringLiteral("Google"), QStringLiteral("108234567890123456789"),
                         QStringLiteral("Demo Angler"), token);
        QVERIFY(!answer.value(QStringLiteral("auth_hash")).toString().isEmpty());
        // Asks the network itself and not the service, to see that it turns down a token it never
        // gave.
        QCOMPARE(send(social(QStringLiteral("/google/apis/oauth2/v1/userinfo")),
                      {{"access_token", "ya29.made-up"}})
                     .status,
                 401);
    }

    void stateComesBackUnchanged_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("state"); // as the application sends it; empty for none
        QTest::addColumn<QString>("where"); // "#" or "?": the part of the answer
        const QString state = QStringLiteral("Zq0_-9aB8cD7eF6gH5iJ4k");
        // Three rows for each of the four networks: allowed, denied, and without a state. A denial
        // must return the state as well, since the application matches the answer to its request
        // by it.
        for (const char* network : {"VK", "Odnoklassniki", "Google", "Mailru"}) {
            const QString where = QLatin1String(network) == QLatin1String("Odnoklassniki")
                                      ? QStringLiteral("?")
                                      : QStringLiteral("#");
            QTest::addRow("%s, allowed", network) << network << "allow" << state << where;
            QTest::addRow("%s, denied", network) << network << "deny" << state << where;
            QTest::addRow("%s, asked without one", network) << network << "allow"
                                                            << "" << where;
        }
        // Returned without encoding, the & would cut this state after "a b" and the rest would
        // read as a parameter named c.
        QTest::newRow("a state that needs encoding")
            << "VK"
            << "allow" << QString::fromUtf8("a b&c=d/é") << "#";
    }
    void stateComesBackUnchanged()
    {
        QFETCH(QString, network);
        QFETCH(QString, decision);
        QFETCH(QString, state);
        QFETCH(QString, where);
        Authorize a = authorizeOn(network);
        // An empty state means the parameter is left out altogether, not sent with an empty value.
        if (!state.isEmpty())
            a.request.append({QStringLiteral("state"), state});
        // The consent page carries it on to the grant.
        const Reply page = send(a.page, a.request);
        QCOMPARE(page.status, 200);
        // The page must hold a field for the state exactly when one was sent; the post below then
        // sends it as that form would.
        QCOMPARE(page.body.contains("name=\"state\""), !state.isEmpty());
        const Reply granted =
            send(a.grant, a.request + Params{{QStringLiteral("decision"), decision}}, true);
        QCOMPARE(granted.status, 302);
        const QUrl location(QString::fromUtf8(granted.location));
        // With query and fragment removed, the address must be exactly the one the application
        // asked for.
        QVERIFY(location.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) == blankPage());
        // Taken from the part the row names and kept encoded until after the split, so a state
        // containing & or = survives.
        const QUrlQuery answer(where == QLatin1String("#") ? location.fragment(QUrl::FullyEncoded)
                                                           : location.query(QUrl::FullyEncoded));
        // Checked apart from the value, because queryItemValue gives an empty string both for a
        // missing state and for an empty one.
        QCOMPARE(answer.hasQueryItem(QStringLiteral("state")), !state.isEmpty());
        QCOMPARE(answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
    }

    void pagesSpeakTheBrowsersLanguage_data()
    {
        QTest::addColumn<QByteArray>("acceptLanguage");
        QTest::addColumn<QString>("allow");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QByteArray>("htmlLang");
        QTest::newRow("Russian") << QByteArray("ru,en;q=0.8") << QString::fromUtf8("Разрешить")
                                 << QString::fromUtf8("Что-то пошло не так") << QByteArray("ru");
        QTest::newRow("Ukrainian") << QByteArray("uk,en;q=0.8") << QString::fromUtf8("Дозволити")
                                   << QString::fromUtf8("Щось пішло не так") << QByteArray("uk");
        QTest::newRow("English") << QByteArray("en") << "Allow"
                                 << "Something went wrong" << QByteArray("en");
        // Neither German nor French is spoken, so the pages fall back to English.
        QTest::newRow("a language the pond does not speak")
            << QByteArray("de-DE,fr;q=0.5") << "Allow"
            << "Something went wrong" << QByteArray("en");
        QTest::newRow("no header") << QByteArray() << "Allow"
                                   << "Something went wrong" << QByteArray("en");
    }
    void pagesSpeakTheBrowsersLanguage()
    {
        QFETCH(QByteArray, acceptLanguage);
        QFETCH(QString, allow);
        QFETCH(QString, failed);
        QFETCH(QByteArray, htmlLang);
        const Authorize vk = authorizeOn(QStringLiteral("VK"));
        const Reply consent = send(vk.page, vk.request, false, acceptLanguage);
        QCOMPARE(consent.status, 200);
        // The closing quote is part of the search, so "ru" does not match a longer tag such as
        // "ru-RU".
        QVERIFY(consent.body.contains("<html lang=\"" + htmlLang + "\""));
        // Looks for the full label between the tag and its end, and prints the whole page on
        // failure.
        QVERIFY2(QString::fromUtf8(consent.body)
                     .contains(QStringLiteral(">") + allow + QStringLiteral("</button>")),
                 consent.body.constData());
        // A refusal page too; the network's own reason stays as it is.
        Authorize google = authorizeOn(QStringLiteral("Google"));
        // Entry 0 is the client_id in the list authorizeOn builds; everything else stays valid, so
        // the application is the only cause of refusal.
        google.request[0].second = QStringLiteral("unknown.apps.example");
        const Reply refused = send(google.page, google.request, false, acceptLanguage);
        QCOMPARE(refused.status, 400);
        QVERIFY(QString::fromUtf8(refused.body).contains(failed));
        // The 401 is part of the page's text and does not change with the language, while the HTTP
        // status of the page is 400.
        QVERIFY(refused.body.contains("Error 401: invalid_client"));
    }

    void steeringNeedsTheAdminToken()
    {
        const Reply reply = send(pond.base() + QStringLiteral("/admin/social/calls"),
                                 {{QStringLiteral("token"), QStringLiteral("guess")}});
        // Besides the status, the body must not carry the recorded calls along with the refusal.
        QCOMPARE(reply.status, 403);
        QVERIFY(!reply.json().contains(QStringLiteral("calls")));
    }
};

// Makes the application object that the event loops in send need. The class is declared in a .cpp,
// so the moc output is included after it; without that its Q_OBJECT members would have no
// definitions.
QTEST_MAIN(tst_pondsocial)
#include "tst_pondsocial.moc"
