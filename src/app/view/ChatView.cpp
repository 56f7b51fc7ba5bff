/*
 * Runs a two-tab text chat that stands on its surface either as a corner button or as an opened
 * panel, one replacing the other. Lines come in by two ways, the history answer in
 * onSuccessHandler and pushed lines in showNewMessage; both end in a newest-first list for each
 * tab, which renderArea turns into markup. The panel is built at the first opening, so whatever
 * handles lines has to work without it too. chatState picks the list on show and, through
 * selectTab, where typed text is sent.
 */
#include "app/view/ChatView.h"

#include "app/lang/LangObj.h"
#include "app/layout/ChatLayout.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "layout/GameLayout.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/text/MarkupDocument.h"
#include "ui/buttons/UIButton.h"
#include "ui/buttons/options/UIButtonOptions.h"
#include "ui/buttons/options/UIInputOptions.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/ToastView.h"
#include "ui/group/UIContainer.h"
#include "ui/group/UIScrollBar.h"
#include "ui/interfaces/IPopUpViewContainer.h"
#include "ui/text/UIFormKeys.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/text/UITextArea.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using L = ChatLayout;

// Just the height is set here. The width is read back in initPanel, where the second title is
// placed after the first.
UIButton* tabTitle(const QString& key)
{
    auto options =
        std::make_shared<UIButtonOptions>(DialogStyle::FONT, ChatView::passiveColor, L::TAB_TEXT);
    auto* tab = new UIButton(QStringLiteral("btn_tab"),
                             QLocale::system().toUpper(LangObj::get(key)), options);
    tab->setHeight(L::TITLE_HEIGHT);
    return tab;
}

// Keeps at most `max` lines, the newest (first) ones.
void keepNewest(QStringList& lines, int max)
{
    while (lines.size() > max)
        lines.removeLast();
}

} // namespace

ChatView::ChatView(DisplayObject* surface, QObject* parent, bool askHistory)
    : QObject(parent), _surface(surface)
{
    intervalId = new QTimer(this);
    intervalId->setInterval(BLINK_MS);
    connect(intervalId, &QTimer::timeout, this, &ChatView::onBlinkTick);

    makeButton();
    if (_surface) {
        _surface->addChild(_buttonGroup);
        connect(_surface, &DisplayObject::descendantAdded, this, &ChatView::onSurfaceChildAdded);
    }

    _proxy = new ProxyController([this](const QString& body) { onSuccessHandler(body); },
                                 [this](const QString& error) { onFailHandler(error); }, this);
    if (askHistory)
        this->askHistory();
}

// Asks just until a history has been taken. Two calls before the first answer send two requests,
// and the second history to arrive is then dropped by onSuccessHandler.
void ChatView::askHistory()
{
    if (_proxy && state == CHAT_HISTORY)
        _proxy->getHistoryCommonChat(HISTORY_LIMIT);
}

// Takes a history obtained elsewhere down the same path as an answer of the proxy, so it too is
// accepted once and cut to MAX_LINES.
void ChatView::takeHistory(const QString& body)
{
    onSuccessHandler(body);
}

ChatView::~ChatView()
{
    destroy();
}

// The group is what goes on and off the surface, while the button is what takes the tap and
// blinks.
void ChatView::makeButton()
{
    const ControlBuilder::CaptionedButton made = ControlBuilder::cornerButton(
        QStringLiteral("chat_icon"), LangObj::get(QStringLiteral("and_chat")));
    _buttonGroup = made.group;
    _chatButton = made.button;
    _caption = made.caption;
    connect(_chatButton, &DisplayObject::tapped, this, &ChatView::showChat);
}

// --- The history ---------------------------------------------------------------

QString ChatView::timeStamp(const QJsonValue& ctime)
{
    // Seconds since the epoch become local hours and minutes: 3661 gives [01:01] where local time
    // is UTC. Without a usable number the result is empty, so callers can put it before a line
    // unconditionally.
    const std::optional<double> seconds = ServiceAnswer::number(ctime);
    // Beyond what a date can hold there is no time to show.
    if (!seconds || std::abs(*seconds) >= 1e11)
        return {};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(*seconds)).toLocalTime();
    return QLatin1Char('[') + at.toString(QStringLiteral("HH:mm")) + QStringLiteral("] ");
}

