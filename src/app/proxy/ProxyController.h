#pragma once

#include "app/proxy/ProxyLayer.h"

// The service's API operations. Each builds its parameter set from its arguments
// and from AppConfig at the moment of the call and sends it; every answer reaches
// the one success callback, in the order the service answers. A caller with
// several calls in flight records which one it waits for (START_FISHING,
// UPDATE_STATUS) and reads the answer in that light (see ServiceAnswer).
//
// The service buys and orders by GET: whether a call changes something is the
// operation's, not its method's. The hours, the status, the price lists and
// the chat's history change nothing; everything else is sent as a call that
// does.
class ProxyController : public ProxyLayer
{
    Q_OBJECT
public:
    // Markers of the pending call.
    static inline const QString START_FISHING = QStringLiteral("startFishing");
    static inline const QString UPDATE_STATUS = QStringLiteral("updateStatus");
    // `type` of deepChange().
    static inline const QString LESS = QStringLiteral("less");
    static inline const QString MORE = QStringLiteral("more");
    // `type` of attention().
    static inline const QString ATTENTION = QStringLiteral("attention");
    static inline const QString TANGLED = QStringLiteral("tangled");

    using ProxyLayer::ProxyLayer;

    // Before sign-in: no `auth_hash`.
    void checkClosed();
    // params: `name`, `identifier`, `provider`; `sig` is added.
    void authSocial(const Params& params);

    // After sign-in: `lang` and `auth_hash` with each.
    void getFreeRod();
    // Ids (rod, price, bait) go out as the service wrote them: "p7" or
    // 3000000000 are ids as good as 7.
    void update_status(const QString& rod);
    void update_status(int rod);
    void getFishingPrices();
    // reserve: 0, or 1 to reserve a busy rod for after its present period.
    // prolong: not 0 sends to the prolongation address, with the same parameters.
    void startFishing(const QString& rod, const QString& id, const QString& tel, int reserve,
                      int prolong, const QString& sms = QStringLiteral("false"));
    void startFishing(int rod, int id, const QString& tel, int reserve, int prolong,
                      const QString& sms = QStringLiteral("false"));
    void getBaitPrices();
    // bait_id: the id of a bait of the price list, as the service gave it.
    void bait(const QString& bait_id);
    void bait(int bait_id);
    void lure();
    void deepChange(const QString& type);
    void takeFishOff();
    void attention(const QString& type);
    void send_msg(const QString& msg);
    void send_log(const QString& msg);
    void getHistoryCommonChat(int limit = 10);

private:
    void sendCommon(const QString& url, Params params, const QString& method, Call call);
};
