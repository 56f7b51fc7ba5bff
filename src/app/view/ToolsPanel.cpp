/*
 * Builds a sliding row of five tool buttons and turns their taps into orders to the service. Lure
 * and take-off are sent at once; depth and operator open a dialog whose choice is sent; bait first
 * fetches a price list, then opens its dialog from the answer. Each command has its own request
 * object, whose answers come back labelled with the command and end in a toast or an alert. Lure
 * and take-off share a lock that is set before sending and must be released on every way out:
 * refusal, failure, or the closing of the confirming toast.
 */
#include "app/view/ToolsPanel.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/ControlBuilder.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BaitDialog.h"
#include "app/view/dialog/ChangeDeepDialog.h"
#include "app/view/dialog/OperatorDialog.h"
#include "config/AppConfig.h"
#include "layout/GameLayout.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/ToastView.h"
#include "ui/dialog/options/UIToastOptions.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using L = GameLayout;

// The toasts' widest box before the text wraps, in design units.
constexpr unsigned TOAST_WIDTH = 400;
// Captions shrink to this size before they are cut short.
constexpr int CAPTION_MIN_SIZE = 9;
// The least room between two captions, in the panel's units.
constexpr double CAPTION_GAP = 8;

struct ToolArt
{
    const char* icon;
    const char* captionKey;
};
// In the order of the row, left to right: entry i gives the picture of _buttons[i] and the text of
// _captions[i].
constexpr std::array<ToolArt, 5> TOOLS{{{"tool_lure", "and_lure"},
                                        {"tool_bait", "and_bait"},
                                        {"tool_deep", "and_change_deep"},
                                        {"tool_takeoff", "and_take_fish_off"},
                                        {"tool_operator", "and_op_attention"}}};

void log(const QString& text)
{
    Console::msg(vessaraScreen(), QStringLiteral("ToolsPanel: ") + text);
}

// The answer of an order: a JSON object with its "result". Anything else (an
// error page, a proxy's notice, a body cut short) is no word of the service on
// the order.
bool isOrderAnswer(const std::optional<QJsonObject>& answer)
{
    return answer && answer->contains(QStringLiteral("result"));
}

// The same sum that initPanel() walks through with x: five buttons with four gaps between them. A
// change in the number of tools has to change the 5 and the 4 here as well.
double panelWidth(double arrowWidth)
{
    return L::TOOLPANEL_PADDING + arrowWidth + L::TOOL_BUTTONGAP + 5 * L::TOOLBUTTON_WIDTH +
           4 * L::TOOLARROW_BUTTONGAP + L::TOOLPANEL_PADDING;
}

// The video's right edge on the screen; the screen's when no video is placed.
double videoRight()
{
    // A video that starts at 100 and is 800 wide ends at 900.
    if (AppConfig::videoWidth > 0)
        return double(AppConfig::startX) + AppConfig::videoWidth;
    return AppConfig::appWidth;
}

} // namespace

ToolsPanel::ToolsPanel(DisplayObject* surface, UserInfoPanel* infoPanel, QObject* parent)
    : QObject(parent), _surface(surface), infoPanel(infoPanel),
      popUpOptions(DialogStyle::toolDialog())
{
    // The screen's sizes are held at 0 or more before the cast, since a negative double has no
    // defined value as an unsigned.
    toastOptions = std::make_shared<UIToastOptions>(
        DialogStyle::BACKGROUND, TOAST_WIDTH, unsigned(std::max(0.0, AppConfig::appWidth)),
        unsigned(std::max(0.0, AppConfig::appHeight)), 1500, 0, 0, DialogStyle::FONT,
        DialogStyle::TEXT_COLOR, unsigned(DialogStyle::TEXT_SIZE));
    toastOptions->scaleFactor = AppConfig::scaleFactor;
    // One request object for each command, so that orders of different kinds can be under way
    // together and each answer is known by its command, not by what state says when it arrives.
    for (const QString& command : {GET_BAIT_PRICES, LURE, TAKEFISHOFF, BAIT, CHANGEDEEP, OPERATOR})
        _requests.insert(command, makeRequests(command));
    // The panel is built and placed before it goes on the surface, so it first appears folded or
    // open as layout() left it.
    initPanel();
    if (_surface)
        _surface->addChild(_clip);
}

