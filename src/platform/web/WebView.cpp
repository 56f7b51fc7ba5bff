/*
 * Shows web pages in a view of the stage by driving a separate browser program, which each view
 * starts when it first has something to load. Commands leave through send() as lines on the
 * program's standard input; its standard output comes back through onReports() and onReport() and
 * becomes signals, script callbacks and pictures. The browser draws in a window of its own, so
 * place() works out where the view port lies in the client's window and tells it again after
 * changes. A null _process means no browser, and a later load may start another, until destroy()
 * ends the view for good.
 */
#include "platform/web/WebView.h"

#include "platform/display/Stage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QTimer>

#include <utility>

#include <unistd.h>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

const QString NO_BROWSER_TEXT = QStringLiteral("The embedded browser cannot start");
const QString PAGE_ENDED_TEXT = QStringLiteral("The embedded browser's page process ended");
const QString BROWSER_ENDED_TEXT = QStringLiteral("The embedded browser's process ended");

// How long a browser let go of may take to end before it is made to.
constexpr int END_MS = 5000;

// Kept inside a function so that the string is built on first use, whatever order static objects
// are set up in. Empty means that program() falls back to the executable's folder.
QString& programPath()
{
    static QString path;
    return path;
}

// The browser's process. It outlives the view that started it, so that it
// can end in its own time; whatever still runs when the client ends is asked
// to end, then made to.
class BrowserProcess : public QProcess
{
public:
    BrowserProcess() : QProcess(QCoreApplication::instance()) {}
    ~BrowserProcess() override
    {
        if (state() == NotRunning)
            return;
        // Closing the input is the request to quit. Both waits are bounded, so a browser that does
        // not react holds up the client's end for at most 5000 + 5000 ms.
        closeWriteChannel();
        if (!waitForFinished(END_MS)) {
            kill();
            waitForFinished(END_MS);
        }
    }

    // Ends it without waiting: its input closes, and it quits.
    void letGo()
    {
        // Everybody who listened is cut off first, so nothing from this process reaches a view any
        // more. The connection to deleteLater has to come after this, or it would be removed as
        // well.
        disconnect();
        connect(this, &QProcess::finished, this, &QObject::deleteLater);
        // A process that has ended, or never started, emits no further finished, so it is deleted
        // from here. deleteLater rather than delete, because onBrowserEnded() can get here from
        // one of the process's own signals.
        if (state() == NotRunning) {
            deleteLater();
            return;
        }
        closeWriteChannel();
        // The process is the timer's context: if it ends and is deleted within the time, the kill
        // is dropped with it.
        QTimer::singleShot(END_MS, this, [this] { kill(); });
    }
};

} // namespace

// Availability is determined once, here. A program set or installed later does not make an
// existing view usable.
WebView::WebView(DisplayObject* parent) : DisplayObject(parent), _available(isAvailable())
{
    setFlag(ItemIsFocusable, true);
}

WebView::~WebView()
{
    destroy();
}

void WebView::setProgram(const QString& path)
{
    programPath() = path;
}

QString WebView::program()
{
    if (!programPath().isEmpty())
        return programPath();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + PROGRAM;
}

bool WebView::sandboxSwitchedOff()
{
    // The browser's own three ways: its variable (set at all), its switch
    // among the browser flags, or on the command line after its marker.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    if (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts)
            .contains(noSandbox))
        return true;
    // Only a switch after the marker counts. With "client --no-sandbox --webEngineArgs" the marker
    // is at 2, the search from 3 gives -1, and the result is false; with "client --webEngineArgs
    // --no-sandbox" it is 1 and 2, so true.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype marker = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    return marker >= 0 && arguments.indexOf(noSandbox, marker + 1) > marker;
}

