#pragma once

#include "app/state/IState.h"

#include <QPointer>

class IFacade;
class DisplayObject;

// The first screen: the service's backdrop, then the sign-in form.
class LoginState : public IState
{
    Q_OBJECT
public:
    LoginState(IFacade* facade, DisplayObject* display);

    void enter(const QVariant& data) override;
    void exit() override;

    // Shared with the later screens, made on first need and kept for the run.
    static inline QPointer<DisplayObject> bg;
    static inline QPointer<DisplayObject> light;
    static inline QPointer<DisplayObject> fisherman;
    static inline QPointer<DisplayObject> fishinglogo;

private:
    IFacade* mainRef;
    DisplayObject* displayRef;
};
