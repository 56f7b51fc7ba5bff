#include "app/lang/LangObj.h"
#include "app/proxy/ServiceAnswer.h"
#include "config/AppConfig.h"

#include <QJsonDocument>
#include <QtTest>

// The table of shown texts and how the service's dictionary changes it.
class TestLangObj : public QObject
{
    Q_OBJECT

    static QJsonObject object(const QByteArray& json)
    {
        // Broken JSON, or JSON that is not an object, gives an empty object here and no error, so
        // a typo in a row would look like an empty dictionary.
        return QJsonDocument::fromJson(json).object();
    }

    // Copies the whole table, so that a test can compare all texts at once and notice a change to
    // one it did not name.
    static QHash<QString, QString> snapshot()
    {
        QHash<QString, QString> texts;
        for (const QString& key : LangObj::keys())
            texts.insert(key, LangObj::get(key));
        return texts;
    }

private slots:
    void init() { LangObj::reset(); }
    void cleanupTestCase() { LangObj::reset(); }

    // The rows pick texts whose spaces or line breaks sit where trimming or escaping would spoil
    // them. The literals are read as UTF-8 when they become QString.
    void builtInTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");

        QTest::newRow("login placeholder") << "and_login"
                                           << "логин";
        QTest::newRow("trailing space") << "and_fishers_in_net"
                                        << "Рыбаков в сети: ";
        QTest::newRow("leading space") << "and_minutes"
                                       << " минут";
        QTest::newRow("line break") << "and_closedMsg"
                                    << "Мы работаем с 11:00 по 22:00\nпо московскому времени";
        QTest::newRow("line break then space") << "and_waiting_fishing"
                                               << "Зарезервирована Вами\n с {0} до {1}";
        QTest::newRow("video error") << "service_error"
                                     << "Ошибка сервиса видеопотока, закройте приложение и "
                                        "попробуйте снова";
    }

    void builtInTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(LangObj::get(key), text);
    }

    void everyKeyHasAText()
    {
        const QStringList keys = LangObj::keys();
        QCOMPARE(keys.size(), 69);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        for (const QString& key : keys) {
            QVERIFY2(key.startsWith(QLatin1String("and_")) || key == QLatin1String("service_error"),
                     qPrintable(key));
            QVERIFY2(!LangObj::get(key).isEmpty(), qPrintable(key));
        }
        QCOMPARE(LangObj::get(QStringLiteral("and_closedMsg")).count(QLatin1Char('\n')), 1);
        QVERIFY(!LangObj::get(QStringLiteral("and_closedMsg")).contains(QLatin1String("\\n")));
    }

    // An unknown key gives an empty text, and so does a key the service has emptied. has() is what
    // tells the two apart.
    void unknownKeyIsEmpty()
    {
        QVERIFY(!LangObj::has(QStringLiteral("and_nothing")));
        QCOMPARE(LangObj::get(QStringLiteral("and_nothing")), QString());
    }

    // A member counts as replaced when its key is known and its value is a usable string. Null, a
    // number, an object and the word "undefined" leave the built-in text alone.
    void merge_data()
    {
        QTest::addColumn<QByteArray>("dictionary");
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QString>("loginText");

        QTest::newRow("empty dictionary") << QByteArray("{}") << 0 << "логин";
        QTest::newRow("login replaced") << QByteArray("{\"and_login\":\"login\"}") << 1 << "login";
        QTest::newRow("member that is no key")
            << QByteArray("{\"and_unknown\":\"x\",\"login\":\"y\"}") << 0 << "логин";
        QTest::newRow("null") << QByteArray("{\"and_login\":null}") << 0 << "логин";
        QTest::newRow("undefined") << QByteArray("{\"and_login\":\"undefined\"}") << 0 << "логин";
        QTest::newRow("number") << QByteArray("{\"and_login\":5}") << 0 << "логин";
        QTest::newRow("object") << QByteArray("{\"and_login\":{\"text\":\"x\"}}") << 0 << "логин";
        // An empty string is a valid text, unlike null: it replaces the built-in one and counts.
        QTest::newRow("empty text is the service's")
            << QByteArray("{\"and_login\":\"\"}") << 1 << "";
        // One character over the maximum is refused as a whole and not shortened. The next row,
        // exactly at the maximum, is taken.
        QTest::newRow("longer than a text can be")
            << ("{\"and_login\":\"" + QByteArray(ServiceAnswer::SHORT_TEXT_MAX + 1, 'x') + "\"}")
            << 0 << "логин";
        QTest::newRow("as long as a text can be")
            << ("{\"and_login\":\"" + QByteArray(ServiceAnswer::SHORT_TEXT_MAX, 'x') + "\"}") << 1
            << QString(ServiceAnswer::SHORT_TEXT_MAX, QLatin1Char('x'));
        // Three members are given, but and_x is no key, so the count is 2.
        QTest::newRow("with others")
            << QByteArray("{\"and_login\":\"Login\",\"and_x\":\"x\",\"and_password\":\"Password\"}")
            << 2 << "Login";
    }

    void merge()
    {
        QFETCH(QByteArray, dictionary);
        QFETCH(int, replaced);
        QFETCH(QString, loginText);

        // Taken before the merge, then brought up to date by the loop below under the same rules.
        // Both tables must match afterwards, so a stray change to another text fails the test.
        QHash<QString, QString> expected = snapshot();
        const QJsonObject given = object(dictionary);
        QCOMPARE(LangObj::merge(given), replaced);
        QCOMPARE(LangObj::get(QStringLiteral("and_login")), loginText);

        // Nothing but the replaced texts changed, and no key was added.
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            if (expected.contains(it.key()) && it.value().isString() &&
                it.value().toString() != QLatin1String("undefined") &&
                it.value().toString().size() <= ServiceAnswer::SHORT_TEXT_MAX)
                expected[it.key()] = it.value().toString();
        QCOMPARE(snapshot(), expected);
        QVERIFY(!LangObj::has(QStringLiteral("and_unknown")));
        QVERIFY(!LangObj::has(QStringLiteral("and_x")));
    }

    // Merges add up: the second dictionary lacks and_password, so the text from the first one
    // stays. Resetting drops what both of them brought.
    void secondMergeGoesOverTheFirst()
    {
        LangObj::merge(object("{\"and_login\":\"login\",\"and_password\":\"password\"}"));
        LangObj::merge(object("{\"and_login\":\"Login\"}"));
        QCOMPARE(LangObj::get(QStringLiteral("and_login")), QStringLiteral("Login"));
        QCOMPARE(LangObj::get(QStringLiteral("and_password")), QStringLiteral("password"));
        LangObj::reset();
        QCOMPARE(LangObj::get(QStringLiteral("and_login")), QStringLiteral("логин"));
    }

    // Qt Test builds these rows before init() runs, so the two looked-up texts come from the table
    // as the previous test left it. The merges in this class do not touch either of them.
    void fill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value0");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QString>("shown");

        QTest::newRow("free rod 5") << LangObj::get(QStringLiteral("and_rod_free")) << "5"
                                    << ""
                                    << "Удочка №5 Свободна";
        QTest::newRow("reserved period")
            << LangObj::get(QStringLiteral("and_waiting_fishing")) << "12:00"
            << "13:00"
            << "Зарезервирована Вами\n с 12:00 до 13:00";
        // Each placeholder is filled once, at its first place. A second {0} or {1} stays as it is.
        QTest::newRow("only the first") << "{0} и {0}, {1} и {1}"
                                        << "a"
                                        << "b"
                                        << "a и {0}, b и {1}";
        QTest::newRow("{1} before {0}") << "{1}-{0}"
                                        << "a"
                                        << "b"
                                        << "b-a";
        // An inserted value must not be searched again. Replacing {0} and then {1} in turn would
        // first give "{1} / {1}" and then "x / {1}", where "{1} / x" is wanted.
        QTest::newRow("value holding a placeholder") << "{0} / {1}"
                                                     << "{1}"
                                                     << "x"
                                                     << "{1} / x";
        QTest::newRow("no placeholder") << " минут"
                                        << "5"
                                        << "6"
                                        << " минут";
    }

    void fill()
    {
        QFETCH(QString, text);
        QFETCH(QString, value0);
        QFETCH(QString, value1);
        QFETCH(QString, shown);
        QCOMPARE(LangObj::fill(text, value0, value1), shown);
    }

    // Two codes are passed on, ru and ua. The system's uk becomes ua, and the remaining rows, the
    // empty one included, fall back to en.
    void languageNormalised_data()
    {
        QTest::addColumn<QString>("systemLang");
        QTest::addColumn<QString>("lang");

        QTest::newRow("ru") << "ru"
                            << "ru";
        QTest::newRow("ua") << "ua"
                            << "ua";
        QTest::newRow("uk, the system's code for Ukrainian") << "uk"
                                                             << "ua";
        QTest::newRow("de") << "de"
                            << "en";
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("empty") << ""
                               << "en";
    }

    // Building the address also writes the settled code back to AppConfig::lang, so both are
    // checked. For uk the address ends in lang=ua and the field then holds ua.
    void languageNormalised()
    {
        QFETCH(QString, systemLang);
        QFETCH(QString, lang);
        // These settings are static and keep the row's values afterwards, so each row sets both
        // before it asks for the address.
        AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:8080");
        AppConfig::lang = systemLang;
        QCOMPARE(AppConfig::getLangUrl(),
                 "http://127.0.0.1:8080/service/lang/dictionary?lang=" + lang);
        QCOMPARE(AppConfig::lang, lang);
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLangObj)
#include "tst_langobj.moc"