QString ChatView::historyLine(const QJsonValue& element)
{
    const QJsonObject entry = element.toObject();
    // A nickname is a name: of one the service sent as markup only its words
    // are shown, in the line's own bold, and nothing it names is loaded.
    QString name = ServiceAnswer::text(entry, QStringLiteral("nickname"));
    if (name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('&')))
        name = MarkupDocument::plainText(name);
    // Escaping comes last, after markup has been reduced to words, so a < or & that remains in the
    // name is shown as a character and does not open a tag.
    const QString line = timeStamp(entry.value(QStringLiteral("ctime"))) +
                         QStringLiteral("<strong class=\"b\">") + name.toHtmlEscaped() +
                         QStringLiteral("</strong>:") +
                         ServiceAnswer::text(entry, QStringLiteral("message"));
    // The finished line is measured, so the limit counts the time, the name and the tags around it
    // as well as the message.
    return bounded(line);
}

QString ChatView::bounded(const QString& line)
{
    if (line.size() <= MAX_LINE_LENGTH)
        return line;
    // One place is kept for the ellipsis. The cut then moves back to the start of a tag or entity
    // it would split: with a limit of 10, keep starts at 9, and a tag opening at index 7 and
    // closing at index 9 brings it down to 7.
    qsizetype keep = MAX_LINE_LENGTH - 1;
    // Not inside a tag, an entity or a surrogate pair.
    const qsizetype tag = line.lastIndexOf(QLatin1Char('<'), keep - 1);
    if (tag >= 0 && line.lastIndexOf(QLatin1Char('>'), keep - 1) < tag)
        keep = tag;
    const qsizetype entity = line.lastIndexOf(QLatin1Char('&'), keep - 1);
    if (entity >= 0 && line.lastIndexOf(QLatin1Char(';'), keep - 1) < entity)
        keep = entity;
    if (keep > 0 && line.at(keep - 1).isHighSurrogate())
        --keep;
    return line.left(keep) + QChar(0x2026);
}

void ChatView::onSuccessHandler(const QString& body)
{
    if (state != CHAT_HISTORY)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        Console::msg(vessaraScreen(),
                     QStringLiteral("ChatView JSON Parser Error ") + error.errorString());
        return;
    }
    // Answers are not matched to requests: one without a history is that of a
    // line sent before the history came, and the history is still to come.
    const QJsonValue messages = document.object().value(QStringLiteral("messages"));
    if (!messages.isArray())
        return;
    // Set before the elements are read and even for an empty array: an empty history is a history
    // received, and later answers leave at the first test.
    state = CHAT_MESSAGE;
    for (const QJsonValue& element : messages.toArray()) {
        // History is appended while pushed lines are prepended, so lines pushed before the answer
        // stay above it and use up part of the limit. Elements keep the order of the answer, which
        // therefore has to be newest first to fit the list.
        if (chatCommon.size() >= MAX_LINES)
            break;
        if (element.isObject())
            chatCommon.append(historyLine(element));
    }
    // Without a panel nothing needs drawing, as selectTab renders the list at the first opening.
    // The bar is checked after the text is set because it measures the lines of the new text.
    if (_panel && chatState == COMMON) {
        renderArea();
        checkScrollBar();
    }
}

// A failure is logged and state stays as it was, so after a failed history request askHistory can
// be called again.
void ChatView::onFailHandler(const QString& error)
{
    Console::msg(vessaraScreen(), QStringLiteral("ChatView: ") + error);
}

// --- Opening and closing -------------------------------------------------------

