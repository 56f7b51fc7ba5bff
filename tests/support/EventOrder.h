#pragma once

// Waits that end on an event of the test's own which must come after the one
// the test wants to see absent: the event loop delivers in order, so whatever
// the code under test posted or timed earlier has been delivered by then.
namespace eventOrder {

// Until everything posted to this thread's event loop before the call has
// been delivered (a queued call of the test's own comes back).
bool postedDelivered(int timeoutMs = 5000);

// Until a timer of periodMs, started now, has fired `periods` times: a timer of
// the code under test with a period no longer than periodMs, started before
// the call, has fired `periods` times by then, were it still running.
bool periodsPassed(int periodMs, int periods, int timeoutMs = 10000);

} // namespace eventOrder
