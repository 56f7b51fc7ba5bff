/*
 * Keeps the pond's state and rules: who fishes on which rod and until when, what that costs, and
 * what was ordered or said. A rod holds at most one running period and one reservation behind it.
 * buy() or startPeriod() begins a period, schedule() arms the rod's timer, and finishPeriod() ends
 * it and moves the reservation up. Orders, catches and operator messages go through record(),
 * which stores them and signals them. Calls answer with JSON, either a result or a refusal worded
 * by PondTexts. Those that look up the user's account without a check, such as buy() and chat(),
 * need a login that exists.
 */
#include "PondModel.h"

#include "PondTexts.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

namespace {

// Long periods are checked at least this often, so a timer never overflows.
constexpr qint64 MAX_TIMER_MS = 60 * 60 * 1000;
// Both lists drop their oldest entries once they grow beyond these sizes.
constexpr int MAX_CHAT_HISTORY = 200;
constexpr int MAX_ORDERS = 500;
// Text limits count UTF-16 units after trimming; a text of exactly the limit still passes.
constexpr int MAX_CHAT_LENGTH = 500;
constexpr int MAX_LOG_LENGTH = 1000;
constexpr qint64 MAX_BALANCE = 1000000000;

// The whole catalogue, in the order the lists show it. What can be bought at the moment is the
// subset of ids in _baitsOnSale.
const struct
{
    int id;
    qint64 price;
} BAITS[] = {{1, 5}, {2, 5}, {3, 3}, {4, 3}};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Drops the fraction: 1999 ms gives 1.
qint64 toSeconds(qint64 ms)
{
    return ms / 1000;
}

} // namespace

PondModel::PondModel(int rods, double minuteSeconds, QObject* parent)
    : QObject(parent), _minuteSeconds(minuteSeconds)
{
    // Periods are in hours, as durationMs() takes them; the id is what buy() looks for.
    _prices = {{1, 0.5, 30}, {2, 1, 50}, {3, 2, 90}};
    for (const auto& bait : BAITS)
        _baitsOnSale.push_back(bait.id);
    // Numbers run from 1 without gaps and match the place in _rods plus one, which findRod()
    // relies on.
    for (int n = 1; n <= rods; ++n) {
        auto rod = std::make_unique<Rod>();
        rod->number = n;
        // Padded to two digits: rod 3 is rod_03, rod 12 is rod_12.
        rod->streamName = QStringLiteral("rod_%1").arg(n, 2, 10, QLatin1Char('0'));
        rod->timer = std::make_unique<QTimer>();
        rod->timer->setSingleShot(true);
        // A coarse timer may be off by minutes on a long period; users pay by the minute.
        rod->timer->setTimerType(Qt::PreciseTimer);
        // Captures the number, not the rod, and onRodTimer() looks the rod up again.
        connect(rod->timer.get(), &QTimer::timeout, this, [this, n] { onRodTimer(n); });
        _rods.push_back(std::move(rod));
    }
}

PondModel::~PondModel() = default;

QString PondModel::coinIcon() const
{
    // The low-balance refusals append this to the price, so their text is markup.
    return QStringLiteral("<img class=\"vsc\" src=\"%1/web/frontend/img/vsc24.png\" />")
        .arg(_publicUrl);
}

// Empties the rods, accounts, chat and orders, puts the full bait list back on sale and opens the
// service. The rods themselves and the price list stay.
void PondModel::reset()
{
    for (auto& rod : _rods) {
        rod->timer->stop();
        const std::optional<Period> held = rod->current;
        rod->current.reset();
        rod->next.reset();
        if (held) {
            // Noted before the signal, so that a slot called directly can still read the final
            // count through online(). The whole table is cleared further down.
            _lastCaught.insert(held->login, Caught{held->guid, held->fish});
            emit periodEnded(rod->number, held->guid);
            emit rodStatusChanged(rod->number);
        }
    }
    // Must follow the loop above: state() looks up the account of each period's login and uses it
    // unchecked, so no period may outlive its account.
    _accounts.reset();
    _languages.clear();
    _lastCaught.clear();
    _chat = {};
    _orders = {};
    _baitsOnSale.clear();
    for (const auto& bait : BAITS)
        _baitsOnSale.push_back(bait.id);
    _service = Service::Open;
    _openingTime = 0;
    emit wasReset();
}

