#pragma once

#include "app/events/DialogEvent.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QPointer>

// The offer to prolong a fishing period that is about to end: a message over
// two buttons. "Не продлевать" answers PROLONG_FISHING with an empty result,
// "Продлить" with "1". The dialog answers once. While a purchase is under way
// (setWaiting) "Продлить" is dimmed and a tap on it does nothing; "Не
// продлевать" still answers. Built in design units with its top-left corner at
// its origin; the owner scales it.
class ProlongDialog : public PopUpContent
{
    Q_OBJECT
public:
    ProlongDialog();

    void dispose() override;
    void setWaiting(bool waiting);
    bool waiting() const { return _waiting; }

    UILabel* message() const { return _message; }
    UIButton* mainButton() const override { return _prolong; }
    UIButton* declineButton() const { return _decline; }
    UIButton* prolongButton() const { return _prolong; }

Q_SIGNALS:
    void dialogEvent(const DialogEvent& event);

private:
    void answer(const QString& result);

    QPointer<UIContainer> _background;
    QPointer<UILabel> _message;
    QPointer<UIButton> _decline;
    QPointer<UIButton> _prolong;
    bool _answered = false;
    bool _waiting = false;
};
