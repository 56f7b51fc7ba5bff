#include "platform/video/LateFrameFilter.h"

#include <algorithm>

void LateFrameFilter::setFrameInterval(double seconds)
{
    if (seconds > 0.001 && seconds < 1.0)
        _interval = seconds;
}

void LateFrameFilter::reset()
{
    _started = false;
    _skippedInARow = 0;
    _lateInARow = 0;
}

bool LateFrameFilter::accept(double pts, double arrival)
{
    const double transit = arrival - pts;
    if (!_started) {
        _started = true;
        _floorNow = _floorBefore = transit;
        _windowStart = arrival;
        _skippedInARow = 0;
        _lateInARow = 0;
        return true;
    }
    // Timestamps that jump (a publisher that restarted) start the measure anew.
    if (transit < _floorNow - 5.0 || transit > _floorNow + 5.0) {
        _started = false;
        return accept(pts, arrival);
    }
    if (arrival - _windowStart > WINDOW_SECONDS) {
        _floorBefore = _floorNow;
        _floorNow = transit;
        _windowStart = arrival;
    }
    _floorNow = std::min(_floorNow, transit);
    const double floor = std::min(_floorNow, _floorBefore);
    bool late = transit - floor > 3 * _interval;
    _lateInARow = late ? _lateInARow + 1 : 0;
    // Late for a whole second without catching up: the network is slower now,
    // not backed up, and its new delay becomes the measure.
    if (late && _lateInARow * _interval >= ACCEPT_NEW_DELAY_SECONDS) {
        _floorNow = _floorBefore = transit;
        _windowStart = arrival;
        _lateInARow = 0;
        late = false;
    }
    if (late && _skippedInARow < MAX_SKIPPED_IN_A_ROW) {
        ++_skippedInARow;
        return false;
    }
    _skippedInARow = 0;
    return true;
}
