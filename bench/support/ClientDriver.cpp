/*
 * Walks the client through its screens from inside its own process and prints a line of
 * measurements at the milestones. start() builds the root object, puts an event filter on the
 * graphics views and, unless only the login form is wanted, starts a timer that calls step(). The
 * filter notices the first paint of the login form; step() waits for that and then makes one move
 * at a time, with _stage counting the moves so that none is repeated. runClientIfAsked() turns the
 * whole process into such a client when the command line says so.
 */
#include "ClientDriver.h"

#include "BenchSupport.h"

#include "app/state/ChoosePlaceState.h"
#include "app/state/GameState.h"
#include "app/state/LoginState.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "platform/video/VideoView.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIInputField.h"
#include "vessara_android.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {

// The result is in scene coordinates, which is what the taps and presses on the stage are given.
QPointF centreOf(const DisplayObject* o)
{
    return o->mapToScene(o->localBounds().center());
}

} // namespace

ClientDriver::ClientDriver(const QString& settingsFile, const QSize& size, Goal goal)
    : _settings(settingsFile), _size(size), _goal(goal)
{
}

ClientDriver::~ClientDriver() = default;

void ClientDriver::start()
{
    // As main() does it.
    AppConfig::loadSettings(_settings);
    _root = std::make_unique<vessara_android>(_size);
    // The stage laid out for _size, shown in a window of another size.
    const QStringList window = qEnvironmentVariable("VESSARA_BENCH_WINDOW").split(QLatin1Char('x'));
    // A value such as 1024x600 splits into two parts. Without the variable there is just one part,
    // and the window keeps its size.
    if (window.size() == 2 && _root->view())
        _root->view()->resize(window[0].toInt(), window[1].toInt());
    // Queued, so init() runs once the event loop turns, by which time the filter below is in
    // place. With the root as context, the call is dropped if the root goes first.
    QTimer::singleShot(0, _root.get(), &vessara_android::init);
    // A graphics view gets its paint events on its viewport, so the filter belongs there and not
    // on the view. Just the top-level views that exist by now are covered.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<QGraphicsView*>(w))
            view->viewport()->installEventFilter(this);
    // This goal needs no walk: eventFilter() reports the form and quits the application.
    if (_goal == Goal::LoginDrawn)
        return;
    // The walk looks at the screen as a user would, between frames.
    _poll = new QTimer(this);
    _poll->setInterval(20);
    connect(_poll, &QTimer::timeout, this, &ClientDriver::step);
    _poll->start();
}

bool ClientDriver::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the viewport has painted, which is why the report is put
    // off to the event loop. The flag is set straight away, so a second paint in the meantime does
    // not report again.
    if (event->type() == QEvent::Paint && !_loginPainted) {
        // The cast gives null for another screen, and also when there is no root or state yet.
        auto* login = qobject_cast<LoginState*>(_root ? _root->currentState() : nullptr);
        if (login && login->isFormShown()) {
            _loginPainted = true;
            // Once this paint has gone out to the screen.
            QTimer::singleShot(0, this, [this] {
                report("login");
                if (_goal == Goal::LoginDrawn)
                    QCoreApplication::quit();
            });
        }
    }
    // The base class returns false, so the paint still reaches the viewport.
    return QObject::eventFilter(watched, event);
}

void ClientDriver::report(const char* what, const QString& more)
{
    // The order of the fields is the format that ClientDriver.h describes, and a reader that
    // splits the line depends on it. The process measures itself, hence getpid().
    std::printf("%s %lld %.1f %d %d%s\n", what, (long long)monotonicNs(), peakRssMiB(getpid()),
                threadCount(getpid()), int(mapsLibrary(getpid(), "libQt6WebEngineCore")),
                qPrintable(more));
    // Stdout to a pipe is buffered in blocks, so without the flush a waiting reader would get the
    // line late.
    std::fflush(stdout);
}

