#pragma once

#include <QMetaType>
#include <QString>

// What a dialog or panel reports to its owner: which choice, and the chosen value
// (empty when nothing was chosen).
struct DialogEvent
{
    static inline const QString BAIT = QStringLiteral("bait");
    static inline const QString CHANGE_DEEP = QStringLiteral("changeDeep");
    static inline const QString OPERATOR_CALL = QStringLiteral("operatorCall");
    static inline const QString PROLONG_FISHING = QStringLiteral("prolongFishing");
    static inline const QString START_FISHING = QStringLiteral("startFishing");
    static inline const QString CLOSE_FISHING = QStringLiteral("closeBuyFishing");

    QString type;
    QString result;
};

Q_DECLARE_METATYPE(DialogEvent)
