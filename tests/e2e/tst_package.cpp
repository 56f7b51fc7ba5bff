// The Debian package as a user gets it: built from this build folder, it
// passes lintian, installs with apt-get, the installed client draws the
// sign-in form against the pond as the build's own client does, run from a
// folder with no build beside it, and removing the package leaves nothing of
// it on the machine.
#include "support/PeerProcess.h"
#include "support/PondProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The bare name is what dpkg-query, dpkg -L and the purge take. Installing goes by the path of the
// built .deb instead, so apt-get takes that very file and not a package of this name from a
// repository.
const QString PACKAGE = QStringLiteral("vessara");
// Set while this test's package is on the machine: a run that was killed
// before it could remove the package leaves it, and the next run removes
// the package. A vessara installed without it is someone's own, left alone.
const QString MARK = QStringLiteral("/var/tmp/vessara-package-test.installed");
// Held while a run installs and removes the package: the system has one
// package of that name, and a second run on the machine waits its turn.
const char* const LOCK = "/var/tmp/vessara-package-test.lock";

// The machine-wide turn, held until the object goes (closing the file lets go).
class MachineTurn
{
public:
    // Tries for the lock until timeoutMs has passed. The outcome is not reported here: the caller
    // has to ask held() before it touches the package, since a failed open and a timeout both
    // leave it false.
    explicit MachineTurn(int timeoutMs)
    {
        // O_CLOEXEC keeps the descriptor out of the programs this test starts. A flock lasts as
        // long as any copy of its descriptor is open, so a child that outlived the test would
        // otherwise keep the turn.
        _fd = ::open(LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_fd < 0)
            return;
        // LOCK_NB makes each try return at once, so the wait stays bounded; a blocking flock could
        // not be given a time limit. The kernel drops the lock when the process dies, so a killed
        // run does not block the next one.
        _held = QTest::qWaitFor([this] { return ::flock(_fd, LOCK_EX | LOCK_NB) == 0; }, timeoutMs);
    }
    ~MachineTurn()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    bool held() const { return _held; }

private:
    int _fd = -1;
    bool _held = false;
};

struct Run
{
    // Stays -1 when the program did not start or crashed, so a check for 0 fails in those cases
    // and a check for an exact code such as 2 cannot be met by a crash.
    int status = -1;
    // Standard output and standard error together, or the reason the program could not be started.
    QString out;
};

// Runs a program to its end and blocks meanwhile. Failures come back in the Run, with text fit for
// a test message, and the test is not failed from here. An empty folder means the test's own
// working directory.
Run run(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& folder = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    peers::dieWithParent(process);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(10000)) {
        result.out = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        peers::stopProcess(process);
        // The note comes first and what the program had printed by then is appended below, which
        // shows how far it got.
        result.out = program + QStringLiteral(": no end in time\n");
    }
    result.out += QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    return result;
}

QProcessEnvironment aptEnvironment()
{
    // With the noninteractive frontend, debconf asks no questions. Nobody is there to answer one,
    // and apt-get would hang until the time limit.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return environment;
}

bool installed()
{
    // The exit status alone is not enough: a package removed with its configuration files left
    // behind is still known to dpkg and reads "deinstall ok config-files".
    const Run status = run(QStringLiteral("dpkg-query"),
                           {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), PACKAGE});
    return status.status == 0 && status.out.contains(QLatin1String("install ok installed"));
}

bool purge(QString* why = nullptr)
{
    // Purge takes the configuration files too, which a plain remove keeps. apt-get may wait 100
    // seconds for another holder of the dpkg lock; the limit of 120 seconds is longer, so that its
    // own message about the lock can still reach the caller.
    const Run removed =
        run(QStringLiteral("apt-get"),
            {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=100"),
             QStringLiteral("purge"), QStringLiteral("-y"), QStringLiteral("-q"), PACKAGE},
            120000, aptEnvironment());
    if (why)
        *why = removed.out;
    // The mark goes only once dpkg confirms that the package is gone. After a failed purge it
    // stays, and the next run knows the package is the test's to remove.
    if (removed.status == 0 && !installed()) {
        QFile::remove(MARK);
        return true;
    }
    return false;
}

