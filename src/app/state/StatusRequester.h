#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

class ProxyController;
class ProxyLayer;
class QTimer;
class RequestGate;

// The fishing screen's word from the service on its rod: asks for the rod's
// status (update_status) and hands on each answer that can be acted on.
//
// At most one request is on its way and one waits (RequestGate): a burst of
// reasons to ask (pushes, a late clock, a lost connection) makes two requests
// at most, the second sent when the first has answered. An answer that cannot
// be acted on (no answer, an error status, a body that is no readable status:
// PurchaseFlow::isReadableStatus) is asked again after RETRY_FIRST_MS, then
// after twice the wait before, up to RETRY_MAX_MS, until one can be; a new
// ask() meanwhile goes out at once instead. So a period's end the service
// could not tell at the time is heard soon after it answers again, without a
// push to say so: however long the outage, within RETRY_MAX_MS and one
// request, while the user's paid seconds run on.
//
// Requests on separate connections keep no order with the screen's other
// calls: a status asked before a purchase may answer after the purchase has
// begun or prolonged the period, with the word of before it. supersede() says
// that the screen has learnt something newer than any request on its way: the
// answer to such a request is not handed on, and the status is asked again.
//
// Signals, per answer: answered(answer) for one that can be acted on, else
// failed() (nothing for an answer superseded); then requests()->finished().
// destroy() (or the owner going) abandons what is on its way: nothing follows
// it.
// poll(everyMs) asks on its own as well, everyMs after each answer (or after
// the call, when none is on its way), through the same gate, until poll(0):
// for while nothing else would tell the owner of a change (the pushes that
// would are not arriving). A period's end is then heard within everyMs and one
// request.
//
// Signals, per answer: answered(answer) for one that can be acted on, else
// failed(); then requests()->finished(). destroy() (or the owner going)
// abandons what is on its way and ends the poll: nothing follows it.
class StatusRequester : public QObject
{
    Q_OBJECT
public:
    static constexpr int RETRY_FIRST_MS = 1000;
    static constexpr int RETRY_MAX_MS = 8000;
    // The end of a period must be seen within a few seconds of its happening;
    // one short request every few seconds costs the phone little.
    static constexpr int POLL_MS = 3000;

    // rod: the rod's number as the service wrote it, read at each request.
    explicit StatusRequester(std::function<QString()> rod, QObject* parent = nullptr);
    ~StatusRequester() override;

    void ask();
    // What the service says to a request sent before now is older than what
    // the screen knows.
    void supersede();
    // 0 ends the poll.
    void poll(int everyMs);
    bool polling() const { return _pollMs > 0; }
    void destroy();

    // finished() follows each answer handled.
    ProxyLayer* requests() const;
    RequestGate* gate() const { return _gate; }

Q_SIGNALS:
    void answered(const QJsonObject& answer);
    void failed();

private:
    void onAnswer(const QString& body);
    void onFail(const QString& error);
    void onPollDue();
    void pollAfterAnswer();

    std::function<QString()> _rod;
    QPointer<ProxyController> _service;
    RequestGate* _gate;
    // Requests up to this number were sent before the screen's newest fact.
    quint64 _supersededUpTo = 0;
    QTimer* _poll;
    int _pollMs = 0;
};
