#include "app/state/GameState.h"

#include "app/events/DialogEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/state/DataState.h"
#include "app/state/LoginState.h"
#include "app/state/PurchaseFlow.h"
#include "app/state/SignOut.h"
#include "app/timer/FishingTimer.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "layout/GameLayout.h"
#include "platform/display/ScreenParts.h"
#include "platform/power/ScreenAwake.h"
#include "ui/dialog/ToastView.h"
#include "ui/text/UIFormKeys.h"

#include <QDir>

#include <memory>

namespace {

QString rodNumber(const QJsonObject& rod)
{
    return ServiceAnswer::text(rod, QStringLiteral("rod_id"));
}

// The device byte of the command packets: the rod number's low 8 bits.
unsigned deviceNumber(const QJsonObject& rod)
{
    return unsigned(rodNumber(rod).toULongLong() & 0xFFu);
}

} // namespace

GameState::GameState(IFacade* facade, DisplayObject* display) : mainRef(facade), displayRef(display)
{
}

GameState::~GameState() = default;

QString GameState::rodChannel() const
{
    return QStringLiteral("rod") + rodNumber(DataState::roddata);
}

void GameState::enter(const QVariant&)
{
    _backdrop = new GameBackdrop(displayRef, LoginState::fishinglogo, this);
    const QString stream = ServiceAnswer::text(DataState::roddata, QStringLiteral("stream_name"));
    if (!stream.isEmpty())
        AppConfig::STREAM_NAME = stream;

    auto log = [](const QString& e) { Console::msg(QStringLiteral("GameState: ") + e); };
    _status = new StatusRequester([] { return rodNumber(DataState::roddata); }, this);
    connect(_status, &StatusRequester::answered, this, &GameState::onStatusAnswer);
    connect(_status, &StatusRequester::failed, this, &GameState::onStatusFailed);
    statistic = new ProxyRequester([this](const QString& b) { onStatistic(b); }, log, this);
    // The figures and the chat's history are asked now, not once the first
    // picture stands: on a phone's link that is seconds later.
    statistic->startTimer(AppConfig::getOnlineUrl(), {}, GameLayout::STATISTIC_INTERVAL);
    _chatHistory = new ProxyController([this](const QString& b) { onChatHistory(b); }, log, this);
    _chatHistory->getHistoryCommonChat(ChatView::HISTORY_LIMIT);
    _rodLink = new RodLink(this);
    connect(_rodLink, &RodLink::opened, this, &GameState::onRodOpen);
    connect(_rodLink, &RodLink::lost, this, &GameState::onRodLost);
    _awake = new ScreenAwake(this);

    auto pushed = [this](const QString&) { onPusherConnected(); };
    auto pushFailed = [](const QString& e) {
        Console::msg(vessaraPush(), QStringLiteral("GameState: ") + e);
    };
    // The connection opened at sign-in, when there is one.
    pusherProxy = ProxyPusher::takePrepared(AppConfig::PUSHER_OPTIONS);
    if (pusherProxy) {
        pusherProxy->setParent(this);
        pusherProxy->adopt(pushed, pushFailed);
    } else {
        pusherProxy = new ProxyPusher(pushed, pushFailed, AppConfig::PUSHER_OPTIONS, this);
    }
    // Whatever the service pushed while the connection was down is lost: its
    // word on the rod is asked for again once the rod's channel is back.
    connect(pusherProxy, &ProxyPusher::resubscribed, this, [this](const QString& channel) {
        if (channel == rodChannel())
            updateStatus();
    });
    // The period may end while the connection is down, and it may stay down.
    connect(pusherProxy, &ProxyPusher::connectionLost, this, [this] {
        if (isFishing)
            updateStatus();
        followPushPath();
    });
    connect(pusherProxy, &ProxyPusher::listening, this, [this](const QString& channel) {
        if (channel == rodChannel())
            followPushPath();
    });
    connect(FishingTimer::getInstance(), &FishingTimer::stepLate, this, &GameState::onClockLate);
    connect(FishingTimer::getInstance(), &FishingTimer::tick, this, &GameState::onClockTick);
    _endNotice = new PeriodEndNotice(displayRef, this);
    _signOutQuestion = new SignOutQuestion(displayRef, this);
    connect(_signOutQuestion, &SignOutQuestion::signOut, this, &GameState::signOut);
    connect(_signOutQuestion, &SignOutQuestion::stayed, this, &GameState::showDialogIfNone);

    vd = new VideoDisplay(displayRef, VideoDisplay::CONNECT_TIMEOUT_MS, this);
    connect(vd, &VideoDisplay::positionSetted, this, &GameState::onPositionSetted);
}