// Sixteen random bytes from the system's generator, filled as four 32-bit words and written as 32
// hex digits.
QString PondModel::newTicket()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

QJsonObject PondModel::refuse(const QString& key, const QString& lang, const QString& arg) const
{
    return PondTexts::refusal(key, lang, arg);
}

// Numbers are 1-based. Zero, negative and too large ones give null, which runningTicket() uses for
// orders filed under rod 0.
PondModel::Rod* PondModel::findRod(int number)
{
    if (number < 1 || number > int(_rods.size()))
        return nullptr;
    return _rods[size_t(number - 1)].get();
}

const PondModel::Rod* PondModel::findRod(int number) const
{
    if (number < 1 || number > int(_rods.size()))
        return nullptr;
    return _rods[size_t(number - 1)].get();
}

// Compares logins exactly, so callers must pass the spelling kept in the periods. With reserved
// set it looks at reservations instead of running periods; the lowest-numbered match wins.
const PondModel::Rod* PondModel::rodHeldBy(const QString& login, bool reserved) const
{
    for (const auto& rod : _rods) {
        const auto& period = reserved ? rod->next : rod->current;
        if (period && period->login == login)
            return rod.get();
    }
    return nullptr;
}

// The rod as this user sees it. A holder gets "active" with the ticket, a user in line gets
// "waiting" with the times of the reservation, and others see "busy" with the running period's
// times but no ticket. A free rod has both times 0.
QJsonObject PondModel::rodRecord(const Rod& rod, const QString& login) const
{
    QJsonObject out{{QStringLiteral("result"), true},
                    {QStringLiteral("rod_id"), rod.number},
                    {QStringLiteral("stream_name"), rod.streamName}};
    QString status = QStringLiteral("free");
    const Period* period = nullptr;
    if (rod.current && rod.current->login == login) {
        status = QStringLiteral("active");
        period = &*rod.current;
        out.insert(QStringLiteral("guid"), period->guid);
    } else if (rod.next && rod.next->login == login) {
        status = QStringLiteral("waiting");
        period = &*rod.next;
    } else if (rod.current) {
        status = QStringLiteral("busy");
        period = &*rod.current;
    }
    out.insert(QStringLiteral("rstatus"), status);
    out.insert(QStringLiteral("rstart"), period ? toSeconds(period->startMs) : 0);
    out.insert(QStringLiteral("rend"), period ? toSeconds(period->endMs) : 0);
    return out;
}

// Number 0 asks the model to choose a rod; another number must exist.
QJsonObject PondModel::rod(const QString& login, int number, const QString& lang)
{
    if (number != 0) {
        const Rod* rod = findRod(number);
        if (!rod)
            return refuse(QStringLiteral("no_rod"), lang, QString::number(number));
        return rodRecord(*rod, login);
    }
    // The user's own rod first, then a free one, then the taken rod that frees
    // soonest and can still be reserved.
    if (const Rod* own = rodHeldBy(login, false))
        return rodRecord(*own, login);
    if (const Rod* reserved = rodHeldBy(login, true))
        return rodRecord(*reserved, login);
    const Rod* chosen = nullptr;
    for (const auto& rod : _rods) {
        if (!rod->current)
            return rodRecord(*rod, login);
        // Say rod 1 ends at 10:30 and rod 2 at 10:20. Rod 2 is chosen, unless it already has a
        // reservation; then rod 1 is.
        if (!rod->next && (!chosen || rod->current->endMs < chosen->current->endMs))
            chosen = rod.get();
    }
    // Each rod is both taken and reserved, so the first is shown, as busy.
    if (!chosen)
        chosen = _rods.front().get();
    return rodRecord(*chosen, login);
}

