#pragma once

#include <QMetaType>
#include <QString>

// A report meant for the user, with its text: "MessageInfo" carries a message
// such as the rod-control connection failing to open.
class ErrorInfoEvent
{
public:
    static inline const QString MESSAGE_INFO = QStringLiteral("MessageInfo");

    ErrorInfoEvent() = default;
    ErrorInfoEvent(const QString& type, const QString& msg) : type(type), msg(msg) {}

    QString type;
    QString msg;
};

Q_DECLARE_METATYPE(ErrorInfoEvent)
