#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class GameState;
class PondDeployment;
class PondProcess;
class ProxyController;
class vessara_android;

// What the end-to-end tests of the fishing screen do before the screen: calls
// of the service as the client makes them, the sign-in and the rod the place
// choice would leave behind, and the screen itself.
namespace FishingSession {

// One call of the service through a request object of its own; its answer,
// or an empty object when none came or it was not JSON.
QJsonObject ask(const std::function<void(ProxyController&)>& call, int timeoutMs = 10000);
// Signed in as `login` (the demo accounts' passwords are their logins) and
// given its rod, into DataState and AppConfig as the sign-in and place screens
// leave them.
bool signIn(const QString& login);
// The client at this screen size, in Russian, the login screen's logo made,
// the fishing screen current; in its desktop window when `window`. Waiting for
// it to stand is the caller's.
std::unique_ptr<vessara_android> openScreen(const QSize& size, bool window = false);

// The service starts a period of `seconds` for `login` on rod 1; true once the
// fishing screen `game` fishes with its rod connection open.
bool startPeriod(const PondProcess& pond, GameState* game, const QString& login, int seconds);
// The coins the pond keeps for `login`.
int balanceOf(const PondProcess& pond, const QString& login);

// Before a test: the client's shared state as at its start, its settings on the
// deployment, the pond reset, `login` signed in.
bool begin(const PondDeployment& peers, const QString& login);
// After it: the overlays closed, the client gone, held controls let go, the
// countdown stopped.
void end(std::unique_ptr<vessara_android>& root);

} // namespace FishingSession
