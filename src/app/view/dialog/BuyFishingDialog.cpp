#include "app/view/dialog/BuyFishingDialog.h"

#include "app/lang/LangObj.h"
#include "app/proxy/ServiceAnswer.h"
#include "config/AppConfig.h"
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
constexpr double MARGIN = 28;
constexpr double ROW_WIDTH = 506;
constexpr double BUTTONS_GAP = 20;
constexpr double BUTTON_WIDTH = 250;
constexpr double BUTTON_HEIGHT = 40;
constexpr int LABEL_SIZE = 18;
constexpr unsigned BUTTON_TEXT_SIZE = 18;
constexpr quint32 TEXT_COLOR = 0x1d2b3a;
constexpr quint32 PRICE_COLOR = 0x1d5d7a;
constexpr quint32 WHITE = 0xffffff;

// Whole numbers without a fraction ("30", never "30.0"); others to a tenth.
QString shown(double number)
{
    const double tenths = std::round(number * 10) / 10;
    if (std::abs(tenths - std::round(tenths)) < 1e-9)
        return QString::number(qint64(std::round(tenths)));
    return QString::number(tenths, 'f', 1);
}

// The price id as it goes back to the service.
QString idOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

UILabel* rowLabel(const QString& text, quint32 color, bool bold)
{
    auto* label = new UILabel(text, color, LABEL_SIZE, QStringLiteral("_sans"), false, bold);
    label->setSelectable(false);
    label->setMouseEnabled(false);
    return label;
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
    if (id.isEmpty() || !period || *period <= 0 || !coins || *coins < 0)
        return nullptr;
    std::vector<UILabel*> labels{
        rowLabel(shown(*period * 60) + LangObj::get(QStringLiteral("and_minutes")), TEXT_COLOR,
                 false),
        rowLabel(shown(*coins) + QLatin1Char(' ') + AppConfig::FISHING_CURRENCY, PRICE_COLOR,
                 true)};
    auto* row = new UIRadioItem(QStringLiteral("radio_item_bg"), QStringLiteral("checkbox"), labels,
                                id, UIRadioButtonOptions(32, 0, 0, 0, 6, 6));
    row->setWidth(ROW_WIDTH);
    return row;
}

UIButton* dialogButton(const QString& skin, const QString& textKey, quint32 color)
{
    auto options =
        std::make_shared<UIButtonOptions>(QStringLiteral("_sans"), color, BUTTON_TEXT_SIZE);
    options->bold = true;
    auto* button = new UIButton(skin, LangObj::get(textKey), options);
    button->setWidth(BUTTON_WIDTH);
    button->setHeight(BUTTON_HEIGHT);
    return button;
}

} // namespace

BuyFishingDialog::BuyFishingDialog(const QJsonObject& pricesAnswer)
{
    _background = new UIContainer(QStringLiteral("dialog_bg"));
    addChild(_background);

    _group = new UIRadioGroup;
    const QJsonValue prices = pricesAnswer.value(QStringLiteral("prices"));
    if (prices.isArray()) {
        for (const QJsonValue& entry : prices.toArray()) {
            if (UIRadioItem* row = priceRow(entry))
                _group->add(row);
        }
    }
    _group->activateFirstElement();
    _group->setPos(MARGIN, MARGIN);
    addChild(_group);

    const double listHeight = _group->items().empty() ? 0 : _group->height() + BUTTONS_GAP;
    const double buttonsY = MARGIN + listHeight;
    _cancel = dialogButton(QStringLiteral("btn_dialog_outline"), QStringLiteral("and_cancel_btn"),
                           PRICE_COLOR);
    _cancel->setPos(MARGIN, buttonsY);
    addChild(_cancel);
    _buy = dialogButton(QStringLiteral("btn_dialog_fill"), QStringLiteral("and_buy_btn"), WHITE);
    _buy->setPos(MARGIN + ROW_WIDTH - BUTTON_WIDTH, buttonsY);
    addChild(_buy);
    connect(_cancel, &DisplayObject::tapped, this, &BuyFishingDialog::onCancel);
    connect(_buy, &DisplayObject::tapped, this, &BuyFishingDialog::onBuy);

    _background->setWidth(MARGIN + ROW_WIDTH + MARGIN);
    _background->setHeight(buttonsY + BUTTON_HEIGHT + MARGIN);
}

void BuyFishingDialog::onCancel()
{
    answer(DialogEvent::CLOSE_FISHING, QStringLiteral("2"));
}

void BuyFishingDialog::onBuy()
{
    answer(DialogEvent::START_FISHING, _group ? _group->result() : QString());
}

void BuyFishingDialog::answer(const QString& type, const QString& result)
{
    // The owner closes the dialog on the answer; until then further taps must
    // not send a second purchase.
    if (_answered)
        return;
    _answered = true;
    Q_EMIT dialogEvent(DialogEvent{type, result});
}

void BuyFishingDialog::dispose()
{
    if (_cancel)
        disconnect(_cancel, nullptr, this, nullptr);
    if (_buy)
        disconnect(_buy, nullptr, this, nullptr);
    discardChildren();
    _background = nullptr;
    _group = nullptr;
    _cancel = _buy = nullptr;
}
