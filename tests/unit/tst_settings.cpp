/*
 * Loads settings from the built-in file and from files written into temporary folders, then reads
 * back the static AppConfig values that the loaders fill. To try the search through a desktop's
 * configuration folders, a test redirects the XDG variables to a folder of its own and puts them
 * back when it ends. The later tests check what is derived from the loaded values: whether a
 * server address is refused, and the URLs built on request. As the values belong to the whole
 * process, what one test loads is still there when the next begins.
 */
#include "config/AppConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Makes the parent folders first, because ConfigFolders hands out paths without creating them. The
// permissions matter as much as the text: the loader turns away a file that other users may write.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Flushes the buffered text to disk, so that the loader finds the whole file.
    f.close();
    // Whatever the umask of the run: only the owner writes it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// The configuration folders of a desktop, in a folder of the test's own.
class ConfigFolders
{
public:
    // The old values are taken in the initialiser list, before the body overwrites the variables.
    // qgetenv gives an empty array both for an unset variable and for an empty one, hence the two
    // separate flags.
    ConfigFolders()
        : _home(qgetenv("XDG_CONFIG_HOME")), _dirs(qgetenv("XDG_CONFIG_DIRS")),
          _homeSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          _dirsSet(qEnvironmentVariableIsSet("XDG_CONFIG_DIRS"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(user()));
        // XDG_CONFIG_DIRS is a colon-separated list with the preferred folder first, so `system`
        // outranks `vendor`.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system() + QLatin1Char(':') + vendor()));
    }
    // A variable that was unset is removed again rather than left empty. The temporary folder goes
    // after this body has run, when the variables no longer point into it.
    ~ConfigFolders()
    {
        if (_homeSet)
            qputenv("XDG_CONFIG_HOME", _home);
        else
            qunsetenv("XDG_CONFIG_HOME");
        if (_dirsSet)
            qputenv("XDG_CONFIG_DIRS", _dirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }
    QString user() const { return _root.filePath(QStringLiteral("home")); }
    // The preferred of the system's folders, and one after it.
    QString system() const { return _root.filePath(QStringLiteral("etc-xdg")); }
    QString vendor() const { return _root.filePath(QStringLiteral("vendor-xdg")); }
    // Takes the file name from AppConfig, so the tests write where the loader looks.
    static QString file(const QString& folder)
    {
        return folder + QLatin1Char('/') + AppConfig::deploymentFileName();
    }

private:
    // Declared first, so it exists before the constructor's body asks for the folder paths and
    // outlives the destructor's body.
    QTemporaryDir _root;
    QByteArray _home, _dirs;
    bool _homeSet, _dirsSet;
};

} // namespace

