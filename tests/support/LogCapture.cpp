/*
 * Diverts Qt's process-wide log output for one object's lifetime, keeping lines of the vessara
 * categories and passing others to the handler installed before.
 */
#include "LogCapture.h"

#include <QLoggingCategory>

LogCapture::LogCapture(bool on)
{
    // Set before the handler goes in, because the static handler reaches its object only through
    // this pointer.
    _current = this;
    QLoggingCategory::setFilterRules(on ? QStringLiteral("vessara.*=true") : QString());
    _previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
    QLoggingCategory::setFilterRules(QString());
    _current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (_current && category.startsWith(QLatin1String("vessara."))) {
        _current->_lines.append(category + QStringLiteral(": ") + text);
        return;
    }
    if (_current && _current->_previous)
        _current->_previous(type, context, text);
}
