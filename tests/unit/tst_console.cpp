/*
 * Feeds log texts with made-up credentials through Console and compares what comes out, letter for
 * letter. Two ways of hiding are covered: by the name in front of a value, as in JSON or a query,
 * and by the value itself, when it stands in AppConfig or was handed to conceal(). Those held
 * values are static, so init() empties them before each test and the test sets its own before
 * calling redact() or msg(). The tests of msg() read the written lines back through LogCapture.
 */
#include "app/log/Console.h"
#include "config/AppConfig.h"

#include "LogCapture.h"

#include <QTest>

// What reaches a field log: nothing unless asked for, and never a credential.
class tst_console : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and before each row of a table. A value left
    // over from an earlier test would be cut out of the next one's text and spoil an exact
    // comparison.
    void init()
    {
        AppConfig::HASH_KEY.clear();
        AppConfig::SECRET_KEY.clear();
        AppConfig::PUSHER_KEY.clear();
        AppConfig::PUSHER_OPTIONS.key.clear();
        // Values given to conceal() are not in AppConfig, so clearing the fields above does not
        // remove them.
        Console::forgetConcealed();
    }

    // Both forms of msg() are tried, with a category and without: neither may write while logging
    // is off.
    void offUnlessTurnedOn()
    {
        LogCapture log(false);
        Console::msg(vessaraNet(), QStringLiteral("ProxyLayer request: http://x/service/closed"));
        Console::msg(QStringLiteral("LoginState: dictionary unreadable"));
        QVERIFY(log.lines().isEmpty());
    }

    void turnedOnWritesToItsCategory()
    {
        LogCapture log;
        Console::msg(vessaraRod(), QStringLiteral("rod-control connection failed: refused"));
        Console::msg(QStringLiteral("GameState: no price list"));
        // The form without a category writes to vessara.screen. The lines stand in the order of
        // the calls.
        QCOMPARE(log.lines(), QStringList({"vessara.rod: rod-control connection failed: refused",
                                           "vessara.screen: GameState: no price list"}));
    }

    void credentialsAreTakenOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sign-in answer")
            << R"(ProxyLayer answer: {"auth_hash":"9f8e7d6c5b4a","nickname":"demo","balance":100})"
            << R"(ProxyLayer answer: {"auth_hash":"***","nickname":"demo","balance":100})";
        // The value holds an escaped quote. Ending the match at that quote would leave the rest of
        // the password, b c, in the log. The spaces around the colon stay as they were.
        QTest::newRow("spaces and escapes in JSON")
            << "{\"password\" : \"a\\\"b c\", \"phone\":\"+7\"}"
            << R"({"password" : "***", "phone":"+7"})";
        // The number had no quotes, but its replacement gets them, so the answer still reads as
        // JSON.
        QTest::newRow("a number as a token") << R"({"token":12345678,"result":true})"
                                             << R"({"token":"***","result":true})";
        QTest::newRow("statistics address")
            << "http://127.0.0.1:8080/service/online/?auth_hash=9f8e7d6c5b4a"
            << "http://127.0.0.1:8080/service/online/?auth_hash=***";
        QTest::newRow("sign-in form") << "login=demo&password=s3cret%20pass&sig=0123456789abcdef"
                                      << "login=demo&password=***&sig=***";
        QTest::newRow("registration form")
            << "name=demo&password=one&confirm_password=two&email=d@x.ru"
            << "name=demo&password=***&confirm_password=***&email=d@x.ru";
        // Three names in one object, each hidden separately; the plain number between them stays.
        QTest::newRow("social answer")
            << R"({"access_token":"vk1.a.abc","user_id":5,"session_secret_key":"s","refresh_token":"r"})"
            << R"({"access_token":"***","user_id":5,"session_secret_key":"***","refresh_token":"***"})";
        // The third name also begins with oauth_ but carries no credential: a shared beginning is
        // not enough to hide a value.
        QTest::newRow("OAuth 1.0a answer")
            << "oauth_token=tok&oauth_token_secret=sec&oauth_callback_confirmed=true"
            << "oauth_token=***&oauth_token_secret=***&oauth_callback_confirmed=true";
        // The slash belongs to the code. The value runs on to the ampersand, and state after it is
        // kept.
        QTest::newRow("OAuth code in a redirect")
            << "http://127.0.0.1/blank.html?code=4/0AX&state=st"
            << "http://127.0.0.1/blank.html?code=***&state=st";
        // A name has to match as a whole: error_code ends in code and rod_key in key, yet both
        // keep their values.
        QTest::newRow("names that only end like one")
            << R"(error_code=LOW_BALANCE&rod_key=3 {"error_code":"E1"})"
            << R"(error_code=LOW_BALANCE&rod_key=3 {"error_code":"E1"})";
        // Names match in any case and are written back in the case they came in.
        QTest::newRow("upper case") << "AUTH_HASH=abc&Sig=d"
                                    << "AUTH_HASH=***&Sig=***";
        // A network's error number is what the log is for.
        QTest::newRow("an error's code in JSON")
            << R"({"errors":[{"code":89,"message":"Invalid or expired token."}]})"
            << R"({"errors":[{"code":89,"message":"Invalid or expired token."}]})";
        // Within one text the quoted "code" keeps its number while access_token loses its value.
        // In the query form, code=, the value is hidden, as the redirect row above shows.
        QTest::newRow("an error's code beside a token")
            << R"({"error":{"code":401,"message":"Invalid Credentials"},"access_token":"ya29.x"})"
            << R"({"error":{"code":401,"message":"Invalid Credentials"},"access_token":"***"})";
    }
    void credentialsAreTakenOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Console::redact(text), expected);
    }

    void heldValuesAreTakenOutWherever()
    {
        // The slash and the plus matter: in a percent-encoded address they become %2F and %2B, so
        // this token has two spellings and both must be found.
        AppConfig::HASH_KEY = QStringLiteral("tok/en+9f8e");
        AppConfig::SECRET_KEY = QStringLiteral("Xy7Secret0123456");
        AppConfig::PUSHER_OPTIONS.key = QStringLiteral("0a1b2c3d4e5f60718293");
        Console::conceal(QStringLiteral("vk-session-77aa"));
        // None of these values follows a name that would give it away. The secret key is even
        // glued to the letters before it, so a search for whole words would miss it.
        const QString text = QStringLiteral(
            "path /u/tok/en+9f8e/, encoded tok%2Fen%2B9f8e, ws://h/app/0a1b2c3d4e5f60718293, "
            "md5 of loginXpasswordYXy7Secret0123456, cookie vk-session-77aa");
        const QString out = Console::redact(text);
        for (const QString& secret :
             {AppConfig::HASH_KEY, QStringLiteral("tok%2Fen%2B9f8e"), AppConfig::SECRET_KEY,
              AppConfig::PUSHER_OPTIONS.key, QStringLiteral("vk-session-77aa")})
            QVERIFY2(!out.contains(secret), qPrintable(out));
        // Just the value goes: the path around it, with its closing slash, is still readable.
        QVERIFY(out.startsWith(QStringLiteral("path /u/***/")));
    }

    void socialKeysAreTakenOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // 654321 is what the test puts into mailruAppID. The session key and the signature are
        // held nowhere, so their names alone must hide them.
        QTest::newRow("Mailru's session key and signature")
            << "method=users.getInfo&secure=1&app_id=654321&session_key=be6ef899&sig=fd52e05b"
            << "method=users.getInfo&secure=1&app_id=***&session_key=***&sig=***";
        QTest::newRow("Odnoklassniki's token exchange")
            << "code=4f00&client_id=123456789&client_secret=0123456789ABCDEF01234567"
            << "code=***&client_id=***&client_secret=***";
        // No name precedes either value. The first is full of characters that mean something in a
        // regular expression, so a held value has to be matched literally; the text right after
        // it, &abc, stays.
        QTest::newRow("a secret by itself") << "HMAC key eSecret!*()~&abc, key AKEYAKEYAKEYAKEYA"
                                            << "HMAC key ***&abc, key ***";
    }
    void socialKeysAreTakenOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        AppConfig::mailruAppID = QStringLiteral("654321");
        AppConfig::okAppID = QStringLiteral("123456789");
        AppConfig::okSecretID = QStringLiteral("0123456789ABCDEF01234567");
        AppConfig::okAppKEY = QStringLiteral("AKEYAKEYAKEYAKEYA");
        AppConfig::twitterSecretID = QStringLiteral("eSecret!*()~");
        QCOMPARE(Console::redact(text), expected);
        // init() does not touch these five fields, so they are emptied here, before the next row
        // or test runs.
        for (QString* value : {&AppConfig::mailruAppID, &AppConfig::okAppID, &AppConfig::okSecretID,
                               &AppConfig::okAppKEY, &AppConfig::twitterSecretID})
            value->clear();
    }

    void aCodeTheClientHoldsGoesWherever()
    {
        // Handed over in a redirect's query; wherever it turns up later, by
        // whatever name, it is taken out.
        Console::conceal(QStringLiteral("4f00ab17c0de"));
        // A quoted "code" is normally left alone, as the rows with error numbers show. Here the
        // value was concealed, and that outweighs the form it appears in.
        QCOMPARE(Console::redact(QStringLiteral(R"({"code":"4f00ab17c0de"} code=4f00ab17c0de)")),
                 QStringLiteral(R"({"code":"***"} code=***)"));
    }

    void shortValuesAreNotHunted()
    {
        // A one-letter token would take every such letter out of the log.
        AppConfig::HASH_KEY = QStringLiteral("h");
        // Were the single letter searched for, the text would come out as "t***e rod is free".
        QCOMPARE(Console::redact(QStringLiteral("the rod is free")),
                 QStringLiteral("the rod is free"));
    }

    void redactedBeforeWriting()
    {
        LogCapture log;
        AppConfig::HASH_KEY = QStringLiteral("tokentoken42");
        Console::msg(vessaraNet(), QStringLiteral("ProxyLayer request: /x?auth_hash=tokentoken42"));
        // The token is caught by its name and is also a held value, yet it leaves one *** and not
        // two.
        QCOMPARE(log.lines(), QStringList{"vessara.net: ProxyLayer request: /x?auth_hash=***"});
    }
};

// The class is declared in a source file, so the moc output included below must be compiled with
// it; without that its meta-object would be missing at link time.
QTEST_MAIN(tst_console)
#include "tst_console.moc"