void ChatView::showChat()
{
    if (!_surface)
        return;
    // Leaves the corner button fully visible for its return, whichever phase it was in, and
    // empties the list of blinking controls. What still has to blink is added again below from the
    // unseen flags.
    stopBlink();
    if (_buttonGroup && _buttonGroup->parentObject())
        _buttonGroup->parentObject()->removeChild(_buttonGroup);
    // hideChat takes the panel off the surface but keeps it, so reopening shows the tab chosen
    // last and any text left in the input.
    if (!_panel) {
        initPanel();
        selectTab(COMMON);
    }
    // A line the user has not seen yet keeps its tab title blinking.
    if (chatState == COMMON ? _unseenOperator : _unseenCommon)
        startBlink(chatState == COMMON ? operatorChatBtn : commonChatBtn);
    _surface->addChild(_panel);
    if (!_keys) {
        // Enter in the input sends, as the send button does.
        _keys = new UIFormKeys(
            {inputchat, sendChatBtn, commonChatBtn, operatorChatBtn, closeChatButton}, sendChatBtn,
            this);
    }
    // The panel must be on the surface before it can name its stage, so this follows addChild.
    // _pressStage also marks the connection as made, which keeps a repeated showChat from
    // connecting twice.
    if (Stage* stage = _panel->stage(); stage && !_pressStage) {
        _pressStage = stage;
        connect(stage, &Stage::stagePress, this, &ChatView::onStagePress);
    }
}

// Decides whether a press closes the open chat. The target is compared with the panel, with the
// content of the open pop-up and with a modal pop-up lying over the panel; a press that matches
// none of them counts as outside. While an alert is shown no press closes the chat.
void ChatView::onStagePress(const QPointF& stagePos)
{
    Stage* stage = _pressStage;
    if (!stage || !panelOpen() || Alert::isShown())
        return;
    // A press on a dialog answers the dialog, and the chat stays as it is.
    const DisplayObject* target = stage->hitTarget(stagePos);
    const PopUpView* popup = PopUpView::openPopUp();
    const DisplayObject* dialog =
        popup && popup->content() ? popup->content()->displayObject() : nullptr;
    if (_panel->contains(target) || (dialog && dialog->contains(target)))
        return;
    // Nothing under a modal pop-up takes a press, even its invisible shade's:
    // the chat under one stays as it is.
    if (popup && popup->options().modal && popup->contains(target) && below(popup))
        return;
    hideChat();
}

// True for a sibling with a higher index, since later children are drawn over earlier ones: with
// the panel at 3, a pop-up at 5 is above it. Indices under different parents cannot be compared,
// hence the test for a common parent.
bool ChatView::below(const DisplayObject* other) const
{
    DisplayObject* parent = _panel ? _panel->parentObject() : nullptr;
    return parent && other && other->parentObject() == parent &&
           parent->getChildIndex(other) > parent->getChildIndex(_panel);
}

void ChatView::hideChat()
{
    // Ended first, while the bar is still in place, so that no drag goes on for a panel that has
    // been taken off.
    if (_scrollBar)
        _scrollBar->endDrag();
    if (_pressStage)
        disconnect(_pressStage, &Stage::stagePress, this, &ChatView::onStagePress);
    _pressStage = nullptr;
    // The button comes back where the panel stood, not on top: a pop-up or an
    // alert shown over the panel stays over the button.
    int at = -1;
    if (_panel && _panel->parentObject()) {
        // The index has to be read before the removal. Removing the panel moves its upper siblings
        // down by one and inserting the button moves them up again: with the panel at 2, the
        // button gets 2 and the children at 3 and 4 keep their places. If the panel was not on the
        // surface, the button is added at the end.
        if (_panel->parentObject() == _surface)
            at = _surface->getChildIndex(_panel);
        _panel->parentObject()->removeChild(_panel);
    }
    if (_chatButton)
        _chatButton->setAlpha(1);
    if (_surface && _buttonGroup) {
        if (at >= 0)
            _surface->addChildAt(_buttonGroup, at);
        else
            _surface->addChild(_buttonGroup);
    }
}

