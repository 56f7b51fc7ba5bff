#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>

#include <memory>

class DisplayObject;
class GameState;
class PondDeployment;
class PondProcess;
class Stage;
class UserInfoPanel;
class vessara_android;

// The fishing screen of a user signed in at the pond of the demo's deployment,
// as the sign-in and place screens leave it: the client's settings point at
// the deployment, the pond is reset, the user record and the rod record are
// the pond's own. Each step answers whether it came about.
class PondScreen
{
public:
    explicit PondScreen(PondDeployment& peers);
    ~PondScreen();

    // Resets the pond, points the client at it and signs `login` in (its
    // password is its name) and gives it its rod.
    bool signIn(const QString& login);
    // The fishing screen at this size, the screen built and the entry dialog up.
    bool enter(const QSize& size = QSize(800, 480));
    // The service starts a period of `seconds` for `login` on rod 1; true once
    // the screen fishes with its rod connection open.
    bool servicePeriod(const QString& login, int seconds);
    // Ends the period running on rod 1; true once the screen has stopped fishing.
    bool endPeriod();
    // Closes what is shown over the screen and takes the screen down, as
    // leaving it does; the clock stops.
    void leave();

    Stage* stage() const;
    GameState* game() const;
    UserInfoPanel* panel() const;
    // A tap in the middle of what shows of o.
    void tap(const DisplayObject* o) const;

    PondProcess& pond() const;
    QJsonObject pondState() const;
    int balanceOf(const QString& login) const;
    QJsonObject runningPeriod(int rod) const;

private:
    PondDeployment& _peers;
    std::unique_ptr<vessara_android> _root;
};