QJsonObject PondModel::prices() const
{
    QJsonArray list;
    for (const Price& price : _prices)
        list.append(QJsonObject{{QStringLiteral("id"), price.id},
                                {QStringLiteral("period"), price.period},
                                {QStringLiteral("price"), price.price}});
    return {{QStringLiteral("result"), true}, {QStringLiteral("prices"), list}};
}

// Meant for when isOpen() is false, which leaves two cases: broken, or closed with the opening
// time still ahead.
QJsonObject PondModel::closedRefusal(const QString& lang) const
{
    return refuse(_service == Service::Broken ? QStringLiteral("broken") : QStringLiteral("closed"),
                  lang);
}

bool PondModel::onSale(int baitId) const
{
    return std::find(_baitsOnSale.begin(), _baitsOnSale.end(), baitId) != _baitsOnSale.end();
}

// What a user can buy now, in the user's language. baitsReport() instead lists the whole catalogue
// in English, open or not, with a flag for what is on sale.
QJsonObject PondModel::baitPrices(const QString& lang) const
{
    if (!isOpen())
        return closedRefusal(lang);
    QJsonArray list;
    for (const auto& bait : BAITS)
        if (onSale(bait.id))
            list.append(QJsonObject{{QStringLiteral("id"), bait.id},
                                    {QStringLiteral("name"), PondTexts::baitName(bait.id, lang)},
                                    {QStringLiteral("price"), bait.price}});
    return {{QStringLiteral("result"), true}, {QStringLiteral("baits"), list}};
}

// Walks the catalogue rather than the given ids, so unknown ones vanish and repeats count once: 3,
// 9, 3, 1 becomes 1, 3. An empty list takes all baits off sale.
QJsonObject PondModel::setBaitsOnSale(const QList<int>& ids)
{
    _baitsOnSale.clear();
    for (const auto& bait : BAITS)
        if (ids.contains(bait.id))
            _baitsOnSale.push_back(bait.id);
    return baitsReport();
}

QJsonObject PondModel::baitsReport() const
{
    QJsonArray list;
    for (const auto& bait : BAITS)
        list.append(QJsonObject{
            {QStringLiteral("id"), bait.id},
            {QStringLiteral("name"), PondTexts::baitName(bait.id, QStringLiteral("en"))},
            {QStringLiteral("price"), bait.price},
            {QStringLiteral("on_sale"), onSale(bait.id)}});
    return {{QStringLiteral("result"), true}, {QStringLiteral("baits"), list}};
}

// _minuteSeconds is how many real seconds a paid minute lasts. Half an hour is 30 paid minutes:
// 1,800,000 ms at 60 seconds each, but 30,000 ms at 1.
qint64 PondModel::durationMs(double hours) const
{
    return qint64(std::llround(hours * 60 * _minuteSeconds * 1000));
}

// A closed service counts as open once its opening time has come, although _service still says
// Closed. A broken one stays shut until setService() or reset() changes it.
bool PondModel::isOpen() const
{
    if (_service == Service::Closed && QDateTime::currentSecsSinceEpoch() >= _openingTime)
        return true;
    return _service == Service::Open;
}

