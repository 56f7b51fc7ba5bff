#pragma once

#include "html/interfaces/IHTMLWrapper.h"
#include "platform/art/Picture.h"
#include "platform/display/Shape.h"
#include "platform/web/WebView.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class Stage;

// The embedded web view over the stage, with its close button.
//
// The view is made with the wrapper and put on the stage without a rectangle,
// so it is invisible. A page that finishes loading shows it in its rectangle
// under a bar of BAR_HEIGHT (× scale) at the rectangle's top, the close button
// at the bar's right end, all on top of the stage, unless the wrapper was closed since: then
// nothing shows until a provider clears the closed flag and opens a page. The wrapper listens to
// the view's page-loaded event before anyone else, so for the same page it runs first. Pressing the
// close button reports "closing", then closes; so does Escape, in the page or anywhere on the
// stage, while a tap could reach the button.
class HTMLWrapper : public IHTMLWrapper
{
    Q_OBJECT
public:
    static inline const QString CLOSING = QStringLiteral("closing");
    static inline const QString WEB = QStringLiteral("web");
    static inline const QString MOBILE = QStringLiteral("mobile");
    // The bar over the page, in design units, and the close button's room in it.
    static constexpr double BAR_HEIGHT = 40;
    static constexpr double BAR_PADDING = 4;
    static constexpr quint32 BAR_COLOR = 0x1D3B53;

    // Optional functions under the keys "show" and "hide".
    using Callbacks = QHash<QString, std::function<void()>>;

    // An empty rectangle is the whole stage.
    explicit HTMLWrapper(Stage* stage, const QRect& rectangle = QRect(), double scale = 1,
                         const Callbacks& callbacks = {}, const QString& kind = MOBILE,
                         QObject* parent = nullptr);
    ~HTMLWrapper() override;

    void showPreloader() override;
    void hidePreloader() override;
    void open(const QString& url) override;
    void close() override;
    void setFocus() override;
    void setIsClosed(bool closed) override { _isClosed = closed; }
    WebView* webView() const override { return _webView; }
    IHTMLWrapper* htmlwrapper() override { return this; }

    // Stops listening and releases the view and the close button; safe twice.
    void destroy();

    bool isClosed() const { return _isClosed; }
    // The page's rectangle with its bar; the page shows in pageRect().
    QRect viewport() const { return _viewport; }
    QRect pageRect() const;
    Shape* bar() const { return _bar; }
    const QString& kind() const { return _type; }
    Picture* closeButton() const { return close_btn; }

private:
    void onPageLoaded();
    void onCloseTapped();
    void onEscape();
    void takeCloseButtonOff();

    QPointer<Stage> _stage;
    QPointer<WebView> _webView;
    QRect _viewport;
    double _scale;
    QString _type;
    bool _isClosed = false;
    QPointer<Picture> close_btn;
    QPointer<Shape> _bar;
    std::function<void()> _callbackShowPreloader;
    std::function<void()> _callbackHidePreloader;
};
