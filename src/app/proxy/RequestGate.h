#pragma once

#include <QObject>

#include <functional>

class BackOffTimer;

// Keeps one kind of request to at most one on its way and one waiting. ask()
// sends at once when none is on its way; asked again meanwhile, however often,
// one more is sent when the one on its way has answered, so that the answer
// read last is never older than the last ask(). A burst of reasons to ask (a
// flood of pushes) thus costs two requests, and never fills the connections
// that the screen's other calls need.
//
// With a retry set, an answer that failed (no answer, an error status, a body
// the owner cannot read) is asked again after a back-off, firstMs and then
// twice the wait before up to maxMs, until one is read; an ask() meanwhile
// sends at once instead (the back-off goes on from where it was if that fails
// too), and a read answer starts the back-off over.
//
// The owner sends through `send` and reports each answer with answered(); the
// request objects stay the owner's. On the owner's thread.
class RequestGate : public QObject
{
    Q_OBJECT
public:
    using Send = std::function<void()>;

    explicit RequestGate(Send send, QObject* parent = nullptr);
    ~RequestGate() override;

    void setRetry(int firstMs, int maxMs);

    void ask();
    // The request on its way has answered: readable or not.
    void answered(bool readable);
    // Forgets the waiting request and the retry; the one on its way may still
    // answer. ask() works again afterwards.
    void stop();
    // stop(), as a screen part is taken down; nothing is sent after it.
    void destroy();

    bool onItsWay() const { return _onItsWay; }
    // How many requests have been sent: the number of the one on its way, or
    // of the last one answered. Answers come in the order they were asked.
    quint64 sent() const { return _sent; }
    bool waiting() const { return _waiting; }
    bool isRetrying() const;
    // The wait before the retry now scheduled.
    int retryInMs() const { return _retryInMs; }

Q_SIGNALS:
    // A retry has been scheduled, to go after delayMs.
    void retryScheduled(int delayMs);

private:
    void sendNow();
    void onRetryDue();

    Send _send;
    BackOffTimer* _retry = nullptr;
    bool _onItsWay = false;
    bool _waiting = false;
    bool _destroyed = false;
    int _retryInMs = 0;
    quint64 _sent = 0;
};
