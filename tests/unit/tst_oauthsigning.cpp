// The social providers' signatures and the address pieces they read, against
// values worked out outside the client (coreutils md5sum).
#include "social/ok/OAuthOK.h"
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
};

QTEST_APPLESS_MAIN(tst_oauthsigning)
#include "tst_oauthsigning.moc"
