#pragma once

#include "app/proxy/ProxyController.h"
#include "app/state/IState.h"
#include "app/view/UserCard.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIFormKeys.h"

#include <QPointer>

class DisplayObject;
class IFacade;

// The step between sign-in and the fishing screen: one button that asks the
// service for a rod. The service chooses the rod; its record goes to
// DataState::roddata and the fishing screen follows. Above the button the
// signed-in user (UserCard), under it a link that signs out (SignOut), back
// to the login form with the sign-in backdrop left in place.
class ChoosePlaceState : public IState
{
    Q_OBJECT
public:
    // Design units: the user card above the button, the sign-out link under it.
    static constexpr double CARD_GAP = 16;
    static constexpr double SIGNOUT_GAP = 14;

    ChoosePlaceState(IFacade* facade, DisplayObject* display);
    ~ChoosePlaceState() override;

    void enter(const QVariant& data) override;
    void exit() override;

    UIButton* button() const { return chooseFishingButton; }
    UIButton* signOutButton() const { return _signOut; }
    UserCard* userCard() const { return _card; }
    // For tests: the rod's request, while on its way.
    ProxyLayer* requests() const { return _request; }

Q_SIGNALS:
    // The rod's answer, or its failure, has been handled (the fishing screen
    // may have taken over).
    void answerHandled();

private:
    void createGui();
    void destroyGui();
    void onClickChooseFishingButtonHandler();
    void onSignOutClicked();
    void onProxyHandler(const QString& body);
    void onProxyFailHandler(const ProxyLayer::Failure& failure);

    IFacade* mainRef;
    DisplayObject* displayRef;
    QPointer<UIButton> chooseFishingButton;
    // The rod asked for, while on its way.
    QPointer<ProxyController> _request;
    QPointer<UserCard> _card;
    QPointer<UIButton> _signOut;
    // Tab reaches both buttons on a desktop.
    QPointer<UIFormKeys> _keys;
    // Back to the login form: the sign-in backdrop stays for it.
    bool _keepBackdrop = false;
};