// However the test ends, the package goes with it.
class InstalledPackage
{
public:
    ~InstalledPackage()
    {
        // Asked again because the test normally purges the package itself before this runs; the
        // flag only says that an install was attempted.
        if (_installed && installed())
            purge();
    }
    void setInstalled() { _installed = true; }

private:
    bool _installed = false;
};

// The paths a package holds, as "/usr/bin/vessara", from `dpkg-deb -c`.
QStringList contents(const QString& deb)
{
    const Run listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QStringList paths;
    // Takes the path at the end of a row without its leading dot: a row ending in "
    // ./usr/bin/vessara" gives "/usr/bin/vessara".
    static const QRegularExpression line(QStringLiteral("\\s\\.(/\\S*)$"));
    for (const QString& row : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = line.match(row);
        // Directories are listed with a closing slash, which cleanPath drops: "/usr/bin/" becomes
        // "/usr/bin", the form dpkg -L prints and the test compares with. The root is skipped
        // because dpkg -L writes it as "/.".
        if (match.hasMatch() && match.captured(1) != QLatin1String("/"))
            paths << QDir::cleanPath(match.captured(1));
    }
    return paths;
}

// The share of pixels that differ between two pictures of one size; 1 when
// the sizes differ.
double differing(const QImage& a, const QImage& b)
{
    // Two null pictures have equal sizes, so the null check is needed as well: without it they
    // would reach the division with zero pixels.
    if (a.size() != b.size() || a.isNull())
        return 1;
    // One 32-bit layout for both, so that each scan line can be read as an array of QRgb whatever
    // format the file was loaded in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // A pixel counts as different when its three channel differences add up to more than 24.
        // Grey 200 against grey 208 gives 8 + 8 + 8 = 24 and still counts as the same; one step
        // more in any channel counts.
        for (int col = 0; col < x.width(); ++col)
            if (qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col])) +
                    qAbs(qBlue(p[col]) - qBlue(q[col])) >
                24)
                ++differ;
    }
    return double(differ) / (double(x.width()) * x.height());
}

} // namespace

// The first test runs only the build's client and changes nothing on the machine. The second
// builds the package, inspects it, installs it, compares the installed client with the build's and
// purges it. A failed QVERIFY returns from the test function at once, so cleaning up there relies
// on destructors.
class tst_package : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersionNeedNoScreen();
    void installsRunsAndLeavesNothingBehind();

private:
    QImage screenshot(const QString& client, const QString& settings, const QString& folder);
};

// Has a client draw off screen and save its window to a file in folder, which is also its working
// directory. If the client fails, its output goes to the log and the picture is normally null;
// callers notice by checking the size.
QImage tst_package::screenshot(const QString& client, const QString& settings,
                               const QString& folder)
{
    const QString file = folder + QStringLiteral("/shot.png");
    // Both clients write to the same file name. A picture left from the first call would otherwise
    // be read as the second client's, and the comparison would pass without it having drawn
    // anything.
    QFile::remove(file);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Run shot = run(client,
                         {QStringLiteral("--config"), settings, QStringLiteral("--screenshot"),
                          file, QStringLiteral("--after"), QStringLiteral("4000")},
                         60000, environment, folder);
    if (shot.status != 0)
        qWarning("%s: %s", qPrintable(client), qPrintable(shot.out));
    return QImage(file);
}

