#include "app/view/dialog/EnterDialog.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/ControlBuilder.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QDateTime>
#include <QJsonValue>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr double MARGIN = DialogStyle::MARGIN;
constexpr double BUSY_TIME_GAP = 28;
constexpr double GAP = 50;
constexpr double BUTTON_MIN_WIDTH = 170;
constexpr unsigned BUTTON_PADDING = 48;

const QString NO_TIME = QStringLiteral("--:--");
const QString NO_TIME_DATE = QStringLiteral("--:-- --.--");

// The rod number as the pond sends it (a number) or as text; shown whole.
// Nothing for a number beyond any rod, which has no whole form to show.
QString rodNumber(const QJsonValue& value)
{
    if (const std::optional<double> number = ServiceAnswer::number(value))
        return std::abs(*number) < 1e15 ? QString::number(qint64(std::trunc(*number))) : QString();
    // A name that is no number at all is shown as it is, if it is a name's length.
    const QString text = value.toString().trimmed();
    if (text.size() > ServiceAnswer::SHORT_TEXT_MAX)
        return QString();
    bool numeric = false;
    text.toDouble(&numeric);
    return numeric ? QString() : text;
}

// Unix seconds from a number or a numeric text; false when there is no usable time.
bool unixSeconds(const QJsonValue& value, qint64& seconds)
{
    const std::optional<double> number = ServiceAnswer::number(value);
    // Far beyond any reservation: also keeps the conversion to qint64 defined.
    if (!number || *number <= 0 || *number > 1e11)
        return false;
    seconds = qint64(*number);
    return true;
}

UILabel* title(const QString& text, DisplayObject* parent)
{
    return ControlBuilder::label(text, DialogStyle::TEXT_COLOR, DialogStyle::TITLE_SIZE, true,
                                 parent);
}

UILabel* time(const QString& text, bool bold, DisplayObject* parent)
{
    return ControlBuilder::label(text, DialogStyle::ACCENT_COLOR, DialogStyle::TEXT_SIZE, bold,
                                 parent);
}

} // namespace

EnterDialog::EnterDialog(const QJsonObject& roddata)
{
    const QString status = roddata.value(QStringLiteral("rstatus")).toString();
    const QString rod = rodNumber(roddata.value(QStringLiteral("rod_id")));
    qint64 start = 0;
    qint64 end = 0;
    const bool hasStart = unixSeconds(roddata.value(QStringLiteral("rstart")), start);
    const bool hasEnd = unixSeconds(roddata.value(QStringLiteral("rend")), end);

    _background = new UIContainer(DialogStyle::BACKGROUND);
    addChild(_background);

    QString buttonKey;
    if (status == BUSY) {
        _form = BUSY;
        _title = title(LangObj::fill(LangObj::get(QStringLiteral("and_rod_busy")), rod), this);
        _time = time(LangObj::fill(LangObj::get(QStringLiteral("and_before")),
                                   hasEnd ? formatTime(end) : NO_TIME),
                     true, this);
        buttonKey = QStringLiteral("and_occupy_btn");
    } else if (status == WAITING) {
        _form = WAITING;
        _title = title(LangObj::fill(LangObj::get(QStringLiteral("and_rod_busy")), rod), this);
        _time = time(LangObj::fill(LangObj::get(QStringLiteral("and_waiting_fishing")),
                                   hasStart ? formatTimeDate(start) : NO_TIME_DATE,
                                   hasEnd ? formatTimeDate(end) : NO_TIME_DATE),
                     false, this);
        _time->setAlign(UILabel::CENTER);
    } else {
        // "active", an unknown word or none: the rod is offered for fishing.
        _form = FREE;
        _title = title(LangObj::fill(LangObj::get(QStringLiteral("and_rod_free")), rod), this);
        buttonKey = QStringLiteral("and_catch_btn");
    }

    if (!buttonKey.isEmpty()) {
        _button = ControlBuilder::dialogButton(DialogStyle::FILLED_BUTTON, LangObj::get(buttonKey),
                                               DialogStyle::WHITE, BUTTON_PADDING);
        _button->setWidth(std::max(BUTTON_MIN_WIDTH, _button->width()));
        addChild(_button);
    }

    // A busy form replaced by another before it was pressed must not reserve.
    isReserve = _form == BUSY ? 1 : 0;
    _markedBy = this;

    layout();

    // One target for the whole dialog, so a tap on the button is not a second press.
    setMouseChildren(false);
    setButtonMode(true);
    connect(this, &DisplayObject::tapped, this, [this] { Q_EMIT pressed(); });

    if (_form == WAITING)
        QTimer::singleShot(REMEASURE_MS, this, &EnterDialog::onRemeasure);
}

void EnterDialog::layout()
{
    if (!_background || !_title)
        return;
    double rowHeight = _title->height();
    if (_time)
        rowHeight = std::max(rowHeight, _time->height());
    if (_button)
        rowHeight = std::max(rowHeight, _button->height());

    auto placeInRow = [rowHeight](DisplayObject* part, double x, double h) {
        part->setPos(x, MARGIN + UIContainer::integerHalf(rowHeight - h));
    };
    double x = MARGIN;
    placeInRow(_title, x, _title->height());
    x += _title->width();
    if (_time) {
        x += _form == BUSY ? BUSY_TIME_GAP : GAP;
        placeInRow(_time, x, _time->height());
        x += _time->width();
    }
    if (_button) {
        x += GAP;
        placeInRow(_button, x, _button->height());
        x += _button->width();
    }
    _background->setWidth(x + MARGIN);
    _background->setHeight(MARGIN + rowHeight + MARGIN);
}

void EnterDialog::onRemeasure()
{
    // Taken down before the measure came.
    if (!_background)
        return;
    const double before = _background->width();
    const double beforeHeight = _background->height();
    layout();
    if (!qFuzzyCompare(before, _background->width()) ||
        !qFuzzyCompare(beforeHeight, _background->height()))
        Q_EMIT contentResized();
}

QString EnterDialog::titleText() const
{
    return _title ? _title->text() : QString();
}

QString EnterDialog::timeText() const
{
    return _time ? _time->text() : QString();
}

QString EnterDialog::buttonText() const
{
    return _button ? _button->label() : QString();
}

QString EnterDialog::formatTime(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("HH:mm"));
}

QString EnterDialog::formatTimeDate(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("HH:mm dd.MM"));
}

void EnterDialog::dispose()
{
    if (_markedBy == this) {
        isReserve = 0;
        _markedBy = nullptr;
    }
    disconnect(this, &DisplayObject::tapped, this, nullptr);
    takeDown(_button);
    takeDown(_time);
    takeDown(_title);
    takeDown(_background);
}