// Starts, reserves or prolongs a period. All the checks come before the charge, so a refusal
// leaves both the balance and the rod as they were.
QJsonObject PondModel::buy(const QString& login, int number, int priceId, bool reserve,
                           bool prolong, const QString& lang)
{
    if (!isOpen())
        return closedRefusal(lang);
    Rod* rod = findRod(number);
    if (!rod)
        return refuse(QStringLiteral("no_rod"), lang, QString::number(number));
    auto price = std::find_if(_prices.begin(), _prices.end(),
                              [priceId](const Price& p) { return p.id == priceId; });
    if (price == _prices.end())
        return refuse(QStringLiteral("no_price"), lang);
    PondAccounts::User& user = *_accounts.find(login);
    const QString rodText = QString::number(number);

    if (prolong) {
        if (!rod->current || rod->current->login != login)
            return refuse(QStringLiteral("not_fishing"), lang);
        // The reservation's times were worked out from this period's end, and its owner expects
        // the rod then, so the end may no longer move.
        if (rod->next)
            return refuse(QStringLiteral("reserved_after"), lang);
    } else {
        // The user may neither be fishing nor waiting on another rod, whether the purchase is a
        // start or a reservation.
        if (const Rod* own = rodHeldBy(login, false))
            return refuse(QStringLiteral("already_fishing"), lang, QString::number(own->number));
        if (const Rod* own = rodHeldBy(login, true))
            return refuse(QStringLiteral("have_reservation"), lang, QString::number(own->number));
        // A reservation asked for a rod that has just come free simply starts
        // now: the user wanted that rod, and waiting for nobody helps no one.
        if (reserve && rod->current && rod->next)
            return refuse(QStringLiteral("already_reserved"), lang, rodText);
        if (!reserve && rod->current)
            return refuse(QStringLiteral("rod_busy"), lang, rodText);
    }
    if (user.balance < price->price)
        return refuse(QStringLiteral("low_balance"), lang,
                      QString::number(price->price) + QLatin1Char(' ') + coinIcon());
    // Nothing below can refuse any more. The reference reaches into the account itself, so the
    // answer carries the balance after the charge.
    user.balance -= price->price;

    const qint64 length = durationMs(price->period);
    const Period* result = nullptr;
    if (prolong) {
        // Added to the old end, not to the present: a period ending at 12:10 prolonged by an hour
        // ends at 13:10. Ticket and fish count carry on, and the timer has to be armed anew.
        rod->current->endMs += length;
        schedule(*rod);
        result = &*rod->current;
        record(login, number, QStringLiteral("more"), QString::number(price->id));
    } else if (reserve && rod->current) {
        // Starts where the running period is due to end. These times are a forecast:
        // finishPeriod() shifts them to the real moment but keeps the ticket given here.
        rod->next = Period{newTicket(), login, rod->current->endMs, rod->current->endMs + length};
        result = &*rod->next;
        record(login, number, QStringLiteral("reserve"), QString::number(price->id));
    } else {
        const qint64 now = nowMs();
        // Must come before record(), which takes the order's ticket from the rod's running period.
        beginPeriod(*rod, Period{newTicket(), login, now, now + length});
        result = &*rod->current;
        record(login, number, QStringLiteral("start"), QString::number(price->id));
        emit rodStatusChanged(number);
    }
    return {{QStringLiteral("result"), true},
            {QStringLiteral("guid"), result->guid},
            {QStringLiteral("balance"), user.balance},
            {QStringLiteral("rod_id"), number},
            {QStringLiteral("rstart"), toSeconds(result->startMs)},
            {QStringLiteral("rend"), toSeconds(result->endMs)}};
}

void PondModel::beginPeriod(Rod& rod, Period period)
{
    rod.current = std::move(period);
    schedule(rod);
}

// Arms the rod's timer for the end of its running period, replacing any earlier wait. Call it
// whenever that end changes.
void PondModel::schedule(Rod& rod)
{
    if (!rod.current) {
        rod.timer->stop();
        return;
    }
    // An end already past gives 0, so the timer fires as soon as the event loop gets to it. A
    // two-hour period waits 3,600,000 ms first, and onRodTimer() then arms the rest.
    const qint64 left = std::max<qint64>(0, rod.current->endMs - nowMs());
    rod.timer->start(int(std::min(left, MAX_TIMER_MS)));
}

void PondModel::onRodTimer(int number)
{
    Rod* rod = findRod(number);
    if (!rod || !rod->current)
        return;
    // A timeout need not mean the end: the wait may have been capped. The wall clock decides, and
    // the timer is set again for what is left.
    if (rod->current->endMs > nowMs()) {
        schedule(*rod);
        return;
    }
    finishPeriod(*rod);
}

