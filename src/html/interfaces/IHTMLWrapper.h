#pragma once

#include <QObject>
#include <QString>

class WebView;

// The embedded web view as the social sign-in sees it: pages are opened in it
// and it is closed again, by a provider or by the user. Its "closing" event
// comes when the user presses the close button, before the view closes.
class IHTMLWrapper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IHTMLWrapper() override = default;

    virtual void showPreloader() = 0;
    virtual void hidePreloader() = 0;
    virtual void open(const QString& url) = 0;
    virtual void close() = 0;
    virtual void setFocus() = 0;
    // False lets the next loaded page show the view again.
    virtual void setIsClosed(bool closed) = 0;
    // The view itself, for listening to its pages and reading its location.
    virtual WebView* webView() const = 0;
    // The source of "closing".
    virtual IHTMLWrapper* htmlwrapper() = 0;

Q_SIGNALS:
    void closing();
};
