#pragma once

#include <QString>

// The client's log sink. Every diagnostic goes through msg(), which discards it:
// the client keeps, shows and sends no log, so no token or secret can leak there.
class Console
{
public:
    static void msg(const QString&) {}
};