bool WebView::isAvailable()
{
    // As root the browser will not run in its sandbox, and ends rather than
    // run without one unless told to.
    if ((::getuid() == 0 || ::geteuid() == 0) && !sandboxSwitchedOff())
        return false;
    if (!QFileInfo(program()).isExecutable())
        return false;
    // Where the engine looks for its helper; without one it aborts, so it is
    // not even tried.
    static const QString helper = QStringLiteral("QtWebEngineProcess");
    // A helper named by the environment decides alone: if it is not executable, the folders below
    // are not tried.
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).isExecutable();
    for (const QString& dir : {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                               QFileInfo(program()).absolutePath()}) {
        if (QFileInfo(dir + QLatin1Char('/') + helper).isExecutable())
            return true;
    }
    return false;
}

bool WebView::isRunning() const
{
    return _process && _process->state() != QProcess::NotRunning;
}

qint64 WebView::processId() const
{
    return _process ? _process->processId() : 0;
}

// True means that commands can be sent, not that the program is up: it may still be starting, and
// a failure to start arrives later as error(). An existing process is reused.
bool WebView::startBrowser()
{
    if (_process)
        return true;
    if (_destroyed || !_available)
        return false;
    auto* process = new BrowserProcess;
    _process = process;
    // Both belong to the former process. Half a line left from it would spoil the new one's first
    // report, and a remembered placing would make place() take the new browser for one already
    // placed.
    _reports = WebMessages();
    _placed = QJsonObject();

    // Only what the engine needs of the client's start: no setting, no
    // argument of the client's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whichever of the three ways was used, the program gets it as the variable.
    if (sandboxSwitchedOff())
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    QStringList arguments;
    // The same window system as the client's, since place() may pass on a native window number
    // that has no meaning on another.
    if (!QGuiApplication::platformName().isEmpty())
        arguments << QStringLiteral("-platform") << QGuiApplication::platformName();
    const QStringList own = QCoreApplication::arguments();
    const qsizetype marker = own.indexOf(QStringLiteral("--webEngineArgs"));
    // The marker goes along with what follows it: of "client --x --webEngineArgs --y" the program
    // gets "--webEngineArgs --y".
    if (marker >= 0)
        arguments << own.mid(marker);
    // The engine's diagnostics are the client's.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // Should the client end without a word, so does its browser.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    connect(process, &QProcess::readyReadStandardOutput, this, &WebView::onReports);
    // The process is captured so that onBrowserEnded() can tell a late signal of an earlier
    // browser from one of the current browser.
    connect(process, &QProcess::finished, this,
            [this, process] { onBrowserEnded(process, BROWSER_ENDED_TEXT); });
    // Later, as a browser would report: the caller has not yet finished
    // subscribing when start() finds no program.
    connect(
        process, &QProcess::errorOccurred, this,
        [this, process](QProcess::ProcessError e) {
            // QProcess emits no finished for a program that never started, so this is the only
            // notice of it. Other errors are left to finished.
            if (e == QProcess::FailedToStart)
                onBrowserEnded(process, NO_BROWSER_TEXT);
        },
        Qt::QueuedConnection);
    process->start(program(), arguments);

    if (!_language.isEmpty())
        send({{WebMessages::DO, WebMessages::LANGUAGE}, {QStringLiteral("value"), _language}});
    // A view port set before there was a browser has not been sent yet. It goes out here, like the
    // language, ahead of the page the caller loads next.
    place();
    return _process != nullptr;
}

// Without a running browser the command is dropped silently, so callers need not check. While the
// program is still starting, QProcess keeps what is written until it can be delivered.
void WebView::send(const QJsonObject& command)
{
    if (_process && _process->state() != QProcess::NotRunning)
        _process->write(WebMessages::encode(command));
}

