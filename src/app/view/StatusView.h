#pragma once

#include <QString>

// Holds the name of the user info panel's report that the user accepted the
// offer to prolong the running period.
class StatusView
{
public:
    static inline const QString PROLONG = QStringLiteral("prolong");
};