ToolsPanel::~ToolsPanel()
{
    destroy();
}

ProxyController* ToolsPanel::makeRequests(const QString& command)
{
    return new ProxyController(
        [this, command](const QString& body) { onSuccessHandler(command, body); },
        [this, command](const ProxyLayer::Failure& f) { onFailHandler(command, f); }, this);
}

// --- The panel ---------------------------------------------------------------

void ToolsPanel::initPanel()
{
    auto* clip = new DisplayObject();
    // Everything left of the video's right edge: the panel never shows beyond it.
    clip->setClipRect(QRectF(0, 0, videoRight(), std::max(0.0, AppConfig::appHeight)));
    _clip = clip;
    _panel = new DisplayObject(clip);

    _background = new UIContainer(QStringLiteral("tools_panel_bg"));
    _panel->addChild(_background);

    arrowButton = new UIButton(QStringLiteral("panel_arrow"));
    // Read before the height is set below, as it is the picture's own proportion that must be
    // kept. A picture with no height would divide by zero, so it counts as half as wide as high.
    const double aspect =
        arrowButton->height() > 0 ? arrowButton->width() / arrowButton->height() : 0.5;
    arrowButton->setHeight(L::TOOLARROW_HEIGHT);
    arrowButton->setWidth(L::TOOLARROW_HEIGHT * aspect);
    arrowButton->setPos(L::TOOLPANEL_PADDING, (L::TOOLPANEL_HEIGHT - L::TOOLARROW_HEIGHT) / 2);
    _panel->addChild(arrowButton);
    connect(arrowButton, &DisplayObject::tapped, this, &ToolsPanel::onArrowClickHandler);

    const double buttonY = (L::TOOLPANEL_HEIGHT - L::TOOLBUTTON_WIDTH) / 2 - L::TOOLBUTTON_RAISE;
    const double captionY = buttonY + L::TOOLBUTTON_WIDTH + L::TOOLCAPTION_GAP;
    double x = L::TOOLPANEL_PADDING + arrowButton->width() + L::TOOL_BUTTONGAP;
    for (size_t i = 0; i < TOOLS.size(); ++i) {
        auto* button = new UIButton(QLatin1String(TOOLS[i].icon));
        button->setWidth(L::TOOLBUTTON_WIDTH);
        button->setHeight(L::TOOLBUTTON_WIDTH);
        button->setPos(x, buttonY);
        _panel->addChild(button);
        connect(button, &DisplayObject::tapped, this,
                [this](DisplayObject* target, const QPointF&) { onClickToolsHandler(target); });
        _buttons[i] = button;
        _captions[i] = ControlBuilder::label(QString(), DialogStyle::WHITE, L::TOOLCAPTION_SIZE,
                                             false, _panel);
        // With no limit on the width this only cleans the text and puts it on one line.
        // fitCaptions() needs the full widths of all five before it can choose a size.
        ControlBuilder::fitText(_captions[i], LangObj::get(QLatin1String(TOOLS[i].captionKey)),
                                std::numeric_limits<double>::max());
        x += L::TOOLBUTTON_WIDTH + L::TOOLARROW_BUTTONGAP;
    }
    // Needs the buttons in their places and the captions with their texts, so it comes after the
    // loop.
    fitCaptions(captionY);

    _background->setWidth(panelWidth(arrowButton->width()));
    _background->setHeight(L::TOOLPANEL_HEIGHT);
    _panel->setScaleXY(L::TOOLPANEL_SCALE * AppConfig::scaleFactor);
    layout();
}

