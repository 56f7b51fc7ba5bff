#pragma once

#include "app/events/DialogEvent.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/group/UIContainer.h"
#include "ui/toggle/UIRadioGroup.h"

#include <QPointer>
#include <QString>

// The form the tools panel's dialogs share: a list of choices on the dialog
// background, the first one chosen when the dialog opens, and under it
// "Отменить" at the left and the dialog's own confirm button at the right.
//
// Confirm reports the dialog's event (its type, the chosen value as result);
// the dialog stays open until its owner closes it, and once it has reported a
// choice it reports nothing more. Cancel closes it: close() asks the pop-up
// showing it to take it down. Built in design units with its top-left corner
// at its origin; the owner scales it by scaleFactor. A list longer than the
// screen holds shows the choices that leave the dialog, buttons included, on
// the screen.
class ToolDialog : public PopUpContent
{
    Q_OBJECT
public:
    static constexpr unsigned ICON_GAP = 10;
    static constexpr int TEXT_SIZE = 16;
    // Between a choice's text and the note at its right edge.
    static constexpr double NOTE_GAP = 16;

    // Raises CONTENT_CLOSED, so that the pop-up takes the dialog down.
    void close();
    void dispose() override;

    const QString& eventType() const { return _eventType; }
    UIRadioGroup* group() const { return _group; }
    UIButton* cancelButton() const override { return _cancel; }
    UIButton* mainButton() const override { return _confirm; }
    UIButton* confirmButton() const { return _confirm; }

Q_SIGNALS:
    void dialogEvent(const DialogEvent& event);

protected:
    explicit ToolDialog(const QString& eventType);

    // A choice: text at the left, note (if any) at the right edge. Texts are
    // shown as plain text on one line, cut short where they would not fit.
    // False, and nothing added, when the list is full.
    bool addChoice(const QString& text, const QString& value, const QString& note = QString());
    // Finishes the dialog: the first choice chosen, the buttons under the list.
    void addButtons(const QString& confirmCaption);

private:
    void onConfirm();
    // How many choices leave the dialog on the screen.
    static int roomForChoices();

    QString _eventType;
    QPointer<UIContainer> _background;
    QPointer<UIRadioGroup> _group;
    QPointer<UIButton> _cancel;
    QPointer<UIButton> _confirm;
    bool _answered = false;
};