// --- The video stands --------------------------------------------------------

void GameState::onPositionSetted()
{
    // The first picture builds the screen; later size changes only move the video.
    disconnect(vd, &VideoDisplay::positionSetted, this, &GameState::onPositionSetted);
    buildScreen();
    if (_earlyStatus) {
        // The service spoke before the picture stood: its word is newer than the
        // rod record the screen was entered with.
        const QJsonObject answer = *_earlyStatus;
        _earlyStatus.reset();
        applyStatus(answer);
        return;
    }
    takeOverFishingOrShowDialog();
}

void GameState::buildScreen()
{
    _backdrop->build(vd->view());
    chatView = new ChatView(displayRef, this, false);
    if (_earlyHistory) {
        chatView->takeHistory(*_earlyHistory);
        _earlyHistory.reset();
    }
    userInfoPanel = new UserInfoPanel(displayRef, this);
    if (_earlyStatistics) {
        userInfoPanel->updateData(*_earlyStatistics);
        _earlyStatistics.reset();
    }
    _clipControl = new ClipControl(displayRef, this);
    connect(_clipControl, &ClipControl::saveAsked, this, [this] { saveClip(false); });
    connect(vd, &VideoDisplay::clipSaved, this, [this](const QString& path) {
        showToast(LangObj::fill(LangObj::get(QStringLiteral("and_clip_saved")),
                                QDir::toNativeSeparators(path)));
    });
    connect(vd, &VideoDisplay::clipFailed, this, [this](const QString& folder) {
        showToast(LangObj::fill(LangObj::get(QStringLiteral("and_clip_failed")),
                                QDir::toNativeSeparators(folder)));
    });
    connect(userInfoPanel, &UserInfoPanel::prolong, this, &GameState::prolong);
    connect(userInfoPanel, &UserInfoPanel::declined, this, &GameState::onOfferDeclined);
    connect(userInfoPanel, &UserInfoPanel::signOut, this, &GameState::onSignOutAsked);
    _keys = new UIFormKeys([this] { return tabStops(userInfoPanel, chatView, toolsPanel); },
                           displayRef->stage(), this);
    _built = true;
}

QList<UIButton*> GameState::tabStops(const UserInfoPanel* userInfoPanel, const ChatView* chatView,
                                     const ToolsPanel* toolsPanel)
{
    QList<UIButton*> out;
    if (userInfoPanel)
        out << userInfoPanel->signOutButton() << userInfoPanel->arrow()
            << userInfoPanel->prolongControl();
    if (chatView)
        out << chatView->chatButton();
    if (toolsPanel) {
        out << toolsPanel->arrow();
        for (ToolsPanel::Tool tool :
             {ToolsPanel::LureTool, ToolsPanel::BaitTool, ToolsPanel::DepthTool,
              ToolsPanel::TakeOffTool, ToolsPanel::OperatorTool})
            out << toolsPanel->button(tool);
    }
    return out;
}

void GameState::takeOverFishingOrShowDialog()
{
    const QJsonObject& rod = DataState::roddata;
    const QString guid = ServiceAnswer::text(rod, QStringLiteral("guid"));
    if (ServiceAnswer::text(rod, QStringLiteral("rstatus")) == EnterDialog::ACTIVE &&
        !guid.isEmpty())
        beginFishing(guid);
    else
        showEnterDialog();
}

// --- Push --------------------------------------------------------------------