void ToolsPanel::fitCaptions(double captionY)
{
    // One size for the whole row, the largest the captions fit at: a caption
    // smaller than its neighbours would read as less important than they are.
    // A long one may reach under a neighbour's button as far as the
    // neighbour's own caption leaves room.
    const double pitch = L::TOOLBUTTON_WIDTH + L::TOOLARROW_BUTTONGAP;
    // Into the padding, under the arrow's strip at the left, but not to the edge.
    const double leftmost = L::TOOLPANEL_PADDING / 2;
    const double rightmost = panelWidth(arrowButton->width()) - L::TOOLPANEL_PADDING / 2;
    // Captions are centred under their buttons, so the row is judged by these centres and the half
    // widths around them.
    std::array<double, 5> centre{};
    for (size_t i = 0; i < _buttons.size(); ++i)
        centre[i] = _buttons[i]->x() + L::TOOLBUTTON_WIDTH / 2;
    const auto rowFits = [&] {
        // Starts one gap left of the edge, so that the first caption is held to leftmost itself
        // and the later ones to the end of their left neighbour plus CAPTION_GAP. If a caption
        // ends at 100, the next may begin at 108 or later.
        double reached = leftmost - CAPTION_GAP;
        for (size_t i = 0; i < _captions.size(); ++i) {
            const double half = _captions[i]->width() / 2;
            if (centre[i] - half < reached + CAPTION_GAP)
                return false;
            reached = centre[i] + half;
        }
        return reached <= rightmost;
    };
    int size = L::TOOLCAPTION_SIZE;
    // All five shrink together by one step and the row is measured again, until it fits or the
    // size is CAPTION_MIN_SIZE.
    while (!rowFits() && size > CAPTION_MIN_SIZE) {
        --size;
        for (UILabel* caption : _captions)
            caption->setSize(size);
    }
    for (size_t i = 0; i < _captions.size(); ++i) {
        UILabel* caption = _captions[i];
        // Asked again before each caption, so the cutting stops as soon as the row fits and the
        // captions further right keep their full text.
        if (!rowFits()) {
            // Still too long at the least size: each keeps its own share.
            const double share = std::min(
                {pitch - CAPTION_GAP, 2 * (centre[i] - leftmost), 2 * (rightmost - centre[i])});
            ControlBuilder::fitText(caption, caption->text(), share);
        }
    }
    // Placed last, since the widths are final only now.
    for (size_t i = 0; i < _captions.size(); ++i)
        _captions[i]->setPos(centre[i] - UIContainer::integerHalf(_captions[i]->width()), captionY);
}

void ToolsPanel::layout()
{
    if (!_panel || !_background || !arrowButton)
        return;
    const double sf = AppConfig::scaleFactor;
    // The part of the panel left of the video's right edge. Folded, only a strip of
    // TOOL_PANELSTARTPOS shows and the clip hides the rest. With the edge at 900 and 300 to show,
    // the panel starts at 600.
    const double shownWidth = toolsPanelOpened ? _background->width() * L::TOOLPANEL_SCALE * sf
                                               : L::TOOL_PANELSTARTPOS * sf;
    _panel->setPos(videoRight() - shownWidth, AppConfig::appHeight - L::TOOLPANEL_BOTTOM * sf -
                                                  L::TOOLPANEL_HEIGHT * L::TOOLPANEL_SCALE * sf);
    // The arrow points the way the panel will go: right while open.
    if (DisplayObject* skin = arrowButton->mc()) {
        // Taking abs() first makes the result depend only on toolsPanelOpened, so calling layout()
        // twice does not flip the arrow back.
        skin->setScaleX(std::abs(skin->scaleX()) * (toolsPanelOpened ? -1 : 1));
        // A negative scale draws the picture to the left of its origin. An arrow 20 wide would
        // cover -20 to 0, and moving it by 20 brings it back over its button.
        skin->setX(toolsPanelOpened ? arrowButton->width() : 0);
    }
}

void ToolsPanel::onArrowClickHandler()
{
    // There is no animation: the flag turns and the panel is placed anew at once.
    toolsPanelOpened = !toolsPanelOpened;
    layout();
}

// --- Commands ----------------------------------------------------------------

