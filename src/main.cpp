/*
 * Starts the client: reads the command line, loads the settings, finds the helper programs, then
 * builds the root object and runs the event loop. Help and version questions branch off before any
 * graphical application exists. On the normal path the application object comes first, since the
 * option parser and the helper lookup both need it, and the options are checked before the root is
 * built, so a bad one ends the program with status 2 and no window. With a screenshot asked for, a
 * timer renders the stage, saves it and ends the loop with the result as exit status.
 */
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/video/VideoReader.h"
#include "platform/web/WebView.h"
#include "vessara_android.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Every option the client takes, declared here and nowhere else, so that
// --help lists them all.
struct StartOptions
{
    QCommandLineOption config{
        QStringLiteral("config"),
        QStringLiteral("Read the deployment settings from FILE, over those of "
                       "/etc/xdg/vessara/vessara.ini and ~/.config/vessara/vessara.ini."),
        QStringLiteral("FILE")};
    QCommandLineOption size{
        QStringLiteral("size"),
        QStringLiteral("Screen size to lay out for, and the window's first size, e.g. 960x540 "
                       "(default 800x480)."),
        QStringLiteral("WxH")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Render the screen to a PNG FILE and quit."),
                                  QStringLiteral("FILE")};
    QCommandLineOption after{QStringLiteral("after"),
                             QStringLiteral("Wait MS milliseconds before the screenshot."),
                             QStringLiteral("MS"), QStringLiteral("1000")};

    QCommandLineOption lang{
        QStringLiteral("lang"),
        QStringLiteral("The language of the screens: ru, ua or en (default: the system's, "
                       "English where it is none of these)."),
        QStringLiteral("CODE")};

    // Only what is listed here reaches the parser; a new option left out would be rejected as
    // unknown.
    QList<QCommandLineOption> all() const { return {config, size, screenshot, after, lang}; }
};

// The web program and the video module stand beside the client in its build
// folder; once installed, in folders of their own found from the client's.
// Never by a bare name, which any folder on a search path could answer.
void findHelpers()
{
    // Needs a living application object, so this runs after main() has made one.
    const QString bin = QCoreApplication::applicationDirPath();
    const QString helpers = QDir::cleanPath(bin + QStringLiteral("/" VESSARA_HELPERS_FROM_BIN));
    const QString modules = QDir::cleanPath(bin + QStringLiteral("/" VESSARA_MODULE_FROM_BIN));
    // The copy beside the client wins: the installed path is set only when the first is absent and
    // the second exists. Otherwise WebView keeps its own setting.
    if (!QFileInfo::exists(bin + QLatin1Char('/') + WebView::PROGRAM) &&
        QFileInfo::exists(helpers + QLatin1Char('/') + WebView::PROGRAM))
        WebView::setProgram(helpers + QLatin1Char('/') + WebView::PROGRAM);
    if (QFileInfo(modules).isDir())
        VideoReader::setModule(modules + QLatin1Char('/') + VideoReader::MODULE);
}

void declare(QCommandLineParser& parser, const StartOptions& options)
{
    parser.setApplicationDescription(
        QStringLiteral("Vessara remote-fishing client.\n\n"
                       "The deployment's settings are read from /etc/xdg/vessara/vessara.ini, "
                       "then ~/.config/vessara/vessara.ini, then --config FILE, each over the "
                       "one before; what none of them sets keeps the built-in value."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(options.all());
}

// --help and --version answer without a screen: a terminal with no display
// may ask them.
bool onlyAsks(int argc, char* argv[])
{
    // Starts at 1 to pass over the program's own name.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("vessara"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESSARA_VERSION));
    const StartOptions options;
    if (onlyAsks(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        declare(parser, options);
        // Prints the answer and ends the process itself when help or version was asked for.
        parser.process(app);
        return 0;
    }

    QApplication app(argc, argv);
    // Its menu entry, by which a desktop finds the window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vessara.Vessara"));
    QCommandLineParser parser;
    declare(parser, options);
    parser.process(app);

    AppConfig::loadAllSettings(parser.isSet(options.config) ? parser.value(options.config)
                                                            : QString());
    findHelpers();

    QSize surface(800, 480);
    if (parser.isSet(options.size)) {
        // "960X540" is lowered and split into "960" and "540". For "960" alone, value(1) gives an
        // empty string, so toInt fails instead of reading past the list.
        const QStringList wh = parser.value(options.size).toLower().split(QLatin1Char('x'));
        bool okW = false, okH = false;
        const int w = wh.value(0).toInt(&okW);
        const int h = wh.value(1).toInt(&okH);
        // Each side must be from 1 to 8192; "960x540x2" is refused for having three parts.
        if (wh.size() != 2 || !okW || !okH || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
            std::fprintf(stderr, "vessara: --size wants WxH, for example 960x540\n");
            return 2;
        }
        surface = QSize(w, h);
    }

    QString lang;
    if (parser.isSet(options.lang)) {
        lang = vessara_android::chosenLanguage(parser.value(options.lang));
        if (lang.isEmpty()) {
            std::fprintf(stderr, "vessara: --lang wants ru, ua or en\n");
            return 2;
        }
    }

    vessara_android root(surface);
    root.chooseLanguage(lang);
    // Runs once exec() has started the event loop, not here.
    QTimer::singleShot(0, &root, &vessara_android::init);

    if (parser.isSet(options.screenshot)) {
        const QString file = parser.value(options.screenshot);
        // Text that is no number counts as 0, and so does a negative one. Without --after the
        // option's default of 1000 applies. The wait is counted from here, so the time init takes
        // is part of it.
        const int delay = qMax(0, parser.value(options.after).toInt());
        // The file name is copied because it goes out of scope before the timer fires; root and
        // app outlive the loop, so references suffice.
        QTimer::singleShot(delay, &app, [&root, &app, file] {
            const bool ok = root.stage()->render().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "vessara: could not write %s\n", qPrintable(file));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
