#pragma once

#include "app/proxy/ProxyLayer.h"

class QTimer;

// A request object that repeats one request on a timer. Ticks do not wait for
// answers, and a failure does not stop the timer. The interval of the first
// startTimer() stays for the requester's life; destroy() stops it for good.
class ProxyRequester : public ProxyLayer
{
    Q_OBJECT
public:
    ProxyRequester(Success success, Fail fail, QObject* parent = nullptr);

    // Makes (url, variables, method) the current target and sends to it at once.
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
    QString _requestURL;
    Params _variable;
    QString _method = QStringLiteral("GET");
};