// Builds the panel in the units of ChatLayout; scale and screen position are applied to the whole
// at the end, so no child needs the scale factor. The send button is left unconnected here, so
// selectTab has to follow before the panel can send anything.
void ChatView::initPanel()
{
    const double sf = AppConfig::scaleFactor;
    auto* panel = new DisplayObject();
    _panel = panel;
    _background = new UIContainer(QStringLiteral("chat_bg"));
    _background->setWidth(L::PANEL_WIDTH);
    _background->setHeight(L::PANEL_HEIGHT);
    // Taps on the panel stay on it, whatever lies below.
    panel->addChild(_background);

    const double rowMiddle = L::TITLE_Y + L::TITLE_HEIGHT / 2;
    if ((_icon = Art::create(QStringLiteral("chat_small")))) {
        _icon->setMouseEnabled(false);
        _icon->setWidth(L::ICON_SIZE);
        _icon->setHeight(L::ICON_SIZE);
        _icon->placeBoundsAt(L::MARGIN, rowMiddle - L::ICON_SIZE / 2);
        panel->addChild(_icon);
    }
    commonChatBtn = tabTitle(QStringLiteral("and_commonchat_btn"));
    commonChatBtn->setPos(L::MARGIN + L::ICON_SIZE + L::ICON_GAP, L::TITLE_Y);
    panel->addChild(commonChatBtn);
    operatorChatBtn = tabTitle(QStringLiteral("and_operator_btn"));
    // Counted from the right edge of the first title, whose caption comes from the language table
    // and can differ in length.
    operatorChatBtn->setPos(commonChatBtn->x() + commonChatBtn->width() + L::TAB_GAP, L::TITLE_Y);
    panel->addChild(operatorChatBtn);
    connect(commonChatBtn, &DisplayObject::tapped, this, &ChatView::onClickCommonChatHandler);
    connect(operatorChatBtn, &DisplayObject::tapped, this, &ChatView::onClickOperatorChatHandler);

    closeChatButton = new UIButton(QStringLiteral("chat_close"));
    closeChatButton->setWidth(L::CLOSE_SIZE);
    closeChatButton->setHeight(L::CLOSE_SIZE);
    closeChatButton->setPos(L::PANEL_WIDTH - L::MARGIN - L::CLOSE_SIZE,
                            rowMiddle - L::CLOSE_SIZE / 2);
    panel->addChild(closeChatButton);
    connect(closeChatButton, &DisplayObject::tapped, this, &ChatView::hideChat);

    uitextarea = new UITextArea(
        QStringLiteral("chat_area_bg"), QString(),
        std::make_shared<UIInputOptions>(DialogStyle::FONT, TEXT_COLOR, L::AREA_TEXT));
    uitextarea->setWidth(L::AREA_WIDTH);
    uitextarea->setHeight(L::AREA_HEIGHT);
    uitextarea->setPos(L::MARGIN, L::AREA_Y);
    // It moves only by the scroll bar.
    uitextarea->setMouseEnabled(false);
    uitextarea->setMouseChildren(false);
    UILabel* text = uitextarea->tfield();
    text->setSelectable(false);
    panel->addChild(uitextarea);
    textAreaHeight = L::AREA_HEIGHT - L::AREA_SLACK;
    // The two calls return different things. The qualified one asks the base class for the height
    // of a line, while the label's own lineHeight is used as the gap between lines. Their sum is
    // the step from one line to the next, on which the scrolling relies too.
    _lineHeight = text->TextField::lineHeight(0);
    _leading = text->lineHeight();
    // Whole lines only: a sliver of the next one at the foot looks broken.
    if (const double step = _lineHeight + _leading; step > 0) {
        // A box of n lines needs n heights and n - 1 gaps, so one gap is added before dividing and
        // taken off afterwards. With a height of 20, a gap of 4 and a box of 200, room is 196, 200
        // / 24 rounds down to 8 lines, and the box becomes 8 * 24 - 4 + 4 = 192. At least one line
        // is kept, however small the box.
        const double room = text->boxHeight() - 4;
        text->setHeight(std::max(1.0, std::floor((room + _leading) / step)) * step - _leading + 4);
    }

    inputchat = new UIInputField(DialogStyle::FIELD, QString(),
                                 std::make_shared<UIInputOptions>(
                                     DialogStyle::FONT, DialogStyle::FIELD_COLOR, L::INPUT_TEXT));
    inputchat->setWidth(L::INPUT_WIDTH);
    inputchat->setHeight(L::INPUT_HEIGHT);
    inputchat->setPos(L::MARGIN, L::INPUT_Y);
    panel->addChild(inputchat);

    auto sendOptions =
        std::make_shared<UIButtonOptions>(DialogStyle::FONT, DialogStyle::WHITE, L::SEND_TEXT);
    sendOptions->bold = true;
    sendChatBtn = new UIButton(QStringLiteral("btn_send"),
                               LangObj::get(QStringLiteral("and_send_btn")), sendOptions);
    sendChatBtn->setWidth(L::SEND_WIDTH);
    sendChatBtn->setHeight(L::INPUT_HEIGHT);
    sendChatBtn->setPos(L::PANEL_WIDTH - L::MARGIN - L::SEND_WIDTH, L::INPUT_Y);
    panel->addChild(sendChatBtn);

    panel->setScaleXY(L::SCALE * sf);
    // The panel rests on the bottom edge, so its top is the screen height less its scaled height:
    // 400 units at a total scale of 1.5 on a screen 900 high would put it at 300.
    panel->setPos(AppConfig::startX + L::PANEL_X * sf,
                  AppConfig::appHeight - L::PANEL_HEIGHT * L::SCALE * sf);
}

