/*
 * Repeats the current request through a RequestGate. sendTimer() stores the target and asks the
 * gate; a timer tick asks again, and finished() from the base class lets the gate send what waits.
 * The gate's callback reads the stored members only when it sends, so a waiting request goes to
 * the newest target.
 */
#include "app/proxy/ProxyRequester.h"

#include "app/proxy/RequestGate.h"

#include <QTimer>

ProxyRequester::ProxyRequester(Success success, Fail fail, QObject* parent)
    : ProxyLayer(std::move(success), std::move(fail), parent),
      // What is asked again and again on a timer is asked to read, never to change.
      _gate(new RequestGate([this] { request(_requestURL, _variable, _method, Call::Reading); },
                            this))
{
    // Whatever the answer, the next one may go.
    connect(this, &ProxyLayer::finished, _gate, [this] { _gate->answered(true); });
}

ProxyRequester::~ProxyRequester() = default;

void ProxyRequester::sendTimer(const QString& url, const Params& variables, const QString& method)
{
    _requestURL = url;
    _variable = variables;
    _method = method;
    _gate->ask();
}

void ProxyRequester::startTimer(const QString& url, const Params& variables, int interval,
                                const QString& method)
{
    sendTimer(url, variables, method);
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(interval);
    }
    // Dropped and made again, so that repeated starts leave one onTick() per timeout.
    timer->disconnect(this);
    connect(timer, &QTimer::timeout, this, &ProxyRequester::onTick);
    timer->start();
}

void ProxyRequester::stopTimer()
{
    if (!timer)
        return;
    timer->stop();
    timer->disconnect(this);
}

bool ProxyRequester::isRunning() const
{
    return timer && timer->isActive();
}

void ProxyRequester::destroy()
{
    // Timer and gate end before the base, so that no repeat is sent during its teardown.
    stopTimer();
    _gate->destroy();
    ProxyLayer::destroy();
}

void ProxyRequester::onTick()
{
    _gate->ask();
}
