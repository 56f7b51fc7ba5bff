/*
 * Turns messages into newline-ended lines and rebuilds them from chunks cut at any byte, keeping
 * the unfinished tail in _pending for the next take().
 */
#include "platform/web/WebMessages.h"

#include <QJsonDocument>

QByteArray WebMessages::encode(const QJsonObject& message)
{
    // Compact JSON escapes every line break inside texts.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

QList<QJsonObject> WebMessages::take(const QByteArray& bytes)
{
    QList<QJsonObject> messages;
    if (_overflowed)
        return messages;
    _pending += bytes;
    qsizetype start = 0;
    for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n', start)) {
        const QJsonDocument doc = QJsonDocument::fromJson(_pending.mid(start, end - start));
        if (doc.isObject())
            messages << doc.object();
        start = end + 1;
    }
    _pending.remove(0, start);
    // Measured after the whole lines are removed, so only the unfinished one counts; once set, the
    // overflow lasts as long as this object's state.
    if (_pending.size() > MAX_LINE) {
        _overflowed = true;
        _pending.clear();
    }
    return messages;
}