void WebView::onReports()
{
    if (!_process)
        return;
    // A slot may delete or destroy the view while a report is handled. The pointer is tested
    // first, because the members may be read only if the view still exists; the remaining reports
    // are then dropped.
    const QPointer<WebView> self(this);
    const QList<QJsonObject> reports = _reports.take(_process->readAllStandardOutput());
    for (const QJsonObject& report : reports) {
        onReport(report);
        if (!self || _destroyed || !_process)
            return;
    }
    // Once overflowed, the reader takes nothing more, so this browser could never be heard again.
    // Killing it leads through finished to onBrowserEnded(), which tells the user of the view.
    if (_reports.overflowed())
        _process->kill();
}

// Each branch emits or calls back as its last step, so nothing of the view is touched after a slot
// that deletes it. Unknown reports are ignored.
void WebView::onReport(const QJsonObject& report)
{
    const QString what = report.value(WebMessages::ON).toString();
    const QJsonValue url = report.value(QStringLiteral("url"));
    if (what == WebMessages::CHANGING && url.isString()) {
        Q_EMIT locationChanging(url.toString());
    } else if (what == WebMessages::LOCATION && url.isString()) {
        _location = url.toString();
        // The picture shows the page that was just left.
        _picture = QImage();
        Q_EMIT locationChange(_location);
    } else if (what == WebMessages::LOADED) {
        Q_EMIT complete();
    } else if (what == WebMessages::ERROR) {
        Q_EMIT error(report.value(QStringLiteral("code")).toInt(),
                     report.value(QStringLiteral("text")).toString());
    } else if (what == WebMessages::ENDED) {
        // Only the page's process is gone. The program itself stays in _process, and the next load
        // goes to it.
        Q_EMIT error(NO_BROWSER, PAGE_ENDED_TEXT);
    } else if (what == WebMessages::ESCAPE) {
        Q_EMIT escapePressed();
    } else if (what == WebMessages::FOCUS) {
        setBrowserFocus(report.value(QStringLiteral("in")).toBool());
    } else if (what == WebMessages::SCRIPT) {
        // Taken out before it is called, so a callback runs once at most; an unknown id gives an
        // empty function.
        const auto done = _scripts.take(report.value(QStringLiteral("id")).toInt());
        if (done)
            done(report.value(QStringLiteral("value")).toVariant());
    } else if (what == WebMessages::PICTURE) {
        // Only the latest request counts: after requests 4 and 5, the picture with id 4 is
        // dropped.
        if (report.value(QStringLiteral("id")).toInt() != _pictureId || !isShown())
            return;
        _picture = QImage::fromData(
            QByteArray::fromBase64(report.value(QStringLiteral("png")).toString().toLatin1()),
            "PNG");
        update();
        Q_EMIT pictureTaken();
    }
}

void WebView::onBrowserEnded(QProcess* ended, const QString& why)
{
    if (ended != _process)
        return;
    // What it said before it went still counts.
    onReports();
    // A slot called for those last reports may have destroyed the view, which has then let go of
    // the process already.
    if (ended != _process)
        return;
    // Cleared before callbacks and signals run, so that a handler that loads a page starts a new
    // browser rather than writing to the ended one.
    _process = nullptr;
    static_cast<BrowserProcess*>(ended)->letGo();
    _placed = QJsonObject();
    const auto scripts = std::exchange(_scripts, {});
    for (const auto& done : scripts)
        done(QVariant());
    setBrowserFocus(false);
    if (!_destroyed)
        Q_EMIT error(NO_BROWSER, why);
}

void WebView::reportNoBrowser()
{
    // Later, as a browser would: the caller has not yet finished subscribing.
    QTimer::singleShot(0, this, [this] {
        if (!_destroyed)
            Q_EMIT error(NO_BROWSER, NO_BROWSER_TEXT);
    });
}

void WebView::setLanguage(const QString& acceptLanguage)
{
    if (_destroyed)
        return;
    // Kept even when no browser runs: startBrowser() sends it to the next one.
    _language = acceptLanguage;
    send({{WebMessages::DO, WebMessages::LANGUAGE}, {QStringLiteral("value"), _language}});
}

