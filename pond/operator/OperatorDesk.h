#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <deque>

class AdminApi;
class PondModel;

// What the operator's page shows, kept as one journal in the order things
// happened: the orders as the model lists them, the lines of the common chat
// and the lines of each period's operator chat (the user's and the operator's
// replies), each under a sequence number, so that the page asks only for what
// it has not seen yet. The journal keeps the last MAX_EVENTS entries. A reset of
// the pond starts a new journal, under a new name, so that a page that knew the
// old one starts again too.
//
// Serves the admin call "/admin/desk" ("since": the last number the page has):
// the journal's name and its entries after that number, with the service's
// present state, rods, users, prices and baits. Runs on the model's thread.
class OperatorDesk : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_EVENTS = 5000;

    OperatorDesk(PondModel* model, AdminApi* admin, QObject* parent = nullptr);

    QJsonObject report(qint64 since) const;

private:
    struct Period
    {
        int rod = 0;
        QString login;
    };

    void append(QJsonObject event);
    void onOrder(const QJsonObject& order);
    void onChatLine(const QString& line);
    void onTicketLine(const QString& guid, const QString& line, const QString& from);
    void onRodStatusChanged(int rod);
    void onReset();

    PondModel* _model;
    std::deque<QJsonObject> _events;
    qint64 _last = 0;
    QString _journal;
    // Every period seen, so a line written after its end still names its rod.
    QHash<QString, Period> _periods;
};
