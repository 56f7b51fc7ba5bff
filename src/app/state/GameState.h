#pragma once

#include "app/state/IState.h"

#include <QPointer>

class DisplayObject;
class IFacade;

// The fishing screen.
class GameState : public IState
{
    Q_OBJECT
public:
    GameState(IFacade* facade, DisplayObject* display);

    void enter(const QVariant& data) override;
    void exit() override;

private:
    IFacade* mainRef;
    DisplayObject* displayRef;
    QPointer<DisplayObject> _background;
};
