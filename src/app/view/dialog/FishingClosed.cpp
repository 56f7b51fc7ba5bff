#include "app/view/dialog/FishingClosed.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/timer/Countdown.h"
#include "app/view/dialog/NoticeLayout.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "ui/text/UILabel.h"

#include <QTimer>

#include <algorithm>
#include <optional>

std::pair<qint64, qint64> FishingClosed::opening(const QJsonObject& answer)
{
    const std::optional<double> now =
        ServiceAnswer::number(answer.value(QStringLiteral("current_time")));
    const std::optional<double> start =
        ServiceAnswer::number(answer.value(QStringLiteral("start_time")));
    if (!now || !start)
        return {0, 0};
    const qint64 present = qint64(std::clamp(*now, 0.0, MAX_UNIX_TIME));
    const double ahead = *start - double(present);
    if (ahead > double(MAX_WAIT))
        return {0, 0};
    return {present, present + qint64(std::max(ahead, 0.0))};
}

FishingClosed::FishingClosed(const QJsonObject& answer, int intervalMs, int leastShownMs)
    : _intervalMs(intervalMs), _leastShownMs(leastShownMs)
{
    _shown.start();
    NoticeLayout::addBackdrop(this, _background, _fisherman);
    _title = NoticeLayout::title(this);
    _message = NoticeLayout::message(QStringLiteral("and_closedMsg"), this);
    _remain = NoticeLayout::text(LangObj::get(QStringLiteral("and_timeRemain")), DialogStyle::WHITE,
                                 NoticeLayout::TEXT_SIZE, false, this);
    _time = NoticeLayout::text(LangObj::NO_COUNTDOWN, DialogStyle::WHITE, NoticeLayout::TIME_SIZE,
                               true, this);
    // Room for the widest value the countdown will write.
    _time->setText(QStringLiteral("00:00:00"));
    NoticeLayout::arrange(_background, _fisherman, {_title, _message, _remain, _time});
    _time->setText(LangObj::NO_COUNTDOWN);

    const auto [now, start] = opening(answer);
    QPointer<UILabel> time(_time);
    _countdown = new Countdown(
        now, start,
        [time](const QString& left) {
            if (time)
                time->setText(left);
        },
        this);
    connect(_countdown, &Countdown::timerStopped, this, &FishingClosed::onTimerStopped);
    _countdown->startTimer(intervalMs);
}

FishingClosed::~FishingClosed() = default;

void FishingClosed::onTimerStopped()
{
    // An opening that is already due ends the countdown inside this constructor,
    // before the pop-up listens: the request to close would be lost and the
    // notice would stand for good. One step later is also never early for the
    // service, whose clock may lag the countdown by that much.
    const qint64 rest = _leastShownMs - _shown.elapsed();
    _heldBack = rest > _intervalMs;
    QTimer::singleShot(int(std::max<qint64>(_intervalMs, rest)), Qt::PreciseTimer, this, [this] {
        if (!_disposed)
            Q_EMIT contentClosed();
    });
}

void FishingClosed::dispose()
{
    _disposed = true;
    if (_countdown) {
        _countdown->disconnect(this);
        _countdown->stopTimer();
    }
    takeDown(_time);
    takeDown(_remain);
    takeDown(_message);
    takeDown(_title);
    takeDown(_fisherman);
    takeDown(_background);
}
