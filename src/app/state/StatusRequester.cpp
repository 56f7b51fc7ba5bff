#include "app/state/StatusRequester.h"

#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/RequestGate.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/PurchaseFlow.h"
#include "platform/display/ScreenParts.h"

#include <QTimer>

#include <algorithm>

StatusRequester::StatusRequester(std::function<QString()> rod, QObject* parent)
    : QObject(parent), _rod(std::move(rod))
{
    _service = new ProxyController([this](const QString& body) { onAnswer(body); },
                                   [this](const QString& error) { onFail(error); }, this);
    _gate = new RequestGate(
        [this] {
            if (_service)
                _service->update_status(_rod ? _rod() : QString());
        },
        this);
    _gate->setRetry(RETRY_FIRST_MS, RETRY_MAX_MS);
    _poll = new QTimer(this);
    _poll->setSingleShot(true);
    connect(_poll, &QTimer::timeout, this, &StatusRequester::onPollDue);
    connect(_gate, &RequestGate::retryScheduled, this, [](int delayMs) {
        Console::msg(QStringLiteral("StatusRequester: asking again in %1 ms").arg(delayMs));
    });
}

StatusRequester::~StatusRequester()
{
    destroy();
}

void StatusRequester::ask()
{
    _gate->ask();
}

void StatusRequester::supersede()
{
    if (!_gate->onItsWay())
        return;
    _supersededUpTo = _gate->sent();
    // Sent once the old one has answered.
    _gate->ask();
}

void StatusRequester::poll(int everyMs)
{
    everyMs = std::max(everyMs, 0);
    if (everyMs == _pollMs)
        return;
    _pollMs = everyMs;
    if (_pollMs == 0) {
        _poll->stop();
        return;
    }
    // What is on its way answers soon: the poll counts from its answer.
    if (!_gate->onItsWay())
        _poll->start(_pollMs);
}

void StatusRequester::onPollDue()
{
    // A request already on its way (a push, a retry) does the poll's work;
    // its answer starts the next wait.
    if (polling() && !_gate->onItsWay())
        _gate->ask();
}

void StatusRequester::pollAfterAnswer()
{
    // Before the answer is handed on: a handler that ends the poll wins.
    if (polling())
        _poll->start(_pollMs);
}

void StatusRequester::destroy()
{
    _pollMs = 0;
    _poll->stop();
    _gate->destroy();
    takeDown(_service);
}

ProxyLayer* StatusRequester::requests() const
{
    return _service;
}

void StatusRequester::onAnswer(const QString& body)
{
    if (_gate->sent() <= _supersededUpTo) {
        Console::msg(
            QStringLiteral("StatusRequester: status older than the screen's; asking again"));
        const auto answer = ServiceAnswer::parse(body);
        _gate->answered(answer && PurchaseFlow::isReadableStatus(*answer));
        return;
    }
    const auto answer = ServiceAnswer::parse(body);
    // An answer that says nothing readable about the rod must not end a period
    // the service keeps running; it is asked again instead.
    if (!answer || !PurchaseFlow::isReadableStatus(*answer)) {
        Console::msg(QStringLiteral("StatusRequester: status unreadable"));
        _gate->answered(false);
        pollAfterAnswer();
        Q_EMIT failed();
        return;
    }
    _gate->answered(true);
    pollAfterAnswer();
    Q_EMIT answered(*answer);
}

void StatusRequester::onFail(const QString& error)
{
    Console::msg(QStringLiteral("StatusRequester: ") + error);
    _gate->answered(false);
    pollAfterAnswer();
    Q_EMIT failed();
}
