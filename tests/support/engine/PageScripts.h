#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

// The same helpers for a page of a browser the test itself hosts (the
// operator's page): only the tests that link the web engine have these.
namespace browser {

// Runs a script in the page and waits for its value; an invalid value when
// none came in time.
QVariant run(QWebEnginePage* page, const QString& script, int timeoutMs = 20000);

// Clicks the element with that id, as a user's tap would.
bool click(QWebEnginePage* page, const QString& id);

} // namespace browser