void ToolsPanel::onClickToolsHandler(DisplayObject* target)
{
    // The target may be something inside the button, such as its picture, so containment is asked
    // and not equality.
    const auto tapped = [target](const UIButton* button) {
        return button && button->contains(target);
    };
    if (tapped(button(LureTool))) {
        // Locked and noted before sending, so that a failure reported from within send() would
        // find the lock to release and the state to clear.
        blockLureAndTakeOff(true);
        state = LURE;
        send(LURE);
    } else if (tapped(button(TakeOffTool))) {
        blockLureAndTakeOff(true);
        state = TAKEFISHOFF;
        send(TAKEFISHOFF);
        // Said when the order is handed over, not when the service has confirmed it.
        Q_EMIT takeOffOrdered();
    } else if (tapped(button(BaitTool))) {
        // No dialog yet: onBaitPrices() opens it if the answer has something to offer.
        state = GET_BAIT_PRICES;
        send(GET_BAIT_PRICES);
    } else if (tapped(button(DepthTool))) {
        auto* dialog = new ChangeDeepDialog;
        connect(dialog, &ToolDialog::dialogEvent, this, &ToolsPanel::onChangeDeepHandler);
        changeDeepDialog = dialog;
        showDialog(dialog);
    } else if (tapped(button(OperatorTool))) {
        auto* dialog = new OperatorDialog;
        connect(dialog, &ToolDialog::dialogEvent, this, &ToolsPanel::onCallOperatorHandler);
        operatorDialog = dialog;
        showDialog(dialog);
    }
}

void ToolsPanel::send(const QString& command, const QString& value)
{
    // After destroy() the table is empty, so the lookup gives null and nothing is sent.
    ProxyController* service = _requests.value(command);
    if (!service)
        return;
    if (command == LURE)
        service->lure();
    else if (command == TAKEFISHOFF)
        service->takeFishOff();
    else if (command == GET_BAIT_PRICES)
        service->getBaitPrices();
    else if (command == BAIT)
        service->bait(value);
    else if (command == CHANGEDEEP)
        service->deepChange(value);
    else if (command == OPERATOR)
        service->attention(value);
}

// One lock for both tools, so an order of either kind holds back the other. The ways out are in
// onSuccessHandler(), onFailHandler() and onTakeoffFishToastClosedHandler(); a new path that ends
// an order without one of them would leave both buttons dead.
void ToolsPanel::blockLureAndTakeOff(bool blocked)
{
    // They look the same either way; they only stop taking taps.
    for (UIButton* b : {button(LureTool), button(TakeOffTool)})
        if (b)
            b->setMouseEnabled(!blocked);
}

// --- Answers -----------------------------------------------------------------

void ToolsPanel::onSuccessHandler(const QString& command, const QString& body)
{
    // Cleared only by the answer it waits for. If a depth order was sent while a lure was pending,
    // state is CHANGEDEEP and the lure's late answer leaves it alone.
    if (state == command)
        state.clear();
    if (command == GET_BAIT_PRICES) {
        onBaitPrices(body);
        return;
    }
    if (command == BAIT) {
        onBaitAnswer(body);
        return;
    }
    // Only the service's yes confirms an order; anything else says it was not
    // carried out, and the user may try again.
    const bool blocking = command == LURE || command == TAKEFISHOFF;
    const std::optional<QJsonObject> answer = ServiceAnswer::parse(body);
    if (!isOrderAnswer(answer) || !ServiceAnswer::succeeded(*answer)) {
        log(command + QStringLiteral(" not carried out"));
        // While an earlier confirming toast is still up, the lock belongs to it and is released
        // when it closes.
        if (blocking && !_blockingToast)
            blockLureAndTakeOff(false);
        // An unreadable body is passed on as an empty object, which leads to our own wording of
        // the refusal.
        showRefusal(isOrderAnswer(answer) ? *answer : QJsonObject());
        return;
    }
    const QString key = command == LURE          ? QStringLiteral("and_lure_sent")
                        : command == TAKEFISHOFF ? QStringLiteral("and_fish_off_sent")
                        : command == CHANGEDEEP  ? QStringLiteral("and_deep_change_sent")
                                                 : QStringLiteral("and_attention_sent");
    // A confirmed lure or take-off stays locked for as long as this toast is shown, which keeps
    // the user from repeating the order at once.
    ToastView* toast = showToast(key);
    if (!blocking)
        return;
    // Without a toast no closed signal would ever come to release the lock.
    if (!toast) {
        blockLureAndTakeOff(false);
        return;
    }
    // The earlier toast is let go first, so that its closing cannot release the lock while the new
    // one is still showing.
    if (_blockingToast)
        disconnect(_blockingToast, nullptr, this, nullptr);
    _blockingToast = toast;
    connect(toast, &ToastView::closed, this, &ToolsPanel::onTakeoffFishToastClosedHandler);
}

