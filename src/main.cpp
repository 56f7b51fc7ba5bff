/*
 * Starts the client: reads the command line, loads the settings, settles the screen size, creates
 * the root object and runs the event loop. The settings come before the root so that it is built
 * with them in place. With --screenshot the run ends by itself after the attempt to save a
 * picture. The exit code is 2 for a bad --size and 1 for a picture that could not be written.
 */
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "vessara_android.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vessara"));
    QApplication::setApplicationVersion(QStringLiteral(VESSARA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vessara remote-fishing client"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read the deployment settings from FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("Screen size to try, e.g. 960x540 (default 800x480)."),
        QStringLiteral("WxH"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the screen to a PNG FILE and quit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption after(QStringLiteral("after"),
                                   QStringLiteral("Wait MS milliseconds before the screenshot."),
                                   QStringLiteral("MS"), QStringLiteral("1000"));
    parser.addOptions({config, size, screenshot, after});
    parser.process(app);

    // The run goes on whatever the result: without a settings file the defaults in AppConfig
    // apply.
    AppConfig::loadSettings(parser.isSet(config) ? parser.value(config)
                                                 : AppConfig::builtInSettingsPath());

    QSize surface(800, 480);
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).toLower().split(QLatin1Char('x'));
        bool okW = false, okH = false;
        // value() gives an empty string for a missing part, so "960" fails in toInt instead of
        // reading past the list; "960x540x2" parses but is refused by the count of parts.
        const int w = wh.value(0).toInt(&okW);
        const int h = wh.value(1).toInt(&okH);
        if (wh.size() != 2 || !okW || !okH || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
            std::fprintf(stderr, "vessara: --size wants WxH, for example 960x540\n");
            return 2;
        }
        surface = QSize(w, h);
    }

    vessara_android root(surface);
    // Queued, so init runs once app.exec() is processing events.
    QTimer::singleShot(0, &root, &vessara_android::init);

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // Text that is not a number counts as 0, and so does a negative delay.
        const int delay = qMax(0, parser.value(after).toInt());
        // root outlives exec() and can be captured by reference; file is local to this block and
        // has to be copied.
        QTimer::singleShot(delay, &app, [&root, &app, file] {
            const bool ok = root.stage()->render().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "vessara: could not write %s\n", qPrintable(file));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
