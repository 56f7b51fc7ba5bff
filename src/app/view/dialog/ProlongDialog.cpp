/*
 * Lays out a message over two buttons of equal width and turns a tap on either into a
 * PROLONG_FISHING event. Both taps end in answer(), where _answered lets the first through and
 * drops the rest; _waiting holds back the prolonging tap alone, before it gets that far. The
 * layout is worked out once, in the constructor, from the top down, so the background is sized
 * last.
 */
#include "app/view/dialog/ProlongDialog.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/view/ControlBuilder.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

namespace {
constexpr double MARGIN = DialogStyle::MARGIN;
constexpr double BUTTON_WIDTH = DialogStyle::BUTTON_WIDTH;
constexpr double BUTTONS_GAP = DialogStyle::BUTTONS_GAP;
constexpr double MESSAGE_GAP = DialogStyle::MESSAGE_GAP;

// The fixed width keeps both buttons equal whatever the length of their captions. The button has
// no place in the dialog yet: the caller positions and adds it.
UIButton* button(const QString& skin, const QString& textKey, quint32 color)
{
    UIButton* b = ControlBuilder::dialogButton(skin, LangObj::get(textKey), color);
    b->setWidth(BUTTON_WIDTH);
    return b;
}

} // namespace

ProlongDialog::ProlongDialog()
{
    const double rowWidth = 2 * BUTTON_WIDTH + BUTTONS_GAP;
    _background = new UIContainer(DialogStyle::BACKGROUND);
    addChild(_background);

    _message = ControlBuilder::dialogMessage(LangObj::get(QStringLiteral("and_five_min_left")),
                                             rowWidth, this);
    _message->setPos(MARGIN, MARGIN);

    // The buttons start below the message as it was actually laid out, so a translation that wraps
    // to more lines pushes them down and makes the background taller.
    const double buttonsY = MARGIN + _message->height() + MESSAGE_GAP;
    _decline = button(DialogStyle::OUTLINED_BUTTON, QStringLiteral("and_donotprolong_btn"),
                      DialogStyle::ACCENT_COLOR);
    _decline->setPos(MARGIN, buttonsY);
    addChild(_decline);
    _prolong =
        button(DialogStyle::FILLED_BUTTON, QStringLiteral("and_prolong_btn"), DialogStyle::WHITE);
    _prolong->setPos(MARGIN + BUTTON_WIDTH + BUTTONS_GAP, buttonsY);
    addChild(_prolong);
    connect(_decline, &DisplayObject::tapped, this, [this] { answer(QString()); });
    // A tap dropped while waiting leaves _answered unset, so the button works again after
    // setWaiting(false).
    connect(_prolong, &DisplayObject::tapped, this, [this] {
        if (!_waiting)
            answer(QStringLiteral("1"));
    });

    _background->setWidth(MARGIN + rowWidth + MARGIN);
    _background->setHeight(buttonsY + DialogStyle::BUTTON_HEIGHT + MARGIN);
}

void ProlongDialog::setWaiting(bool waiting)
{
    _waiting = waiting;
    if (_prolong)
        _prolong->setAlpha(waiting ? DialogStyle::WAITING_ALPHA : 1.0);
}

void ProlongDialog::answer(const QString& result)
{
    // The owner closes the dialog on the answer; a second tap before that must
    // not ask for a second purchase.
    if (_answered)
        return;
    // Set before the signal goes out, so that a slot leading back here already finds the dialog
    // answered.
    _answered = true;
    Q_EMIT dialogEvent(DialogEvent{DialogEvent::PROLONG_FISHING, result});
}

void ProlongDialog::dispose()
{
    takeDown(_decline);
    takeDown(_prolong);
    takeDown(_message);
    takeDown(_background);
}
