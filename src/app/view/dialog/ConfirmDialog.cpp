/*
 * Builds a message over two equally wide buttons, working downwards because the button row and the
 * background height both follow from the measured height of the message. Taps on either button
 * meet in answer(), which lets the first one through and passes it on as a signal. The dialog does
 * not close itself; that is left to whoever receives the signal.
 */
#include "app/view/dialog/ConfirmDialog.h"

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

} // namespace

ConfirmDialog::ConfirmDialog(const QString& message, const QString& declineText,
                             const QString& confirmText)
{
    const double rowWidth = 2 * BUTTON_WIDTH + BUTTONS_GAP;
    // Added first so that the parts added later lie over it; it is sized at the end, when the
    // height of the message is known.
    _background = new UIContainer(DialogStyle::BACKGROUND);
    addChild(_background);

    _message = ControlBuilder::dialogMessage(message, rowWidth, this);
    _message->setPos(MARGIN, MARGIN);

    const double buttonsY = MARGIN + _message->height() + MESSAGE_GAP;
    _decline = ControlBuilder::dialogButton(DialogStyle::OUTLINED_BUTTON, declineText,
                                            DialogStyle::ACCENT_COLOR);
    _decline->setWidth(BUTTON_WIDTH);
    _decline->setPos(MARGIN, buttonsY);
    addChild(_decline);
    _confirm =
        ControlBuilder::dialogButton(DialogStyle::FILLED_BUTTON, confirmText, DialogStyle::WHITE);
    _confirm->setWidth(BUTTON_WIDTH);
    _confirm->setPos(MARGIN + BUTTON_WIDTH + BUTTONS_GAP, buttonsY);
    addChild(_confirm);
    connect(_decline, &DisplayObject::tapped, this, [this] { answer(false); });
    connect(_confirm, &DisplayObject::tapped, this, [this] { answer(true); });

    _background->setWidth(MARGIN + rowWidth + MARGIN);
    _background->setHeight(buttonsY + DialogStyle::BUTTON_HEIGHT + MARGIN);
}

void ConfirmDialog::answer(bool confirmed)
{
    // A second tap before the owner has closed the dialog changes nothing.
    if (_answered)
        return;
    // Set before the signal goes out, so a tap that arrives while a receiver is still running is
    // already ignored.
    _answered = true;
    Q_EMIT answered(confirmed);
}

void ConfirmDialog::dispose()
{
    takeDown(_decline);
    takeDown(_confirm);
    takeDown(_message);
    takeDown(_background);
}