// Ends the running period, whether its time ran out or endPeriod() cut it short. The rod must have
// one, as it is read without a check.
void PondModel::finishPeriod(Rod& rod)
{
    // Ticket and fish count are taken before the reset destroys them; the signal and online() need
    // them afterwards.
    const QString ended = rod.current->guid;
    _lastCaught.insert(rod.current->login, Caught{ended, rod.current->fish});
    rod.current.reset();
    if (rod.next) {
        // A reservation keeps its length even when the period before it ends early.
        Period next = *rod.next;
        rod.next.reset();
        const qint64 now = nowMs();
        // Reserved for 12:00 to 12:30 but begun at 11:50, it runs until 12:20. The length must be
        // worked out before startMs is overwritten.
        next.endMs = now + (next.endMs - next.startMs);
        next.startMs = now;
        beginPeriod(rod, next);
    } else {
        rod.timer->stop();
    }
    // Sent last, so that a slot asking about the rod already finds the next period running, or the
    // rod free. The ticket passed is the old one.
    emit periodEnded(rod.number, ended);
    emit rodStatusChanged(rod.number);
}

// Bait goes to the rod where the user is fishing now; a reservation is not enough.
QJsonObject PondModel::orderBait(const QString& login, int baitId, const QString& lang)
{
    if (!isOpen())
        return closedRefusal(lang);
    const Rod* rod = rodHeldBy(login, false);
    if (!rod)
        return refuse(QStringLiteral("not_fishing"), lang);
    const auto* bait = std::find_if(std::begin(BAITS), std::end(BAITS),
                                    [baitId](const auto& b) { return b.id == baitId; });
    // An id outside the catalogue and a bait taken off sale get the same refusal.
    if (bait == std::end(BAITS) || !onSale(baitId))
        return refuse(QStringLiteral("no_bait"), lang);
    PondAccounts::User& user = *_accounts.find(login);
    if (user.balance < bait->price) {
        // With the balance as it stands, so that the client shows it right.
        QJsonObject refusal = refuse(QStringLiteral("low_balance"), lang,
                                     QString::number(bait->price) + QLatin1Char(' ') + coinIcon());
        refusal.insert(QStringLiteral("balance"), user.balance);
        return refusal;
    }
    user.balance -= bait->price;
    // The price goes into the order as well, as the catalogue has it at this moment.
    record(login, rod->number, QStringLiteral("bait"), QString::number(baitId), bait->price);
    return {{QStringLiteral("result"), true}, {QStringLiteral("balance"), user.balance}};
}

// Orders that cost nothing. The kind and detail are stored as given, and the user must be fishing.
QJsonObject PondModel::order(const QString& login, const QString& kind, const QString& detail,
                             const QString& lang)
{
    const Rod* rod = rodHeldBy(login, false);
    if (!rod)
        return refuse(QStringLiteral("not_fishing"), lang);
    record(login, rod->number, kind, detail);
    return {{QStringLiteral("result"), true}};
}

QJsonObject PondModel::operatorLog(const QString& login, const QString& text, const QString& lang)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("empty_msg"), lang);
    if (trimmed.size() > MAX_LOG_LENGTH)
        return refuse(QStringLiteral("long_msg"), lang);
    // The operator reads messages from anyone, fishing or not.
    const Rod* rod = rodHeldBy(login, false);
    // Rod 0 stands for a user who is not fishing; such an order gets an empty ticket.
    record(login, rod ? rod->number : 0, QStringLiteral("log"), trimmed);
    // A line under a ticket needs a running period. Nickname and text are both escaped, since the
    // line is markup.
    if (rod)
        emit ticketLine(rod->current->guid,
                        QStringLiteral("<b>%1</b>: %2")
                            .arg(escapeHtml(_accounts.find(login)->nickname), escapeHtml(text)));
    return {{QStringLiteral("result"), true}};
}