void ToolsPanel::onFailHandler(const QString& command, const ProxyLayer::Failure& failure)
{
    log(command + QStringLiteral(" not sent: ") + failure.reason);
    // Nothing is pending any more: a new tap may ask again.
    if (state == command)
        state.clear();
    // No toast will come to let them go; the user may try again.
    if ((command == LURE || command == TAKEFISHOFF) && !_blockingToast)
        blockLureAndTakeOff(false);
    // The price list only opens a dialog; an order the user must hear of.
    if (command == GET_BAIT_PRICES)
        return;
    // A failure with words of its own is wrapped like an answer, so that it takes the same way to
    // the alert as a refusal, coin icons included.
    if (failure.message.isEmpty())
        showMessage(LangObj::orConnectionError({}), false);
    else
        showRefusal(QJsonObject{{QStringLiteral("message"), failure.message}});
}

void ToolsPanel::onTakeoffFishToastClosedHandler()
{
    if (_blockingToast)
        disconnect(_blockingToast, nullptr, this, nullptr);
    _blockingToast = nullptr;
    blockLureAndTakeOff(false);
}

void ToolsPanel::onBaitPrices(const QString& body)
{
    const std::optional<QJsonObject> answer = ServiceAnswer::parse(body);
    // A list with nothing that can be ordered counts as no list: it is logged and no empty dialog
    // opens.
    if (!answer || !ServiceAnswer::succeeded(*answer) || BaitDialog::orderableBaits(*answer) == 0) {
        log(QStringLiteral("no bait to offer"));
        return;
    }
    // The list came late: it never takes the place of a dialog shown since,
    // such as the offer to prolong.
    if (PopUpView::openPopUp()) {
        log(QStringLiteral("bait list not shown over another dialog"));
        return;
    }
    auto* dialog = new BaitDialog(*answer);
    connect(dialog, &ToolDialog::dialogEvent, this, &ToolsPanel::onBaitHandler);
    baitDialog = dialog;
    showDialog(dialog);
}

void ToolsPanel::onBaitAnswer(const QString& body)
{
    const std::optional<QJsonObject> answer = ServiceAnswer::parse(body);
    if (!isOrderAnswer(answer)) {
        log(QStringLiteral("bait answer unreadable"));
        showRefusal(QJsonObject());
        return;
    }
    // The service's word on the balance is shown whatever the order came to;
    // without one the balance shown stays.
    if (infoPanel && ServiceAnswer::number(answer->value(QStringLiteral("balance"))))
        infoPanel->setBalance(ServiceAnswer::text(*answer, QStringLiteral("balance")));
    if (!ServiceAnswer::succeeded(*answer)) {
        showRefusal(*answer);
        return;
    }
    showToast(QStringLiteral("and_bait_sent"));
}

ToastView* ToolsPanel::showToast(const QString& textKey)
{
    ToastView* toast = ToastView::show(_surface, LangObj::get(textKey), toastOptions);
    _lastToast = toast;
    return toast;
}

void ToolsPanel::showRefusal(const QJsonObject& answer)
{
    // Trimmed, so that a message of nothing but spaces counts as none and gets our own words.
    const QString message =
        ServiceAnswer::replaceCoinIcon(ServiceAnswer::failureMessage(answer)).trimmed();
    // The service's own words are its markup; without them, ours.
    if (message.isEmpty())
        showMessage(LangObj::orRefused(QString()), false);
    else
        showMessage(message, true);
}

void ToolsPanel::showMessage(const QString& message, bool isHtml)
{
    if (!_surface)
        return;
    Alert::show(message, _surface, DialogStyle::FONT, {}, true, isHtml);
}

