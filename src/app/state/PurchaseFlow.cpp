/*
 * Turns the service's answers about a rod and about a purchase of fishing time into a next step
 * for the caller, without keeping state or touching the screen. A status answer is first judged
 * readable, then weighed against the rod record and what is on show, and then folded into a new
 * record. The step has to be worked out from the old record: once the answer is folded in, the
 * comparison finds no change. A purchase answer takes a separate path, straight from the raw body
 * to a step with its ticket or message.
 */
#include "app/state/PurchaseFlow.h"

#include "app/lang/LangObj.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/dialog/EnterDialog.h"

namespace {

const char* const STATUS_FIELDS[] = {"rstatus", "rstart", "rend"};

// A service written in a loosely typed language writes "" where it has no time.
bool isNoTime(const QJsonValue& value)
{
    // A missing member is undefined, not null, so it does not count as "no time" here; a text of
    // blanks does.
    return value.isNull() || (value.isString() && value.toString().trimmed().isEmpty());
}

// A status member as the rod record keeps it: a time that is no time is null.
QJsonValue statusValue(const QJsonObject& answer, const QString& key)
{
    const QJsonValue value = answer.value(key);
    if (key != QLatin1String("rstatus") && isNoTime(value))
        return QJsonValue::Null;
    return value;
}

} // namespace

bool PurchaseFlow::isReadableStatus(const QJsonObject& answer)
{
    // An answer that is neither a success nor a recognised refusal is unreadable.
    if (!ServiceAnswer::succeeded(answer))
        return ServiceAnswer::refused(answer);
    const QJsonValue status = answer.value(QStringLiteral("rstatus"));
    if (!status.isString() || status.toString().isEmpty())
        return false;
    const QJsonValue guid = answer.value(QStringLiteral("guid"));
    if (!guid.isUndefined() && !guid.isNull() && !guid.isString())
        return false;
    for (const char* field : {"rstart", "rend"}) {
        const QJsonValue time = answer.value(QLatin1String(field));
        if (!time.isUndefined() && !isNoTime(time) && !ServiceAnswer::number(time))
            return false;
    }
    return true;
}

PurchaseFlow::StatusStep PurchaseFlow::afterStatus(const QJsonObject& answer,
                                                   const QJsonObject& rod, const Screen& screen)
{
    if (!ServiceAnswer::succeeded(answer)) {
        if (screen.fishing)
            return StatusStep::StopFishing;
        return screen.dialogUp ? StatusStep::Nothing : StatusStep::ShowEntryDialog;
    }
    const QString status = ServiceAnswer::text(answer, QStringLiteral("rstatus"));
    if (status == EnterDialog::ACTIVE && screen.fishing) {
        // Another ticket: the period fished ended unheard and this user's next
        // began. The rod answers only to the new ticket.
        const QString ticket = ServiceAnswer::text(answer, QStringLiteral("guid"));
        // An active answer without a ticket cannot show that the period changed, so fishing goes
        // on.
        return ticket.isEmpty() || ticket == screen.ticket ? StatusStep::Nothing
                                                           : StatusStep::BeginFishing;
    }
    if (status == EnterDialog::ACTIVE &&
        !ServiceAnswer::text(answer, QStringLiteral("guid")).isEmpty())
        return StatusStep::BeginFishing;
    // Whatever else the rod does now, this user's period is over.
    if (screen.fishing)
        return StatusStep::StopFishing;
    // Reached when not fishing, also by an active answer without a ticket. With the same rstatus
    // and times, an open dialog stays as it is; with no dialog and no purchase pending, the entry
    // dialog is shown even though nothing changed.
    if (!changesStatus(rod, answer) && (screen.dialogUp || screen.purchasePending))
        return StatusStep::Nothing;
    return StatusStep::ShowEntryDialog;
}

bool PurchaseFlow::changesStatus(const QJsonObject& rod, const QJsonObject& answer)
{
    return ServiceAnswer::text(rod, QStringLiteral("rstatus")) !=
               ServiceAnswer::text(answer, QStringLiteral("rstatus")) ||
           statusValue(rod, QStringLiteral("rstart")) !=
               statusValue(answer, QStringLiteral("rstart")) ||
           statusValue(rod, QStringLiteral("rend")) != statusValue(answer, QStringLiteral("rend"));
}

QJsonObject PurchaseFlow::withStatus(const QJsonObject& rod, const QJsonObject& answer)
{
    QJsonObject out = rod;
    for (const char* field : STATUS_FIELDS) {
        const QString key = QString::fromLatin1(field);
        // Removing a missing member lets the next comparison match: if two answers in a row lack
        // rend, undefined meets undefined and nothing has changed. A null kept in its place would
        // differ from undefined.
        if (answer.contains(key))
            out.insert(key, statusValue(answer, key));
        else
            out.remove(key);
    }
    return out;
}

PurchaseFlow::Purchase PurchaseFlow::afterPurchase(const QString& body, int isReserve,
                                                   int isProlong)
{
    Purchase out;
    const auto answer = ServiceAnswer::parse(body);
    // An unreadable body leaves the defaults: ask the status, keep no place data.
    if (!answer)
        return out;
    if (!ServiceAnswer::succeeded(*answer)) {
        out.step = PurchaseStep::ShowRefusal;
        out.message = LangObj::orRefused(
            ServiceAnswer::replaceCoinIcon(ServiceAnswer::failureMessage(*answer)));
        return out;
    }
    // Set before the branch below, so a reservation keeps its answer too.
    out.keepAsPlace = !isProlong;
    if (isProlong || isReserve) {
        out.step = PurchaseStep::RefreshStatistics;
        return out;
    }
    out.ticket = ServiceAnswer::text(*answer, QStringLiteral("guid"));
    out.step = out.ticket.isEmpty() ? PurchaseStep::AskStatus : PurchaseStep::BeginFishing;
    return out;
}