// --- Tabs ------------------------------------------------------------------------

void ChatView::onClickCommonChatHandler()
{
    // Selecting the current tab again would redraw its text and send the scroll bar back to the
    // top, so such a tap is ignored.
    if (chatState != COMMON)
        selectTab(COMMON);
}

void ChatView::onClickOperatorChatHandler()
{
    if (chatState != OPERATOR)
        selectTab(OPERATOR);
}

// Needs the controls made by initPanel and uses them unchecked, so it must not run before the
// panel is built.
void ChatView::selectTab(const QString& tab)
{
    chatState = tab;
    const bool common = tab == COMMON;
    commonChatBtn->setColor(common ? activeColor : passiveColor);
    operatorChatBtn->setColor(common ? passiveColor : activeColor);
    // The selected title stands on its tab; the other's is there to be tapped.
    commonChatBtn->mc()->setAlpha(common ? 1 : 0);
    operatorChatBtn->mc()->setAlpha(common ? 0 : 1);
    // Lines are marked unseen just for the tab that is not chosen, so on a switch the blinking
    // title is the one being opened and all blinking can stop. At the first opening the operator
    // tab may still have unseen lines; its flag is left alone and showChat starts its title again.
    stopBlink();
    (common ? commonChatBtn : operatorChatBtn)->setAlpha(1);
    (common ? _unseenCommon : _unseenOperator) = false;
    renderArea();
    checkScrollBar();
    // The old handler has to go before the new one is connected. Slots run in the order they were
    // connected, so with both in place the earlier tab's handler would send the text and clear the
    // input before the right one ran.
    disconnect(sendChatBtn, &DisplayObject::tapped, this, nullptr);
    connect(sendChatBtn, &DisplayObject::tapped, this,
            common ? &ChatView::onClickSendChatBtnHandler
                   : &ChatView::onClickSendOperatorBtnHandler);
}

// --- Sending ---------------------------------------------------------------------

void ChatView::onClickSendChatBtnHandler()
{
    send(false);
}

void ChatView::onClickSendOperatorBtnHandler()
{
    send(true);
}

// The text is not added to the tab's list here: the lists are filled by the history and by
// showNewMessage.
void ChatView::send(bool toOperator)
{
    if (!inputchat || !_proxy)
        return;
    // Exactly as typed: blanks are a message too.
    const QString text = inputchat->label();
    if (text.isEmpty())
        return;
    if (toOperator)
        _proxy->send_log(text);
    else
        _proxy->send_msg(text);
    // Cleared as soon as the text is handed over, without waiting for an answer, so a second tap
    // finds an empty input and sends nothing.
    inputchat->clear();
}

// --- Pushed lines ----------------------------------------------------------------

QStringList& ChatView::linesOf(const QString& chat)
{
    return chat == OPERATOR ? chatWithOperator : chatCommon;
}

QStringList ChatView::lines(const QString& chat) const
{
    // Returns a copy, so a caller can keep or change it without touching what renderArea draws.
    return chat == OPERATOR ? chatWithOperator : chatCommon;
}

