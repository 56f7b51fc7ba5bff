#pragma once

#include "ui/group/UIScrollBar.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class DisplayObject;
class Picture;
class ProxyController;
class ProxyLayer;
class QTimer;
class Stage;
class UIButton;
class UIContainer;
class UIFormKeys;
class UIInputField;
class UILabel;
class UITextArea;

// The fishing screen's two chats: the common chat of everyone on the service and
// the chat with the pond's operator for the user's fishing period.
//
// Made by the fishing screen once the video stands; it lives as long as that
// screen. It puts the chat button (with its caption) in the video's lower-left
// corner and asks the service for the common chat's last HISTORY_LIMIT lines at
// once. The fishing screen hands it every pushed line with the name of its chat
// (showNewMessage). The newest line stands at the top. A line for a chat that is
// not on view makes the chat button blink, and, once the panel exists, that
// chat's tab title too, every BLINK_MS.
//
// A tap on the button opens the panel in its place: two tabs, the message area,
// a one-line input, the send button and the close arrow. The panel is built on
// its first opening and kept, with its tab and its texts, until destroy(). It
// closes by its arrow, or by a press anywhere outside it on the screen (which
// goes on to what it pressed), so that it never keeps the controls below it
// out of reach. What the user sends (by the send button, or Enter in the
// input) goes to the service (the common chat's lines by the chat call, the
// operator's by the log call); it comes back into the area only as the service
// pushes it, like everyone else's lines. The area scrolls only by the scroll
// bar at its right, shown from the first time its content is taller than the
// area.
//
// Lines come from peers as markup. The area shows them in its own font, size and
// colour, each after its time ("[hh:mm] ", local time) when the service gave
// one; each is cut to MAX_LINE_LENGTH characters, and each chat keeps its
// MAX_LINES newest lines. A nickname of the history is a name: of one sent as
// markup only its words are kept.
//
// While open, the panel stays above the screen's parts made after it (the
// movement controls and the tools come with a period), under any pop-up, toast
// or alert. A press on a modal pop-up over the panel, its shade included, leaves
// the chat as it is; folded, the button takes the panel's place among the
// screen's parts, so whatever was over the panel is over the button.
//
// destroy() abandons the history request and the lines in flight, stops the
// blinking and a drag of the thumb, and takes the button and the panel off the
// screen.
class ChatView : public QObject
{
    Q_OBJECT
public:
    static inline const QString COMMON = QStringLiteral("common");
    static inline const QString OPERATOR = QStringLiteral("operator");
    // The response marker: the history has not been handled yet / has been.
    static inline const QString CHAT_HISTORY = QStringLiteral("chat_history");
    static inline const QString CHAT_MESSAGE = QStringLiteral("chat_message");

    static constexpr int HISTORY_LIMIT = 10;
    static constexpr int BLINK_MS = 250;
    // Titles of the selected and of the other tab.
    static constexpr quint32 activeColor = 0x4FC9F1;
    static constexpr quint32 passiveColor = 0x808284;
    static constexpr quint32 TEXT_COLOR = 0xE8EEF2;
    // What a peer can make the chat hold.
    static constexpr int MAX_LINE_LENGTH = 1000;
    static constexpr int MAX_LINES = 50;

    // With askHistory false the owner has asked for the history already and
    // hands its answer to takeHistory(), or calls askHistory() if it failed.
    explicit ChatView(DisplayObject* surface, QObject* parent = nullptr, bool askHistory = true);
    ~ChatView() override;

    void askHistory();
    // The body of an answer to the history's request.
    void takeHistory(const QString& body);

    // A pushed line; chat is COMMON or OPERATOR. An empty text is ignored. A
    // readable ctime (Unix seconds, as the history's) puts its time before it.
    void showNewMessage(const QString& text, const QString& chat,
                        const QJsonValue& ctime = QJsonValue());
    // The panel while it is on the screen, else the chat button with its caption.
    DisplayObject* displayObject() const;
    // The scroll bar comes (and its thumb is sized) when the area's content is
    // taller than the area less AREA_SLACK.
    void checkScrollBar();
    void showScrollBar();
    void destroy();

