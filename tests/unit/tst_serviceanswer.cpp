/*
 * Feeds literal JSON bodies to the ServiceAnswer functions and compares the readings with tables
 * of expected values. A slot ending in `_data` fills the table, and Qt Test then runs the slot of
 * the same name once per row, with QFETCH taking the columns by name and type. The tests that read
 * members parse the body first and verify that an answer came back before dereferencing it. The
 * coin icon test takes a plain message instead and depends on the server address set in init().
 */
#include "app/proxy/ServiceAnswer.h"
#include "config/AppConfig.h"

#include <QtTest>

// How every screen reads the service's answers: a wrong reading reports a
// refusal as done, hides the closed notice, or shows a raw image tag.
class TestServiceAnswer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each row, not just once per table. The address has to stay the one
    // spelled out in the replaceCoinIcon rows.
    void init() { AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:8080"); }

    // The line runs between a body that is one whole JSON object and anything else. Valid JSON of
    // another kind, such as `1` or `null`, is no answer, while `{}` is one, though it holds
    // nothing.
    void parse_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isAnswer");

        QTest::newRow("object") << "{\"result\":true}" << true;
        QTest::newRow("empty object") << "{}" << true;
        QTest::newRow("object with spaces") << " \n{ \"result\" : 1 }\n" << true;
        QTest::newRow("empty body") << "" << false;
        QTest::newRow("html error page") << "<html><body>502 Bad Gateway</body></html>" << false;
        // The cut falls inside the message, after a complete `"result":true`. That part must not
        // be read as a success.
        QTest::newRow("cut off") << "{\"result\":true,\"message\":\"Недост" << false;
        QTest::newRow("array") << "[{\"result\":true}]" << false;
        QTest::newRow("text") << "\"ok\"" << false;
        QTest::newRow("number") << "1" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("true") << "true" << false;
        // The object is complete at its closing brace, so this row fails if parsing stops there
        // and ignores the rest.
        QTest::newRow("object then garbage") << "{\"result\":true} trailing" << false;
    }

    void parse()
    {
        QFETCH(QString, body);
        QFETCH(bool, isAnswer);
        QCOMPARE(ServiceAnswer::parse(body).has_value(), isAnswer);
    }

    // What `result` says: yes, no, or neither (a text or a number that may mean
    // yes but is not written as one; the caller cannot act on it).
    void succeeded_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("success");
        // Not the inverse of `success`: a row with both false is the "neither" case. No row has
        // both true.
        QTest::addColumn<bool>("refused");

        QTest::newRow("true") << "{\"result\":true}" << true << false;
        QTest::newRow("number 1") << "{\"result\":1}" << true << false;
        QTest::newRow("number 1.0") << "{\"result\":1.0}" << true << false;
        QTest::newRow("number 0") << "{\"result\":0}" << false << true;
        QTest::newRow("false") << "{\"result\":false}" << false << true;
        QTest::newRow("text 1") << "{\"result\":\"1\"}" << false << false;
        QTest::newRow("text true") << "{\"result\":\"true\"}" << false << false;
        // Texts are read unevenly: "0", "false" and the empty text refuse, but "1" and "true" do
        // not succeed.
        QTest::newRow("text 0") << "{\"result\":\"0\"}" << false << true;
        QTest::newRow("text false") << "{\"result\":\"False\"}" << false << true;
        QTest::newRow("empty text") << "{\"result\":\"\"}" << false << true;
        QTest::newRow("number 2") << "{\"result\":2}" << false << false;
        QTest::newRow("null") << "{\"result\":null}" << false << true;
        // Without `result` the answer is a refusal, even when it carries another member that looks
        // like a success.
        QTest::newRow("missing") << "{\"auth_hash\":\"abc\"}" << false << true;
        QTest::newRow("object") << "{\"result\":{}}" << false << false;
        // The 0 inside the array is not looked at; an array or object is neither yes nor no.
        QTest::newRow("array") << "{\"result\":[0]}" << false << false;
    }

    // Asks both questions of the same parsed answer, so that a change to one reading cannot
    // silently overlap the other.
    void succeeded()
    {
        QFETCH(QString, body);
        QFETCH(bool, success);
        QFETCH(bool, refused);
        const auto answer = ServiceAnswer::parse(body);
        QVERIFY(answer);
        QCOMPARE(ServiceAnswer::succeeded(*answer), success);
        QCOMPARE(ServiceAnswer::refused(*answer), refused);
    }

    // Set means something different from succeeded: the texts "0" and "false" are refusals in
    // `result` but count as set here. Unset are null, false, zero, the empty text and a missing
    // member.
    void isSet_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("set");

        QTest::newRow("text 0") << "{\"closed\":\"0\"}" << true;
        QTest::newRow("number 0") << "{\"closed\":0}" << false;
        QTest::newRow("null") << "{\"closed\":null}" << false;
        QTest::newRow("empty text") << "{\"closed\":\"\"}" << false;
        QTest::newRow("false") << "{\"closed\":false}" << false;
        QTest::newRow("missing") << "{\"broken\":true}" << false;
        QTest::newRow("true") << "{\"closed\":true}" << true;
        QTest::newRow("number 1") << "{\"closed\":1}" << true;
        QTest::newRow("text false") << "{\"closed\":\"false\"}" << true;
        // A lone space is not trimmed, so it differs from the empty text above.
        QTest::newRow("space") << "{\"closed\":\" \"}" << true;
        QTest::newRow("number 0.0") << "{\"closed\":0.0}" << false;
    }

    void isSet()
    {
        QFETCH(QString, body);
        QFETCH(bool, set);
        const auto answer = ServiceAnswer::parse(body);
        QVERIFY(answer);
        QCOMPARE(ServiceAnswer::isSet(*answer, QStringLiteral("closed")), set);
    }

    // The order of choice is `message`, then `error_code`, then an empty string. An empty or null
    // message gives way to the code, as the rows with E7 and 12 show.
    void failureMessage_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");

        QTest::newRow("message")
            << "{\"result\":false,\"message\":\"Недостаточно средств\",\"error_code\":\"E7\"}"
            << "Недостаточно средств";
        QTest::newRow("empty message, error code")
            << "{\"result\":false,\"message\":\"\",\"error_code\":\"E7\"}"
            << "E7";
        QTest::newRow("no message, error code") << "{\"result\":false,\"error_code\":\"E7\"}"
                                                << "E7";
        // The code arrives as a number and must come out as the text "12".
        QTest::newRow("null message, numeric error code")
            << "{\"result\":false,\"message\":null,\"error_code\":12}"
            << "12";
        QTest::newRow("neither") << "{\"result\":false}"
                                 << "";
        // An object has no text to show, and with no code to fall back on the result is empty.
        QTest::newRow("message is an object") << "{\"result\":false,\"message\":{\"a\":1}}"
                                              << "";
    }

    void failureMessage()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        const auto answer = ServiceAnswer::parse(body);
        QVERIFY(answer);
        QCOMPARE(ServiceAnswer::failureMessage(*answer), message);
    }

    void replaceCoinIcon_data()
    {
        // Repeats the address from init(), since the tag is recognised with the server's address
        // in it.
        const QString icon =
            "<img class=\"vsc\" src=\"http://127.0.0.1:8080/web/frontend/img/vsc24.png\" />";
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("one icon") << "Не хватает 30 " + icon + " на счёте"
                                  << "Не хватает 30 VSC на счёте";
        // Just the first tag is replaced: "30 icon, 10 icon" becomes "30 VSC, 10 icon".
        QTest::newRow("second icon stays")
            << "Цена 30 " + icon + ", на счёте 10 " + icon << "Цена 30 VSC, на счёте 10 " + icon;
        QTest::newRow("icon only") << icon << "VSC";
        QTest::newRow("no icon") << "Недостаточно средств"
                                 << "Недостаточно средств";
        QTest::newRow("other server")
            << "30 <img class=\"vsc\" src=\"http://example.invalid/web/frontend/img/vsc24.png\" />"
            << "30 <img class=\"vsc\" src=\"http://example.invalid/web/frontend/img/vsc24.png\" />";
        // One missing space before `/>` is enough for the tag not to match, and the message comes
        // back unchanged.
        QTest::newRow("other spacing")
            << "30 <img class=\"vsc\" src=\"http://127.0.0.1:8080/web/frontend/img/vsc24.png\"/>"
            << "30 <img class=\"vsc\" src=\"http://127.0.0.1:8080/web/frontend/img/vsc24.png\"/>";
        QTest::newRow("empty") << ""
                               << "";
    }

    void replaceCoinIcon()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ServiceAnswer::replaceCoinIcon(message), shown);
    }

    void textOfMember_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");

        // The leading zero must survive, so a text is not passed through a number.
        QTest::newRow("string") << "{\"v\":\"07\"}"
                                << "07";
        QTest::newRow("whole number") << "{\"v\":7}"
                                      << "7";
        // Too large for a 32-bit integer, whose limit is 2147483647, and it must be written out in
        // digits, without an exponent.
        QTest::newRow("large whole number") << "{\"v\":79001234567}"
                                            << "79001234567";
        QTest::newRow("fraction") << "{\"v\":2.5}"
                                  << "2.5";
        QTest::newRow("null") << "{\"v\":null}"
                              << "";
        QTest::newRow("missing") << "{}"
                                 << "";
        // Like null and a missing member, an array gives empty text rather than its contents.
        QTest::newRow("array") << "{\"v\":[1]}"
                               << "";
    }

    void textOfMember()
    {
        QFETCH(QString, body);
        QFETCH(QString, text);
        const auto answer = ServiceAnswer::parse(body);
        QVERIFY(answer);
        QCOMPARE(ServiceAnswer::text(*answer, QStringLiteral("v")), text);
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestServiceAnswer)
#include "tst_serviceanswer.moc"