void GameState::onPusherConnected()
{
    pusherProxy->subscribeChannel(AppConfig::COMMONCHAT_CHANNEL, ProxyPusher::PUSHER_MSG, this,
                                  [this](const QJsonObject& d) { onCommonMessage(d); });
    pusherProxy->subscribeChannel(rodChannel(), ProxyPusher::PUSHER_CHANGE_STATE, this,
                                  [this](const QJsonObject&) { updateStatus(); });
}

void GameState::onCommonMessage(const QJsonObject& data)
{
    // Lines pushed before the screen stands come with the chat's history.
    if (chatView)
        chatView->showNewMessage(ServiceAnswer::text(data, QStringLiteral("msg")), ChatView::COMMON,
                                 data.value(QStringLiteral("ctime")));
}

void GameState::onOperatorMessage(const QJsonObject& data)
{
    if (chatView)
        chatView->showNewMessage(ServiceAnswer::text(data, QStringLiteral("msg")),
                                 ChatView::OPERATOR, data.value(QStringLiteral("ctime")));
}

void GameState::updateStatus()
{
    _status->ask();
}

void GameState::followPushPath()
{
    // Without the rod's pushes nothing would tell the screen that the period
    // ended: the service is asked every few seconds until they arrive again.
    if (_status)
        _status->poll(
            isFishing && !pusherProxy->isListening(rodChannel()) ? StatusRequester::POLL_MS : 0);
}

// --- Status ------------------------------------------------------------------

void GameState::onStatusAnswer(const QJsonObject& answer)
{
    if (!_built) {
        _earlyStatus = answer;
        return;
    }
    applyStatus(answer);
}

void GameState::applyStatus(const QJsonObject& answer)
{
    using Step = PurchaseFlow::StatusStep;
    const PurchaseFlow::Screen screen{isFishing, enterDialog || buyFishing, buying(),
                                      isFishing ? _guid : QString()};
    const Step step = PurchaseFlow::afterStatus(answer, DataState::roddata, screen);
    const bool changed =
        ServiceAnswer::succeeded(answer) && PurchaseFlow::changesStatus(DataState::roddata, answer);
    if (ServiceAnswer::succeeded(answer))
        DataState::roddata = PurchaseFlow::withStatus(DataState::roddata, answer);
    switch (step) {
    case Step::Nothing:
        break;
    case Step::ShowEntryDialog:
        showEnterDialog();
        break;
    case Step::BeginFishing:
        closeDialog();
        beginFishing(ServiceAnswer::text(answer, QStringLiteral("guid")));
        break;
    case Step::StopFishing: {
        // The socket, the controls and the tools go before the dialog comes up.
        const QString ended = _guid;
        stopFishing();
        // A refusal says nothing about the period; a status word says it is over.
        if (ServiceAnswer::succeeded(answer))
            onPeriodOver(ended);
        break;
    }
    }
    // Fishing that begins asks for its figures itself.
    if (changed && step != Step::BeginFishing)
        refreshFigures();
    // The service says the period goes on while its rod connection is down.
    if (isFishing && _rodLink->isLost())
        tellRodLost();
}

void GameState::onStatusFailed()
{
    // Nobody can tell whether the period goes on (the status is asked again):
    // the rod connection is still brought back, and the user is told why the
    // rod does not move.
    if (isFishing && _rodLink->isLost())
        tellRodLost();
}

void GameState::onClockLate()
{
    if (!_built)
        return;
    Console::msg(QStringLiteral("GameState: the clock came late; asking the service"));
    updateStatus();
    statistic->sendTimer(AppConfig::getOnlineUrl());
}

void GameState::onClockTick()
{
    const FishingTimer* countdown = FishingTimer::getInstance();
    if (isFishing && countdown->type() == FishingTimer::CATCH && countdown->t() == 0)
        updateStatus();
}

void GameState::refreshFigures()
{
    if (_built)
        statistic->sendTimer(AppConfig::getOnlineUrl());
}

// --- Buying ------------------------------------------------------------------

