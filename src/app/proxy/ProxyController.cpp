/*
 * Turns the service's operations into HTTP requests: a method picks its address from AppConfig,
 * gathers its parameters into a map and states both the HTTP method and whether the call changes
 * something. The calls made after sign-in pass through sendCommon(), which adds the shared
 * parameters and hands over to ProxyLayer::request(); the closed check and the social sign-in call
 * request() directly. Nothing is returned here, since an answer comes later through the callbacks
 * given to the constructor.
 */
#include "app/proxy/ProxyController.h"

#include "app/proxy/ServiceRequests.h"
#include "config/AppConfig.h"

void ProxyController::checkClosed()
{
    request(AppConfig::CLOSED_URL(), {{QStringLiteral("lang"), AppConfig::lang}},
            QStringLiteral("GET"), Call::Reading);
}

void ProxyController::authSocial(const Params& params)
{
    request(AppConfig::SOCIAL_URL(), ServiceRequests::socialSignIn(params), QStringLiteral("GET"),
            Call::Changing);
}

void ProxyController::getFreeRod()
{
    sendCommon(AppConfig::FREE_ROD(), {}, QStringLiteral("GET"), Call::Reading);
}

void ProxyController::update_status(const QString& rod)
{
    // The same address as getFreeRod(); the rod parameter is all that sets the two requests apart.
    sendCommon(AppConfig::FREE_ROD(), {{QStringLiteral("rod"), rod}}, QStringLiteral("GET"),
               Call::Reading);
}

void ProxyController::update_status(int rod)
{
    // A number goes out as decimal text, so 7 and "7" give the same request.
    update_status(QString::number(rod));
}

void ProxyController::getFishingPrices()
{
    sendCommon(AppConfig::FISHINGPRICES_URL(), {}, QStringLiteral("GET"), Call::Reading);
}

void ProxyController::startFishing(int rod, int id, const QString& tel, int reserve, int prolong,
                                   const QString& sms)
{
    startFishing(QString::number(rod), QString::number(id), tel, reserve, prolong, sms);
}

void ProxyController::startFishing(const QString& rod, const QString& id, const QString& tel,
                                   int reserve, int prolong, const QString& sms)
{
    // A non-zero prolong, a negative one too, picks the prolongation address; the value itself is
    // not sent, so 1 and 5 give the same request.
    const QString url =
        prolong != 0 ? AppConfig::MORE_FISHING_URL() : AppConfig::START_FISHING_URL();
    sendCommon(url,
               {
                   {QStringLiteral("rod"), rod},
                   {QStringLiteral("id"), id},
                   {QStringLiteral("reserve"), reserve},
                   {QStringLiteral("sms"), sms},
                   {QStringLiteral("tel"), tel},
               },
               QStringLiteral("GET"), Call::Changing);
}

void ProxyController::getBaitPrices()
{
    sendCommon(AppConfig::BAITPRICES_URL(), {}, QStringLiteral("GET"), Call::Reading);
}

void ProxyController::bait(const QString& bait_id)
{
    sendCommon(AppConfig::BAIT_URL(), {{QStringLiteral("bait_id"), bait_id}}, QStringLiteral("GET"),
               Call::Changing);
}

void ProxyController::bait(int bait_id)
{
    bait(QString::number(bait_id));
}

void ProxyController::lure()
{
    sendCommon(AppConfig::LURE_URL(), {}, QStringLiteral("GET"), Call::Changing);
}

void ProxyController::deepChange(const QString& type)
{
    sendCommon(AppConfig::DEEPCHANGE_URL(), {{QStringLiteral("type"), type}}, QStringLiteral("GET"),
               Call::Changing);
}

void ProxyController::takeFishOff()
{
    sendCommon(AppConfig::TAKEOFF_URL(), {}, QStringLiteral("GET"), Call::Changing);
}

void ProxyController::attention(const QString& type)
{
    sendCommon(AppConfig::ATTENTION_URL(), {{QStringLiteral("type"), type}}, QStringLiteral("GET"),
               Call::Changing);
}

void ProxyController::send_msg(const QString& msg)
{
    // By POST the text travels in the request's body and leaves the address as it is.
    sendCommon(AppConfig::CHAT_URL(), {{QStringLiteral("msg"), msg}}, QStringLiteral("POST"),
               Call::Changing);
}

void ProxyController::send_log(const QString& msg)
{
    sendCommon(AppConfig::LOG_URL(), {{QStringLiteral("msg"), msg}}, QStringLiteral("POST"),
               Call::Changing);
}

void ProxyController::getHistoryCommonChat(int limit)
{
    sendCommon(AppConfig::CHATHISTORY_URL(), {{QStringLiteral("limit"), limit}},
               QStringLiteral("GET"), Call::Reading);
}

void ProxyController::sendCommon(const QString& url, Params params, const QString& method,
                                 Call call)
{
    // Asked for anew on each call, so a change in the shared values shows in the next request.
    // insert() replaces a value already stored under the same name, so a shared parameter wins
    // over an operation's own.
    const Params shared = ServiceRequests::common();
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        params.insert(it.key(), it.value());
    request(url, params, method, call);
}
