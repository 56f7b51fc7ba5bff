/*
 * Keeps the last fish count that passed the checks together with its ticket, and puts it in the
 * alert only when the tickets match. onStatistics() and show() may come in either order: a count
 * that came first is picked up through fishOf(), and one that comes later rewrites the open alert.
 * Alerts are reached through static calls, so shown() compares identities before anything here
 * changes or closes one.
 */
#include "app/state/PeriodEndNotice.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/dialog/Alert.h"

#include <cmath>

PeriodEndNotice::PeriodEndNotice(DisplayObject* screen, QObject* parent)
    : QObject(parent), _screen(screen)
{
}

PeriodEndNotice::~PeriodEndNotice()
{
    destroy();
}

QString PeriodEndNotice::text(std::optional<int> fish)
{
    const QString over = LangObj::get(QStringLiteral("and_fishing_over"));
    if (!fish || *fish <= 0)
        return over;
    return over + QLatin1Char('\n') +
           LangObj::fill(LangObj::get(QStringLiteral("and_fishing_caught")),
                         QString::number(*fish));
}

void PeriodEndNotice::onStatistics(const QJsonObject& answer)
{
    const QJsonValue block = answer.value(QStringLiteral("caught"));
    if (!block.isObject())
        return;
    const QJsonObject caught = block.toObject();
    const QString ticket = ServiceAnswer::text(caught, QStringLiteral("guid"));
    const std::optional<double> number = ServiceAnswer::number(caught.value(QStringLiteral("num")));
    // A count of fish is a whole number of a size a period can bring in.
    if (ticket.isEmpty() || !number || *number < 0 || *number > 1e6 ||
        *number != std::trunc(*number))
        return;
    // A rejected answer leaves the earlier pair untouched. The checks above keep the cast exact:
    // 12.0 becomes 12, and 12.5 never gets here.
    _caughtTicket = ticket;
    _caught = int(*number);
    if (shown() && ticket == _shownFor)
        Alert::setMessage(text(_caught));
}

std::optional<int> PeriodEndNotice::fishOf(const QString& ticket) const
{
    if (ticket.isEmpty() || ticket != _caughtTicket)
        return std::nullopt;
    return _caught;
}

void PeriodEndNotice::show(const QString& ticket)
{
    if (!_screen)
        return;
    _shownFor = ticket;
    _alert = Alert::show(text(fishOf(ticket)), _screen, DialogStyle::FONT);
}

bool PeriodEndNotice::shown() const
{
    // False once our alert is gone or another has taken its place, so dismiss() leaves a foreign
    // alert open.
    return _alert && Alert::current() == _alert;
}

void PeriodEndNotice::dismiss()
{
    if (shown())
        Alert::close();
    _alert = nullptr;
    _shownFor.clear();
}

void PeriodEndNotice::destroy()
{
    dismiss();
    _screen = nullptr;
}