void GameState::showEnterDialog()
{
    closeDialog();
    // The price list asked for by the dialog replaced is not shown.
    takeDown(dialogProxyController);
    showPurchaseUnderWay();
    auto* dialog = new EnterDialog(DataState::roddata);
    dialog->setScaleXY(AppConfig::scaleFactor);
    connect(dialog, &EnterDialog::pressed, this, &GameState::onEnterDialogPressed);
    // An invisible shade: the video stays in view, but the controls under it take
    // no taps while the dialog is up.
    popUpView =
        PopUpView::show(displayRef, dialog, DialogStyle::modalDialog(DialogStyle::CLEAR_SHADE));
    enterDialog = dialog;
    if (chatView)
        keepAbovePopUp(chatView->displayObject());
    if (userInfoPanel)
        keepAbovePopUp(userInfoPanel->displayObject());
}

void GameState::keepAbovePopUp(DisplayObject* part)
{
    // Right above it, not on top: an alert over the pop-up stays over the part.
    const int popUpAt = popUpView ? displayRef->getChildIndex(popUpView) : -1;
    const int partAt = part ? displayRef->getChildIndex(part) : -1;
    if (popUpAt >= 0 && partAt >= 0 && partAt < popUpAt)
        displayRef->setChildIndex(part, popUpAt);
}

void GameState::closeDialog()
{
    if (enterDialog)
        enterDialog->disconnect(this);
    if (buyFishing)
        buyFishing->disconnect(this);
    if (popUpView)
        popUpView->close();
    popUpView = nullptr;
    enterDialog = nullptr;
    buyFishing = nullptr;
}

void GameState::onEnterDialogPressed()
{
    // The dialog that was pressed decides: its busy form buys a reservation, any
    // other form a period that starts now. Never a prolongation: an offer to
    // prolong may have been cut short by the period's end.
    disconnect(enterDialog, &EnterDialog::pressed, this, &GameState::onEnterDialogPressed);
    beginPurchaseFlow(EnterDialog::isReserve, 0);
}

void GameState::prolong()
{
    if (!isFishing) {
        // The period ended while the offer was up.
        showDialogIfNone();
        return;
    }
    // One purchase per intent: the panel shows the one under way, and a tap
    // that reaches here meanwhile would buy a second period.
    if (buying() || buyFishing) {
        Console::msg(QStringLiteral("GameState: a purchase is under way; prolong ignored"));
        return;
    }
    beginPurchaseFlow(0, 1);
}

void GameState::beginPurchaseFlow(int reserve, int prolong)
{
    ++_flow;
    isReserve = reserve;
    isProlong = prolong;
    requestPrices();
}

void GameState::requestPrices()
{
    // Only the list asked for last is shown.
    takeDown(dialogProxyController);
    // A request that never reached the service is handled like an answer that
    // cannot be read: the user must not be left with a dialog that no longer
    // reacts, or with no dialog at all.
    dialogProxyController = new ProxyController(
        [this](const QString& b) {
            onPricesAnswer(b);
            Q_EMIT pricesHandled();
        },
        [this](const QString& e) {
            Console::msg(QStringLiteral("GameState: ") + e);
            onPricesAnswer(QString());
            Q_EMIT pricesHandled();
        },
        this);
    dialogProxyController->getFishingPrices();
    showPurchaseUnderWay();
}

void GameState::onPricesAnswer(const QString& body)
{
    // Only the request still wanted answers here: one replaced, or dropped as
    // a dialog came up or a period began, has been taken down.
    takeDown(dialogProxyController);
    const auto answer = ServiceAnswer::parse(body);
    if (!answer || !ServiceAnswer::succeeded(*answer)) {
        Console::msg(QStringLiteral("GameState: no price list"));
        // Let the user try again rather than leave a dialog that no longer reacts.
        if (enterDialog)
            connect(enterDialog, &EnterDialog::pressed, this, &GameState::onEnterDialogPressed,
                    Qt::UniqueConnection);
        else
            isProlong = 0;
        showPurchaseUnderWay();
        return;
    }
    closeDialog();
    auto* dialog = new BuyFishingDialog(*answer);
    dialog->setScaleXY(AppConfig::scaleFactor);
    connect(dialog, &BuyFishingDialog::dialogEvent, this, &GameState::onBuyDialogEvent);
    popUpView =
        PopUpView::show(displayRef, dialog, DialogStyle::modalDialog(DialogStyle::DARK_SHADE));
    buyFishing = dialog;
    showPurchaseUnderWay();
}

