#include "app/view/dialog/EnterDialog.h"

#include "app/lang/LangObj.h"
#include "app/proxy/ServiceAnswer.h"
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
constexpr double MARGIN = 28;
constexpr double BUSY_TIME_GAP = 28;
constexpr double GAP = 50;
constexpr double BUTTON_HEIGHT = 40;
constexpr double BUTTON_MIN_WIDTH = 170;
constexpr int TITLE_SIZE = 22;
constexpr int TIME_SIZE = 18;
constexpr unsigned BUTTON_TEXT_SIZE = 18;
constexpr quint32 TITLE_COLOR = 0x1d2b3a;
constexpr quint32 TIME_COLOR = 0x1d5d7a;
constexpr quint32 WHITE = 0xffffff;
// The two-line text of the waiting form gets its final size only once laid out.
constexpr int REMEASURE_MS = 10;

const QString NO_TIME = QStringLiteral("--:--");
const QString NO_TIME_DATE = QStringLiteral("--:-- --.--");

// The rod number as the pond sends it (a number) or as text; shown whole.
QString rodNumber(const QJsonValue& value)
{
    if (const std::optional<double> number = ServiceAnswer::number(value))
        return QString::number(qint64(std::trunc(*number)));
    // A name that is no number at all is shown as it is.
    const QString text = value.toString().trimmed();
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

UILabel* makeLabel(const QString& text, quint32 color, int size, bool bold, DisplayObject* parent)
{
    auto* label = new UILabel(text, color, size, QStringLiteral("_sans"), false, bold);
    label->setSelectable(false);
    label->setMouseEnabled(false);
    parent->addChild(label);
    return label;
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

    _background = new UIContainer(QStringLiteral("dialog_bg"));
    addChild(_background);

    QString buttonKey;
    if (status == BUSY) {
        _form = BUSY;
        _title = makeLabel(LangObj::fill(LangObj::get(QStringLiteral("and_rod_busy")), rod),
                           TITLE_COLOR, TITLE_SIZE, true, this);
        _time = makeLabel(LangObj::fill(LangObj::get(QStringLiteral("and_before")),
                                        hasEnd ? formatTime(end) : NO_TIME),
                          TIME_COLOR, TIME_SIZE, true, this);
        buttonKey = QStringLiteral("and_occupy_btn");
        isReserve = 1;
    } else if (status == WAITING) {
        _form = WAITING;
        _title = makeLabel(LangObj::fill(LangObj::get(QStringLiteral("and_rod_busy")), rod),
                           TITLE_COLOR, TITLE_SIZE, true, this);
        _time = makeLabel(LangObj::fill(LangObj::get(QStringLiteral("and_waiting_fishing")),
                                        hasStart ? formatTimeDate(start) : NO_TIME_DATE,
                                        hasEnd ? formatTimeDate(end) : NO_TIME_DATE),
                          TIME_COLOR, TIME_SIZE, false, this);
        _time->setAlign(UILabel::CENTER);
    } else {
        // "active", an unknown word or none: the rod is offered for fishing.
        _form = FREE;
        _title = makeLabel(LangObj::fill(LangObj::get(QStringLiteral("and_rod_free")), rod),
                           TITLE_COLOR, TITLE_SIZE, true, this);
        buttonKey = QStringLiteral("and_catch_btn");
    }

    if (!buttonKey.isEmpty()) {
        auto options =
            std::make_shared<UIButtonOptions>(QStringLiteral("_sans"), WHITE, BUTTON_TEXT_SIZE);
        options->bold = true;
        options->paddingWidth = 48;
        _button = new UIButton(QStringLiteral("btn_dialog_fill"), LangObj::get(buttonKey), options);
        _button->setWidth(std::max(BUTTON_MIN_WIDTH, _button->width()));
        _button->setHeight(BUTTON_HEIGHT);
        addChild(_button);
    }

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
    if (_disposed || !_background)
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
    _disposed = true;
    disconnect(this, &DisplayObject::tapped, this, nullptr);
    discardChildren();
    _background = nullptr;
    _title = _time = nullptr;
    _button = nullptr;
}
