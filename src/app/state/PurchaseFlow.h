#pragma once

#include <QJsonObject>
#include <QString>

// What the fishing screen makes of the service's word on its rod and on a
// purchase of fishing time. Decisions only, from the answer and from what the
// screen shows: GameState carries them out and keeps the marks (isReserve,
// isProlong) and the rod record.
class PurchaseFlow
{
public:
    // What the screen shows when a status answer arrives.
    struct Screen
    {
        bool fishing = false;
        // The entry or the buy dialog is on show.
        bool dialogUp = false;
        // A price list or a purchase has been asked for and not answered yet.
        bool purchasePending = false;
        // The ticket of the period fished, while fishing.
        QString ticket;
    };

    enum class StatusStep
    {
        Nothing,
        ShowEntryDialog,
        // Close the dialog on show and begin fishing with the answer's ticket.
        BeginFishing,
        // Stop fishing, which shows the entry dialog.
        StopFishing
    };

    // Whether a status answer can be acted on: a refusal (ServiceAnswer::refused:
    // `result` missing, false, 0, null, "0", ...), or a success whose `rstatus`
    // is a non-empty text, whose `guid`, when present, is a text, and whose
    // `rstart` and `rend`, when present, are numbers or no time (null or "").
    // Anything else (a `result` that may mean yes but is not written as one, a
    // success without a readable rod) changes nothing, as a body that is not
    // JSON does.
    static bool isReadableStatus(const QJsonObject& answer);

    // The step for a status answer. rod: the rod record as it was before it.
    //   refused            stop fishing, or show the dialog if none is up;
    //   "active", fishing  nothing;
    //   "active", ticket   begin fishing with it;
    //   anything else      stop fishing if fishing; else show the dialog, unless
    //                      nothing changed while a dialog or a purchase is under
    //                      way (it would offer the same period once more).
    static StatusStep afterStatus(const QJsonObject& answer, const QJsonObject& rod,
                                  const Screen& screen);
    // Whether a status answer tells the rod record something new: another
    // rstatus, rstart or rend ("" and null being the same: no time).
    static bool changesStatus(const QJsonObject& rod, const QJsonObject& answer);
    // The rod record with the answer's rstatus, rstart and rend (members the
    // answer lacks are removed, a time that is "" becomes null); rod_id, guid
    // and the rest stay.
    static QJsonObject withStatus(const QJsonObject& rod, const QJsonObject& answer);

    enum class PurchaseStep
    {
        // Begin fishing with `ticket` (nothing when fishing already).
        BeginFishing,
        // A reservation or a prolongation went through: refresh the statistics
        // and clear both marks.
        RefreshStatistics,
        // No ticket came back, although the period may have been bought: end
        // the purchase and ask the rod's status, which begins a paid period.
        AskStatus,
        // Refused: show `message` and end the purchase when it is closed.
        ShowRefusal
    };
    struct Purchase
    {
        PurchaseStep step = PurchaseStep::AskStatus;
        QString ticket;
        QString message;
        // The answer becomes placedata: a successful purchase that is no
        // prolongation.
        bool keepAsPlace = false;
    };
    // body: the purchase answer as it came.
    static Purchase afterPurchase(const QString& body, int isReserve, int isProlong);
};