void GameState::onBuyDialogEvent(const DialogEvent& event)
{
    closeDialog();
    if (event.type == DialogEvent::START_FISHING && !event.result.isEmpty())
        buy(event.result);
    else // Cancelled, or nothing to buy.
        endPurchaseFlow(flowUnderWay());
    showPurchaseUnderWay();
}

void GameState::buy(const QString& priceId)
{
    // Each purchase has a request object of its own, and its answer is read
    // with the marks it went out with, so that each answer is the answer to
    // its own purchase even when a second one (a reservation from a busy form
    // that came up meanwhile) goes out before the first has answered; and
    // that answer leaves the marks of a flow begun since as they are.
    const Bought bought = flowUnderWay();
    auto request = std::make_shared<QPointer<ProxyController>>();
    *request = new ProxyController(
        [this, request, bought](const QString& b) {
            onPurchaseAnswer(*request, bought, b);
            Q_EMIT purchaseHandled();
        },
        // A purchase with no answer may have been carried out: the user is
        // told, and the rod's status, asked for by the unreadable answer's
        // step, settles it. An error answer is no answer either, but the
        // reason the service gave in it is shown as its refusals are.
        [this, request, bought](const ProxyLayer::Failure& f) {
            Console::msg(QStringLiteral("GameState: ") + f.reason);
            onPurchaseAnswer(*request, bought, QString());
            if (f.message.isEmpty())
                Alert::show(LangObj::orConnectionError({}), displayRef, DialogStyle::FONT);
            else
                Alert::show(ServiceAnswer::replaceCoinIcon(f.message), displayRef,
                            DialogStyle::FONT, {}, true, true);
            Q_EMIT purchaseHandled();
        },
        this);
    _purchases.append(*request);
    (*request)->startFishing(rodNumber(DataState::roddata), priceId, ServiceRequests::userPhone(),
                             bought.reserve, bought.prolong);
}

bool GameState::buying() const
{
    if (dialogProxyController)
        return true;
    for (const QPointer<ProxyController>& purchase : _purchases)
        if (purchase)
            return true;
    return false;
}

void GameState::showPurchaseUnderWay()
{
    if (userInfoPanel)
        userInfoPanel->setBuying(buying() || buyFishing);
}

void GameState::endPurchaseFlow(const Bought& flow)
{
    if (flow.flow == _flow) {
        if (!flow.prolong && !isFishing)
            showEnterDialog();
        isProlong = 0;
    }
    showDialogIfNone();
}

void GameState::onOfferDeclined()
{
    showDialogIfNone();
}

void GameState::showDialogIfNone()
{
    if (isFishing || enterDialog || buyFishing || buying() || !_built)
        return;
    showEnterDialog();
}

void GameState::onPurchaseAnswer(ProxyController* request, Bought bought, const QString& body)
{
    using Step = PurchaseFlow::PurchaseStep;
    for (QPointer<ProxyController>& purchase : _purchases)
        if (purchase == request)
            takeDown(purchase);
    _purchases.removeAll(nullptr);
    const PurchaseFlow::Purchase purchase =
        PurchaseFlow::afterPurchase(body, bought.reserve, bought.prolong);
    // A status asked before this answer speaks of the period as it was.
    if (purchase.step != Step::ShowRefusal)
        _status->supersede();
    const std::optional<QJsonObject> answer = ServiceAnswer::parse(body);
    if (purchase.keepAsPlace)
        DataState::placedata = answer.value_or(QJsonObject());
    // Whatever the purchase leads to, the coins are spent. An answer that does
    // not tell the balance leaves the one shown.
    if (answer && ServiceAnswer::succeeded(*answer) && userInfoPanel) {
        const QString left = ServiceAnswer::text(*answer, QStringLiteral("balance"));
        if (!left.isEmpty())
            userInfoPanel->setBalance(left);
    }
    switch (purchase.step) {
    case Step::BeginFishing:
        if (!isFishing)
            beginFishing(purchase.ticket);
        break;
    case Step::RefreshStatistics:
        statistic->sendTimer(AppConfig::ONLINE_URL(), ServiceRequests::onlineParams());
        if (bought.flow == _flow) {
            isProlong = 0;
            isReserve = 0;
        }
        break;
    case Step::AskStatus:
        Console::msg(QStringLiteral("GameState: purchase answered without a ticket"));
        endPurchaseFlow(bought);
        updateStatus();
        break;
    case Step::ShowRefusal: {
        // The alert may outlive this screen: once the screen's parts have been
        // taken down (the backdrop goes last), closing it leads nowhere.
        QPointer<GameBackdrop> screen(_backdrop);
        Alert::show(
            purchase.message, displayRef, DialogStyle::FONT,
            [this, screen, bought] {
                if (screen)
                    endPurchaseFlow(bought);
            },
            true, true);
        break;
    }
    }
    showPurchaseUnderWay();
}

