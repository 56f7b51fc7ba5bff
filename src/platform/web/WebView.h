#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/web/WebMessages.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>

class QProcess;
class QWidget;

// An embedded browser shown over the display in a rectangle of its own.
//
// The browser runs in a program of its own, vessara-web, so that the web
// engine never enters the client's process: the object starts it on the first
// page it is asked to show and talks to it over its standard input and output
// (WebMessages). Its window is kept over the object's rectangle in the
// stage's window (inside it on X; where a window of another process cannot
// go inside the client's, as on Wayland, as an ordinary window of its own
// titled with setTitle()), and shown only while a viewport is set; without one it
// still loads pages, unseen. Its profile keeps nothing on the device, and
// nothing secret is handed to it: it only shows pages and says where they are.
// Everything happens on the UI thread.
//
// For one navigation the signals come in this order: locationChanging (before
// the browser leaves for the address), locationChange (the address is the
// browser's location now), then complete (the page has loaded, also one the
// server sent with an error status) or error (no page came; a navigation that
// a newer one replaced reports nothing).
// A browser that cannot start (its helper process or the program is missing)
// reports every load as an error, once control is back in the event loop. A
// browser that ends while it runs (it crashed, it was killed) reports one
// error with NO_BROWSER; the next page starts it again. Nothing crashes the
// client. After destroy() nothing is reported and loads are ignored.
class WebView : public DisplayObject
{
    Q_OBJECT
public:
    // The error number reported for loads when the browser cannot start or
    // has ended.
    static constexpr int NO_BROWSER = -2;
    // The browser program, looked for beside the running executable unless
    // set.
    static inline const QString PROGRAM = QStringLiteral("vessara-web");

    explicit WebView(DisplayObject* parent = nullptr);
    ~WebView() override;

    // Where the browser program is; empty for beside the running executable.
    static void setProgram(const QString& path);
    static QString program();
    // Whether a browser can be started from this process: the program and its
    // engine's helper process can be found and, as root, the engine's sandbox
    // is switched off.
    static bool isAvailable();
    // Whether the browser is told to run without its sandbox.
    static bool sandboxSwitchedOff();
    // Whether this object can show pages: its browser runs or can be started.
    bool hasBrowser() const { return _available && !_destroyed; }
    // Whether the browser's process runs now (it is started on the first page).
    bool isRunning() const;
    // The browser's process id, 0 while none runs.
    qint64 processId() const;

    // The languages pages are asked to speak, as an Accept-Language value
    // (e.g. "ru,en"); for every page from now on.
    void setLanguage(const QString& acceptLanguage);

    void loadURL(const QString& url);
    // Shows the given HTML text; the empty text blanks the view.
    void loadString(const QString& html);
    // The current location, as the browser last reported it; for a blanked
    // view "about:blank", empty before any page.
    QString location() const { return _location; }

    // What the page is, for a desktop that shows it in a window of its own
    // (where the browser's window cannot go inside the client's): its title.
    void setTitle(const QString& title);

    // The rectangle the browser is shown in, in the parent's coordinates.
    void setViewPort(const QRect& rect);
    void removeViewPort();
    QRect viewPort() const { return _viewPort; }
    bool isShown() const { return !_viewPort.isNull(); }

    void assignFocus();
    // Whether the browser's page has the keyboard, as it last reported.
    bool hasBrowserFocus() const { return _browserFocus; }

    // Runs a script in the page; its value arrives later (an invalid one when
    // the browser ends first).
    void runScript(const QString& script, std::function<void(const QVariant&)> done);
    // Types text into the page where its keyboard focus is, as a keyboard does
    // (U+001B is Escape).
    void typeText(const QString& text);
    // Asks for a picture of the page as shown; pictureTaken() follows, and
    // from then on the stage draws it in the rectangle (a picture of the stage
    // otherwise has a hole where the browser's window is).
    void takePicture();
    QImage picture() const { return _picture; }

    // Releases the browser for good; safe twice.
    void destroy();

Q_SIGNALS:
    void complete();
    void locationChange(const QString& location);
    void locationChanging(const QString& location);
    void error(int errorID, const QString& text);
    void focusIn();
    void focusOut();
    // Escape while the browser has the keyboard focus; the page does not get it.
    void escapePressed();
    void pictureTaken();

protected:
    QRectF contentBounds() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool startBrowser();
    void send(const QJsonObject& command);
    void onReports();
    void onReport(const QJsonObject& report);
    void onBrowserEnded(QProcess* ended, const QString& why);
    void reportNoBrowser();
    void place();
    void setBrowserFocus(bool focused);

    bool _available;
    // Reports of a browser still ending, and late loads, come after destroy().
    bool _destroyed = false;
    QPointer<QProcess> _process;
    WebMessages _reports;
    QString _location;
    QString _language;
    QString _title;
    QRect _viewPort;
    // The window the stage is shown in, watched for moves.
    QPointer<QWidget> _window;
    QJsonObject _placed;
    bool _browserFocus = false;
    int _nextId = 1;
    QHash<int, std::function<void(const QVariant&)>> _scripts;
    int _pictureId = 0;
    QImage _picture;
};
