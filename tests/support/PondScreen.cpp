/*
 * Brings the client to its fishing screen against a real pond, without passing through the sign-in
 * and place screens. The steps build on each other: signIn() fills the client's static state from
 * the pond's answers, enter() builds the application and its game state from it, and the period
 * calls then change the pond and wait until the screen follows. Between enter() and leave() the
 * application object owns the stage and the game; outside that span the getters for them give
 * null.
 */
#include "PondScreen.h"

#include "PondDeployment.h"

#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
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

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// One call of the service as the client makes it; its answer.
template <typename Call> QJsonObject ask(Call call)
{
    QString body;
    ProxyController service([&body](const QString& b) { body = b; }, [](const QString&) {});
    QSignalSpy done(&service, &ProxyLayer::finished);
    call(service);
    // Runs the event loop until the call finishes, 10 s at most. A timeout and a body that does
    // not parse both give an empty object, which signIn() takes as failure.
    if (!done.wait(10000))
        return {};
    return ServiceAnswer::parse(body).value_or(QJsonObject());
}

} // namespace

PondScreen::PondScreen(PondDeployment& peers) : _peers(peers) {}

PondScreen::~PondScreen() = default;

bool PondScreen::signIn(const QString& login)
{
    // What an earlier test left in the static state goes first, before the records of this user
    // are filled in.
    KeyState::clear();
    EnterDialog::isReserve = 0;
    DataState::reset();
    _peers.apply();
    AppConfig::lang = QStringLiteral("ru");
    if (!ServiceAnswer::succeeded(pond().admin(QStringLiteral("/admin/reset"))))
        return false;
    const QJsonObject user = ask([&login](ProxyController& s) {
        s.request(AppConfig::AUTH_URL(), ServiceRequests::signIn(login, login));
    });
    if (!ServiceAnswer::isSet(user, QStringLiteral("auth_hash")))
        return false;
    // The user record and the hash are in place before the rod is asked for.
    DataState::userdata = user;
    AppConfig::HASH_KEY = ServiceAnswer::text(user, QStringLiteral("auth_hash"));
    DataState::roddata = ask([](ProxyController& s) { s.getFreeRod(); });
    return ServiceAnswer::succeeded(DataState::roddata);
}

bool PondScreen::enter(const QSize& size)
{
    _root = std::make_unique<vessara_android>(size, false);
    _root->initConfig();
    // Set again after initConfig(), so the language holds whatever that call loads.
    AppConfig::lang = QStringLiteral("ru");
    // No login state runs here, so the logo LoginState keeps is made by hand before the game state
    // is entered.
    LoginState::fishinglogo = stage()->addChild(Art::create(QStringLiteral("logo")));
    _root->setCurrentState(new GameState(_root.get(), stage()));
    // The waits run in order and stop at the first failure: up to 20 s for the screen, then up to
    // 10 s for the dialog.
    return QTest::qWaitFor([this] { return game()->screenBuilt(); }, 20000) &&
           QTest::qWaitFor([this] { return game()->entryDialog() != nullptr; }, 10000) && panel();
}

bool PondScreen::servicePeriod(const QString& login, int seconds)
{
    const QJsonObject started =
        pond().admin(QStringLiteral("/admin/period/start"),
                     {{"rod", "1"}, {"login", login}, {"seconds", QString::number(seconds)}});
    if (!ServiceAnswer::succeeded(started))
        return false;
    return QTest::qWaitFor(
        [this] { return game()->fishing() && game()->socket() && game()->socket()->connected; },
        10000);
}

bool PondScreen::endPeriod()
{
    if (!ServiceAnswer::succeeded(
            pond().admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}})))
        return false;
    return QTest::qWaitFor([this] { return !game()->fishing(); }, 10000);
}

void PondScreen::leave()
{
    // The alert and the pop-up are closed while the stage still exists; the timer is a shared
    // instance that outlives the screen, so it is stopped separately.
    Alert::close();
    if (PopUpView* open = PopUpView::openPopUp())
        open->close();
    _root.reset();
    KeyState::clear();
    FishingTimer::getInstance()->stopTimer();
}

Stage* PondScreen::stage() const
{
    return _root ? _root->stage() : nullptr;
}

GameState* PondScreen::game() const
{
    // Null as well while the current state is of another type.
    return _root ? qobject_cast<GameState*>(_root->currentState()) : nullptr;
}

UserInfoPanel* PondScreen::panel() const
{
    return game() ? game()->infoPanel() : nullptr;
}

void PondScreen::tap(const DisplayObject* o) const
{
    // Local bounds of 100x40 from the origin give a tap at (50, 20), mapped to the scene. Needs a
    // screen that was entered.
    stage()->tapAt(o->mapToScene(o->localBounds().center()));
}

PondProcess& PondScreen::pond() const
{
    return _peers.pond;
}

QJsonObject PondScreen::pondState() const
{
    return pond().admin(QStringLiteral("/admin/state"));
}

int PondScreen::balanceOf(const QString& login) const
{
    // An unknown login reads as 0.
    return pondState().value("users").toObject().value(login).toObject().value("balance").toInt();
}

QJsonObject PondScreen::runningPeriod(int rod) const
{
    for (const QJsonValue& r : pondState().value("rods").toArray())
        if (r.toObject().value("rod_id").toInt() == rod)
            return r.toObject().value("current").toObject();
    // An unknown rod gives the same empty object as one with no current period.
    return {};
}