// --- Fishing -----------------------------------------------------------------

void GameState::beginFishing(const QString& ticket)
{
    // A status heard while the purchase was on its way may have brought a dialog
    // up: its shade would keep the paid period's controls from every tap.
    closeDialog();
    takeDown(dialogProxyController);
    showPurchaseUnderWay();
    // What was said of the period before is no longer news.
    _endNotice->dismiss();
    _devid = deviceNumber(DataState::roddata);
    _guid = ticket;
    isFishing = true;
    takeDown(arrowView);
    arrowView = new ArrowsView(displayRef, this);
    // A press moves the rod at once rather than at the loop's next tick.
    connect(arrowView, &ArrowsView::controlPressed, _rodLink, &RodLink::pressed);
    takeDown(toolsPanel);
    toolsPanel = new ToolsPanel(displayRef, userInfoPanel, this);
    // The fish was just landed: the moment is kept.
    connect(toolsPanel, &ToolsPanel::takeOffOrdered, this, [this] { saveClip(true); });
    _rodLostTold = false;
    _awake->hold(LangObj::get(QStringLiteral("and_keep_awake")));
    if (userInfoPanel)
        userInfoPanel->setFishing(true);
    pusherProxy->watchClosely(PUSH_IDLE_MS, PUSH_PONG_MS);
    followPushPath();
    _rodLink->start(ticket, _devid);
    statistic->sendTimer(AppConfig::getOnlineUrl());
    // The operator's channel stays until the screen is left: a line sent just
    // after the period's end still reaches the chat.
    if (!_ticketChannels.contains(ticket)) {
        _ticketChannels.append(ticket);
        pusherProxy->subscribeChannel(ticket, ProxyPusher::PUSHER_MSG, this,
                                      [this](const QJsonObject& d) { onOperatorMessage(d); });
    }
}

void GameState::onRodOpen()
{
    // Still active after an outage: what is held now moves the rod at once.
    arrowView->activateVisualControls();
    arrowView->showLinkLost(false);
    if (_rodLostTold)
        showToast(LangObj::get(QStringLiteral("and_rod_back")), DialogStyle::TOAST_DELAY);
    _rodLostTold = false;
}

void GameState::onRodLost()
{
    // The controls stay and follow what is held; nothing is sent until the
    // link is back. The period may have ended, which also closes its
    // connection: the service's word on the rod decides whether the user hears
    // of a fault.
    updateStatus();
}

void GameState::tellRodLost()
{
    if (_rodLostTold)
        return;
    _rodLostTold = true;
    showToast(LangObj::get(QStringLiteral("and_rod_lost")), ROD_LOST_TOAST_MS);
    // For as long as it lasts; a control pressed meanwhile counts once it is back.
    if (arrowView) {
        arrowView->activateVisualControls();
        arrowView->showLinkLost(true);
    }
}

void GameState::showToast(const QString& text, unsigned delayMs)
{
    ToastView::show(displayRef, text, DialogStyle::toast(delayMs));
}

