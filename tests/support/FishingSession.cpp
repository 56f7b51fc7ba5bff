/*
 * Takes a test from a clean pond to an open game screen and back, without showing the login
 * screen. begin() clears the static state, applies the peers' settings and signs in; openScreen()
 * then builds the client directly on GameState, and startPeriod() waits until it is fishing with
 * its socket connected. The statics are shared by the whole process, so begin() must come before
 * openScreen(), and end() must follow before the next test.
 */
#include "FishingSession.h"

#include "PondDeployment.h"

#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/socket/SocketControl.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/display/Stage.h"
#include "ui/dialog/PopUpView.h"
#include "vessara_android.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace FishingSession {

QJsonObject ask(const std::function<void(ProxyController&)>& call, int timeoutMs)
{
    QString body;
    // The second callback does nothing, so if no body was delivered the text stays empty.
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
    // The user and hash stay stored even if the rod request below fails.
    AppConfig::HASH_KEY = ServiceAnswer::text(user, QStringLiteral("auth_hash"));
    DataState::roddata = ask([](ProxyController& s) { s.getFreeRod(); });
    return ServiceAnswer::succeeded(DataState::roddata);
}

std::unique_ptr<vessara_android> openScreen(const QSize& size, bool window)
{
    auto root = std::make_unique<vessara_android>(size, window);
    root->initConfig();
    AppConfig::lang = QStringLiteral("ru");
    // No LoginState is made here, so its static logo is set by hand before GameState is built.
    LoginState::fishinglogo = root->stage()->addChild(Art::create(QStringLiteral("logo")));
    root->setCurrentState(new GameState(root.get(), root->stage()));
    return root;
}

bool startPeriod(const PondProcess& pond, GameState* game, const QString& login, int seconds)
{
    const QJsonObject started =
        pond.admin(QStringLiteral("/admin/period/start"),
                   {{"rod", "1"}, {"login", login}, {"seconds", QString::number(seconds)}});
    if (!ServiceAnswer::succeeded(started) || !game)
        return false;
    // The screen may be deleted during the wait; the condition then stays false until the time
    // runs out.
    QPointer<GameState> screen(game);
    return QTest::qWaitFor(
        [screen] {
            return screen && screen->fishing() && screen->socket() && screen->socket()->connected;
        },
        10000);
}

int balanceOf(const PondProcess& pond, const QString& login)
{
    // A missing field at any level ends as 0, so an unknown login looks like an empty balance.
    return pond.admin(QStringLiteral("/admin/state"))
        .value(QStringLiteral("users"))
        .toObject()
        .value(login)
        .toObject()
        .value(QStringLiteral("balance"))
        .toInt();
}

bool begin(const PondDeployment& peers, const QString& login)
{
    KeyState::clear();
    EnterDialog::isReserve = 0;
    // This must come before signIn(), which fills DataState again.
    DataState::reset();
    peers.apply();
    AppConfig::lang = QStringLiteral("ru");
    // A failed reset skips the sign-in.
    return ServiceAnswer::succeeded(peers.pond.admin(QStringLiteral("/admin/reset"))) &&
           signIn(login);
}

void end(std::unique_ptr<vessara_android>& root)
{
    // The alert and the pop-up are closed while the client still exists.
    Alert::close();
    if (PopUpView* p = PopUpView::openPopUp())
        p->close();
    root.reset();
    KeyState::clear();
    // The timer is reached through a static instance, not through root, so it is stopped
    // separately.
    FishingTimer::getInstance()->stopTimer();
}

} // namespace FishingSession