// Stores an order at the end of the list and tells listeners. The login is written in the
// account's own spelling, not as passed in, and the rod's ticket is read at this moment, so the
// period must already be in place.
void PondModel::record(const QString& login, int rod, const QString& kind, const QString& detail,
                       qint64 price)
{
    // Under the period it belongs to: its ticket, or "" from a user not fishing.
    QJsonObject order{{QStringLiteral("time"), QDateTime::currentSecsSinceEpoch()},
                      {QStringLiteral("login"), _accounts.find(login)->login},
                      {QStringLiteral("rod"), rod},
                      {QStringLiteral("guid"), runningTicket(rod)},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("detail"), detail}};
    // Left out when nothing was charged, so its absence means free or not noted.
    if (price > 0)
        order.insert(QStringLiteral("price"), price);
    _orders.append(order);
    while (_orders.size() > MAX_ORDERS)
        _orders.removeFirst();
    // Signalled after storing, so a slot that calls orders() finds the new entry there.
    emit orderRecorded(rod, kind, detail);
    emit orderListed(order);
}

// Counts a fish for the running period and files it as an order under its holder. Returns false,
// recording nothing, for an unknown or free rod.
bool PondModel::recordCatch(int number, const QString& fish)
{
    Rod* rod = findRod(number);
    if (!rod || !rod->current)
        return false;
    ++rod->current->fish;
    record(rod->current->login, number, QStringLiteral("catch"), fish);
    return true;
}

QString PondModel::escapeHtml(const QString& text)
{
    return text.toHtmlEscaped();
}

// Checks and stores the trimmed text: blanks alone count as empty, and spaces around a message do
// not use up its length.
QJsonObject PondModel::chat(const QString& login, const QString& text, const QString& lang)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("empty_msg"), lang);
    if (trimmed.size() > MAX_CHAT_LENGTH)
        return refuse(QStringLiteral("long_msg"), lang);
    return chatAs(_accounts.find(login)->nickname, trimmed);
}

QJsonObject PondModel::chatAs(const QString& nickname, const QString& text, bool markup)
{
    // Users' words reach other users' screens as markup: only our own tags may
    // survive. The history keeps the nickname as the name it is; its message,
    // like the pushed line, is markup.
    const QString message = markup ? text : escapeHtml(text);
    _chat.append(QJsonObject{{QStringLiteral("ctime"), QDateTime::currentSecsSinceEpoch()},
                             {QStringLiteral("nickname"), nickname},
                             {QStringLiteral("message"), message}});
    while (_chat.size() > MAX_CHAT_HISTORY)
        _chat.removeFirst();
    const QString line = QStringLiteral("<b>%1</b>: %2").arg(escapeHtml(nickname), message);
    emit chatLine(line);
    return {{QStringLiteral("result"), true}, {QStringLiteral("msg"), line}};
}

QJsonObject PondModel::chatHistory(int limit) const
{
    // Newest first, as the chat shows them.
    QJsonArray list;
    // With 200 messages and a limit of 3 this visits 199, 198 and 197. A limit beyond the size
    // gives them all; zero or less gives none.
    for (qsizetype i = _chat.size() - 1; i >= std::max<qsizetype>(0, _chat.size() - limit); --i)
        list.append(_chat.at(i));
    return {{QStringLiteral("result"), true}, {QStringLiteral("messages"), list}};
}

