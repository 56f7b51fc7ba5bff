#pragma once

#include "ui/dialog/PopUpContent.h"

#include <QJsonObject>
#include <QPointer>

class Countdown;
class Picture;
class UILabel;

// The notice shown instead of the sign-in form outside working hours: the
// working hours and a countdown to the next opening. It asks its pop-up to close
// when the opening is reached.
class FishingClosed : public PopUpContent
{
    Q_OBJECT
public:
    // answer: the service-hours answer with current_time and start_time.
    // intervalMs: the countdown's step (a second; tests go faster).
    explicit FishingClosed(const QJsonObject& answer, int intervalMs = 1000);
    ~FishingClosed() override;

    void dispose() override;

    UILabel* timeLabel() const { return _time; }
    Countdown* countdown() const { return _countdown; }

private:
    void onTimerStopped();

    Countdown* _countdown = nullptr;
    int _intervalMs = 1000;
    bool _disposed = false;
    Picture* _background = nullptr;
    Picture* _fisherman = nullptr;
    UILabel* _title = nullptr;
    UILabel* _message = nullptr;
    UILabel* _remain = nullptr;
    UILabel* _time = nullptr;
};
