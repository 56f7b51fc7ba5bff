#include "FishingSession.h"

#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/LoginState.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/display/Stage.h"
#include "vessara_android.h"

#include <QSignalSpy>

namespace FishingSession {

QJsonObject ask(const std::function<void(ProxyController&)>& call, int timeoutMs)
{
    QString body;
    ProxyController service([&body](const QString& b) { body = b; }, [](const QString&) {});
    QSignalSpy done(&service, &ProxyLayer::finished);
    call(service);
    if (!done.wait(timeoutMs))
        return {};
    return ServiceAnswer::parse(body).value_or(QJsonObject());
}

bool signIn(const QString& login)
{
    const QJsonObject user = ask([&login](ProxyController& s) {
        s.request(AppConfig::AUTH_URL(), ServiceRequests::signIn(login, login));
    });
    if (!ServiceAnswer::isSet(user, QStringLiteral("auth_hash")))
        return false;
    DataState::userdata = user;
    AppConfig::HASH_KEY = ServiceAnswer::text(user, QStringLiteral("auth_hash"));
    DataState::roddata = ask([](ProxyController& s) { s.getFreeRod(); });
    return ServiceAnswer::succeeded(DataState::roddata);
}

std::unique_ptr<vessara_android> openScreen(const QSize& size)
{
    auto root = std::make_unique<vessara_android>(size, false);
    root->initConfig();
    AppConfig::lang = QStringLiteral("ru");
    LoginState::fishinglogo = root->stage()->addChild(Art::create(QStringLiteral("logo")));
    root->setCurrentState(new GameState(root.get(), root->stage()));
    return root;
}

} // namespace FishingSession
