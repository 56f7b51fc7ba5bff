/*
 * Each wait starts an event of its own and runs the event loop until it arrives, or returns false
 * at the time limit.
 */
#include "EventOrder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

namespace eventOrder {

bool postedDelivered(int timeoutMs)
{
    bool back = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&back] { back = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&back] { return back; }, timeoutMs);
}

bool periodsPassed(int periodMs, int periods, int timeoutMs)
{
    int fired = 0;
    QTimer timer;
    // A coarse timer may fire early, ending the wait before the watched timer's last period.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start(periodMs);
    return QTest::qWaitFor([&] { return fired >= periods; }, timeoutMs);
}

} // namespace eventOrder
