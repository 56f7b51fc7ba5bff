#include "app/state/SignOut.h"

#include "app/proxy/ProxyPusher.h"
#include "app/state/DataState.h"
#include "app/state/IFacade.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "ui/dialog/PopUpView.h"

void SignOut::dropSession()
{
    AppConfig::HASH_KEY.clear();
    DataState::reset();
    // A push connection opened for the user who leaves.
    ProxyPusher::dropPrepared();
    EnterDialog::isReserve = 0;
    KeyState::clear();
    FishingTimer* countdown = FishingTimer::getInstance();
    countdown->stopTimer();
    countdown->setType(QString());
}

void SignOut::toLoginForm(IFacade* facade, DisplayObject* display)
{
    dropSession();
    if (DisplayObject* logo = LoginState::fishinglogo) {
        // Scaled before it is centred by its size: a screen 1000 wide and a logo 300 wide give x =
        // 350.
        logo->setScaleXY(AppConfig::scaleFactor);
        logo->placeBoundsAt(int((AppConfig::appWidth - logo->width()) / 2),
                            int((AppConfig::appHeight - logo->height()) / 2));
    }
    facade->setCurrentState(new LoginState(facade, display));
    // After the switch: what the screen left was its own, and nothing it
    // would do on their closing reaches it any more.
    if (PopUpView* open = PopUpView::openPopUp())
        open->close();
    if (Alert::isShown())
        Alert::close();
}
