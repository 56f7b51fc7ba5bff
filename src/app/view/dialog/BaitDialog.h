#pragma once

#include "app/view/dialog/ToolDialog.h"

#include <QJsonObject>

// The choice of a bait to put on the hook: one row per bait of the price list,
// its name at the left and its price in coins at the right, in the list's
// order. "Насадить" reports BAIT with the chosen bait's id. Baits without an
// id or a price cannot be ordered and are left out.
class BaitDialog : public ToolDialog
{
    Q_OBJECT
public:
    // priceList: the answer of the bait price list; its "baits" entries hold
    // id, name and price.
    explicit BaitDialog(const QJsonObject& priceList);

    // The rows a price list gives: none when it has no bait that can be ordered.
    static int orderableBaits(const QJsonObject& priceList);
};
