#pragma once

// Decides which decoded pictures of a live stream are worth showing.
//
// A picture's lateness is how much longer it took to reach us than the quickest
// picture of the last few seconds (arrival time minus presentation time, both in
// seconds). A picture more than a few frame intervals late is part of a backlog:
// newer ones are right behind it, so it is skipped. The quickest-arrival floor
// forgets old pictures, a second of late pictures in a row is taken as a lasting
// change of the network's delay (accepted, not fought), and no more than a few
// pictures in a row are ever skipped.
class LateFrameFilter
{
public:
    // The gap between two pictures, in seconds (0.04 at 25 per second).
    explicit LateFrameFilter(double frameInterval = 0.04) : _interval(frameInterval) {}

    void setFrameInterval(double seconds);
    void reset();
    // True when the picture should be converted and shown.
    bool accept(double pts, double arrival);

    static constexpr int MAX_SKIPPED_IN_A_ROW = 12;
    static constexpr double WINDOW_SECONDS = 2.0;
    static constexpr double ACCEPT_NEW_DELAY_SECONDS = 1.0;

private:
    double _interval;
    bool _started = false;
    // Quickest transit of the current and of the previous window.
    double _floorNow = 0;
    double _floorBefore = 0;
    double _windowStart = 0;
    int _skippedInARow = 0;
    int _lateInARow = 0;
};