// Slots run in the order they are declared, with no init() to reset AppConfig between them. A new
// test should set or load the values it compares.
class tst_settings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builtInFileHasLoopbackDefaultsAndNoSecret()
    {
        QStringList unknown;
        // The built-in file must hold no key that the loader does not know, which is what the
        // empty `unknown` list shows.
        QVERIFY(AppConfig::loadSettings(AppConfig::builtInSettingsPath(), &unknown));
        QVERIFY(unknown.isEmpty());
        QVERIFY(AppConfig::PHP_SERVER.startsWith(QLatin1String("http://127.0.0.1")));
        QVERIFY(AppConfig::SECRET_KEY.isEmpty());
        QCOMPARE(AppConfig::PORT, 5555);
        // The origin is not a key of its own here but follows PHP_SERVER when settings are loaded.
        QCOMPARE(AppConfig::PUSHER_OPTIONS.origin, AppConfig::PHP_SERVER);
    }

    void fileOverridesKnownKeysAndReportsUnknownOnes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deploy.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Mixes known keys, a known key with an unusable value and an unknown key. The load still
        // succeeds, and the unknown key is handed back by name.
        f.write("PHP_SERVER=http://127.0.0.1:9999\nPORT=6000\nSECRET_KEY=Ab1cBm3kNk9jZu0Sd\n"
                "PUSHER_KEY=0123456789abcdef0123\nPUSHER_PORT=not-a-number\nBOGUS_KEY=1\n");
        f.close();
        // Keeps the file writable by its owner alone, without which the loader would refuse it
        // under a loose umask.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Gives the port a known value before the load, so the check below can tell a kept value
        // from a changed one.
        AppConfig::PUSHER_PORT = 6001;
        QStringList unknown;
        QVERIFY(AppConfig::loadSettings(path, &unknown));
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
        // Compares with whatever is in force at this point, since the test is about nothing
        // changing rather than about a particular address.
        const QString before = AppConfig::PHP_SERVER;
        QVERIFY(!AppConfig::loadSettings(QStringLiteral("/nonexistent/vessara.ini")));
        QCOMPARE(AppConfig::PHP_SERVER, before);
    }

    void deploymentFilesAreReadSystemThenUserThenCommandLine()
    {
        // The files below set five, four, three and two keys, from the least preferred to the
        // most. A key's final value thus tells which file was the last to set it: PORT comes from
        // the vendor's, DOMAIN_POLICY_PATH from the system's, SERVER from the user's, and the
        // other two from the given file.
        ConfigFolders folders;
        // Each file sets what it decides and one key more than the next.
        writeFile(ConfigFolders::file(folders.vendor()),
                  "PHP_SERVER=https://vendor.invalid\nVIDEO_URL=rtmp://vendor.invalid/a\n"
                  "SERVER=10.0.0.1\nDOMAIN_POLICY_PATH=10.0.0.1\nPORT=7001\n");
        writeFile(ConfigFolders::file(folders.system()),
                  "PHP_SERVER=https://system.invalid\nVIDEO_URL=rtmp://system.invalid/a\n"
                  "SERVER=10.0.0.2\nDOMAIN_POLICY_PATH=10.0.0.2\n");
        writeFile(ConfigFolders::file(folders.user()),
                  "PHP_SERVER=https://user.invalid\nVIDEO_URL=rtmp://user.invalid/a\n"
                  "SERVER=10.0.0.3\n");
        QTemporaryDir dir;
        const QString given = dir.filePath(QStringLiteral("given.ini"));
        writeFile(given, "PHP_SERVER=https://given.invalid\nVIDEO_URL=rtmp://given.invalid/a\n");

        // The list is in reading order, the least preferred first, which is the reverse of
        // XDG_CONFIG_DIRS. A later file overrides an earlier one, so turning the order round would
        // let the vendor win.
        QCOMPARE(AppConfig::deploymentFiles(), QStringList({ConfigFolders::file(folders.vendor()),
                                                            ConfigFolders::file(folders.system()),
                                                            ConfigFolders::file(folders.user())}));
        QVERIFY(AppConfig::loadAllSettings(given));
        QCOMPARE(AppConfig::PHP_SERVER, QStringLiteral("https://given.invalid"));
        QCOMPARE(AppConfig::VIDEO_URL, QStringLiteral("rtmp://given.invalid/a"));
        QCOMPARE(AppConfig::SERVER, QStringLiteral("10.0.0.3"));
        QCOMPARE(AppConfig::DOMAIN_POLICY_PATH, QStringLiteral("10.0.0.2"));
        QCOMPARE(AppConfig::PORT, 7001);
        // What no file sets is the built-in value.
        QCOMPARE(AppConfig::PUSHER_PORT, 6001);
        // Checks that the derived origin matches the last file read and not the address of an
        // earlier one.
        QCOMPARE(AppConfig::PUSHER_OPTIONS.origin, QStringLiteral("https://given.invalid"));

        // Without --config the user's file has the last word; a --config file
        // that is missing leaves the others' values and says so.
        QVERIFY(AppConfig::loadAllSettings());
        QCOMPARE(AppConfig::PHP_SERVER, QStringLiteral("https://user.invalid"));
        QVERIFY(!AppConfig::loadAllSettings(dir.filePath(QStringLiteral("missing.ini"))));
        QCOMPARE(AppConfig::PHP_SERVER, QStringLiteral("https://user.invalid"));
    }

    void noDeploymentFileLeavesTheBuiltInSettings()
    {
        // Redirects the search to folders that hold no file, so a configuration on the machine
        // running the test cannot be picked up.
        ConfigFolders folders;
        // A value that no file sets. Finding it replaced below shows that loadAllSettings starts
        // again from the built-in file instead of adding to what was there.
        AppConfig::PHP_SERVER = QStringLiteral("https://before.invalid");
        QVERIFY(AppConfig::deploymentFiles().isEmpty());
        QVERIFY(AppConfig::loadAllSettings());
        QVERIFY(AppConfig::PHP_SERVER.startsWith(QLatin1String("http://127.0.0.1")));
    }

    // Two grounds for passing over a file, its permissions and its owner, are tried on the same
    // user file. Each time loadAllSettings still returns true and the built-in address is back in
    // force, unlike a missing --config file, which makes it return false.
    void fileOthersCouldHaveWrittenIsIgnored()
    {
        ConfigFolders folders;
        const QString user = ConfigFolders::file(folders.user());
        writeFile(user, "PHP_SERVER=https://user.invalid\n");
        QVERIFY(AppConfig::isTrustedSettingsFile(user));
        QVERIFY(AppConfig::loadAllSettings());
        QCOMPARE(AppConfig::PHP_SERVER, QStringLiteral("https://user.invalid"));

        // Anyone may write it: it could send the passwords anywhere.
        QFile(user).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                   QFile::WriteOther);
        QString why;
        QVERIFY(!AppConfig::isTrustedSettingsFile(user, &why));
        QCOMPARE(why, QStringLiteral("every user may write it"));
        QVERIFY(AppConfig::loadAllSettings());
        QVERIFY(AppConfig::PHP_SERVER.startsWith(QLatin1String("http://127.0.0.1")));
        // Loading the file directly is refused as well, so the check does not depend on how the
        // file was found.
        QVERIFY(!AppConfig::loadSettings(user));

        // Another user's file, which only the administrator can make here.
        if (::geteuid() != 0)
            QSKIP("Only root can give a file to another user");
        // Takes the write permission away from others first; the ownership is then the one thing
        // left to object to, and `why` must name it.
        QFile(user).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // Root is running the test by now, so a file given to this other id belongs to neither the
        // user running it nor root.
        QVERIFY(::chown(QFile::encodeName(user).constData(), 65534, 65534) == 0);
        QVERIFY(!AppConfig::isTrustedSettingsFile(user, &why));
        QCOMPARE(why, QStringLiteral("another user owns it"));
        QVERIFY(AppConfig::loadAllSettings());
        QVERIFY(AppConfig::PHP_SERVER.startsWith(QLatin1String("http://127.0.0.1")));
    }

    // `refused` is expected for plain http to a host that is not this machine, unless `allowed`
    // lifts it. Addresses of a private network count as another machine, and so does 0.0.0.0.
    void plainHttpToAnotherMachineIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << false << false;
        QTest::newRow("loopback range") << "http://127.3.4.5" << false << false;
        QTest::newRow("localhost") << "http://localhost:8080/base" << false << false;
        // Scheme and host are compared without regard to case.
        QTest::newRow("Localhost upper case") << "HTTP://LOCALHOST:8080" << false << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080" << false << false;
        QTest::newRow("https elsewhere") << "https://fishing.invalid" << false << false;
        QTest::newRow("https by address") << "https://192.0.2.10:8443" << false << false;
        QTest::newRow("http elsewhere") << "http://fishing.invalid" << false << true;
        QTest::newRow("http by address") << "http://192.0.2.10:8080" << false << true;
        QTest::newRow("http private network") << "http://10.0.0.7" << false << true;
        QTest::newRow("http any address") << "http://0.0.0.0:8080" << false << true;
        QTest::newRow("loopback-looking name")
            << "http://127.0.0.1.fishing.invalid" << false << true;
        QTest::newRow("localhost-looking name")
            << "http://localhost.fishing.invalid" << false << true;
        // What stands before the @ is a user name; the host being contacted is fishing.invalid.
        QTest::newRow("user part looks local")
            << "http://localhost@fishing.invalid" << false << true;
        QTest::newRow("http elsewhere, allowed") << "http://fishing.invalid" << true << false;
        QTest::newRow("http by address, allowed") << "http://192.0.2.10" << true << false;
    }
    void plainHttpToAnotherMachineIsRefused()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deploy.ini"));
        writeFile(path, "PHP_SERVER=" + address.toUtf8() +
                            "\nALLOW_PLAIN_HTTP=" + (allowed ? "true" : "false") + "\n");
        // A refused address does not make the load fail. The caller has to ask plainHttpRefused()
        // afterwards.
        QVERIFY(AppConfig::loadSettings(path));
        QCOMPARE(AppConfig::ALLOW_PLAIN_HTTP, allowed);
        QCOMPARE(AppConfig::plainHttpRefused(), refused);
        // Puts the static switch back, so that permission for plain http does not carry over to
        // later tests.
        AppConfig::ALLOW_PLAIN_HTTP = false;
    }

    void langUrlNormalisesOnce_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ru") << "ru"
                            << "ru";
        QTest::newRow("ua") << "ua"
                            << "ua";
        // A language other than the two above, or none at all, is sent as "en".
        QTest::newRow("de") << "de"
                            << "en";
        QTest::newRow("empty") << ""
                               << "en";
    }
    void langUrlNormalisesOnce()
    {
        QFETCH(QString, system);
        QFETCH(QString, sent);
        // getLangUrl() also writes the language it settled on back to AppConfig::lang, so "de" is
        // "en" after the call. The comparison of `lang` therefore has to come after it.
        AppConfig::lang = system;
        QVERIFY(AppConfig::getLangUrl().endsWith(QStringLiteral("/service/lang/dictionary?lang=") +
                                                 sent));
        QCOMPARE(AppConfig::lang, sent);
    }

    // The address is put together at each call from the current HASH_KEY. Once the key is cleared,
    // the parameter stays in the URL with nothing after the equals sign.
    void onlineUrlCarriesTheTokenOfTheMoment()
    {
        AppConfig::HASH_KEY = QStringLiteral("abc");
        QVERIFY(
            AppConfig::getOnlineUrl().endsWith(QLatin1String("/service/online/?auth_hash=abc")));
        AppConfig::HASH_KEY.clear();
        QVERIFY(AppConfig::getOnlineUrl().endsWith(QLatin1String("/service/online/?auth_hash=")));
    }
};

QTEST_MAIN(tst_settings)
#include "tst_settings.moc"