void tst_package::helpAndVersionNeedNoScreen()
{
    // Asked in a terminal with no display, as a packager's script would.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since an offscreen setting inherited from the test run would hide
    // a client that needs a display to answer.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const QString client = QStringLiteral(VESSARA_BINARY_DIR "/vessara");
    const Run help = run(client, {QStringLiteral("--help")}, 20000, environment);
    QVERIFY2(help.status == 0, qPrintable(help.out));
    for (const char* option : {"--help", "--version", "--config <FILE>", "--size <WxH>",
                               "--screenshot <FILE>", "--after <MS>", "--lang <CODE>",
                               "/etc/xdg/vessara/vessara.ini", "~/.config/vessara/vessara.ini"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    // A language the texts do not come in is said, not guessed.
    QProcessEnvironment offscreen = environment;
    // This run gets a platform, so that its exit status speaks of the language and not of a
    // missing screen.
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Run german =
        run(client, {QStringLiteral("--lang"), QStringLiteral("de")}, 20000, offscreen);
    QCOMPARE(german.status, 2);
    QVERIFY2(german.out.contains(QLatin1String("--lang wants ru, ua or en")),
             qPrintable(german.out));
    const Run version = run(client, {QStringLiteral("--version")}, 20000, environment);
    QCOMPARE(version.status, 0);
    // An exact match on the merged output: a warning printed beside the version fails it as well.
    QCOMPARE(version.out.trimmed(), QStringLiteral("vessara " VESSARA_VERSION));
}

void tst_package::installsRunsAndLeavesNothingBehind()
{
    if (::geteuid() != 0)
        QSKIP("Installing a package needs root");
    // "command -v" is built into the shell, hence the sh around it; it exits with a non-zero
    // status when the tool is not found.
    for (const char* tool : {"cpack", "apt-get", "dpkg-deb", "lintian"})
        if (run(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("command -v ") + QLatin1String(tool)})
                .status != 0)
            QSKIP(qPrintable(QStringLiteral("%1 is missing (tools/deps.sh installs it)")
                                 .arg(QLatin1String(tool))));
    // Taken before the first look at what is installed, so that no other run changes it in
    // between. It is declared before the guard below and therefore destroyed after it: the package
    // is purged while the turn is still held.
    const MachineTurn turn(300000);
    QVERIFY2(turn.held(), "another run has held the package test's turn for 5 minutes");
    if (installed()) {
        if (!QFile::exists(MARK))
            QSKIP("A vessara package of someone's own is installed; it is left alone");
        QString why;
        QVERIFY2(purge(&why), qPrintable(why));
    }

    // Built as a packager builds it, from this build folder.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // -B puts the package into the temporary folder, which starts empty, so the search below
    // cannot pick up one from an earlier build.
    const Run packed = run(QStringLiteral("cpack"),
                           {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                            QStringLiteral(VESSARA_BINARY_DIR "/CPackConfig.cmake"),
                            QStringLiteral("-B"), work.path()},
                           120000);
    QVERIFY2(packed.status == 0, qPrintable(packed.out));
    const QStringList debs = QDir(work.path()).entryList({QStringLiteral("vessara_*.deb")});
    QCOMPARE(debs.size(), 1);
    const QString deb = work.filePath(debs.first());
    const QString arch =
        run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    // The expected form is, for example, vessara_1.2.3_amd64.deb, with the architecture dpkg
    // reports for this machine.
    QVERIFY2(QRegularExpression(QStringLiteral("^vessara_\\d+\\.\\d+\\.\\d+_%1\\.deb$").arg(arch))
                 .match(debs.first())
                 .hasMatch(),
             qPrintable(debs.first()));
    // What dpkg-shlibdeps found the programs need.
    const QString depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}).out;
    // Matched as parts of the field, so a longer name passes too: libavcodec stands without its
    // number, and libqt6core6 also matches libqt6core6t64.
    for (const char* library : {"libqt6core6", "libqt6widgets6", "libavcodec", "libyuv0", "libc6"})
        QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));

    const Run lint =
        run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    QVERIFY2(lint.status == 0, qPrintable(lint.out));

    const QStringList paths = contents(deb);
    for (const char* path :
         {"/usr/bin/vessara", "/usr/share/applications/org.vessara.Vessara.desktop",
          "/usr/share/metainfo/org.vessara.Vessara.metainfo.xml",
          "/usr/share/icons/hicolor/scalable/apps/org.vessara.Vessara.svg",
          "/usr/share/icons/hicolor/48x48/apps/org.vessara.Vessara.png"})
        QVERIFY2(paths.contains(QLatin1String(path)), path);
    // The pond stays a developer's tool.
    for (const QString& path : paths)
        QVERIFY2(!path.contains(QLatin1String("pond")), qPrintable(path));
    // Paths already there before the install, such as /usr/bin, which other packages share. The
    // check after the purge leaves them out.
    QSet<QString> before;
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            before.insert(path);

    InstalledPackage guard;
    QFile mark(MARK);
    // Written before apt-get starts, so a run killed in the middle of the install still leaves the
    // mark. Only its existence counts; the file stays empty.
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    // Set ahead of the install for the same reason: any check that fails from here on returns
    // through the guard.
    guard.setInstalled();
    // The slash in the path makes apt-get read it as a local file, and unlike dpkg -i it fetches
    // the dependencies too. Of the 150 seconds, up to 100 may go on waiting for the dpkg lock.
    const Run install = run(QStringLiteral("apt-get"),
                            {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=100"),
                             QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("-q"),
                             QStringLiteral("--no-install-recommends"), deb},
                            150000, aptEnvironment());
    QVERIFY2(install.status == 0 && installed(), qPrintable(install.out));
    const QStringList listed = run(QStringLiteral("dpkg"), {QStringLiteral("-L"), PACKAGE})
                                   .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& path : paths)
        QVERIFY2(listed.contains(path), qPrintable(path));

    // The installed files, checked as a desktop reads them.
    const Run desktop =
        run(QStringLiteral("desktop-file-validate"),
            {QStringLiteral("/usr/share/applications/org.vessara.Vessara.desktop")});
    // The output has to be empty as well, because desktop-file-validate prints warnings and still
    // exits with 0.
    QVERIFY2(desktop.status == 0 && desktop.out.trimmed().isEmpty(), qPrintable(desktop.out));
    const Run metainfo =
        run(QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--no-net"),
             QStringLiteral("/usr/share/metainfo/org.vessara.Vessara.metainfo.xml")});
    QVERIFY2(metainfo.status == 0, qPrintable(metainfo.out));
    const Run version = run(QStringLiteral("/usr/bin/vessara"), {QStringLiteral("--version")},
                            20000, QProcessEnvironment::systemEnvironment(), QStringLiteral("/"));
    QVERIFY2(version.status == 0 && version.out.startsWith(QLatin1String("vessara ")),
             qPrintable(version.out));

    // The installed client against the pond, started from a folder of its
    // own; the build's client draws the same.
    SoketiProcess soketi;
    QVERIFY2(soketi.start(), qPrintable(soketi.errorString()));
    PondProcess pond;
    QVERIFY2(pond.start(soketi), qPrintable(pond.errorString()));
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("vessara.ini"));
    {
        // The inner block closes the file, and so writes it out, before a client reads it.
        QFile f(settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("PHP_SERVER=%1\nSERVER=127.0.0.1\nPORT=%2\n"
                               "DOMAIN_POLICY_PATH=127.0.0.1\nPUSHER_HOST=127.0.0.1\n"
                               "PUSHER_PORT=%3\nPUSHER_KEY=%4\nSECRET_KEY=%5\n")
                    .arg(pond.base())
                    .arg(pond.rodPort())
                    .arg(soketi.port())
                    .arg(soketi.key(), pond.secret())
                    .toUtf8());
        // Readable by the owner alone, since the file holds the secret key.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QImage shown = screenshot(QStringLiteral("/usr/bin/vessara"), settings, folder.path());
    // A null picture has size 0x0, so this also catches a client that saved nothing.
    QCOMPARE(shown.size(), QSize(800, 480));
    const QImage expected =
        screenshot(QStringLiteral(VESSARA_BINARY_DIR "/vessara"), settings, folder.path());
    QCOMPARE(expected.size(), QSize(800, 480));
    const double share = differing(shown, expected);
    // At 800x480 there are 384000 pixels, so up to 7680 may differ. Beyond that both pictures are
    // kept in the build folder, because the temporary one is deleted when the test ends.
    if (share > 0.02) {
        shown.save(QStringLiteral(VESSARA_BINARY_DIR "/tests/package_installed.png"));
        expected.save(QStringLiteral(VESSARA_BINARY_DIR "/tests/package_build.png"));
    }
    QVERIFY2(share <= 0.02,
             qPrintable(QStringLiteral("%1% of the pixels differ").arg(share * 100)));

    // Removed, it leaves nothing of its own.
    QString why;
    // Purged here and not left to the guard, because the checks below need the package gone and a
    // failure has to fail the test.
    QVERIFY2(purge(&why), qPrintable(why));
    QVERIFY(run(QStringLiteral("dpkg"), {QStringLiteral("-L"), PACKAGE}).status != 0);
    for (const QString& path : paths)
        if (!before.contains(path))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is left")));
}

// The test process itself runs without a GUI application: QImage works without one, and the
// windows are drawn in the client processes.
QTEST_GUILESS_MAIN(tst_package)
#include "tst_package.moc"
