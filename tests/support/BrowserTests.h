#pragma once

#include <QString>
#include <QVariant>

class WebView;

// Helpers for tests that drive the client's embedded browser.
namespace browser {

// Points the client at this build's web program and, as root, tells the
// engine to do without its sandbox: it refuses to start as root with it on,
// and as root (in CI containers) the sandbox cannot work anyway. Call before
// the first web view is made.
void prepare();

// Runs a script in the page the view shows and waits for its value; an
// invalid value when none came in time.
QVariant run(WebView* view, const QString& script, int timeoutMs = 20000);

// Clicks the element with that id, as a user's tap would.
bool click(WebView* view, const QString& id);

// A text as a JavaScript literal.
QString literal(const QString& text);

// The script that clicks the element with that id and says whether it was there.
QString clickScript(const QString& id);

} // namespace browser
