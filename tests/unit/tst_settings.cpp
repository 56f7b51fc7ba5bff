/*
 * Checks how settings files fill AppConfig and how service addresses are built from it. AppConfig
 * is shared by the whole process and nothing resets it between tests, so values loaded by one are
 * still there in the next. That is why the tests set or save what they compare with, and check
 * only the end of an address where the server does not matter.
 */
#include "config/AppConfig.h"

#include <QTemporaryDir>
#include <QTest>

class tst_settings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builtInFileHasLoopbackDefaultsAndNoSecret()
    {
        QStringList unknown;
        QVERIFY(AppConfig::loadSettings(AppConfig::builtInSettingsPath(), &unknown));
        QVERIFY(unknown.isEmpty());
        QVERIFY(AppConfig::PHP_SERVER.startsWith(QLatin1String("http://127.0.0.1")));
        QVERIFY(AppConfig::SECRET_KEY.isEmpty());
        QCOMPARE(AppConfig::PORT, 5555);
        // The origin must follow the server address that was loaded.
        QCOMPARE(AppConfig::PUSHER_OPTIONS.origin, AppConfig::PHP_SERVER);
    }

    void fileOverridesKnownKeysAndReportsUnknownOnes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deploy.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PHP_SERVER=http://127.0.0.1:9999\nPORT=6000\nSECRET_KEY=Ab1cBm3kNk9jZu0Sd\n"
                "PUSHER_KEY=0123456789abcdef0123\nPUSHER_PORT=not-a-number\nBOGUS_KEY=1\n");
        // Closing flushes the buffered text to disk; before that, the loader could find an empty
        // file.
        f.close();
        // Gives the port a known value, so that the check below shows the bad entry left it alone.
        AppConfig::PUSHER_PORT = 6001;
        QStringList unknown;
        QVERIFY(AppConfig::loadSettings(path, &unknown));
        // PUSHER_PORT is absent here although its value is bad: only unknown names are reported.
        QCOMPARE(unknown, QStringList{QStringLiteral("BOGUS_KEY")});
        QCOMPARE(AppConfig::PHP_SERVER, QStringLiteral("http://127.0.0.1:9999"));
        QCOMPARE(AppConfig::CLOSED_URL(), QStringLiteral("http://127.0.0.1:9999/service/closed"));
        QCOMPARE(AppConfig::PORT, 6000);
        QCOMPARE(AppConfig::SECRET_KEY, QStringLiteral("Ab1cBm3kNk9jZu0Sd"));
        // A value that is not a number keeps the default rather than becoming 0.
        QCOMPARE(AppConfig::PUSHER_PORT, 6001);
        QCOMPARE(AppConfig::PUSHER_OPTIONS.key, QStringLiteral("0123456789abcdef0123"));
    }

    void missingFileKeepsDefaults()
    {
        // An earlier test may have changed the server, so the comparison is with its present value
        // rather than the built-in one.
        const QString before = AppConfig::PHP_SERVER;
        QVERIFY(!AppConfig::loadSettings(QStringLiteral("/nonexistent/vessara.ini")));
        QCOMPARE(AppConfig::PHP_SERVER, before);
    }

    // ru and ua pass through and the other rows become en. getLangUrl() also stores the result:
    // after "de", AppConfig::lang itself is "en".
    void langUrlNormalisesOnce_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ru") << "ru" << "ru";
        QTest::newRow("ua") << "ua" << "ua";
        QTest::newRow("de") << "de" << "en";
        QTest::newRow("empty") << "" << "en";
    }
    void langUrlNormalisesOnce()
    {
        QFETCH(QString, system);
        QFETCH(QString, sent);
        AppConfig::lang = system;
        QVERIFY(AppConfig::getLangUrl().endsWith(QStringLiteral("/service/lang/dictionary?lang=") + sent));
        QCOMPARE(AppConfig::lang, sent);
    }

    // The token is read at each call, so an address fetched earlier goes stale when HASH_KEY
    // changes. With no token the parameter stays, with nothing after the equals sign.
    void onlineUrlCarriesTheTokenOfTheMoment()
    {
        AppConfig::HASH_KEY = QStringLiteral("abc");
        QVERIFY(AppConfig::getOnlineUrl().endsWith(QLatin1String("/service/online/?auth_hash=abc")));
        AppConfig::HASH_KEY.clear();
        QVERIFY(AppConfig::getOnlineUrl().endsWith(QLatin1String("/service/online/?auth_hash=")));
    }
};

QTEST_MAIN(tst_settings)
#include "tst_settings.moc"
