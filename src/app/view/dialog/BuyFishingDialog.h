#pragma once

#include "app/events/DialogEvent.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/group/UIContainer.h"
#include "ui/toggle/UIRadioGroup.h"

#include <QJsonObject>
#include <QPointer>

// The price list of fishing time: one row per price, the first one chosen, and
// two buttons. "Начать" answers START_FISHING with the chosen price id (empty
// without prices), "Отменить" CLOSE_FISHING with "2". The dialog answers once:
// a second tap before its owner closes it cannot send a second purchase. Built
// in design units with its top-left corner at its origin; the owner scales it
// by scaleFactor. It shows as many prices as leave it, buttons included, on the
// screen; the rest of a longer list is left out.
class BuyFishingDialog : public PopUpContent
{
    Q_OBJECT
public:
    // pricesAnswer: the price list answer; its "prices" entries hold id, period
    // (hours, may be fractional) and price (coins). Entries without them are left out.
    explicit BuyFishingDialog(const QJsonObject& pricesAnswer);

    void dispose() override;

    UIRadioGroup* group() const { return _group; }
    UIButton* cancelButton() const override { return _cancel; }
    UIButton* mainButton() const override { return _buy; }
    UIButton* buyButton() const { return _buy; }

Q_SIGNALS:
    void dialogEvent(const DialogEvent& event);

private:
    void onCancel();
    void onBuy();
    void answer(const QString& type, const QString& result);

    QPointer<UIContainer> _background;
    QPointer<UIRadioGroup> _group;
    QPointer<UIButton> _cancel;
    QPointer<UIButton> _buy;
    bool _answered = false;
};