void ChatView::showNewMessage(const QString& text, const QString& chat, const QJsonValue& ctime)
{
    // An unknown chat name is turned away here because linesOf would take it for the common chat.
    if (text.isEmpty() || (chat != COMMON && chat != OPERATOR) || !_buttonGroup)
        return;
    QStringList& lines = linesOf(chat);
    // The time is put on before the cut, so it counts towards the limit just as in historyLine.
    lines.prepend(bounded(timeStamp(ctime) + text));
    keepNewest(lines, MAX_LINES);
    if (chat != chatState) {
        (chat == COMMON ? _unseenCommon : _unseenOperator) = true;
        // The blinking can be stopped and its list emptied at any opening, while the unseen flag
        // set above stays until the tab is selected. That is how showChat knows which title to
        // start again. The title is added too when the panel exists but is closed.
        startBlink(_chatButton);
        if (_panel)
            startBlink(chat == COMMON ? commonChatBtn : operatorChatBtn);
    } else {
        renderArea();
    }
    if (_panel)
        checkScrollBar();
}

void ChatView::renderArea()
{
    if (!uitextarea)
        return;
    // One block a line: a line's markup ends with it.
    QString html;
    for (const QString& line : linesOf(chatState))
        html += QStringLiteral("<div>") + line + QStringLiteral("</div>");
    uitextarea->setHtmlText(html);
    // The newest line is the first one, so each redraw returns the bar to the top, even if the
    // user had scrolled down to older lines.
    if (_scrollBar)
        _scrollBar->toTop();
}

// --- Blinking --------------------------------------------------------------------

void ChatView::startBlink(DisplayObject* control)
{
    if (!control)
        return;
    // A control is listed once however many lines arrive for it; a further call just restarts the
    // common phase.
    if (!blinking(control))
        _blinking.emplace_back(control);
    // All in step, from the visible phase.
    isVisible = true;
    for (const QPointer<DisplayObject>& c : _blinking)
        if (c)
            c->setAlpha(1);
    // Starting a running timer begins its interval anew, so the visible phase set above lasts its
    // full length.
    intervalId->start();
}

void ChatView::stopBlink()
{
    if (intervalId)
        intervalId->stop();
    // Visibility is restored before the list is emptied: a control dropped from it in the hidden
    // phase would stay invisible, as no later tick reaches it.
    for (const QPointer<DisplayObject>& c : _blinking)
        if (c)
            c->setAlpha(1);
    _blinking.clear();
    isVisible = true;
}

void ChatView::onBlinkTick()
{
    isVisible = !isVisible;
    // A control deleted meanwhile leaves a null pointer in the list, which is passed over.
    for (const QPointer<DisplayObject>& c : _blinking)
        if (c)
            c->setAlpha(isVisible ? 1 : 0);
}

bool ChatView::blinking(const DisplayObject* control) const
{
    // The null test matters because entries of deleted controls are null and would otherwise match
    // a null argument.
    return control &&
           std::any_of(_blinking.begin(), _blinking.end(),
                       [control](const QPointer<DisplayObject>& c) { return c.data() == control; });
}

// --- Scrolling -------------------------------------------------------------------

void ChatView::checkScrollBar()
{
    if (!uitextarea)
        return;
    const int count = uitextarea->tfield()->numLines();
    // Gaps lie between lines, so there is one fewer than there are lines: 10 lines of 20 with gaps
    // of 4 make 236. A bar once made is kept, and it is updated even for text that fits, since a
    // switch of tabs can replace a long text with a short one.
    scrollHeight = count * _lineHeight + (count - 1) * _leading;
    if (textAreaHeight < scrollHeight || _scrollBar)
        showScrollBar();
}

void ChatView::showScrollBar()
{
    if (!_panel || !uitextarea)
        return;
    if (!_scrollBar) {
        _scrollBar = new UIScrollBar(QStringLiteral("scroll_track"), QStringLiteral("scroll_thumb"),
                                     L::SCROLL_WIDTH, L::AREA_HEIGHT, L::MIN_THUMB);
        connect(_scrollBar, &UIScrollBar::scrolled, this, &ChatView::setFirstVisibleLine);
        _scrollBar->setPos(uitextarea->x() + L::AREA_WIDTH + L::SCROLL_GAP, uitextarea->y());
        _panel->addChild(_scrollBar);
    }
    // The share of the text that fits in the area: 118 of 236 gives 0.5. Text shorter than the
    // area gives a value above 1, and a text height of zero or less is passed as 1, which avoids
    // the division.
    _scrollBar->setVisibleShare(scrollHeight > 0 ? textAreaHeight / scrollHeight : 1);
}