QJsonObject PondModel::online(const QString& login) const
{
    const qint64 now = nowMs();
    int free = 0;
    // A rod counts as free when nobody fishes on it now.
    for (const auto& rod : _rods)
        free += rod->current ? 0 : 1;
    const int fishers = _accounts.onlineCount();
    QJsonObject out{{QStringLiteral("result"), true},
                    {QStringLiteral("rods"), QJsonObject{{QStringLiteral("num"), free}}},
                    {QStringLiteral("fishers"), QJsonObject{{QStringLiteral("num"), fishers}}},
                    {QStringLiteral("registred"), _accounts.count()}};
    if (const Rod* rod = rodHeldBy(login, false)) {
        // Time left is rounded up, so 1 ms still shows as 1 second and 0 means the period is over.
        out.insert(QStringLiteral("catch"),
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("active")},
                               {QStringLiteral("left"),
                                std::max<qint64>(0, (rod->current->endMs - now + 999) / 1000)},
                               {QStringLiteral("id"), rod->number}});
    } else if (const Rod* reserved = rodHeldBy(login, true)) {
        // The wait for a reservation is rounded down instead: 1500 ms shows as 1. It stays at 0 if
        // the start has passed but the rod has not changed hands yet.
        out.insert(QStringLiteral("catch"),
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("waiting")},
                               {QStringLiteral("to_start"),
                                std::max<qint64>(0, (reserved->next->startMs - now) / 1000)},
                               {QStringLiteral("id"), reserved->number}});
    }
    // The fish of the period running, or else of the last one ended, which a
    // client can tell the user at the end: by the period's ticket.
    const Rod* fished = rodHeldBy(login, false);
    const auto last = _lastCaught.constFind(login);
    // A user with neither a running nor an ended period since the last reset gets no "caught" at
    // all.
    if (fished || last != _lastCaught.cend()) {
        const Caught caught = fished ? Caught{fished->current->guid, fished->current->fish} : *last;
        out.insert(QStringLiteral("caught"), QJsonObject{{QStringLiteral("guid"), caught.guid},
                                                         {QStringLiteral("num"), caught.fish}});
    }
    return out;
}

QJsonObject PondModel::serviceHours() const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool open = isOpen();
    // Once the opening time has passed, "closed" turns false by itself. While open, "start_time"
    // equals the current time, so the difference between them is zero.
    return {{QStringLiteral("result"), true},
            {QStringLiteral("closed"), !open && _service == Service::Closed},
            {QStringLiteral("broken"), _service == Service::Broken},
            {QStringLiteral("current_time"), now},
            {QStringLiteral("start_time"), open ? now : _openingTime}};
}

// The start time is in seconds since the epoch and matters to isOpen() only in the closed mode; 0
// there means open at once. Running periods and their timers go on as before.
void PondModel::setService(Service mode, qint64 startTime)
{
    _service = mode;
    _openingTime = startTime;
}

// Puts a user on a free rod without charging or recording an order, even while the service is
// closed. The seconds are real ones, not scaled by _minuteSeconds.
QJsonObject PondModel::startPeriod(int number, const QString& login, qint64 seconds,
                                   const QString& lang)
{
    Rod* rod = findRod(number);
    if (!rod)
        return refuse(QStringLiteral("no_rod"), lang, QString::number(number));
    const PondAccounts::User* user = login.isEmpty() ? nullptr : _accounts.find(login);
    if (!user)
        return refuse(QStringLiteral("bad_login"), lang);
    // Periods started here carry the login in lower case, and rodHeldBy() compares exactly, so the
    // same form must serve for the check and for the period.
    const QString key = user->login.toLower();
    if (rod->current)
        return refuse(QStringLiteral("rod_busy"), lang, QString::number(number));
    if (const Rod* own = rodHeldBy(key, false))
        return refuse(QStringLiteral("already_fishing"), lang, QString::number(own->number));
    const qint64 now = nowMs();
    beginPeriod(*rod, Period{newTicket(), key, now, now + seconds * 1000});
    emit rodStatusChanged(number);
    return {{QStringLiteral("result"), true},
            {QStringLiteral("guid"), rod->current->guid},
            {QStringLiteral("rod_id"), number},
            {QStringLiteral("rstart"), toSeconds(rod->current->startMs)},
            {QStringLiteral("rend"), toSeconds(rod->current->endMs)}};
}

