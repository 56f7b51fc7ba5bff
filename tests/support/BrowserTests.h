#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

// Helpers for tests that drive the embedded browser.
namespace browser {

// The browser refuses to start as root with its sandbox on, and as root (in
// CI containers) the sandbox cannot work anyway. Call before the first web
// view is made.
void allowAsRoot();

// Runs a script in the page and waits for its value; an invalid value when
// none came in time.
QVariant run(QWebEnginePage* page, const QString& script, int timeoutMs = 20000);

// Clicks the element with that id, as a user's tap would.
bool click(QWebEnginePage* page, const QString& id);

// A text as a JavaScript literal.
QString literal(const QString& text);

} // namespace browser
