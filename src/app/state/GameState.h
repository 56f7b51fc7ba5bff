#pragma once

#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ProxyRequester.h"
#include "app/socket/SocketControl.h"
#include "app/state/CommandLoop.h"
#include "app/state/IState.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/ChatView.h"
#include "app/view/GameBackdrop.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "ui/dialog/PopUpView.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

class DisplayObject;
class IFacade;
struct DialogEvent;

// The fishing screen. It is built around the rod's live video once the first
// picture stands, keeps the rod's status in step with the service (pushes on the
// rod's channel lead to status checks), sells, reserves and prolongs fishing
// time through the entry and buy dialogs, and while a period runs it opens the
// rod-control socket and turns held controls into command packets every
// PASS_DELAY ms.
//
// Order on entering: backdrop, logo, push connection, preloader, video. The
// screen itself (frame, logo in the video's corner, leaves, panels, statistics
// poll) is built on the first "position_setted"; a status answer that arrives
// before that is kept and applied then. exit() takes every part down (see
// ScreenParts.h), so nothing that answers later reaches the screen.
//
// The handlers below are the screen's events, one each. What a status or a
// purchase answer leads to is decided by PurchaseFlow.
//
// The panels plug in at fixed places; each is made here and taken down with
// takeDown():
//   chatView       made in buildScreen(); onCommonMessage() and
//                  onOperatorMessage() hand it their lines;
//   userInfoPanel  made in buildScreen(); its "prolong" leads to prolong();
//                  onStatistic() hands it the figures and the countdown,
//                  onPurchaseAnswer() the new balance;
//   toolsPanel     made in beginFishing(), given userInfoPanel; taken down in
//                  stopFishing().
// exit() takes all three down right after the video; showEnterDialog() keeps
// chatView and userInfoPanel above the dialog's shade.
class GameState : public IState
{
    Q_OBJECT
public:
    GameState(IFacade* facade, DisplayObject* display);
    ~GameState() override;

    void enter(const QVariant& data) override;
    void exit() override;

    // The user accepted the offer to prolong the running period.
    void prolong();

    // For tests.
    bool fishing() const { return isFishing; }
    bool screenBuilt() const { return _built; }
    const QString& ticket() const { return _guid; }
    EnterDialog* entryDialog() const { return enterDialog; }
    BuyFishingDialog* buyDialog() const { return buyFishing; }
    ArrowsView* arrows() const { return arrowView; }
    SocketControl* socket() const { return skContol; }
    int reserveMark() const { return isReserve; }
    int prolongMark() const { return isProlong; }
    ProxyPusher* pusher() const { return pusherProxy; }
    // Each reports finished() once an answer has been handled.
    ProxyLayer* statusRequests() const { return statusController; }
    ProxyLayer* priceRequests() const { return dialogProxyController; }
    ProxyLayer* purchaseRequests() const { return fishingController; }
    UserInfoPanel* infoPanel() const { return userInfoPanel; }
    ChatView* chat() const { return chatView; }

private:
    // The video stands.
    void onPositionSetted();
    void buildScreen();
    void takeOverFishingOrShowDialog();

    // Push.
    void onPusherConnected();
    void onCommonMessage(const QJsonObject& data);
    void onOperatorMessage(const QJsonObject& data);
    void updateStatus();

    // Status.
    void onStatusAnswer(const QString& body);
    void applyStatus(const QJsonObject& answer);

    // Buying.
    void showEnterDialog();
    // A panel that must stay in use while the dialog is up goes above its shade.
    void keepAbovePopUp(DisplayObject* part);
    void closeDialog();
    void onEnterDialogPressed();
    void requestPrices();
    void onPricesAnswer(const QString& body);
    void onBuyDialogEvent(const DialogEvent& event);
    void onPurchaseAnswer(const QString& body);
    void endPurchaseFlow();

    // Fishing.
    void beginFishing(const QString& ticket);
    void initSocket();
    void onSocketOpen();
    void onSocketClose();
    void sendCommand(int command);
    void stopFishing();

    // Statistics.
    void onStatistic(const QString& body);

    QString rodChannel() const;

    IFacade* mainRef;
    DisplayObject* displayRef;

    bool isFishing = false;
    int isReserve = 0;
    int isProlong = 0;
    QString _guid;
    unsigned _devid = 0;

    QPointer<ProxyRequester> statistic;
    QPointer<ProxyController> fishingController;
    QPointer<ProxyController> statusController;
    QPointer<ProxyController> dialogProxyController;
    QPointer<ProxyPusher> pusherProxy;
    QPointer<SocketControl> skContol;
    QPointer<CommandLoop> keyTimer;
    QPointer<VideoDisplay> vd;
    QPointer<ArrowsView> arrowView;
    QPointer<ChatView> chatView;
    QPointer<UserInfoPanel> userInfoPanel;
    QPointer<EnterDialog> enterDialog;
    QPointer<BuyFishingDialog> buyFishing;
    QPointer<PopUpView> popUpView;

    QPointer<GameBackdrop> _backdrop;
    QString _ticketChannel; // the operator channel subscribed, if any
    bool _built = false;
    bool _awaitingPrices = false;
    bool _awaitingPurchase = false;
    std::optional<QJsonObject> _earlyStatus;
};
