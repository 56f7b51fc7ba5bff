#pragma once

#include <QtGlobal>

// Milliseconds on a clock that only goes forward and keeps counting while the
// device sleeps, where the system has such a clock (CLOCK_BOOTTIME on Linux and
// Android; elsewhere the ordinary monotonic clock). A count-down kept against it
// shows the time a suspended phone has lost as soon as it wakes; the wall
// clock, which the user or the network may set, never enters into it.
class MonotonicClock
{
public:
    static qint64 nowMs();

    // Moves the clock forward by ms, as a device that slept that long sees it;
    // for tests, which cannot put the machine to sleep.
    static void skip(qint64 ms);
};