void ChatView::setFirstVisibleLine(double position)
{
    const double step = _lineHeight + _leading;
    // The step is the divisor below, so without a positive one there is no line to work out.
    if (step <= 0 || !uitextarea)
        return;
    // The position is a fraction of the text's whole height, turned into whole lines: at 0.5 of
    // 236 with a step of 24, 118 / 24 is cut to 4.
    const int line = int(std::trunc(std::trunc(scrollHeight * position) / step));
    // The area keeps it within the lines it can show first.
    uitextarea->tfield()->setScrollV(line);
}

UIButton* ChatView::scrollThumb() const
{
    return _scrollBar ? _scrollBar->thumb() : nullptr;
}

// --- Staying in view -------------------------------------------------------------

void ChatView::onSurfaceChildAdded(DisplayObject* child)
{
    // Objects added deeper in the tree are passed over, as are the panel itself and anything added
    // while the chat is closed: just a new direct sibling of the panel can cover it here.
    if (!_surface || !_panel || _panel->parentObject() != _surface || child == _panel ||
        child->parentObject() != _surface)
        return;
    // Dialogs, toasts and alerts come above the chat; the screen's panels do not.
    // An alert's fog is a plain shape, and its box comes right after the fog.
    if (qobject_cast<PopUpView*>(child) || qobject_cast<ToastView*>(child) ||
        qobject_cast<Shape*>(child))
        return;
    // The panel steps over a child that landed directly above it: at 3 and 4 they change places.
    // If something else lies between them, the panel stays, because moving it up would also lift
    // it over a dialog already shown there.
    const int panelAt = _surface->getChildIndex(_panel);
    const int childAt = _surface->getChildIndex(child);
    if (panelAt >= 0 && panelAt == childAt - 1)
        _surface->setChildIndex(_panel, childAt);
}

// --- The rest --------------------------------------------------------------------

DisplayObject* ChatView::displayObject() const
{
    // The answer changes with each opening and closing, so callers should ask again and not keep
    // the pointer.
    return panelOpen() ? _panel.data() : _buttonGroup.data();
}

bool ChatView::panelOpen() const
{
    // The panel outlives its closing, so its existence alone does not mean it is open; having a
    // parent does.
    return _panel && _panel->parentObject();
}

ProxyLayer* ChatView::requests() const
{
    return _proxy;
}

// The destructor calls this as well, so it has to bear a second run after an explicit call; hence
// the null tests and the pointers reset at the end. Signals are disconnected before their senders
// are taken down, so that no handler runs halfway through.
void ChatView::destroy()
{
    stopBlink();
    takeDown(_scrollBar);
    if (_keys)
        _keys->destroy();
    if (_pressStage)
        disconnect(_pressStage, nullptr, this, nullptr);
    _pressStage = nullptr;
    if (_surface)
        disconnect(_surface, nullptr, this, nullptr);
    // Its answers lead to onSuccessHandler, which draws into the panel, so it goes before the
    // panel does.
    takeDown(_proxy);
    if (_panel) {
        for (DisplayObject* control : {static_cast<DisplayObject*>(commonChatBtn),
                                       static_cast<DisplayObject*>(operatorChatBtn),
                                       static_cast<DisplayObject*>(sendChatBtn),
                                       static_cast<DisplayObject*>(closeChatButton)})
            if (control)
                disconnect(control, nullptr, this, nullptr);
    }
    takeDown(_panel);
    if (_chatButton)
        disconnect(_chatButton, nullptr, this, nullptr);
    takeDown(_buttonGroup);
    _chatButton = nullptr;
    _caption = nullptr;
    _background = nullptr;
    _icon = nullptr;
    // These are children of the panel taken down above, so they are not taken down one by one,
    // just forgotten.
    commonChatBtn = operatorChatBtn = sendChatBtn = closeChatButton = nullptr;
    uitextarea = nullptr;
    inputchat = nullptr;
    _surface = nullptr;
}
