#pragma once

#include <QPoint>
#include <QString>
#include <QVariant>

class QWebEnginePage;
class QWebEngineView;

// The pond's operator's page in a browser view that the test shows, used as
// the operator uses it: the page opened with the admin token, its parts read
// by selector, text typed key by key, buttons pressed.
class OperatorDesk
{
public:
    // The view is the caller's and outlives the desk.
    explicit OperatorDesk(QWebEngineView* view);

    QWebEnginePage* page() const;

    // A script's value; invalid when none came in time.
    QVariant js(const QString& script);
    // The text of the first element the selector finds; empty without one.
    QString text(const QString& selector);
    // Whether the element with that id is there and shown.
    bool visible(const QString& id);
    void setValue(const QString& selector, const QString& value);
    void submit(const QString& formId);
    // Key by key into the focused field, as a keyboard types (any script).
    void typeText(const QString& typed);
    // A press and release of the mouse on the middle of the element, where the
    // view shows it; false when it is not on view.
    bool mouseClick(const QString& selector);

    // Loads the address; true once the page has loaded.
    bool openPage(const QString& url);
    // The page of the pond at `base`, signed in with the token; true once the
    // desk shows.
    bool open(const QString& base, const QString& adminToken);

private:
    QWebEngineView* _view;
};
