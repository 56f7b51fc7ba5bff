/*
 * Gives a test the value of a script run in a WebView, by waiting in the event loop for the view's
 * callback. click() is built on run(), and literal() turns text into something that can be pasted
 * into a script.
 */
#include "BrowserTests.h"

#include "platform/web/WebView.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace browser {

void prepare()
{
    WebView::setProgram(QStringLiteral(VESSARA_BINARY_DIR "/") + WebView::PROGRAM);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QVariant run(WebView* view, const QString& script, int timeoutMs)
{
    if (!view)
        return {};
    struct Result
    {
        bool done = false;
        QVariant value;
    };
    // The browser may answer after this function has returned.
    auto result = std::make_shared<Result>();
    view->runScript(script, [result](const QVariant& v) {
        result->value = v;
        result->done = true;
    });
    // The view may be deleted while the loop runs; the guard then ends the wait early.
    QPointer<WebView> guard(view);
    if (!QTest::qWaitFor([&] { return result->done || !guard; }, timeoutMs))
        return {};
    return result->value;
}

QString clickScript(const QString& id)
{
    return QStringLiteral("(function(){var e=document.getElementById('%1');"
                          "if(!e)return false;e.click();return true;})()")
        .arg(id);
}

bool click(WebView* view, const QString& id)
{
    return run(view, clickScript(id)).toBool();
}

QString literal(const QString& text)
{
    // A JSON array carries the text so that quotes and control characters are escaped; cutting the
    // first and last byte, the brackets, turns ["a"] into "a".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace browser
