#pragma once

#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QPointer>

// A question over two buttons: the outlined one at the left declines (and is
// the dialog's cancel button, which Escape presses), the filled one at the
// right goes ahead. answered() follows the first tap only. Built in design
// units with its top-left corner at its origin; the owner scales it.
class ConfirmDialog : public PopUpContent
{
    Q_OBJECT
public:
    ConfirmDialog(const QString& message, const QString& declineText, const QString& confirmText);

    void dispose() override;
    UIButton* cancelButton() const override { return _decline; }
    UIButton* mainButton() const override { return _confirm; }

    UILabel* message() const { return _message; }
    UIButton* declineButton() const { return _decline; }
    UIButton* confirmButton() const { return _confirm; }

Q_SIGNALS:
    void answered(bool confirmed);

private:
    void answer(bool confirmed);

    QPointer<UIContainer> _background;
    QPointer<UILabel> _message;
    QPointer<UIButton> _decline;
    QPointer<UIButton> _confirm;
    bool _answered = false;
};
