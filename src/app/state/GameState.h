#pragma once

#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ProxyRequester.h"
#include "app/socket/SocketControl.h"
#include "app/state/IState.h"
#include "app/state/PeriodEndNotice.h"
#include "app/state/RodLink.h"
#include "app/state/SignOutQuestion.h"
#include "app/state/StatusRequester.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/ChatView.h"
#include "app/view/ClipControl.h"
#include "app/view/GameBackdrop.h"
#include "app/view/ToolsPanel.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "ui/dialog/PopUpView.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class ScreenAwake;
class UIButton;
class UIFormKeys;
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
// One purchase per intent. Each press of the entry dialog and each
// prolongation asked for begins a purchase flow (price list, buy dialog,
// purchase) with its marks (isReserve, isProlong); a purchase's answer is read
// with the marks it went out with and clears the live ones only while they are
// still its flow's. While a flow is under way the panel's "prolong" and the
// offer's wait, and a prolongation asked for meanwhile is ignored. A purchase
// that answered (anything but a refusal) supersedes the status asked before it
// (StatusRequester::supersede): that status's word is older than the period
// the purchase began, prolonged or reserved.
//
// The screen shows only what the service has. The rod's status is asked
// (StatusRequester: one request on its way at a time, asked again with
// back-off until an answer can be read) on each "change_status" push, each
// time the push connection has come back (pushes sent meanwhile are lost),
// when it is lost during a period, when the countdown finds the process was
// stopped (a tick more than FishingTimer::LATE_MS late, which also asks for
// the statistics), and when a statistics answer during a period has no period
// in it. During a period the push connection is watched more closely than the
// protocol's keep-alive does (PUSH_IDLE_MS, PUSH_PONG_MS), so that a path that
// went silent, or a connection that opens and is never established, is found
// in seconds; and for as long as the rod's channel is not heard (lost, being
// made again, never established) the status is asked every
// StatusRequester::POLL_MS, so that the period's end is seen within seconds
// whatever the push connection does.
//
// A paid period keeps its rod connection (RodLink): one that breaks or cannot be made is
// made again with back-off for as long as the period runs (isFishing is true
// only while the connection is open, being made or waiting for its next
// attempt). The rod's status is asked at the first break; once the service's
// word (or its silence) says the period goes on, the user is told of the fault
// by a toast, and the controls stay on the screen under a mark for as long as
// it lasts (what is held meanwhile moves the rod as soon as the link is back),
// and told again when the controls are back.
//
// A period's end that the service tells (a status saying free, busy or
// waiting while fishing: the clock's zero and the operator's end both come
// to that) is told to the user by PeriodEndNotice, over the entry dialog.
// Every status answer that changes the rod's status asks for the statistics
// at once (through the poll's gate: a burst costs two requests), so the
// panel's figures follow the service.
//
// The user info panel's sign-out leaves for the login form (SignOut), the
// screen taken down as exit() does; during a period the user is asked first.
//
// The panels plug in at fixed places; each is made here and taken down with
// takeDown():
//   chatView       made in buildScreen(); onCommonMessage() and
//                  onOperatorMessage() hand it their lines;
//   userInfoPanel  made in buildScreen(); its "prolong" leads to prolong();
//                  onStatistic() hands it the figures and the countdown,
//                  onPurchaseAnswer() the new balance;
//   toolsPanel     made in beginFishing(), given userInfoPanel; taken down in
//                  stopFishing() and in exit().
// exit() takes chatView and userInfoPanel down right after the video;
// showEnterDialog() keeps them above the dialog's shade. Tab goes through the
// panels' buttons (tabStops()) in one round with the chat's and a dialog's.
class GameState : public IState
{
    Q_OBJECT
public:
    GameState(IFacade* facade, DisplayObject* display);
    ~GameState() override;

    static constexpr unsigned ROD_LOST_TOAST_MS = 3000;
    // During a period: a ping after this long without a push, and the push
    // connection given up when no answer comes within PUSH_PONG_MS.
    static constexpr int PUSH_IDLE_MS = 10000;
    static constexpr int PUSH_PONG_MS = 5000;

    void enter(const QVariant& data) override;
    void exit() override;

    // The user accepted the offer to prolong the running period.
    void prolong();

    // For tests.
    bool fishing() const { return isFishing; }
    // The rod connection of the running period is being made again.
    bool reconnectingRod() const { return _rodLink && _rodLink->isLost(); }
    bool screenBuilt() const { return _built; }
    const QString& ticket() const { return _guid; }
    EnterDialog* entryDialog() const { return enterDialog; }
    BuyFishingDialog* buyDialog() const { return buyFishing; }
    ArrowsView* arrows() const { return arrowView; }
    SocketControl* socket() const { return _rodLink ? _rodLink->socket() : nullptr; }
    int reserveMark() const { return isReserve; }
    int prolongMark() const { return isProlong; }
    ProxyPusher* pusher() const { return pusherProxy; }
    VideoDisplay* video() const { return vd; }
    // Reports finished() once an answer has been handled.
    ProxyLayer* statusRequests() const { return _status ? _status->requests() : nullptr; }
    StatusRequester* status() const { return _status; }
    UserInfoPanel* infoPanel() const { return userInfoPanel; }
    ToolsPanel* tools() const { return toolsPanel; }
    // The panels' buttons, in the order the keyboard goes through them: the
    // info panel's, the chat button, the tools panel's (those a tap cannot
    // reach are passed over).
    static QList<UIButton*> tabStops(const UserInfoPanel* userInfoPanel, const ChatView* chatView,
                                     const ToolsPanel* toolsPanel);
    ChatView* chat() const { return chatView; }
    ClipControl* clipControl() const { return _clipControl; }
    PeriodEndNotice* endNotice() const { return _endNotice; }
    SignOutQuestion* signOutQuestion() const { return _signOutQuestion; }

Q_SIGNALS:
    // A price list's or a purchase's answer, or its failure, has been handled.
    void pricesHandled();
    void purchaseHandled();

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
    // The status is polled while a period runs without the rod's pushes.
    void followPushPath();