    // One element of the history as a line of the chat: "[hh:mm] " in local
    // time, the nickname as a name in a strong element of class "b", a colon and
    // the message's markup. Without a readable "ctime" the time is left out.
    static QString historyLine(const QJsonValue& element);
    // "[hh:mm] " of a Unix time in local time; "" for no readable time.
    static QString timeStamp(const QJsonValue& ctime);
    // A line cut to MAX_LINE_LENGTH, never inside a tag or an entity, the cut marked.
    static QString bounded(const QString& line);

    // For tests and the fishing screen.
    const QString& marker() const { return state; }
    const QString& selectedTab() const { return chatState; }
    // A chat's lines, newest first.
    QStringList lines(const QString& chat) const;
    bool panelBuilt() const { return _panel != nullptr; }
    bool panelOpen() const;
    bool blinking(const DisplayObject* control) const;
    ProxyLayer* requests() const;
    UIButton* chatButton() const { return _chatButton; }
    UILabel* chatCaption() const { return _caption; }
    DisplayObject* panel() const { return _panel; }
    UIButton* commonTab() const { return commonChatBtn; }
    UIButton* operatorTab() const { return operatorChatBtn; }
    UITextArea* messageArea() const { return uitextarea; }
    UIInputField* input() const { return inputchat; }
    UIButton* sendButton() const { return sendChatBtn; }
    UIButton* closeButton() const { return closeChatButton; }
    UIScrollBar* scrollBar() const { return _scrollBar; }
    UIButton* scrollThumb() const;
    double areaHeightLimit() const { return textAreaHeight; }
    double contentHeight() const { return scrollHeight; }

private:
    void onSuccessHandler(const QString& body);
    void onFailHandler(const QString& error);

    void makeButton();
    void initPanel();
    void showChat();
    void hideChat();
    void onClickCommonChatHandler();
    void onClickOperatorChatHandler();
    void selectTab(const QString& tab);
    void onClickSendChatBtnHandler();
    void onClickSendOperatorBtnHandler();
    void send(bool toOperator);

    QStringList& linesOf(const QString& chat);
    // Shows the selected tab's lines from the top.
    void renderArea();

    void startBlink(DisplayObject* control);
    void stopBlink();
    void onBlinkTick();

    // The thumb stands at position (0 to 1) of its travel.
    void setFirstVisibleLine(double position);

    void onSurfaceChildAdded(DisplayObject* child);
    void onStagePress(const QPointF& stagePos);
    // other is shown over the open panel, under the same parent.
    bool below(const DisplayObject* other) const;

    QPointer<DisplayObject> _surface;
    QPointer<ProxyController> _proxy;
    QString state = CHAT_HISTORY;
    QStringList chatCommon;
    QStringList chatWithOperator;
    QString chatState;
    // Tabs with lines pushed while they were not on view.
    bool _unseenCommon = false;
    bool _unseenOperator = false;

    QPointer<DisplayObject> _buttonGroup;
    UIButton* _chatButton = nullptr;
    UILabel* _caption = nullptr;

    QPointer<DisplayObject> _panel;
    UIContainer* _background = nullptr;
    Picture* _icon = nullptr;
    UIButton* commonChatBtn = nullptr;
    UIButton* operatorChatBtn = nullptr;
    UITextArea* uitextarea = nullptr;
    UIInputField* inputchat = nullptr;
    UIButton* sendChatBtn = nullptr;
    UIButton* closeChatButton = nullptr;
    QPointer<UIFormKeys> _keys;
    QPointer<Stage> _pressStage;

    QTimer* intervalId = nullptr;
    bool isVisible = true;
    std::vector<QPointer<DisplayObject>> _blinking;

    double textAreaHeight = 0;
    // Line height and leading of the area's text.
    double _lineHeight = 0;
    double _leading = 0;
    double scrollHeight = 0;
    QPointer<UIScrollBar> _scrollBar;
};
