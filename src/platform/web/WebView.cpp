#include "platform/web/WebView.h"

#include "platform/text/TextInputProxy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLibraryInfo>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

namespace {

const QString NO_BROWSER_TEXT = QStringLiteral("The embedded browser cannot start");
const QString PAGE_ENDED_TEXT = QStringLiteral("The embedded browser's page process ended");

// Off the record: a sign-in to a network lasts as long as the run, as every
// other sign-in of the client does.
QWebEngineProfile* sharedProfile()
{
    static QPointer<QWebEngineProfile> shared;
    if (!shared)
        shared = new QWebEngineProfile(QCoreApplication::instance());
    return shared;
}

// Reports where the browser is about to go before it goes there.
class WatchedPage : public QWebEnginePage
{
public:
    WatchedPage(WebView* owner, QObject* parent)
        : QWebEnginePage(sharedProfile(), parent), _owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && _owner)
            Q_EMIT _owner->locationChanging(url.toString(QUrl::FullyEncoded));
        return true;
    }

private:
    QPointer<WebView> _owner;
};

} // namespace

WebView::WebView(DisplayObject* parent) : DisplayObject(parent)
{
    if (isAvailable())
        makeBrowser();
}

WebView::~WebView()
{
    release(true);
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
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype marker = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    return marker >= 0 && arguments.indexOf(noSandbox, marker + 1) > marker;
}

bool WebView::isAvailable()
{
    // As root the browser will not run in its sandbox, and ends the whole
    // process rather than run without one unless told to.
    if ((::getuid() == 0 || ::geteuid() == 0) && !sandboxSwitchedOff())
        return false;
    // Where the browser looks for its helper; without one it aborts the whole
    // process, so it is not even tried.
    static const QString helper = QStringLiteral("QtWebEngineProcess");
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).isExecutable();
    for (const QString& dir : {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                               QCoreApplication::applicationDirPath()}) {
        if (QFileInfo(dir + QLatin1Char('/') + helper).isExecutable())
            return true;
    }
    return false;
}

void WebView::makeBrowser()
{
    _view = new QWebEngineView;
    auto* page = new WatchedPage(this, _view);
    _view->setPage(page);
    _proxy = new TextInputProxy(this);
    _proxy->setWidget(_view);
    _proxy->setVisible(false);
    _proxy->onFocusIn = [this] { Q_EMIT focusIn(); };
    _proxy->onFocusOut = [this] { Q_EMIT focusOut(); };
    _proxy->onEscape = [this] { Q_EMIT escapePressed(); };
    setFlag(ItemIsFocusable, true);
    setFocusProxy(_proxy);

    connect(page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl& url) { Q_EMIT locationChange(url.toString(QUrl::FullyEncoded)); });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A page the server answered with an error status is still a page it
        // sent, shown like any other; only a page that never came is an error.
        const bool answered = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                              (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                               info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain);
        if (answered)
            Q_EMIT complete();
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            Q_EMIT error(info.errorCode(), info.errorString());
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    Q_EMIT error(NO_BROWSER, PAGE_ENDED_TEXT);
            });
}

void WebView::reportNoBrowser()
{
    // Later, as a browser would: the caller has not yet finished subscribing.
    QTimer::singleShot(0, this, [this] {
        if (!_disposed)
            Q_EMIT error(NO_BROWSER, NO_BROWSER_TEXT);
    });
}

void WebView::setLanguage(const QString& acceptLanguage)
{
    if (_view && !_disposed)
        _view->page()->profile()->setHttpAcceptLanguage(acceptLanguage);
}

void WebView::loadURL(const QString& url)
{
    if (_disposed)
        return;
    if (!_view) {
        reportNoBrowser();
        return;
    }
    _view->page()->load(QUrl(url));
}

void WebView::loadString(const QString& html)
{
    if (_disposed)
        return;
    if (!_view) {
        reportNoBrowser();
        return;
    }
    _view->page()->setHtml(html);
}

QString WebView::location() const
{
    return _view ? _view->page()->url().toString(QUrl::FullyEncoded) : QString();
}

void WebView::setViewPort(const QRect& rect)
{
    if (_disposed || rect.isEmpty())
        return;
    prepareGeometryChange();
    _viewPort = rect;
    if (_proxy) {
        _proxy->setGeometry(QRectF(rect));
        _proxy->setVisible(true);
    }
    setWantsNativePointer(_proxy != nullptr);
    update();
}

void WebView::removeViewPort()
{
    if (_viewPort.isNull())
        return;
    prepareGeometryChange();
    _viewPort = QRect();
    if (_proxy)
        _proxy->setVisible(false);
    setWantsNativePointer(false);
    update();
}

void WebView::assignFocus()
{
    if (_proxy && _view) {
        _proxy->setFocus(Qt::OtherFocusReason);
        _view->setFocus(Qt::OtherFocusReason);
    }
}

bool WebView::hasBrowserFocus() const
{
    return _proxy && _proxy->hasFocus();
}

QWebEnginePage* WebView::page() const
{
    return _view ? _view->page() : nullptr;
}

QRectF WebView::contentBounds() const
{
    return _viewPort.isNull() ? QRectF() : QRectF(_viewPort);
}

void WebView::dispose()
{
    release(false);
}

void WebView::release(bool now)
{
    if (_disposed)
        return;
    _disposed = true;
    removeViewPort();
    if (_view) {
        _view->page()->disconnect(this);
        _view->page()->triggerAction(QWebEnginePage::Stop);
    }
    if (_proxy) {
        _proxy->onFocusIn = nullptr;
        _proxy->onFocusOut = nullptr;
        setFocusProxy(nullptr);
        _proxy->setParentItem(nullptr);
        if (QGraphicsScene* s = _proxy->scene())
            s->removeItem(_proxy);
    }
    // The proxy takes the browser with it. Unless the object itself goes, a
    // handler of the browser's own signal may be what led here.
    QObject* browser = _proxy ? static_cast<QObject*>(_proxy.data()) : _view.data();
    if (browser && now)
        delete browser;
    else if (browser)
        browser->deleteLater();
    _proxy = nullptr;
    _view = nullptr;
}
