#include "app/view/dialog/FishingClosed.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/timer/Countdown.h"
#include "app/view/dialog/NoticeLayout.h"
#include "platform/art/Picture.h"
#include "ui/text/UILabel.h"

#include <QTimer>

FishingClosed::FishingClosed(const QJsonObject& answer, int intervalMs)
{
    NoticeLayout::addBackdrop(this, &_background, &_fisherman);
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

    const qint64 now = qint64(answer.value(QStringLiteral("current_time")).toDouble());
    const qint64 start = qint64(answer.value(QStringLiteral("start_time")).toDouble());
    _intervalMs = intervalMs;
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
    QTimer::singleShot(_intervalMs, this, [this] {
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
    discardChildren();
    _background = _fisherman = nullptr;
    _title = _message = _remain = _time = nullptr;
}