void ClientDriver::step()
{
    if (!_loginPainted)
        return;
    Stage* stage = _root->stage();
    IState* state = _root->currentState();
    if (auto* login = qobject_cast<LoginState*>(state)) {
        // _stage moves on before the tap. Sign-in takes a while, and later polls that still find
        // this screen then do nothing instead of tapping again.
        if (_stage == 0) {
            _stage = 1;
            login->loginFieldForTest()->setLabel(QStringLiteral("demo"));
            login->passwordFieldForTest()->setLabel(QStringLiteral("demo"));
            stage->tapAt(centreOf(login->loginButtonForTest()));
        }
    } else if (auto* place = qobject_cast<ChoosePlaceState*>(state)) {
        if (_stage == 1) {
            _stage = 2;
            stage->tapAt(centreOf(place->button()));
        }
    } else if (auto* game = qobject_cast<GameState*>(state)) {
        // Several steps happen on this one screen, so the stage number and the dialog are both
        // tested. A poll that comes before the dialog is there changes nothing, and the next one
        // looks again.
        if (_stage == 2 && game->entryDialog()) {
            _stage = 3;
            stage->tapAt(centreOf(game->entryDialog()));
        } else if (_stage == 3 && game->buyDialog()) {
            _stage = 4;
            stage->tapAt(centreOf(game->buyDialog()->buyButton()));
        } else if (_stage == 4 && _goal == Goal::Ready && game->fishing() && game->arrows() &&
                   game->arrows()->isActive() && game->video() && game->video()->view()) {
            _stage = 5;
            _poll->stop();
            QGraphicsView* view = _root->view();
            VideoView* video = game->video()->view();
            // The picture's rectangle goes from its own coordinates to the scene and on to the
            // viewport, which yields a polygon, hence boundingRect(). The next line moves its
            // corner to screen coordinates and keeps the size.
            const QRect onView =
                view->mapFromScene(video->mapRectToScene(video->localBounds())).boundingRect();
            const QRect onScreen(view->viewport()->mapToGlobal(onView.topLeft()), onView.size());
            view->activateWindow();
            // report() appends this text directly after its last figure, so the leading space is
            // the separator.
            report("ready", QStringLiteral(" %1 %2 %3 %4")
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height()));
        } else if (_stage == 4 && game->fishing() && game->arrows() && game->arrows()->isActive()) {
            _stage = 5;
            // Held as a finger holds it: pressed and never lifted.
            stage->pointerPress(centreOf(game->arrows()->upArrow()));
            // Nothing more to do: the client runs on its own from here.
            _poll->stop();
            report("fishing");
            const QString shot = qEnvironmentVariable("VESSARA_BENCH_SCREENSHOT");
            if (!shot.isEmpty())
                QTimer::singleShot(2000, this, [this, shot] { saveScreenshots(shot); });
        }
    }
}

void ClientDriver::saveScreenshots(const QString& base)
{
    // What the window really shows, repaint by repaint, beside the stage drawn
    // afresh: a rectangle left unpainted shows up as a difference outside the
    // video.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<QGraphicsView*>(w)) {
            QScreen* screen = view->screen();
            if (screen)
                screen->grabWindow(view->winId()).save(base + QStringLiteral("-window.png"));
        }
    _root->stage()->render().save(base + QStringLiteral("-stage.png"));
}

int runClientIfAsked(int argc, char* argv[])
{
    // The five are the program, --client, the settings file, the size and the goal. Anything else
    // returns before a QApplication exists, so the caller is free to make its own.
    if (argc != 5 || QByteArray(argv[1]) != "--client")
        return -1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vessara"));
    const QList<QByteArray> wh = QByteArray(argv[3]).split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
    const QByteArray goal(argv[4]);
    // Declared after `app`, the driver is destroyed first, while the application its widgets need
    // still exists. A goal that is neither login nor ready counts as fishing.
    ClientDriver driver(QString::fromLocal8Bit(argv[2]), size.isValid() ? size : QSize(800, 480),
                        goal == "login"   ? ClientDriver::Goal::LoginDrawn
                        : goal == "ready" ? ClientDriver::Goal::Ready
                                          : ClientDriver::Goal::Fishing);
    driver.start();
    return app.exec();
}

} // namespace bench
