/*
 * Offers the fishing periods of a price answer as radio rows and reports one decision. The
 * constructor filters the entries through priceRow(), stacks the rows that fit, places the two
 * buttons below them and sizes the background last, from where the buttons ended up. Both taps go
 * through answer(), which lets only the first one out as a dialogEvent; the dialog does not close
 * itself.
 */
#include "app/view/dialog/BuyFishingDialog.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/ControlBuilder.h"
#include "config/AppConfig.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <memory>
#include <optional>

namespace {
constexpr double MARGIN = DialogStyle::MARGIN;
constexpr double ROW_WIDTH = DialogStyle::ROW_WIDTH;
constexpr double BUTTONS_GAP = DialogStyle::BUTTONS_GAP;
constexpr double BUTTON_WIDTH = DialogStyle::BUTTON_WIDTH;

// Whole numbers without a fraction ("30", never "30.0"); others to a tenth;
// numbers too large for either in exponent form.
QString shown(double number)
{
    // Rounding comes first, so 29.96 becomes 30 and prints as "30", while 12.34 prints as "12.3".
    const double tenths = std::round(number * 10) / 10;
    // Written as a negation so that NaN takes this branch too; below the bound the cast to qint64
    // cannot overflow.
    if (!(std::abs(tenths) < 1e15))
        return QString::number(number, 'g', 6);
    if (std::abs(tenths - std::round(tenths)) < 1e-9)
        return QString::number(qint64(std::round(tenths)));
    return QString::number(tenths, 'f', 1);
}

// The price id as it goes back to the service.
QString idOf(const QJsonValue& value)
{
    // The service may send the id as text or as a number: " 7 " and 7 both give "7". Other types
    // give an empty id, which priceRow() refuses.
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

// The row of one price entry, or null for an entry that cannot be bought.
UIRadioItem* priceRow(const QJsonValue& entry)
{
    if (!entry.isObject())
        return nullptr;
    const QJsonObject price = entry.toObject();
    const QString id = idOf(price.value(QStringLiteral("id")));
    const std::optional<double> period =
        ServiceAnswer::number(price.value(QStringLiteral("period")));
    const std::optional<double> coins = ServiceAnswer::number(price.value(QStringLiteral("price")));
    // A price of zero is accepted, a period of zero is not.
    if (id.isEmpty() || !period || *period <= 0 || !coins || *coins < 0)
        return nullptr;
    // The period is multiplied by 60 for display in minutes: 0.5 is shown as 30. The id travels
    // with the row as its value and is what a purchase reports.
    std::vector<UILabel*> labels{
        ControlBuilder::label(shown(*period * 60) + LangObj::get(QStringLiteral("and_minutes")),
                              DialogStyle::TEXT_COLOR, DialogStyle::TEXT_SIZE),
        ControlBuilder::label(shown(*coins) + QLatin1Char(' ') + AppConfig::FISHING_CURRENCY,
                              DialogStyle::ACCENT_COLOR, DialogStyle::TEXT_SIZE, true)};
    auto* row =
        new UIRadioItem(QStringLiteral("radio_item_bg"), QStringLiteral("checkbox"), labels, id,
                        UIRadioButtonOptions(DialogStyle::ROW_ICON_WIDTH, 0, 0, 0,
                                             DialogStyle::ROW_PADDING, DialogStyle::ROW_PADDING));
    row->setWidth(ROW_WIDTH);
    return row;
}

UIButton* dialogButton(const QString& skin, const QString& textKey, quint32 color)
{
    UIButton* button = ControlBuilder::dialogButton(skin, LangObj::get(textKey), color);
    button->setWidth(BUTTON_WIDTH);
    return button;
}

} // namespace

BuyFishingDialog::BuyFishingDialog(const QJsonObject& pricesAnswer)
{
    _background = new UIContainer(DialogStyle::BACKGROUND);
    addChild(_background);

    // Without a "prices" array the group stays empty and the dialog still gets its buttons.
    _group = new UIRadioGroup;
    const QJsonValue prices = pricesAnswer.value(QStringLiteral("prices"));
    if (prices.isArray()) {
        // The rows that fit; a longer list would push the buttons off the screen.
        const double room = DialogStyle::roomForList();
        for (const QJsonValue& entry : prices.toArray()) {
            UIRadioItem* row = priceRow(entry);
            if (!row)
                continue;
            // Counts the new row in, taking all rows to be as high as this one: with room for 200
            // and rows of 60, three fit and the fourth would need 240. That row is not in the
            // group yet, so it has to be deleted here.
            if (double(_group->items().size() + 1) * row->height() > room) {
                delete row;
                break;
            }
            _group->add(row);
        }
    }
    // Called once the rows are in, so that a choice exists before the user taps anything.
    _group->activateFirstElement();
    _group->setPos(MARGIN, MARGIN);
    addChild(_group);

    // With no rows the gap is dropped as well, and the buttons start right at the top margin.
    const double listHeight = _group->items().empty() ? 0 : _group->height() + BUTTONS_GAP;
    const double buttonsY = MARGIN + listHeight;
    _cancel = dialogButton(DialogStyle::OUTLINED_BUTTON, QStringLiteral("and_cancel_btn"),
                           DialogStyle::ACCENT_COLOR);
    _cancel->setPos(MARGIN, buttonsY);
    addChild(_cancel);
    _buy =
        dialogButton(DialogStyle::FILLED_BUTTON, QStringLiteral("and_buy_btn"), DialogStyle::WHITE);
    // Aligns the button's right edge with the right edge of the rows.
    _buy->setPos(MARGIN + ROW_WIDTH - BUTTON_WIDTH, buttonsY);
    addChild(_buy);
    connect(_cancel, &DisplayObject::tapped, this, &BuyFishingDialog::onCancel);
    connect(_buy, &DisplayObject::tapped, this, &BuyFishingDialog::onBuy);

    _background->setWidth(MARGIN + ROW_WIDTH + MARGIN);
    _background->setHeight(buttonsY + DialogStyle::BUTTON_HEIGHT + MARGIN);
}

void BuyFishingDialog::onCancel()
{
    answer(DialogEvent::CLOSE_FISHING, QStringLiteral("2"));
}

void BuyFishingDialog::onBuy()
{
    // Without a group the result is empty text.
    answer(DialogEvent::START_FISHING, _group ? _group->result() : QString());
}

void BuyFishingDialog::answer(const QString& type, const QString& result)
{
    // The owner closes the dialog on the answer; until then further taps must
    // not send a second purchase.
    if (_answered)
        return;
    // Set before the signal goes out, so a tap handled while a receiver is still running is
    // ignored too. It is not reset here, so one dialog gives one answer, whichever button came
    // first.
    _answered = true;
    Q_EMIT dialogEvent(DialogEvent{type, result});
}

// Takes down the controls first and the background they lie on last.
void BuyFishingDialog::dispose()
{
    takeDown(_cancel);
    takeDown(_buy);
    takeDown(_group);
    takeDown(_background);
}
