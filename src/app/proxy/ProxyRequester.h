#pragma once

#include "app/proxy/ProxyLayer.h"

class QTimer;
class RequestGate;

// A request object that repeats one request on a timer. Ticks do not wait for
// answers, and a failure does not stop the timer; but at most one request is
// on its way at a time (RequestGate): a tick or a sendTimer() that comes while
// one has not answered yet is sent once, to the target then current, when it
// has. The interval of the first startTimer() stays for the requester's life;
// destroy() stops it for good. What it repeats changes nothing at the server
// (Call::Reading): a call that does is never put on a timer.
class ProxyRequester : public ProxyLayer
{
    Q_OBJECT
public:
    ProxyRequester(Success success, Fail fail, QObject* parent = nullptr);
    ~ProxyRequester() override;

    // Makes (url, variables, method) the current target and sends to it at once
    // (or as soon as the request on its way has answered).
    void sendTimer(const QString& url, const Params& variables = {},
                   const QString& method = QStringLiteral("GET"));
    void startTimer(const QString& url, const Params& variables = {}, int interval = 2000,
                    const QString& method = QStringLiteral("GET"));
    void stopTimer();
    bool isRunning() const;

    void destroy() override;

private:
    void onTick();

    QTimer* timer = nullptr;
    RequestGate* _gate;
    QString _requestURL;
    Params _variable;
    QString _method = QStringLiteral("GET");
};
