#pragma once

#include <QMetaType>
#include <QString>

// One step of the fishing countdown: the time left as hours (any number of
// them), minutes and seconds.
struct FishingTimerEvent
{
    static inline const QString TICK = QStringLiteral("tick");

    struct Data
    {
        int hour = 0;
        int min = 0;
        int sec = 0;
    };

    QString type = TICK;
    Data data;
};

Q_DECLARE_METATYPE(FishingTimerEvent)
