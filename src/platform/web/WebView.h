#pragma once

#include "platform/display/DisplayObject.h"

#include <QPointer>
#include <QRect>
#include <QString>

class QWebEnginePage;
class QWebEngineView;
class TextInputProxy;

// An embedded browser drawn over the display in a rectangle of its own.
//
// The browser (a QWebEngineView in a proxy widget) is made with the object and
// shown only while a viewport is set; without one it still loads pages, unseen.
// Its profile keeps nothing on the device: no cookies, cache or history outlive
// the run. Everything happens on the UI thread.
//
// For one navigation the signals come in this order: locationChanging (before
// the browser leaves for the address), locationChange (the address is the
// browser's location now), then complete (the page has loaded, also one the
// server sent with an error status) or error (no page came; a navigation that
// a newer one replaced reports nothing).
// A browser that cannot start (its helper process is missing) reports every
// load as an error, once control is back in the event loop; nothing crashes.
// After dispose() nothing is reported and loads are ignored.
class WebView : public DisplayObject
{
    Q_OBJECT
public:
    // The error number reported for loads when the browser cannot start.
    static constexpr int NO_BROWSER = -2;

    explicit WebView(DisplayObject* parent = nullptr);
    ~WebView() override;

    // Whether a browser can be made in this process: its helper process can
    // be found and, as root, its sandbox is switched off.
    static bool isAvailable();
    // Whether the browser is told to run without its sandbox.
    static bool sandboxSwitchedOff();
    // Whether this object holds a running browser.
    bool hasBrowser() const { return !_view.isNull(); }

    // The languages pages are asked to speak, as an Accept-Language value
    // (e.g. "ru,en"); for every page from now on.
    void setLanguage(const QString& acceptLanguage);

    void loadURL(const QString& url);
    // Shows the given HTML text; the empty text blanks the view.
    void loadString(const QString& html);
    // The current location; for a blanked view "about:blank".
    QString location() const;

    // The rectangle the browser is shown in, in the parent's coordinates.
    void setViewPort(const QRect& rect);
    void removeViewPort();
    QRect viewPort() const { return _viewPort; }
    bool isShown() const { return !_viewPort.isNull(); }

    void assignFocus();
    bool hasBrowserFocus() const;

    // Releases the browser for good.
    void dispose();

    // The page shown, for scripts run by tests; null without a browser.
    QWebEnginePage* page() const;

Q_SIGNALS:
    void complete();
    void locationChange(const QString& location);
    void locationChanging(const QString& location);
    void error(int errorID, const QString& text);
    void focusIn();
    void focusOut();
    // Escape while the browser has the keyboard focus; the page does not get it.
    void escapePressed();

protected:
    QRectF contentBounds() const override;

private:
    void makeBrowser();
    void reportNoBrowser();
    void release(bool now);

    QPointer<QWebEngineView> _view;
    QPointer<TextInputProxy> _proxy;
    QRect _viewPort;
    bool _disposed = false;
};
