/*
 * Makes the page's asynchronous script call a blocking one: it keeps the event loop running until
 * the callback has stored a value, the page is gone or the time is up.
 */
#include "PageScripts.h"

#include "BrowserTests.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

namespace browser {

QVariant run(QWebEnginePage* page, const QString& script, int timeoutMs)
{
    if (!page)
        return {};
    struct Result
    {
        bool done = false;
        QVariant value;
    };
    // The page may call back after this function has returned, even at its end.
    auto result = std::make_shared<Result>();
    page->runJavaScript(script, [result](const QVariant& v) {
        result->value = v;
        result->done = true;
    });
    // Turns null if the page is deleted during the wait, which ends it early with an invalid
    // value.
    QPointer<QWebEnginePage> guard(page);
    if (!QTest::qWaitFor([&] { return result->done || !guard; }, timeoutMs))
        return {};
    return result->value;
}

bool click(QWebEnginePage* page, const QString& id)
{
    return run(page, clickScript(id)).toBool();
}

} // namespace browser
