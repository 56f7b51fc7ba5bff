#pragma once

#include "app/socket/SocketControl.h"
#include "app/state/IState.h"
#include "app/view/ArrowsView.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "platform/art/Picture.h"
#include "platform/art/Preloader.h"
#include "platform/display/Shape.h"
#include "ui/dialog/PopUpView.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

class CommandLoop;
class DisplayObject;
class IFacade;
class ProxyController;
class ProxyPusher;
class ProxyRequester;
class VideoDisplay;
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
// before that is kept and applied then. Answers that arrive after exit() are
// ignored.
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

private:
    // Building.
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
    void dropSocket();
    void dropArrows();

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

    ProxyRequester* statistic = nullptr;
    ProxyController* fishingController = nullptr;
    ProxyController* statusController = nullptr;
    ProxyController* dialogProxyController = nullptr;
    ProxyPusher* pusherProxy = nullptr;
    QPointer<SocketControl> skContol;
    CommandLoop* keyTimer = nullptr;
    VideoDisplay* vd = nullptr;
    QPointer<ArrowsView> arrowView;
    QPointer<EnterDialog> enterDialog;
    QPointer<BuyFishingDialog> buyFishing;
    QPointer<PopUpView> popUpView;

    QPointer<Picture> _background;
    QPointer<Preloader> _preloader;
    QPointer<Shape> _frame;
    QPointer<Picture> _leafLeft;
    QPointer<Picture> _leafRight;

    QString _ticketChannel; // the operator channel subscribed, if any
    bool _built = false;
    bool _left = false;
    bool _awaitingPrices = false;
    bool _awaitingPurchase = false;
    std::optional<QJsonObject> _earlyStatus;
};
