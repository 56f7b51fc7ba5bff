/*
 * Shows a web page on the stage, under a bar that holds a close button. open() starts the load and
 * shows the preloader; when the page is complete, onPageLoaded() raises the view, puts the bar and
 * the button over it and hides the preloader. A tap on the button or Escape leads through
 * onCloseTapped() to close(), which empties the view but keeps the objects; destroy() takes them
 * down and lets go of the stage.
 */
#include "html/HTMLWrapper.h"

#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <cmath>

// An empty rectangle stands for the whole stage. A callback absent from the map comes out empty,
// and the preloader methods then do nothing.
HTMLWrapper::HTMLWrapper(Stage* stage, const QRect& rectangle, double scale,
                         const Callbacks& callbacks, const QString& kind, QObject* parent)
    : IHTMLWrapper(parent), _stage(stage),
      _viewport(rectangle.isEmpty() && stage
                    ? QRect(0, 0, stage->stageWidth(), stage->stageHeight())
                    : rectangle),
      _scale(scale), _type(kind), _callbackShowPreloader(callbacks.value(QStringLiteral("show"))),
      _callbackHidePreloader(callbacks.value(QStringLiteral("hide")))
{
    _webView = new WebView();
    if (_stage)
        _stage->addChild(_webView);
    connect(_webView, &WebView::complete, this, &HTMLWrapper::onPageLoaded);
    connect(_webView, &WebView::escapePressed, this, &HTMLWrapper::onEscape);
    // Escape can arrive from the web view or from the stage, so both are listened to. Together
    // with Ctrl or Alt it is ignored here.
    if (_stage)
        connect(_stage, &Stage::stageKeyPress, this, [this](int key, Qt::KeyboardModifiers m) {
            if (key == Qt::Key_Escape && !(m & (Qt::ControlModifier | Qt::AltModifier)))
                onEscape();
        });
}

HTMLWrapper::~HTMLWrapper()
{
    destroy();
}

void HTMLWrapper::showPreloader()
{
    if (_callbackShowPreloader)
        _callbackShowPreloader();
}

void HTMLWrapper::hidePreloader()
{
    if (_callbackHidePreloader)
        _callbackHidePreloader();
}

void HTMLWrapper::open(const QString& url)
{
    if (!_webView)
        return;
    _webView->loadURL(url);
    showPreloader();
}

void HTMLWrapper::onPageLoaded()
{
    // A load may finish after close(); without this check the bar and the button would come back
    // over an emptied page.
    if (_isClosed || !_webView || !_stage)
        return;
    // Over everything else on the stage, as a browser window would be.
    _stage->setChildIndex(_webView, _stage->numChildren() - 1);
    // The page under a bar of its own that holds the close button: the
    // button never lies on the page's header (a network's logo, its menu) nor
    // on what the screen shows around the page.
    const int barHeight = int(std::lround(BAR_HEIGHT * _scale));
    _webView->setViewPort(pageRect());
    if (!_bar) {
        _bar = new Shape;
        _bar->setObjectName(QStringLiteral("web_bar"));
        _bar->fillRect(QRectF(0, 0, _viewport.width(), barHeight), QColor(QRgb(BAR_COLOR)));
    }
    // Taken off and added again on each load, because the view has just been raised to the top.
    // The order from below is view, bar, button.
    if (_bar->parentObject())
        _bar->parentObject()->removeChild(_bar);
    _stage->addChild(_bar);
    _bar->setPos(_viewport.x(), _viewport.y());
    if (!close_btn) {
        close_btn = Art::create(QStringLiteral("btn_close"));
        if (close_btn) {
            // With a bar height of 40, a padding of 5 and a scale of 2, the bar is 80 high, the
            // button 60 wide, and 10 is left around it; in a viewport 800 wide starting at 0 its
            // left edge is at 730.
            const double side = (BAR_HEIGHT - 2 * BAR_PADDING) * _scale;
            close_btn->setWidth(side);
            close_btn->setHeight(side);
            close_btn->setButtonMode(true);
            connect(close_btn, &DisplayObject::tapped, this, &HTMLWrapper::onCloseTapped);
        }
    }
    if (close_btn) {
        // Added last, so an open alert puts itself back above it.
        if (close_btn->parentObject())
            close_btn->parentObject()->removeChild(close_btn);
        _stage->addChild(close_btn);
        const double padding = BAR_PADDING * _scale;
        close_btn->placeBoundsAt(_viewport.x() + _viewport.width() - padding - close_btn->width(),
                                 _viewport.y() + padding);
    }
    hidePreloader();
}

QRect HTMLWrapper::pageRect() const
{
    const int barHeight = int(std::lround(BAR_HEIGHT * _scale));
    // The minimum keeps the height from going negative: a bar of 80 leaves 400 of a viewport 480
    // high, and 0 of one 50 high.
    return _viewport.adjusted(0, std::min(barHeight, _viewport.height()), 0, 0);
}

void HTMLWrapper::onEscape()
{
    // As a tap on the close button: only while one could reach it.
    if (!close_btn || !_stage || !close_btn->parentObject())
        return;
    // The button's centre is tested as a tap there would be, so when something else lies over it,
    // such as an alert, Escape does not close the page.
    const QPointF centre = close_btn->mapToScene(close_btn->localBounds().center());
    if (close_btn->contains(_stage->hitTarget(centre)))
        onCloseTapped();
}

void HTMLWrapper::onCloseTapped()
{
    // Listeners hear of it while the page is still up. A direct call of close() does not send this
    // signal.
    Q_EMIT closing();
    close();
}

void HTMLWrapper::close()
{
    if (_webView) {
        _webView->removeViewPort();
        _webView->loadString(QString());
    }
    takeCloseButtonOff();
    _isClosed = true;
}

void HTMLWrapper::setFocus()
{
    if (_webView)
        _webView->assignFocus();
}

// The bar and the button are removed but not deleted. Without a parent the button also stops
// onEscape() from acting.
void HTMLWrapper::takeCloseButtonOff()
{
    if (_bar && _bar->parentObject())
        _bar->parentObject()->removeChild(_bar);
    if (close_btn && close_btn->parentObject())
        close_btn->parentObject()->removeChild(close_btn);
}

void HTMLWrapper::destroy()
{
    takeDown(_webView);
    takeDown(close_btn);
    takeDown(_bar);
    _callbackShowPreloader = nullptr;
    _callbackHidePreloader = nullptr;
    _viewport = QRect();
    // The stage may outlive this object, so its key presses must no longer be delivered here. The
    // destructor calls destroy() again after an owner's own call, and then finds _stage null.
    if (_stage)
        _stage->disconnect(this);
    _stage = nullptr;
}
