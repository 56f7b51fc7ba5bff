#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects, while it lives, what the client writes to its vessara.* logging
// categories, as "category: text" lines. Made with `on`, it turns the categories
// on as QT_LOGGING_RULES="vessara.*=true" would; without, they keep their
// default (off). One at a time.
class LogCapture
{
public:
    explicit LogCapture(bool on = true);
    ~LogCapture();

    QStringList lines() const { return _lines; }
    QString text() const { return _lines.join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    static inline LogCapture* _current = nullptr;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};
