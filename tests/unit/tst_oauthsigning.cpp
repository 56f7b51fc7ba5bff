// The social providers' signatures and the address pieces they read, against
// values worked out outside the client (coreutils md5sum, openssl) or
// published with the OAuth 1.0a examples.
#include "social/mailru/OAuthMailRu.h"
#include "social/ok/OAuthOK.h"
#include "social/twitter/OAuthTwitter.h"
#include "utils/url/URLUtils.h"

#include <QJsonObject>
#include <QTest>

class tst_oauthsigning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void odnoklassnikiSignature_data()
    {
        QTest::addColumn<QString>("applicationKey");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        // md5("application_key=" K "format=JSON" "method=users.getCurrentUser"
        //     + md5(token + secret)), both digests in lower-case hex.
        QTest::newRow("typical") << "CBAFJIICABABABABA"
                                 << "kjdhfldkjfhgldsjhfglkdjfg9ds8fg76"
                                 << "0123456789ABCDEF01234567"
                                 << "6666f220200b85464730d505d73e04cd";
        // The token is not among the signed pairs, yet the signature follows it.
        QTest::newRow("one token character changed") << "CBAFJIICABABABABA"
                                                     << "kjdhfldkjfhgldsjhfglkdjfg9ds8fg77"
                                                     << "0123456789ABCDEF01234567"
                                                     << "5475f2a27748f93a73a808c26530eb1e";
        QTest::newRow("UTF-8 bytes of the token")
            << "CBAFJIICABABABABA" << QString::fromUtf8("тест токен") << "0123456789ABCDEF01234567"
            << "1506524396cc53d0cb40f3345a11350a";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "bd3d62f0d23c99b2a8774090fa31c8f1";
    }
    void odnoklassnikiSignature()
    {
        QFETCH(QString, applicationKey);
        QFETCH(QString, token);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        QCOMPARE(OAuthOK::getSign(applicationKey, QStringLiteral("JSON"),
                                  OAuthOK::METHOD_USERS_GET_CURRENT_USER, token, secret),
                 expected);
    }

    void mailruSignature_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("sessionKey");
        QTest::addColumn<QString>("expected");
        // md5("app_id=" A "method=users.getInfo" "secure=1" "session_key=" K + secret)
        QTest::newRow("typical") << "423004"
                                 << "be6ef89965d58e56dec21acb9b62bdaa7b1f3a4e"
                                 << "fd52e05b43b0ad5ea064203bd0249a3e";
        QTest::newRow("another session key") << "423004"
                                             << "be6ef89965d58e56dec21acb9b62bdaa7b1f3a4f"
                                             << "1d780ec377dc2461d3522efb8940cf7c";
        QTest::newRow("empty session key") << "423004"
                                           << ""
                                           << "0c896b3fc1536a3cfff435cd53161e6a";
    }
    void mailruSignature()
    {
        QFETCH(QString, appId);
        QFETCH(QString, sessionKey);
        QFETCH(QString, expected);
        QCOMPARE(OAuthMailRu::getSign(appId, OAuthMailRu::METHOD_USERS_GETINFO, sessionKey,
                                      QStringLiteral("3dad9cbf9baaa0360c0f2ba372d25716")),
                 expected);
    }

    void percentEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unreserved stay") << "AZaz09-._~"
                                         << "AZaz09-._~";
        QTest::newRow("the characters a URI component keeps") << "!*'()"
                                                              << "%21%2A%27%28%29";
        QTest::newRow("reserved") << ":/?#[]@$&+,;="
                                  << "%3A%2F%3F%23%5B%5D%40%24%26%2B%2C%3B%3D";
        QTest::newRow("space, percent, quote") << "a b%\""
                                               << "a%20b%25%22";
        QTest::newRow("Latin letter with accent") << QString::fromUtf8("é") << "%C3%A9";
        QTest::newRow("Cyrillic") << QString::fromUtf8("Иван") << "%D0%98%D0%B2%D0%B0%D0%BD";
        QTest::newRow("outside the basic plane") << QString::fromUtf8("🎣") << "%F0%9F%8E%A3";
        QTest::newRow("missing") << QString() << "";
    }
    void percentEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(OAuthTwitter::percentEncode(value), expected);
    }

    // RFC 5849, section 3.4.1: the request of section 3.1 (query, form body and
    // OAuth parameters) and its signature base string. The key is the client's
    // and the token's secret of that section; the signature is the HMAC of the
    // printed base string (the RFC's own printed signature does not match it,
    // a known erratum).
    void rfc5849Example()
    {
        const OAuthTwitter::Parameters parameters{
            {"b5", "=%3D"},
            {"a3", "a"},
            {"c@", ""},
            {"a2", "r b"},
            {"oauth_consumer_key", "9djdj82h48djs9d2"},
            {"oauth_token", "kkk9d7dh3k39sjv7"},
            {"oauth_signature_method", "HMAC-SHA1"},
            {"oauth_timestamp", "137131201"},
            {"oauth_nonce", "7d8f3e4a"},
            {"c2", ""},
            {"a3", "2 q"},
        };
        const QString base = OAuthTwitter::prepareBaseString(
            "http://example.com/request", OAuthTwitter::prepareParams(parameters), "POST");
        QCOMPARE(base,
                 QStringLiteral(
                     "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%"
                     "3Da%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%"
                     "3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%"
                     "3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7"));
        QCOMPARE(OAuthTwitter::getSignature(
                     base, OAuthTwitter::signing_key("j49sk3j29djd", "dh893hdasih9")),
                 QStringLiteral("r6/TJjbCOr97/+UU0NsvSne7s5g="));
    }

    // The example of Twitter's documentation on creating a signature.
    void twitterDocumentationExample()
    {
        const OAuthTwitter::Parameters parameters{
            {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
            {"include_entities", "true"},
            {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
            {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
            {"oauth_signature_method", "HMAC-SHA1"},
            {"oauth_timestamp", "1318622958"},
            {"oauth_token", "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb"},
            {"oauth_version", "1.0"},
        };
        const QString parameterString = OAuthTwitter::prepareParams(parameters);
        QCOMPARE(parameterString,
                 QStringLiteral("include_entities=true&oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&"
                                "oauth_nonce=kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg&oauth_"
                                "signature_method=HMAC-SHA1&oauth_timestamp=1318622958&oauth_token="
                                "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb&oauth_version="
                                "1.0&status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%"
                                "20OAuth%20request%21"));
        const QString base = OAuthTwitter::prepareBaseString(
            "https://api.twitter.com/1.1/statuses/update.json", parameterString, "POST");
        QCOMPARE(base,
                 QStringLiteral(
                     "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_"
                     "entities%3Dtrue%26oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%"
                     "3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_signature_method%"
                     "3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
                     "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%"
                     "3DHello%2520Ladies%2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%"
                     "2520request%2521"));
        const QString key = OAuthTwitter::signing_key("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                                                      "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE");
        QCOMPARE(key, QStringLiteral("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw&"
                                     "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"));
        QCOMPARE(OAuthTwitter::getSignature(base, key),
                 QStringLiteral("hCtSmYh+iHYCEqBWrE7C7hYmtUk="));
    }

    void signingKey_data()
    {
        QTest::addColumn<QString>("consumerSecret");
        QTest::addColumn<QString>("tokenSecret");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("signature"); // of "GET&http%3A%2F%2F127.0.0.1%2Frt&a%3D1"
        // openssl dgst -sha1 -hmac KEY -binary | base64
        QTest::newRow("request token: no token secret, the key ends in &")
            << "a!*'()b"
            << ""
            << "a%21%2A%27%28%29b&"
            << "3B2koBVPYiVmkUH4n6ZiF/y4rwA=";
        QTest::newRow("with a token secret") << "cs"
                                             << "t s"
                                             << "cs&t%20s"
                                             << "tFc8j6rItl9FR9w6GvzqMBsTX1I=";
    }
    void signingKey()
    {
        QFETCH(QString, consumerSecret);
        QFETCH(QString, tokenSecret);
        QFETCH(QString, key);
        QFETCH(QString, signature);
        QCOMPARE(OAuthTwitter::signing_key(consumerSecret, tokenSecret), key);
        QCOMPARE(OAuthTwitter::getSignature(QStringLiteral("GET&http%3A%2F%2F127.0.0.1%2Frt&a%3D1"),
                                            key),
                 signature);
    }

    void nonce_data()
    {
        QTest::addColumn<double>("uniform");
        QTest::addColumn<QString>("nonce");
        QTest::newRow("zero: one digit") << 0.0 << "0";
        QTest::newRow("rounds down") << 0.000004 << "0";
        QTest::newRow("rounds up to one") << 0.000006 << "1";
        QTest::newRow("middle, lower-case hex") << 0.5 << "c350";
        QTest::newRow("the largest") << 1.0 << "1869f";
    }
    void nonce()
    {
        QFETCH(double, uniform);
        QFETCH(QString, nonce);
        QCOMPARE(OAuthTwitter::nonceFor(uniform), nonce);
    }

    void timestamp_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QString>("timestamp");
        QTest::newRow("below the half") << qint64(1318622958499) << "1318622958";
        QTest::newRow("the half rounds up") << qint64(1318622958500) << "1318622959";
        QTest::newRow("whole") << qint64(1318622958000) << "1318622958";
    }
    void timestamp()
    {
        QFETCH(qint64, msecs);
        QFETCH(QString, timestamp);
        QCOMPARE(OAuthTwitter::timestampFor(msecs), timestamp);
    }

    void queryString_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("query") << "http://a/blank.html?code=1&x=2"
                               << "?"
                               << "code=1&x=2";
        QTest::newRow("fragment") << "http://a/blank.html#access_token=t&user_id=5"
                                  << "#"
                                  << "access_token=t&user_id=5";
        QTest::newRow("no separator gives the whole url") << "http://a/blank.html"
                                                          << "#"
                                                          << "http://a/blank.html";
        QTest::newRow("after the first of several") << "http://a/b?c=1?d=2#e"
                                                    << "?"
                                                    << "c=1?d=2#e";
        QTest::newRow("separator at the end") << "http://a/b#"
                                              << "#"
                                              << "";
    }
    void queryString()
    {
        QFETCH(QString, url);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        QCOMPARE(URLUtils::getQueryString(url, separator), expected);
    }

    void formVariables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("pairs") << "access_token=abc&expires_in=86400&user_id=2718281"
                               << QJsonObject{{"access_token", "abc"},
                                              {"expires_in", "86400"},
                                              {"user_id", "2718281"}};
        QTest::newRow("percent-encoded UTF-8 and plus as space")
            << "error_description=User%20denied+your%20request&name=%D0%98%D0%B2%D0%B0%D0%BD"
            << QJsonObject{{"error_description", "User denied your request"},
                           {"name", QString::fromUtf8("Иван")}};
        QTest::newRow("an encoded ampersand stays in its value")
            << "a=1%262&b=%3D" << QJsonObject{{"a", "1&2"}, {"b", "="}};
        QTest::newRow("the first of a repeated name wins") << "a=1&a=2" << QJsonObject{{"a", "1"}};
        QTest::newRow("a name without value") << "flag&x=" << QJsonObject{{"flag", ""}, {"x", ""}};
        QTest::newRow("empty") << "" << QJsonObject{};
    }
    void formVariables()
    {
        QFETCH(QString, text);
        QFETCH(QJsonObject, expected);
        QCOMPARE(URLUtils::decodeVariables(text), expected);
    }

    // Which locations a provider reads as the network's answer: only its
    // redirect page, whatever a page elsewhere puts in its own address.
    void theRedirectPage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("samePage");
        QTest::addColumn<bool>("sameServer");
        const QString blank = QStringLiteral("http://127.0.0.1:4711/vk/oauth/blank.html");
        QTest::newRow("the page, with a fragment")
            << blank + "#access_token=t&state=s" << true << true;
        QTest::newRow("the page, with a query") << blank + "?code=c&state=s" << true << true;
        QTest::newRow("another host for the same address")
            << "http://localhost:4711/vk/oauth/blank.html#access_token=t" << false << false;
        QTest::newRow("another port")
            << "http://127.0.0.1:4712/vk/oauth/blank.html#access_token=t" << false << false;
        QTest::newRow("another scheme")
            << "https://127.0.0.1:4711/vk/oauth/blank.html#a=1" << false << false;
        QTest::newRow("another page of the server")
            << "http://127.0.0.1:4711/vk/oauth/authorize?a=1#access_token=t" << false << true;
        QTest::newRow("a page below it") << blank + "/x#access_token=t" << false << true;
        QTest::newRow("the path in other letters")
            << "http://127.0.0.1:4711/vk/oauth/BLANK.html#access_token=t" << false << true;
        QTest::newRow("the address in another's query")
            << "http://foreign.example/page?" + blank + "#access_token=t" << false << false;
        QTest::newRow("the address as a user before another host")
            << "http://127.0.0.1:4711@foreign.example/vk/oauth/blank.html#access_token=t" << false
            << false;
        QTest::newRow("a user before the host")
            << "http://u@127.0.0.1:4711/vk/oauth/blank.html#a=1" << false << false;
        QTest::newRow("the scheme and host in capitals")
            << "HTTP://127.0.0.1:4711/vk/oauth/blank.html#a=1" << true << true;
        QTest::newRow("dot segments, as the browser goes")
            << "http://127.0.0.1:4711/vk/./oauth/blank.html#a=1" << true << true;
        QTest::newRow("a blank view") << "about:blank" << false << false;
        QTest::newRow("nothing") << "" << false << false;
    }
    void theRedirectPage()
    {
        QFETCH(QString, location);
        QFETCH(bool, samePage);
        QFETCH(bool, sameServer);
        const QString blank = QStringLiteral("http://127.0.0.1:4711/vk/oauth/blank.html");
        QCOMPARE(URLUtils::samePage(location, blank), samePage);
        QCOMPARE(URLUtils::sameServer(location, blank), sameServer);
    }

    void aSchemesOwnPortIsThePageToo_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("address");
        QTest::newRow("https, 443 written") << "https://oauth.vk.com:443/blank.html#a=1"
                                            << "https://oauth.vk.com/blank.html";
        QTest::newRow("http, 80 written") << "http://oauth.example/blank.html#a=1"
                                          << "http://oauth.example:80/blank.html";
        QTest::newRow("host in capitals") << "https://OAUTH.VK.COM/blank.html#a=1"
                                          << "https://oauth.vk.com/blank.html";
    }
    void aSchemesOwnPortIsThePageToo()
    {
        QFETCH(QString, location);
        QFETCH(QString, address);
        QVERIFY(URLUtils::samePage(location, address));
    }

    void answerVariables_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("fragment") << "http://a/b.html#access_token=t&state=s1"
                                  << QJsonObject{{"access_token", "t"}, {"state", "s1"}};
        QTest::newRow("query") << "http://a/b.html?code=c&state=s1"
                               << QJsonObject{{"code", "c"}, {"state", "s1"}};
        QTest::newRow("both, the fragment's state wins")
            << "http://a/b.html?state=q&err=2#state=f" << QJsonObject{{"state", "f"}, {"err", "2"}};
        QTest::newRow("nothing") << "http://a/b.html" << QJsonObject{};
    }
    void answerVariables()
    {
        QFETCH(QString, location);
        QFETCH(QJsonObject, expected);
        QCOMPARE(URLUtils::answerVariables(location), expected);
    }
};

QTEST_APPLESS_MAIN(tst_oauthsigning)
#include "tst_oauthsigning.moc"