void WebView::loadURL(const QString& url)
{
    if (_destroyed)
        return;
    if (!startBrowser()) {
        reportNoBrowser();
        return;
    }
    send({{WebMessages::DO, WebMessages::LOAD}, {QStringLiteral("url"), url}});
}

void WebView::loadString(const QString& html)
{
    if (_destroyed)
        return;
    // Asked before the blank case below, so a view that can have no browser reports it even for an
    // empty page.
    if (!_available) {
        reportNoBrowser();
        return;
    }
    // Blanking a browser that is not running starts none.
    if (html.isEmpty() && !_process) {
        _location = QStringLiteral("about:blank");
        return;
    }
    if (!startBrowser()) {
        reportNoBrowser();
        return;
    }
    send({{WebMessages::DO, WebMessages::HTML}, {QStringLiteral("html"), html}});
}

void WebView::setTitle(const QString& title)
{
    if (_title == title)
        return;
    _title = title;
    // The title travels with the placing. Without a browser or a view port nothing is sent now,
    // and it goes with the next placing.
    place();
}

void WebView::setViewPort(const QRect& rect)
{
    if (_destroyed || rect.isEmpty())
        return;
    // contentBounds() follows _viewPort, and the scene must hear of a change of bounds before it
    // happens, or its index keeps the old ones.
    prepareGeometryChange();
    _viewPort = rect;
    // Unique, as each new view port comes through here and place() would otherwise run several
    // times for one change of scale.
    if (Stage* s = stage())
        connect(s, &Stage::viewScaleChanged, this, &WebView::place, Qt::UniqueConnection);
    // Taps there are the browser's, and take no focus from it.
    setWantsNativePointer(true);
    place();
    update();
}

void WebView::removeViewPort()
{
    if (_viewPort.isNull())
        return;
    prepareGeometryChange();
    _viewPort = QRect();
    _picture = QImage();
    setWantsNativePointer(false);
    // Not empty means that the browser was told a place, so only then is there something to hide.
    // Clearing it also lets the same rectangle be sent again later. The browser keeps running.
    if (!_placed.isEmpty()) {
        _placed = QJsonObject();
        send({{WebMessages::DO, WebMessages::HIDE}});
    }
    update();
}

// Safe to call at any time: it returns when there is nothing to place and sends only what differs
// from the last placing.
void WebView::place()
{
    if (!_process || _viewPort.isNull() || _destroyed)
        return;
    const QRectF inScene = mapRectToScene(QRectF(_viewPort));
    // Without a view, the scene's own coordinates serve for both window and screen, at zoom 1.
    QGraphicsView* view =
        scene() && !scene()->views().isEmpty() ? scene()->views().first() : nullptr;
    QRect inWindow = inScene.toRect();
    QPoint onScreen = inWindow.topLeft();
    double zoom = 1;
    QString host = QStringLiteral("0");
    if (view) {
        // At scale 1.5, unscrolled, a scene rectangle at 10,20 of 300 x 200 becomes 15,30 of 450 x
        // 300. With the viewport 30 below the window's top, x and y are sent as 15 and 60, w and h
        // as 450 and 300, zoom as 1.5.
        const QRectF shown = view->viewportTransform().mapRect(inScene);
        const QRect onViewport(qRound(shown.x()), qRound(shown.y()), qRound(shown.width()),
                               qRound(shown.height()));
        QWidget* window = view->window();
        inWindow = QRect(view->viewport()->mapTo(window, onViewport.topLeft()), onViewport.size());
        onScreen = view->viewport()->mapToGlobal(onViewport.topLeft());
        zoom = view->transform().m11();
        // On X the browser's window goes inside the client's, and moves with it.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            host = QString::number(qulonglong(window->winId()));
        // The filter follows the view to another window, so that moves of the former one no longer
        // count.
        if (_window != window) {
            if (_window)
                _window->removeEventFilter(this);
            _window = window;
            _window->installEventFilter(this);
        }
    }
    const QJsonObject placed{
        {WebMessages::DO, WebMessages::PLACE},    {QStringLiteral("x"), inWindow.x()},
        {QStringLiteral("y"), inWindow.y()},      {QStringLiteral("w"), inWindow.width()},
        {QStringLiteral("h"), inWindow.height()}, {QStringLiteral("gx"), onScreen.x()},
        {QStringLiteral("gy"), onScreen.y()},     {QStringLiteral("zoom"), zoom},
        {QStringLiteral("parent"), host},         {QStringLiteral("title"), _title}};
    if (placed == _placed)
        return;
    _placed = placed;
    send(placed);
}

