/*
 * Assembles a list of radio rows with a cancel and a confirm button; the subclass supplies the
 * event type and the choices. Its constructor calls addChoice() for each row and then addButtons()
 * once, which selects the first row, measures the list and places the buttons under it. A row
 * added after that would not move them. Confirming sends the chosen row's value with the event
 * type, while cancelling only asks for the dialog to be closed.
 */
#include "app/view/dialog/ToolDialog.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/view/ControlBuilder.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double MARGIN = DialogStyle::MARGIN;
constexpr double ROW_WIDTH = DialogStyle::ROW_WIDTH;
constexpr unsigned ICON_WIDTH = DialogStyle::ROW_ICON_WIDTH;
constexpr unsigned ROW_PADDING = DialogStyle::ROW_PADDING;
constexpr double BUTTON_WIDTH = DialogStyle::BUTTON_WIDTH;
constexpr double BUTTONS_GAP = DialogStyle::BUTTONS_GAP;

UIButton* dialogButton(const QString& skin, const QString& caption, quint32 color)
{
    UIButton* button = ControlBuilder::dialogButton(skin, caption, color);
    button->setWidth(BUTTON_WIDTH);
    return button;
}

} // namespace

ToolDialog::ToolDialog(const QString& eventType) : _eventType(eventType)
{
    _background = new UIContainer(DialogStyle::BACKGROUND);
    addChild(_background);
    // No gap between the choices.
    _group = new UIRadioGroup(0);
    _group->setPos(MARGIN, MARGIN);
    addChild(_group);
}

// Counts the whole rows that fit, a row being the icon with padding above and below. With rows 60
// high, a room of 200 gives 3; a room of 40 still gives 1, so the list can hold a choice even on a
// very low screen.
int ToolDialog::roomForChoices()
{
    const double room = DialogStyle::roomForList();
    const double row = ROW_PADDING + ICON_WIDTH + ROW_PADDING;
    return std::max(1, int(std::floor(room / row)));
}

// Returns false and adds nothing when the list is full, so the caller can tell that this choice
// was left out.
bool ToolDialog::addChoice(const QString& text, const QString& value, const QString& note)
{
    if (!_group || int(_group->items().size()) >= roomForChoices())
        return false;
    std::vector<UILabel*> labels;
    // Created empty because its room is known only after the note has been fitted; it still goes
    // first in the list of labels.
    UILabel* name = ControlBuilder::label(QString(), DialogStyle::TEXT_COLOR, TEXT_SIZE);
    labels.push_back(name);
    // The name gets what the icon and the note leave over: with 300 left beside the icon, a note
    // and its gap taking 70 reduce it to 230.
    double room = ROW_WIDTH - ICON_WIDTH - ICON_GAP;
    if (!note.isEmpty()) {
        UILabel* right =
            ControlBuilder::label(QString(), DialogStyle::ACCENT_COLOR, TEXT_SIZE, true);
        // The note (a price) is short; at most half the row.
        ControlBuilder::fitText(right, note, ROW_WIDTH / 2);
        labels.push_back(right);
        room -= right->width() + NOTE_GAP;
    }
    ControlBuilder::fitText(name, text, room);
    auto* row = new UIRadioItem(
        QStringLiteral("radio_item_bg"), QStringLiteral("checkbox"), labels, value,
        UIRadioButtonOptions(ICON_WIDTH, 0, 0, 0, ROW_PADDING, ROW_PADDING, ICON_GAP));
    row->setWidth(ROW_WIDTH);
    _group->add(row);
    return true;
}

void ToolDialog::addButtons(const QString& confirmCaption)
{
    // A row is selected from the start, so confirming without touching the list reports the first
    // choice.
    _group->activateFirstElement();
    // An empty list takes neither height nor gap, so the buttons move up to the top margin.
    const double listHeight = _group->items().empty() ? 0 : _group->height() + BUTTONS_GAP;
    const double buttonsY = MARGIN + listHeight;
    _cancel =
        dialogButton(DialogStyle::OUTLINED_BUTTON, LangObj::get(QStringLiteral("and_cancel_btn")),
                     DialogStyle::ACCENT_COLOR);
    _cancel->setPos(MARGIN, buttonsY);
    addChild(_cancel);
    _confirm = dialogButton(DialogStyle::FILLED_BUTTON, confirmCaption, DialogStyle::WHITE);
    // Placed from the right edge of the rows, so the space between the buttons follows from
    // ROW_WIDTH and not from BUTTONS_GAP.
    _confirm->setPos(MARGIN + ROW_WIDTH - BUTTON_WIDTH, buttonsY);
    addChild(_confirm);
    connect(_cancel, &DisplayObject::tapped, this, &ToolDialog::close);
    connect(_confirm, &DisplayObject::tapped, this, &ToolDialog::onConfirm);

    _background->setWidth(MARGIN + ROW_WIDTH + MARGIN);
    _background->setHeight(buttonsY + DialogStyle::BUTTON_HEIGHT + MARGIN);
}

void ToolDialog::onConfirm()
{
    // The owner closes the dialog on a choice; a second tap before that must not
    // order twice. Without a choice the owner keeps the dialog open.
    if (_answered || !_group)
        return;
    const QString chosen = _group->result();
    // An empty choice is still reported but leaves the flag clear, so the user can pick a row and
    // confirm again.
    _answered = !chosen.isEmpty();
    Q_EMIT dialogEvent(DialogEvent{_eventType, chosen});
}

// Leaves the answered flag alone and sends no dialogEvent(), so cancelling orders nothing.
void ToolDialog::close()
{
    Q_EMIT contentClosed();
}

void ToolDialog::dispose()
{
    takeDown(_cancel);
    takeDown(_confirm);
    takeDown(_group);
    takeDown(_background);
}