// --- Dialogs -----------------------------------------------------------------

void ToolsPanel::showDialog(ToolDialog* dialog)
{
    // The dialog's parts are in design units, so the whole of it is scaled once here before it is
    // shown.
    dialog->setScaleXY(AppConfig::scaleFactor);
    // Kept beside the pop-up so that dialog() can name the dialog for as long as that pop-up is
    // open.
    _shown = dialog;
    _popUp = PopUpView::show(_surface, dialog, popUpOptions);
}

bool ToolsPanel::acceptChoice(ToolDialog* dialog, const DialogEvent& event)
{
    // An empty result means nothing was chosen: the callers stop there and no order is sent.
    if (event.result.isEmpty())
        return false;
    if (dialog) {
        // Cut off before closing, so that an event raised by the closing itself cannot come back
        // as a second choice.
        disconnect(dialog, nullptr, this, nullptr);
        dialog->close();
    }
    return true;
}

void ToolsPanel::onBaitHandler(const DialogEvent& event)
{
    if (!acceptChoice(baitDialog, event))
        return;
    state = BAIT;
    send(BAIT, event.result);
}

void ToolsPanel::onChangeDeepHandler(const DialogEvent& event)
{
    if (!acceptChoice(changeDeepDialog, event))
        return;
    state = CHANGEDEEP;
    send(CHANGEDEEP, event.result);
}

void ToolsPanel::onCallOperatorHandler(const DialogEvent& event)
{
    if (!acceptChoice(operatorDialog, event))
        return;
    state = OPERATOR;
    send(OPERATOR, event.result);
}

void ToolsPanel::closeDialog()
{
    // Disconnected before the pop-up closes, so that taking a dialog down is never read as a
    // choice. The casts only give the three pointers one type for the list.
    for (ToolDialog* dialog : {static_cast<ToolDialog*>(baitDialog.data()),
                               static_cast<ToolDialog*>(changeDeepDialog.data()),
                               static_cast<ToolDialog*>(operatorDialog.data())})
        if (dialog)
            disconnect(dialog, nullptr, this, nullptr);
    // Only our own: a pop-up shown since has taken its place already.
    if (_popUp && _popUp->isOpen())
        _popUp->close();
    _popUp = nullptr;
    _shown = nullptr;
}

// --- The rest ----------------------------------------------------------------

DisplayObject* ToolsPanel::displayObject() const
{
    return _panel;
}

DisplayObject* ToolsPanel::clip() const
{
    return _clip;
}

ToolDialog* ToolsPanel::dialog() const
{
    // _shown may still point to a dialog whose pop-up has closed, so the pop-up decides.
    return _popUp && _popUp->isOpen() ? _shown.data() : nullptr;
}

ToastView* ToolsPanel::toast() const
{
    return _lastToast && !_lastToast->isClosed() ? _lastToast.data() : nullptr;
}

ProxyLayer* ToolsPanel::requests(const QString& command) const
{
    return _requests.value(command);
}

void ToolsPanel::destroy()
{
    // The requests go first, so that no answer can arrive and open a dialog or a toast while the
    // rest is being taken apart.
    for (QPointer<ProxyController>& service : _requests)
        takeDown(service);
    _requests.clear();
    closeDialog();
    // Only let go of, not closed: its closing must no longer reach the buttons.
    if (_blockingToast)
        disconnect(_blockingToast, nullptr, this, nullptr);
    _blockingToast = nullptr;
    _lastToast = nullptr;
    if (arrowButton)
        disconnect(arrowButton, nullptr, this, nullptr);
    for (UIButton* b : _buttons)
        if (b)
            disconnect(b, nullptr, this, nullptr);
    // The panel with its buttons and captions hangs under the clip. The pointers to them are
    // cleared right after, which also makes a later layout() return at once.
    takeDown(_clip);
    _panel = nullptr;
    _background = nullptr;
    arrowButton = nullptr;
    _buttons = {};
    _captions = {};
    state.clear();
    _surface = nullptr;
    infoPanel = nullptr;
}