bool WebView::eventFilter(QObject* watched, QEvent* event)
{
    // Moving the window leaves x and y as they were but changes the corner on the screen, so a
    // move counts as much as a resize.
    if (watched == _window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        // Once the window has laid out its stage for the new geometry.
        QMetaObject::invokeMethod(this, &WebView::place, Qt::QueuedConnection);
    return DisplayObject::eventFilter(watched, event);
}

void WebView::assignFocus()
{
    if (_destroyed || !_process)
        return;
    // The item takes the stage's focus too, so that losing it later reaches focusOutEvent(), which
    // takes the keyboard from the browser.
    setFocus(Qt::OtherFocusReason);
    send({{WebMessages::DO, WebMessages::FOCUS}});
}

void WebView::focusOutEvent(QFocusEvent* event)
{
    DisplayObject::focusOutEvent(event);
    // The client's window giving way to the browser's is not the stage
    // taking the keyboard back.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        send({{WebMessages::DO, WebMessages::BLUR}});
}

void WebView::setBrowserFocus(bool focused)
{
    // Repeated reports are swallowed, so focusIn and focusOut alternate, and a browser that ends
    // without the focus emits neither.
    if (focused == _browserFocus)
        return;
    _browserFocus = focused;
    if (focused)
        Q_EMIT focusIn();
    else
        Q_EMIT focusOut();
}

void WebView::runScript(const QString& script, std::function<void(const QVariant&)> done)
{
    // With no browser the callback is answered at once, inside this call, with an invalid value;
    // otherwise it comes later, with the browser's report.
    if (!isRunning()) {
        if (done)
            done(QVariant());
        return;
    }
    const int id = _nextId++;
    _scripts.insert(id, std::move(done));
    send({{WebMessages::DO, WebMessages::SCRIPT},
          {QStringLiteral("id"), id},
          {QStringLiteral("script"), script}});
}

void WebView::typeText(const QString& text)
{
    send({{WebMessages::DO, WebMessages::TYPE}, {QStringLiteral("text"), text}});
}

void WebView::takePicture()
{
    if (!isRunning())
        return;
    // Drawn from the same counter as the script ids. Overwriting the former id makes an answer
    // still on its way count as outdated.
    _pictureId = _nextId++;
    send({{WebMessages::DO, WebMessages::PICTURE}, {QStringLiteral("id"), _pictureId}});
}

QRectF WebView::contentBounds() const
{
    return _viewPort.isNull() ? QRectF() : QRectF(_viewPort);
}

void WebView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Under the browser's window; seen only in a picture of the stage.
    if (!_picture.isNull() && isShown())
        painter->drawImage(QRectF(_viewPort), _picture);
}

void WebView::destroy()
{
    if (_destroyed)
        return;
    // Before the process is let go, while the command to hide can still be written; closing the
    // channel lets written data out first.
    removeViewPort();
    _destroyed = true;
    if (_window)
        _window->removeEventFilter(this);
    _window = nullptr;
    // Callbacks still waiting are dropped without being called, unlike when the browser ends by
    // itself.
    _scripts.clear();
    if (_process) {
        // The view asked for this end, so it must not come back as an error.
        _process->disconnect(this);
        static_cast<BrowserProcess*>(_process.data())->letGo();
    }
    _process = nullptr;
}
