#pragma once

#include "app/state/GameState.h"
#include "platform/display/Stage.h"
#include "vessara_android.h"

#include "StagePoints.h"

#include <memory>

// The client as a UI or end-to-end test holds it: the application root, its
// stage, the screen it shows, a tap on a part, and the cleanup after each
// test function. A test class takes it as a second base after QObject.
class ClientFixture
{
protected:
    std::unique_ptr<vessara_android> root;

    Stage* stage() const { return root->stage(); }
    // The screen shown, when it is a T; null otherwise or with no client.
    template <typename T> T* current() const
    {
        return root ? qobject_cast<T*>(root->currentState()) : nullptr;
    }
    GameState* game() const { return current<GameState>(); }
    // A tap at the centre of the part, as a finger gives it.
    void tap(const DisplayObject* o) const { stage()->tapAt(centreOf(o)); }

    // Closes what the test left open (the alert, a pop-up), lets the client
    // go with the deletes it put off, and lets go of the keys held and the
    // fishing timer, so that the next test starts from nothing.
    void closeClient();
};