void GameState::stopFishing()
{
    _rodLink->stop();
    _rodLostTold = false;
    takeDown(arrowView);
    takeDown(toolsPanel);
    _awake->release();
    isFishing = false;
    pusherProxy->watchClosely(0, 0);
    followPushPath();
    if (userInfoPanel)
        userInfoPanel->setFishing(false);
    // The period is over, whatever the clock says: a count left running would
    // offer to prolong it. The next statistics set the clock again.
    FishingTimer* countdown = FishingTimer::getInstance();
    if (countdown->type() == FishingTimer::CATCH)
        countdown->setTime(0);
    showEnterDialog();
}

void GameState::onPeriodOver(const QString& ticket)
{
    _endNotice->show(ticket);
}

// --- Signing out -------------------------------------------------------------

void GameState::onSignOutAsked()
{
    _signOutQuestion->ask(isFishing);
}

void GameState::signOut()
{
    // This screen is left inside the switch, as exit() leaves it.
    SignOut::toLoginForm(mainRef, displayRef);
}

// --- Statistics --------------------------------------------------------------

void GameState::onStatistic(const QString& body)
{
    const auto answer = ServiceAnswer::parse(body);
    if (!answer) {
        Console::msg(QStringLiteral("GameState: statistics unreadable"));
        return;
    }
    if (!ServiceAnswer::succeeded(*answer)) {
        Console::msg(QStringLiteral("GameState: statistics: ") +
                     ServiceAnswer::text(*answer, QStringLiteral("message")));
        if (isFishing)
            updateStatus();
        return;
    }
    if (userInfoPanel)
        userInfoPanel->updateData(*answer);
    else
        _earlyStatistics = *answer;
    _endNotice->onStatistics(*answer);
    // The service keeps no period of this user's, or will not say: its word on
    // the rod decides whether the one fished goes on.
    if (isFishing && !answer->value(QStringLiteral("catch")).isObject())
        updateStatus();
}

void GameState::onChatHistory(const QString& body)
{
    if (chatView)
        chatView->takeHistory(body);
    else
        _earlyHistory = body;
}

// --- Clips -------------------------------------------------------------------

void GameState::saveClip(bool byItself)
{
    if (!vd)
        return;
    switch (vd->saveClip(rodNumber(DataState::roddata))) {
    case VideoDisplay::ClipStart::Started:
        showToast(LangObj::get(QStringLiteral("and_clip_saving")));
        break;
    case VideoDisplay::ClipStart::Busy:
        // The clip being made holds this moment too.
        if (!byItself)
            showToast(LangObj::get(QStringLiteral("and_clip_busy")));
        break;
    case VideoDisplay::ClipStart::NoPicture:
        break;
    }
}

void GameState::showToast(const QString& text)
{
    ToastView::show(displayRef, text, DialogStyle::toast());
}

// --- Leaving -----------------------------------------------------------------

void GameState::exit()
{
    disconnect(FishingTimer::getInstance(), nullptr, this, nullptr);
    takeDown(_keys);
    takeDown(vd);
    takeDown(chatView);
    takeDown(_clipControl);
    takeDown(userInfoPanel);
    pusherProxy->unsubscribeChannel(rodChannel(), ProxyPusher::PUSHER_CHANGE_STATE, this);
    for (const QString& ticket : std::as_const(_ticketChannels))
        pusherProxy->unsubscribeChannel(ticket, ProxyPusher::PUSHER_MSG, this);
    _ticketChannels.clear();
    pusherProxy->unsubscribeChannel(AppConfig::COMMONCHAT_CHANNEL, ProxyPusher::PUSHER_MSG, this);
    takeDown(_awake);
    takeDown(_rodLink);
    takeDown(toolsPanel);
    takeDown(arrowView);
    takeDown(statistic);
    takeDown(_chatHistory);
    closeDialog();
    takeDown(_signOutQuestion);
    takeDown(_endNotice);
    takeDown(pusherProxy);
    for (QPointer<ProxyController>& purchase : _purchases)
        takeDown(purchase);
    _purchases.clear();
    takeDown(_status);
    takeDown(dialogProxyController);
    takeDown(_backdrop);
}
