/*
 * Turns the entries of a price list into choices of the base dialog, dropping those that baitOf()
 * rejects. The constructor and orderableBaits() share that test, so a caller can learn beforehand
 * whether any row is possible.
 */
#include "app/view/dialog/BaitDialog.h"

#include "app/lang/LangObj.h"
#include "app/proxy/ServiceAnswer.h"
#include "config/AppConfig.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <optional>

namespace {

// Longer ids are no bait's: the service's own are short numbers.
constexpr int ID_MAX_CHARS = 64;

// A checked entry in display form; price is already text, without the currency.
struct Bait
{
    QString id;
    QString name;
    QString price;
};

// Whole prices without a fraction ("5", never "5.0").
QString priceText(double price)
{
    // The cast is in range because baitOf() refuses prices from 1e15 up. 5.0 gives "5" and 2.5
    // gives "2.5".
    if (price == std::trunc(price))
        return QString::number(qint64(price));
    return QString::number(price, 'g', 10);
}

std::optional<Bait> baitOf(const QJsonValue& entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject bait = entry.toObject();
    const QString id = ServiceAnswer::text(bait, QStringLiteral("id")).trimmed();
    const QString name = ServiceAnswer::text(bait, QStringLiteral("name")).trimmed();
    const std::optional<double> price = ServiceAnswer::number(bait.value(QStringLiteral("price")));
    // A bait the user cannot tell, or whose price is not known, is not sold.
    if (id.isEmpty() || id.size() > ID_MAX_CHARS || name.isEmpty() || !price || *price < 0 ||
        *price >= 1e15)
        return std::nullopt;
    return Bait{id, name, priceText(*price)};
}

// A missing or non-array "baits" yields an empty array, hence no rows.
QJsonArray baitsOf(const QJsonObject& priceList)
{
    return priceList.value(QStringLiteral("baits")).toArray();
}

} // namespace

BaitDialog::BaitDialog(const QJsonObject& priceList) : ToolDialog(DialogEvent::BAIT)
{
    for (const QJsonValue& entry : baitsOf(priceList)) {
        const std::optional<Bait> bait = baitOf(entry);
        // A rejected entry is skipped, but a refusal from addChoice() ends the list, leaving out
        // the baits after it.
        if (bait && !addChoice(bait->name, bait->id,
                               bait->price + QLatin1Char(' ') + AppConfig::FISHING_CURRENCY))
            break;
    }
    addButtons(LangObj::get(QStringLiteral("and_push_btn")));
}

int BaitDialog::orderableBaits(const QJsonObject& priceList)
{
    int count = 0;
    for (const QJsonValue& entry : baitsOf(priceList))
        if (baitOf(entry))
            ++count;
    return count;
}
