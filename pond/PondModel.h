#pragma once

#include "PondAccounts.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// The service's state: accounts (PondAccounts), rods with their running and
// reserved periods, prices, chat, tool orders and the service hours.
//
// Every operation answers with the JSON object the HTTP API sends back (an
// envelope with "result" and, on refusal, "message"), in the language asked
// for. Time runs as fast as minuteSeconds says: a period of one hour lasts
// 60 * minuteSeconds real seconds. Periods end by a timer per rod; a
// reservation then begins at once.
//
// Signals: rodStatusChanged whenever a period begins or ends on a rod;
// periodEnded (before rodStatusChanged) with the ticket that stopped being
// valid; chatLine for every new line of the common chat, as ready markup;
// ticketLine for a user's line to the operator of a running period;
// orderRecorded for everything put on the operator's list of orders.
// Everything runs on the thread that owns the model.
class PondModel : public QObject
{
    Q_OBJECT
public:
    enum class Service
    {
        Open,
        Closed,
        Broken
    };

    PondModel(int rods, double minuteSeconds, QObject* parent = nullptr);
    ~PondModel() override;

    // The address clients use for the pond; the coin icon in messages points there.
    void setPublicUrl(const QString& url) { _publicUrl = url; }
    const QString& publicUrl() const { return _publicUrl; }
    QString coinIcon() const;

    // Back to the seeded accounts, free rods, an empty chat, open service.
    void reset();

    PondAccounts& accounts() { return _accounts; }

    // Operations of a signed-in user (login from loginForToken of the accounts).
    QJsonObject rod(const QString& login, int rod, const QString& lang); // rod 0: choose one
    QJsonObject prices() const;
    QJsonObject baitPrices(const QString& lang) const;
    QJsonObject buy(const QString& login, int rod, int priceId, bool reserve, bool prolong,
                    const QString& lang);
    QJsonObject orderBait(const QString& login, int baitId, const QString& lang);
    // lure, deep_change, take_off, attention: recorded for the operator.
    QJsonObject order(const QString& login, const QString& kind, const QString& detail,
                      const QString& lang);
    QJsonObject chat(const QString& login, const QString& text, const QString& lang);
    // A user's message to the operator: recorded, and echoed on the ticket
    // channel of the user's running period so it shows in the operator chat.
    QJsonObject operatorLog(const QString& login, const QString& text, const QString& lang);
    QJsonObject chatHistory(int limit) const;
    QJsonObject online(const QString& login) const;
    QJsonObject serviceHours() const;
    bool isOpen() const;

    // Operator side.
    void setService(Service mode, qint64 startTime);
    QJsonObject startPeriod(int rod, const QString& login, qint64 seconds, const QString& lang);
    QJsonObject endPeriod(int rod, const QString& lang);
    QJsonObject setBalance(const QString& login, qint64 balance);
    // markup: the text is the service's own markup, kept as it is (admin only).
    QJsonObject chatAs(const QString& nickname, const QString& text, bool markup = false);
    QJsonObject state() const;
    // The operator's list, oldest first; each order carries the ticket of the
    // period it was given in ("guid"). Empty fields of the filter match all.
    struct OrderFilter
    {
        QString guid;
        QString login;
        QString kind;
        int rod = 0;
    };
    QJsonArray orders(const OrderFilter& filter) const;
    // Which baits are sold (the others are neither listed nor ordered); all of
    // them after a reset. Both answer every bait with its "on_sale".
    QJsonObject setBaitsOnSale(const QList<int>& ids);
    QJsonObject baitsReport() const;
    // A fish landed on the rod's line: on the list for the operator, under the
    // user of the running period, and counted for that period. False when no
    // period runs there.
    bool recordCatch(int rod, const QString& fish);

    // The language a user's client asks the service to answer in, as its last
    // call gave it; the operator's words to that user's period come in it.
    void noteLanguage(const QString& login, const QString& lang);
    // That language for the user of the running period with this ticket;
    // Russian when unknown.
    QString anglerLanguage(const QString& guid) const;

    // The ticket of the period running on a rod, or empty.
    QString runningTicket(int rod) const;
    // The name of the rod's video stream, or empty for no such rod.
    QString streamName(int rod) const;
    int rodCount() const { return int(_rods.size()); }

    static QString escapeHtml(const QString& text);

signals:
    void rodStatusChanged(int rod);
    void periodEnded(int rod, const QString& guid);
    void chatLine(const QString& line);
    // A line of the operator chat of the period with this ticket.
    void ticketLine(const QString& guid, const QString& line);
    // rod 0 for a message to the operator from a user who is not fishing.
    void orderRecorded(int rod, const QString& kind, const QString& detail);
    // The same, as the list of orders holds it.
    void orderListed(const QJsonObject& order);
    // After reset(): everything above has started again.
    void wasReset();

private:
    struct Period
    {
        QString guid;
        QString login;
        qint64 startMs = 0;
        qint64 endMs = 0;
        // Fish landed on the line during the period.
        int fish = 0;
    };
    // What a user's last period brought in, once it has ended.
    struct Caught
    {
        QString guid;
        int fish = 0;
    };
    struct Rod
    {
        int number = 0;
        QString streamName;
        std::optional<Period> current;
        std::optional<Period> next;
        std::unique_ptr<QTimer> timer;
    };
    struct Price
    {
        int id;
        double period; // hours
        qint64 price;
    };

    Rod* findRod(int number);
    const Rod* findRod(int number) const;
    const Rod* rodHeldBy(const QString& login, bool reserved) const;
    QJsonObject rodRecord(const Rod& rod, const QString& login) const;
    qint64 durationMs(double hours) const;
    void beginPeriod(Rod& rod, Period period);
    void finishPeriod(Rod& rod);
    void schedule(Rod& rod);
    void onRodTimer(int number);
    void record(const QString& login, int rod, const QString& kind, const QString& detail,
                qint64 price = 0);
    bool onSale(int baitId) const;
    QJsonObject closedRefusal(const QString& lang) const;
    QJsonObject refuse(const QString& key, const QString& lang, const QString& arg = {}) const;
    static QString newTicket();

    double _minuteSeconds;
    QString _publicUrl;
    PondAccounts _accounts;
    std::vector<std::unique_ptr<Rod>> _rods;
    std::vector<Price> _prices;
    QJsonArray _chat;
    QJsonArray _orders;
    std::vector<int> _baitsOnSale;
    QHash<QString, QString> _languages; // by login
    QHash<QString, Caught> _lastCaught; // by login
    Service _service = Service::Open;
    qint64 _openingTime = 0;
};