// Takes the same path as a period that ran out, so a reservation begins at once. Unused time is
// not paid back.
QJsonObject PondModel::endPeriod(int number, const QString& lang)
{
    Rod* rod = findRod(number);
    if (!rod)
        return refuse(QStringLiteral("no_rod"), lang, QString::number(number));
    if (!rod->current)
        return refuse(QStringLiteral("not_fishing"), lang);
    finishPeriod(*rod);
    return {{QStringLiteral("result"), true}};
}

// An unknown login, a negative balance and one above the maximum share one refusal; 0 and the
// maximum itself are accepted.
QJsonObject PondModel::setBalance(const QString& login, qint64 balance)
{
    PondAccounts::User* user = _accounts.find(login);
    if (!user || balance < 0 || balance > MAX_BALANCE)
        return refuse(QStringLiteral("bad_login"), QStringLiteral("en"));
    user->balance = balance;
    return {{QStringLiteral("result"), true}, {QStringLiteral("balance"), balance}};
}

QJsonObject PondModel::state() const
{
    // A missing period becomes null. The login is shown in the account's own spelling, so the
    // account must still exist.
    auto periodJson = [this](const std::optional<Period>& period) -> QJsonValue {
        if (!period)
            return QJsonValue::Null;
        return QJsonObject{{QStringLiteral("guid"), period->guid},
                           {QStringLiteral("login"), _accounts.find(period->login)->login},
                           {QStringLiteral("rstart"), toSeconds(period->startMs)},
                           {QStringLiteral("rend"), toSeconds(period->endMs)}};
    };
    QJsonArray rods;
    for (const auto& rod : _rods)
        rods.append(QJsonObject{{QStringLiteral("rod_id"), rod->number},
                                {QStringLiteral("stream_name"), rod->streamName},
                                {QStringLiteral("current"), periodJson(rod->current)},
                                {QStringLiteral("next"), periodJson(rod->next)}});
    const QJsonObject users = _accounts.balances();
    // Starts from the service hours, whose "result" and times stay in the answer.
    QJsonObject out = serviceHours();
    out.insert(QStringLiteral("rods"), rods);
    out.insert(QStringLiteral("users"), users);
    return out;
}

// An empty language leaves the one noted before in place.
void PondModel::noteLanguage(const QString& login, const QString& lang)
{
    if (!lang.isEmpty())
        _languages.insert(login, lang);
}

// Finds a language by running ticket. One that has ended or is still reserved, or a user with no
// language noted, gives "ru".
QString PondModel::anglerLanguage(const QString& guid) const
{
    for (const auto& rod : _rods)
        if (rod->current && rod->current->guid == guid)
            return _languages.value(rod->current->login, QStringLiteral("ru"));
    return QStringLiteral("ru");
}

// Empty for a free rod and for a number that does not exist, 0 included.
QString PondModel::runningTicket(int number) const
{
    const Rod* rod = findRod(number);
    return rod && rod->current ? rod->current->guid : QString();
}

QString PondModel::streamName(int number) const
{
    const Rod* rod = findRod(number);
    return rod ? rod->streamName : QString();
}

// Orders that pass all the conditions set, oldest first. An empty text or a rod of 0 or less sets
// no condition, so orders from users not fishing cannot be picked out by rod or ticket.
QJsonArray PondModel::orders(const OrderFilter& filter) const
{
    QJsonArray out;
    for (const QJsonValue& value : _orders) {
        const QJsonObject order = value.toObject();
        const auto differs = [&order](const char* key, const QString& wanted) {
            // An exact, case-sensitive comparison, so a login must be spelled as the account has
            // it.
            return !wanted.isEmpty() &&
                   order.value(QLatin1String(key)).toVariant().toString() != wanted;
        };
        if (differs("guid", filter.guid) || differs("login", filter.login) ||
            differs("kind", filter.kind) ||
            (filter.rod > 0 && order.value(QStringLiteral("rod")).toInt() != filter.rod))
            continue;
        out.append(order);
    }
    return out;
}