    // Status.
    void onStatusAnswer(const QJsonObject& answer);
    void onStatusFailed();
    void applyStatus(const QJsonObject& answer);
    // The countdown came late: the process was stopped or the phone slept.
    void onClockLate();
    // The countdown of the period fished reached zero: the service's word ends it.
    void onClockTick();
    // The rod's status changed: the panel's figures are asked for at once.
    void refreshFigures();

    // Buying.
    void showEnterDialog();
    // A panel that must stay in use while the dialog is up goes above its shade.
    void keepAbovePopUp(DisplayObject* part);
    void closeDialog();
    void onEnterDialogPressed();
    void requestPrices();
    void onPricesAnswer(const QString& body);
    void onBuyDialogEvent(const DialogEvent& event);
    // The marks a purchase flow goes with, and which flow it is: each press of
    // the entry dialog and each prolongation asked for begins one.
    struct Bought
    {
        int reserve = 0;
        int prolong = 0;
        int flow = 0;
    };
    Bought flowUnderWay() const { return {isReserve, isProlong, _flow}; }
    void beginPurchaseFlow(int reserve, int prolong);
    void buy(const QString& priceId);
    void onPurchaseAnswer(ProxyController* request, Bought bought, const QString& body);
    // A price list or a purchase is on its way.
    bool buying() const;
    // The panel shows whether a purchase flow is under way.
    void showPurchaseUnderWay();
    // The flow has ended without a purchase that went through; a flow begun
    // since keeps its marks and its dialog.
    void endPurchaseFlow(const Bought& flow);
    // The user answered the offer to prolong by declining it.
    void onOfferDeclined();
    // The entry dialog, unless the screen fishes or a dialog or a purchase is
    // under way: a screen never stays with nothing to press.
    void showDialogIfNone();

    // Fishing.
    void beginFishing(const QString& ticket);
    void onRodOpen();
    // The rod connection of a running period broke or could not be made.
    void onRodLost();
    void tellRodLost();
    void showToast(const QString& text, unsigned delayMs);
    void stopFishing();
    // The service ended the period with this ticket.
    void onPeriodOver(const QString& ticket);

    // Signing out.
    void onSignOutAsked();
    void signOut();

    // Statistics.
    void onStatistic(const QString& body);
    void onChatHistory(const QString& body);
    // A clip of the picture, asked for by the user or by itself at a take-off.
    void saveClip(bool byItself);
    void showToast(const QString& text);

    QString rodChannel() const;

    IFacade* mainRef;
    DisplayObject* displayRef;

    bool isFishing = false;
    int isReserve = 0;
    int isProlong = 0;
    // The purchase flow begun last.
    int _flow = 0;
    QString _guid;
    unsigned _devid = 0;

    QPointer<ProxyRequester> statistic;
    QPointer<StatusRequester> _status;
    // The price list asked for, while on its way.
    QPointer<ProxyController> dialogProxyController;
    // The purchases on their way, one request object each.
    QList<QPointer<ProxyController>> _purchases;
    QPointer<ProxyPusher> pusherProxy;
    // The period's rod-control socket and command loop (its skContol and keyTimer).
    QPointer<RodLink> _rodLink;
    // The screen stays on while a paid period runs.
    QPointer<ScreenAwake> _awake;
    QPointer<VideoDisplay> vd;
    QPointer<ArrowsView> arrowView;
    QPointer<ChatView> chatView;
    QPointer<UserInfoPanel> userInfoPanel;
    QPointer<ToolsPanel> toolsPanel;
    QPointer<UIFormKeys> _keys;
    QPointer<EnterDialog> enterDialog;
    QPointer<BuyFishingDialog> buyFishing;
    QPointer<PopUpView> popUpView;

    QPointer<GameBackdrop> _backdrop;
    QPointer<PeriodEndNotice> _endNotice;
    QPointer<SignOutQuestion> _signOutQuestion;
    // The operator channels subscribed, one per period begun on this screen.
    QStringList _ticketChannels;
    bool _rodLostTold = false;
    bool _built = false;
    std::optional<QJsonObject> _earlyStatus;
    // Asked as the screen opens; kept until the panels they fill are built.
    QPointer<ProxyController> _chatHistory;
    QPointer<ClipControl> _clipControl;
    std::optional<QString> _earlyHistory;
    std::optional<QJsonObject> _earlyStatistics;
};
