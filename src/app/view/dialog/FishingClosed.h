#pragma once

#include "platform/art/Picture.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/text/UILabel.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>

#include <utility>

class Countdown;

// The notice shown instead of the sign-in form outside working hours: the
// working hours and a countdown to the next opening. It asks its pop-up to close
// when the opening is reached, and not before it has stood for the least time
// it is given: an opening that has already come, or that the answer does not
// tell, must not have the service asked again at once, and again and again.
class FishingClosed : public PopUpContent
{
    Q_OBJECT
public:
    // The furthest opening counted down to; one further ahead is not the
    // service's word and counts as no opening at all.
    static constexpr qint64 MAX_WAIT = 7 * 24 * 3600;
    // Present times beyond this are not the service's (the year 5138).
    static constexpr double MAX_UNIX_TIME = 1e11;

    // answer: the service-hours answer with current_time and start_time.
    // intervalMs: the countdown's step (a second; tests go faster).
    // leastShownMs: how long the notice stands at least.
    explicit FishingClosed(const QJsonObject& answer, int intervalMs = 1000, int leastShownMs = 0);
    ~FishingClosed() override;

    void dispose() override;

    UILabel* timeLabel() const { return _time; }
    Countdown* countdown() const { return _countdown; }
    // The countdown ended before the least time was up, which kept the notice.
    bool heldBack() const { return _heldBack; }

    // current_time and start_time as the countdown takes them: the present
    // within 0 and MAX_UNIX_TIME, the opening no earlier than the present; both
    // 0 when either cannot be read or the opening is more than MAX_WAIT ahead.
    static std::pair<qint64, qint64> opening(const QJsonObject& answer);

private:
    void onTimerStopped();

    Countdown* _countdown = nullptr;
    int _intervalMs = 1000;
    int _leastShownMs = 0;
    QElapsedTimer _shown;
    bool _heldBack = false;
    // The close a finished countdown asks for may come due after dispose().
    bool _disposed = false;
    QPointer<Picture> _background;
    QPointer<Picture> _fisherman;
    QPointer<UILabel> _title;
    QPointer<UILabel> _message;
    QPointer<UILabel> _remain;
    QPointer<UILabel> _time;
};
