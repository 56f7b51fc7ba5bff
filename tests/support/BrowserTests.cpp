#include "BrowserTests.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

#include <unistd.h>

namespace browser {

void allowAsRoot()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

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
    QPointer<QWebEnginePage> guard(page);
    QDeadlineTimer deadline(timeoutMs);
    while (!result->done && guard && !deadline.hasExpired())
        QTest::qWait(10);
    return result->value;
}

bool click(QWebEnginePage* page, const QString& id)
{
    const QString script = QStringLiteral("(function(){var e=document.getElementById('%1');"
                                          "if(!e)return false;e.click();return true;})()")
                               .arg(id);
    return run(page, script).toBool();
}

QString literal(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace browser
