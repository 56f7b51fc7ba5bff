/*
 * Turns signals of the model and the admin API into JSON entries of one bounded queue, and answers
 * the page with the entries after a given number. Status changes fill a table from guid to rod and
 * login, which chat lines of a period then consult, so a period has to be seen there before its
 * lines can name a rod. A reset empties both queue and table, but the numbering runs on.
 */
#include "OperatorDesk.h"

#include "AdminApi.h"
#include "PondModel.h"
#include "PondRequest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

namespace {

constexpr int MAX_PERIODS = 10000;
// Far below the limit of qint64, so since + 1 in report cannot overflow.
constexpr qint64 MAX_SEQ = 1000000000000000;

} // namespace

OperatorDesk::OperatorDesk(PondModel* model, AdminApi* admin, QObject* parent)
    : QObject(parent), _model(model)
{
    connect(model, &PondModel::orderListed, this, &OperatorDesk::onOrder);
    connect(model, &PondModel::chatLine, this, &OperatorDesk::onChatLine);
    // Both sides of a period's chat end in the same handler; only the word for who spoke differs.
    connect(model, &PondModel::ticketLine, this, [this](const QString& guid, const QString& line) {
        onTicketLine(guid, line, QStringLiteral("user"));
    });
    connect(admin, &AdminApi::operatorLine, this, [this](const QString& guid, const QString& line) {
        onTicketLine(guid, line, QStringLiteral("operator"));
    });
    connect(model, &PondModel::rodStatusChanged, this, &OperatorDesk::onRodStatusChanged);
    connect(model, &PondModel::wasReset, this, &OperatorDesk::onReset);
    // Nothing has been reset yet: this gives the journal its first name.
    onReset();
    admin->addCall(QStringLiteral("/admin/desk"), [this](const PondRequest& r) {
        qint64 since = 0;
        // Without "since" the value stays 0, which asks for everything still kept.
        if (r.has(QStringLiteral("since")) &&
            !r.integer(QStringLiteral("since"), 0, MAX_SEQ, &since))
            return QJsonObject{
                {QStringLiteral("result"), false},
                {QStringLiteral("message"), QStringLiteral("since must be a number")}};
        return report(since);
    });
}

void OperatorDesk::append(QJsonObject event)
{
    // Numbers start at 1, so 0 can mean that nothing was seen. insert replaces a "seq" the event
    // may have brought along, whereas a time of its own is kept.
    event.insert(QStringLiteral("seq"), ++_last);
    if (!event.contains(QStringLiteral("time")))
        event.insert(QStringLiteral("time"), QDateTime::currentSecsSinceEpoch());
    _events.push_back(std::move(event));
    // Entries leave only at the old end, which keeps the remaining numbers consecutive; report
    // relies on that.
    while (_events.size() > size_t(MAX_EVENTS))
        _events.pop_front();
}

void OperatorDesk::onOrder(const QJsonObject& order)
{
    QJsonObject event = order;
    event.insert(QStringLiteral("type"), QStringLiteral("order"));
    append(std::move(event));
}

void OperatorDesk::onChatLine(const QString& line)
{
    append({{QStringLiteral("type"), QStringLiteral("chat")}, {QStringLiteral("line"), line}});
}

void OperatorDesk::onTicketLine(const QString& guid, const QString& line, const QString& from)
{
    // A guid not in the table yields a default Period, so the line is still recorded, with rod 0
    // and an empty login.
    const Period period = _periods.value(guid);
    append({{QStringLiteral("type"), QStringLiteral("line")},
            {QStringLiteral("guid"), guid},
            {QStringLiteral("rod"), period.rod},
            {QStringLiteral("login"), period.login},
            {QStringLiteral("from"), from},
            {QStringLiteral("line"), line}});
}

// The signal carries only the rod number, so the period is looked up in the model's state. A rod
// without a current period adds nothing, and entries of ended periods stay.
void OperatorDesk::onRodStatusChanged(int rod)
{
    const QJsonArray rods = _model->state().value(QStringLiteral("rods")).toArray();
    for (const QJsonValue& value : rods) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("rod_id")).toInt() != rod)
            continue;
        const QJsonObject current = record.value(QStringLiteral("current")).toObject();
        const QString guid = current.value(QStringLiteral("guid")).toString();
        if (guid.isEmpty() || _periods.contains(guid))
            return;
        // A demo runs for days at most; this only keeps a forgotten pond from growing.
        if (_periods.size() >= MAX_PERIODS)
            _periods.clear();
        _periods.insert(guid, Period{rod, current.value(QStringLiteral("login")).toString()});
        return;
    }
}

// _last is left alone: after a reset at 120 the next entry is 121.
void OperatorDesk::onReset()
{
    _events.clear();
    _periods.clear();
    _journal = QString::number(QRandomGenerator::global()->generate64(), 36);
}

QJsonObject OperatorDesk::report(qint64 since) const
{
    QJsonArray events;
    // Numbers run without gaps, so the first entry after `since` is found by counting.
    const qint64 first = _last - qint64(_events.size()) + 1;
    // With _last 10 and four entries kept, first is 7. since 8 gives entries 9 and 10, at places 2
    // and 3; since 2 starts at 7, as 3 to 6 are gone; since 10 or more gives none.
    for (qint64 seq = std::max(since + 1, first); seq <= _last; ++seq)
        events.append(_events[size_t(seq - first)]);
    QJsonObject out = _model->state();
    out.insert(QStringLiteral("prices"), _model->prices().value(QStringLiteral("prices")));
    // Every bait, on sale or not: an order names one the service may no longer sell.
    out.insert(QStringLiteral("baits"), _model->baitsReport().value(QStringLiteral("baits")));
    out.insert(QStringLiteral("events"), events);
    out.insert(QStringLiteral("seq"), _last);
    out.insert(QStringLiteral("journal"), _journal);
    return out;
}
