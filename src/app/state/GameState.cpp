#include "app/state/GameState.h"

#include "app/events/DialogEvent.h"
#include "app/layout/ArrowsLayout.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ProxyRequester.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/socket/SocketControl.h"
#include "app/state/CommandLoop.h"
#include "app/state/DataState.h"
#include "app/state/LoginState.h"
#include "app/video/VideoDisplay.h"
#include "app/view/ArrowsView.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "layout/GameLayout.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/art/Preloader.h"
#include "platform/display/Shape.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/options/UIPopupOptions.h"

namespace {

template <typename T> void takeOff(QPointer<T>& o)
{
    if (!o)
        return;
    if (DisplayObject* parent = o->parentObject())
        parent->removeChild(o);
    o->deleteLater();
    o = nullptr;
}

QString rodNumber(const QJsonObject& rod)
{
    return ServiceAnswer::text(rod, QStringLiteral("rod_id"));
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
    const double sf = AppConfig::scaleFactor;
    if (Picture* bg = Art::create(QStringLiteral("bg"))) {
        displayRef->addChildAt(bg, 0);
        bg->setWidth(AppConfig::appWidth);
        bg->setHeight(AppConfig::appHeight);
        _background = bg;
    }
    if (DisplayObject* logo = LoginState::fishinglogo) {
        logo->setScaleXY(sf);
        logo->placeBoundsAt(int((AppConfig::appWidth - logo->width()) / 2),
                            int((AppConfig::appHeight - logo->height()) / 2));
    }
    const QString stream = ServiceAnswer::text(DataState::roddata, QStringLiteral("stream_name"));
    if (!stream.isEmpty())
        AppConfig::STREAM_NAME = stream;

    auto log = [](const QString& e) { Console::msg(QStringLiteral("GameState: ") + e); };
    // A request that never reached the service is handled like an answer that
    // cannot be read: the user must not be left with a dialog that no longer
    // reacts, or with no dialog at all.
    fishingController = new ProxyController([this](const QString& b) { onPurchaseAnswer(b); },
                                            [this, log](const QString& e) {
                                                log(e);
                                                onPurchaseAnswer(QString());
                                            },
                                            this);
    statusController =
        new ProxyController([this](const QString& b) { onStatusAnswer(b); }, log, this);
    dialogProxyController = new ProxyController([this](const QString& b) { onPricesAnswer(b); },
                                                [this, log](const QString& e) {
                                                    log(e);
                                                    onPricesAnswer(QString());
                                                },
                                                this);
    statistic = new ProxyRequester([this](const QString& b) { onStatistic(b); }, log, this);
    keyTimer = new CommandLoop([this](int command) { sendCommand(command); }, this);

    pusherProxy =
        new ProxyPusher([this](const QString&) { onPusherConnected(); },
                        [](const QString& e) { Console::msg(QStringLiteral("push: ") + e); },
                        AppConfig::PUSHER_OPTIONS, this);

    auto* spinner = new Preloader();
    spinner->setScaleXY(sf);
    displayRef->addChild(spinner);
    spinner->setPos(int(AppConfig::appWidth / 2), int(AppConfig::appHeight / 2));
    _preloader = spinner;

    vd = new VideoDisplay(displayRef, VideoDisplay::CONNECT_TIMEOUT_MS, this);
    connect(vd, &VideoDisplay::positionSetted, this, &GameState::onPositionSetted);
}

// --- Building --------------------------------------------------------------

void GameState::onPositionSetted()
{
    if (_built || _left)
        return;
    disconnect(vd, &VideoDisplay::positionSetted, this, &GameState::onPositionSetted);
    buildScreen();
    _built = true;
    statistic->startTimer(AppConfig::getOnlineUrl(), {}, GameLayout::STATISTIC_INTERVAL);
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
    const double sf = AppConfig::scaleFactor;
    takeOff(_preloader);

    const double border = GameLayout::FRAME_BORDER * sf;
    auto* frame = new Shape();
    frame->fillRect(QRectF(0, 0, AppConfig::videoWidth + 2 * border, AppConfig::appHeight),
                    Qt::white);
    frame->setPos(AppConfig::startX - border, 0);
    frame->setMouseEnabled(false);
    const int videoIndex = vd->view() ? displayRef->getChildIndex(vd->view()) : -1;
    displayRef->addChildAt(frame, videoIndex >= 0 ? videoIndex : AppConfig::VIDEO_INDEX);
    _frame = frame;

    const double videoRight = AppConfig::startX + AppConfig::videoWidth;
    const double padding = ArrowsLayout::paddingBorder * sf;
    if (DisplayObject* logo = LoginState::fishinglogo) {
        logo->setScaleXY(GameLayout::LOGO_SCALE * sf);
        logo->placeBoundsAt(videoRight - padding - logo->width(), padding);
        displayRef->setChildIndex(logo, displayRef->numChildren() - 1);
    }
    const double overhang = GameLayout::LEAF_OVERHANG * sf;
    if (Picture* leaf = Art::create(QStringLiteral("leaf"))) {
        leaf->setScaleXY(GameLayout::LEAF_SCALE * sf);
        leaf->setMouseEnabled(false);
        displayRef->addChild(leaf);
        leaf->placeBoundsAt(AppConfig::startX - overhang, 0);
        _leafLeft = leaf;
    }
    if (Picture* leaf = Art::create(QStringLiteral("leaf"))) {
        leaf->setScaleX(-GameLayout::LEAF_SCALE * sf);
        leaf->setScaleY(GameLayout::LEAF_SCALE * sf);
        leaf->setMouseEnabled(false);
        displayRef->addChild(leaf);
        // Mirrored: its own left edge is drawn at the right.
        const QRectF own = leaf->localBounds();
        leaf->setPos(videoRight + overhang + own.left() * leaf->scaleY(),
                     -own.top() * leaf->scaleY());
        _leafRight = leaf;
    }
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

// --- Push ------------------------------------------------------------------

void GameState::onPusherConnected()
{
    if (_left)
        return;
    pusherProxy->subscribeChannel(AppConfig::COMMONCHAT_CHANNEL, ProxyPusher::PUSHER_MSG, this,
                                  [this](const QJsonObject& d) { onCommonMessage(d); });
    pusherProxy->subscribeChannel(rodChannel(), ProxyPusher::PUSHER_CHANGE_STATE, this,
                                  [this](const QJsonObject&) { updateStatus(); });
}

void GameState::onCommonMessage(const QJsonObject& data)
{
    // The common chat is shown by the chat panel once it is part of this screen.
    Console::msg(QStringLiteral("common chat: ") +
                 ServiceAnswer::text(data, QStringLiteral("msg")));
}

void GameState::onOperatorMessage(const QJsonObject& data)
{
    Console::msg(QStringLiteral("operator: ") + ServiceAnswer::text(data, QStringLiteral("msg")));
}

void GameState::updateStatus()
{
    if (_left)
        return;
    statusController->update_status(rodNumber(DataState::roddata).toInt());
}

// --- Status ----------------------------------------------------------------

void GameState::onStatusAnswer(const QString& body)
{
    if (_left)
        return;
    const auto answer = ServiceAnswer::parse(body);
    if (!answer) {
        Console::msg(QStringLiteral("GameState: status unreadable"));
        return;
    }
    if (!_built) {
        _earlyStatus = *answer;
        return;
    }
    applyStatus(*answer);
}

void GameState::applyStatus(const QJsonObject& answer)
{
    if (!ServiceAnswer::succeeded(answer)) {
        if (isFishing)
            stopFishing();
        else if (!enterDialog && !buyFishing)
            showEnterDialog();
        return;
    }
    QJsonObject& rod = DataState::roddata;
    const QString before = rod.value(QStringLiteral("rstatus")).toVariant().toString();
    const bool changed =
        before != answer.value(QStringLiteral("rstatus")).toVariant().toString() ||
        rod.value(QStringLiteral("rstart")) != answer.value(QStringLiteral("rstart")) ||
        rod.value(QStringLiteral("rend")) != answer.value(QStringLiteral("rend"));
    for (const char* field : {"rstatus", "rstart", "rend"}) {
        const QString key = QString::fromLatin1(field);
        if (answer.contains(key))
            rod.insert(key, answer.value(key));
        else
            rod.remove(key);
    }
    const QString status = ServiceAnswer::text(answer, QStringLiteral("rstatus"));
    const QString guid = ServiceAnswer::text(answer, QStringLiteral("guid"));

    if (status == EnterDialog::ACTIVE && isFishing)
        return;
    if (status == EnterDialog::ACTIVE && !guid.isEmpty()) {
        closeDialog();
        beginFishing(guid);
        return;
    }
    if (isFishing) {
        // Whatever else the rod does now, this user's period is over: the socket,
        // the controls and the tools go before the dialog comes up.
        stopFishing();
        return;
    }
    // Nothing new: keep what the user is looking at (a price list included). While
    // a purchase is on its way, a dialog would offer the same period once more.
    if (!changed && (enterDialog || buyFishing || _awaitingPrices || _awaitingPurchase))
        return;
    showEnterDialog();
}

// --- Buying ----------------------------------------------------------------

void GameState::showEnterDialog()
{
    if (_left)
        return;
    closeDialog();
    _awaitingPrices = false;
    auto* dialog = new EnterDialog(DataState::roddata);
    dialog->setScaleXY(AppConfig::scaleFactor);
    connect(dialog, &EnterDialog::pressed, this, &GameState::onEnterDialogPressed);
    // An invisible shade: the video stays in view, but the controls under it take
    // no taps while the dialog is up.
    const UIPopupOptions options(unsigned(AppConfig::appWidth), unsigned(AppConfig::appHeight),
                                 false, 0, 0, AppConfig::scaleFactor, true);
    popUpView = PopUpView::show(displayRef, dialog, options);
    enterDialog = dialog;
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
    if (!enterDialog || _left)
        return;
    // The dialog that was pressed decides: its busy form buys a reservation, any
    // other form a period that starts now, whatever was pressed before. Never a
    // prolongation: an offer to prolong may have been cut short by the period's end.
    isReserve = enterDialog->form() == EnterDialog::BUSY ? 1 : 0;
    isProlong = 0;
    EnterDialog::isReserve = 0;
    disconnect(enterDialog, &EnterDialog::pressed, this, &GameState::onEnterDialogPressed);
    requestPrices();
}

void GameState::prolong()
{
    if (_left || !isFishing)
        return;
    isProlong = 1;
    isReserve = 0;
    requestPrices();
}

void GameState::requestPrices()
{
    _awaitingPrices = true;
    dialogProxyController->getFishingPrices();
}

void GameState::onPricesAnswer(const QString& body)
{
    if (_left || !_awaitingPrices)
        return;
    _awaitingPrices = false;
    const auto answer = ServiceAnswer::parse(body);
    if (!answer || !ServiceAnswer::succeeded(*answer)) {
        Console::msg(QStringLiteral("GameState: no price list"));
        // Let the user try again rather than leave a dialog that no longer reacts.
        if (enterDialog)
            connect(enterDialog, &EnterDialog::pressed, this, &GameState::onEnterDialogPressed,
                    Qt::UniqueConnection);
        else
            isProlong = 0;
        return;
    }
    closeDialog();
    auto* dialog = new BuyFishingDialog(*answer);
    dialog->setScaleXY(AppConfig::scaleFactor);
    connect(dialog, &BuyFishingDialog::dialogEvent, this, &GameState::onBuyDialogEvent);
    const UIPopupOptions options(unsigned(AppConfig::appWidth), unsigned(AppConfig::appHeight),
                                 false, 0, 0.7, AppConfig::scaleFactor, true);
    popUpView = PopUpView::show(displayRef, dialog, options);
    buyFishing = dialog;
}

void GameState::onBuyDialogEvent(const DialogEvent& event)
{
    if (_left)
        return;
    if (event.type == DialogEvent::START_FISHING && !event.result.isEmpty()) {
        closeDialog();
        _awaitingPurchase = true;
        fishingController->startFishing(rodNumber(DataState::roddata).toInt(), event.result.toInt(),
                                        ServiceRequests::userPhone(), isReserve, isProlong);
        return;
    }
    // Cancelled, or nothing to buy.
    closeDialog();
    endPurchaseFlow();
}

void GameState::endPurchaseFlow()
{
    if (!isProlong && !isFishing)
        showEnterDialog();
    isProlong = 0;
}

void GameState::onPurchaseAnswer(const QString& body)
{
    if (_left)
        return;
    _awaitingPurchase = false;
    const auto answer = ServiceAnswer::parse(body);
    // No ticket from the service: do not leave the user without a way to buy.
    // The purchase may have gone through all the same: the rod's status says
    // so, and begins the paid period rather than offering it again.
    const auto withoutTicket = [this](const char* what) {
        Console::msg(QStringLiteral("GameState: purchase answer ") + QLatin1String(what));
        endPurchaseFlow();
        updateStatus();
    };
    if (!answer) {
        withoutTicket("unreadable");
        return;
    }
    if (ServiceAnswer::succeeded(*answer)) {
        if (!isProlong)
            DataState::placedata = *answer;
        if (!isProlong && !isReserve) {
            const QString guid = ServiceAnswer::text(*answer, QStringLiteral("guid"));
            if (guid.isEmpty()) {
                withoutTicket("without a ticket");
                return;
            }
            if (!isFishing)
                beginFishing(guid);
        } else {
            statistic->sendTimer(AppConfig::ONLINE_URL(), ServiceRequests::onlineParams());
            isProlong = 0;
            isReserve = 0;
        }
        // The new balance goes to the user info panel once it is part of this screen.
        return;
    }
    const QString message = ServiceAnswer::replaceCoinIcon(ServiceAnswer::failureMessage(*answer));
    QPointer<GameState> self(this);
    Alert::show(
        message, displayRef, QStringLiteral("_sans"),
        [self] {
            if (self && !self->_left)
                self->endPurchaseFlow();
        },
        true, true);
}

// --- Fishing ---------------------------------------------------------------

void GameState::beginFishing(const QString& ticket)
{
    // A status heard while the purchase was on its way may have brought a dialog
    // up: its shade would keep the paid period's controls from every tap.
    closeDialog();
    _awaitingPrices = false;
    _devid = unsigned(rodNumber(DataState::roddata).toInt());
    _guid = ticket;
    isFishing = true;
    dropArrows();
    arrowView = new ArrowsView(displayRef, this);
    initSocket();
    statistic->sendTimer(AppConfig::getOnlineUrl());
    _ticketChannel = ticket;
    pusherProxy->subscribeChannel(_ticketChannel, ProxyPusher::PUSHER_MSG, this,
                                  [this](const QJsonObject& d) { onOperatorMessage(d); });
}

void GameState::initSocket()
{
    dropSocket();
    skContol =
        new SocketControl(AppConfig::SERVER, AppConfig::PORT, AppConfig::DOMAIN_POLICY_PATH, this);
    connect(skContol, &SocketControl::socketOpen, this, &GameState::onSocketOpen);
    connect(skContol, &SocketControl::socketClose, this, &GameState::onSocketClose);
    skContol->connect();
}

void GameState::onSocketOpen()
{
    if (_left || !isFishing)
        return;
    if (arrowView)
        arrowView->activateVisualControls();
    skContol->writeByteToSocket({AppConfig::STATUS}, _guid, _devid);
    keyTimer->start();
}

void GameState::onSocketClose()
{
    if (arrowView)
        arrowView->deactivateVisualControls();
    keyTimer->stop();
}

void GameState::sendCommand(int command)
{
    if (skContol && skContol->connected)
        skContol->writeByteToSocket({command}, _guid, _devid);
}

void GameState::dropSocket()
{
    keyTimer->stop();
    if (!skContol)
        return;
    skContol->close();
    skContol->disconnect(this);
    skContol->deleteLater();
    skContol = nullptr;
}

void GameState::dropArrows()
{
    if (!arrowView)
        return;
    arrowView->deactivateVisualControls();
    arrowView->destroy();
    arrowView->deleteLater();
    arrowView = nullptr;
}

void GameState::stopFishing()
{
    dropSocket();
    dropArrows();
    if (!_ticketChannel.isEmpty()) {
        pusherProxy->unsubscribeChannel(_ticketChannel, ProxyPusher::PUSHER_MSG, this);
        _ticketChannel.clear();
    }
    isFishing = false;
    showEnterDialog();
}

// --- Statistics ------------------------------------------------------------

void GameState::onStatistic(const QString& body)
{
    if (_left)
        return;
    const auto answer = ServiceAnswer::parse(body);
    if (!answer) {
        Console::msg(QStringLiteral("GameState: statistics unreadable"));
        return;
    }
    if (!ServiceAnswer::succeeded(*answer)) {
        Console::msg(QStringLiteral("GameState: statistics: ") +
                     ServiceAnswer::text(*answer, QStringLiteral("message")));
        return;
    }
    // The figures and the countdown go to the user info panel once it is part of
    // this screen.
}

// --- Leaving ---------------------------------------------------------------

void GameState::exit()
{
    _left = true;
    if (vd) {
        vd->disconnect(this);
        vd->destroy();
        vd->deleteLater();
        vd = nullptr;
    }
    pusherProxy->unsubscribeChannel(rodChannel(), ProxyPusher::PUSHER_CHANGE_STATE, this);
    if (!_ticketChannel.isEmpty())
        pusherProxy->unsubscribeChannel(_ticketChannel, ProxyPusher::PUSHER_MSG, this);
    pusherProxy->unsubscribeChannel(AppConfig::COMMONCHAT_CHANNEL, ProxyPusher::PUSHER_MSG, this);
    _ticketChannel.clear();
    dropSocket();
    dropArrows();
    keyTimer->stop();
    statistic->stopTimer();
    closeDialog();
    takeOff(_preloader);
    takeOff(_frame);
    takeOff(_leafLeft);
    takeOff(_leafRight);
    takeOff(_background);
}
