#pragma once

#include "app/proxy/ProxyController.h"
#include "app/state/IState.h"
#include "ui/buttons/UIButton.h"

#include <QPointer>

class DisplayObject;
class IFacade;

// The step between sign-in and the fishing screen: one button that asks the
// service for a rod. The service chooses the rod; its record goes to
// DataState::roddata and the fishing screen follows.
class ChoosePlaceState : public IState
{
    Q_OBJECT
public:
    ChoosePlaceState(IFacade* facade, DisplayObject* display);
    ~ChoosePlaceState() override;

    void enter(const QVariant& data) override;
    void exit() override;

    UIButton* button() const { return chooseFishingButton; }
    // For tests: reports finished() once an answer has been handled.
    ProxyLayer* requests() const { return _proxy; }

private:
    void createGui();
    void destroyGui();
    void onClickChooseFishingButtonHandler();
    void onProxyHandler(const QString& body);
    void onProxyFailHandler(const QString& error);

    IFacade* mainRef;
    DisplayObject* displayRef;
    QPointer<UIButton> chooseFishingButton;
    QPointer<ProxyController> _proxy;
    // A request is out: further taps wait for its answer, so only one switch happens.
    bool _waiting = false;
};
