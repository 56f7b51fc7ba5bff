#pragma once

#include <QVariant>

class IState;

// What a screen state sees of the root: it hands over a record for the next state
// and makes the next state current. The old state's exit() runs inside the switch,
// before the new state's enter(); the old object is deleted once control returns
// to the event loop, so a state may switch from inside its own handlers.
class IFacade
{
public:
    virtual ~IFacade() = default;
    virtual void setDataRef(const QVariant& record) = 0;
    // Takes ownership; null changes nothing.
    virtual void setCurrentState(IState* state) = 0;
};
