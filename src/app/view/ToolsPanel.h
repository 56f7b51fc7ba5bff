#pragma once

#include "app/events/DialogEvent.h"
#include "app/proxy/ProxyLayer.h"
#include "ui/dialog/options/UIPopupOptions.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class BaitDialog;
class ChangeDeepDialog;
class DisplayObject;
class OperatorDialog;
class PopUpView;
class ProxyController;
class ToastView;
class ToolDialog;
class UIButton;
class UIContainer;
class UILabel;
class UserInfoPanel;
struct UIToastOptions;

// The strip of five commands along the bottom of the video while a fishing
// period runs: ground-bait, bait, depth, take the fish off, call the operator.
// Each is an order to the service; an order that went through is confirmed by a
// toast. Bait, depth and the operator first ask for a choice in a dialog (the
// bait's after the bait price list has come); after a bait order the user info
// panel shows the new balance. An arrow slides the panel out of the way, so that
// only the arrow's strip stays inside the video; nothing of it ever shows to
// the right of the video.
//
// Made by the fishing screen when a period begins (it puts itself on the
// screen, open and idle) and taken down when the period stops or the screen is
// left. Each command has a request object of its own, so each answer is read as
// the answer to its own command, whatever else is on its way. `state` names the
// command started last until its answer is handled. An order is confirmed only
// by the service's yes (a JSON answer whose "result" counts as success); a
// refusal shows the service's reason (or `and_refused`), an answer that is no
// answer of the order (not JSON, no "result") `and_refused`, and an order that
// never reached the service or was answered with an error status the
// connection-error text in the user's language, unless the error answer gave
// the service's reason, which is shown as a refusal's. Lure and take-off stop accepting taps until
// the toast of the one sent has closed (or the order has failed or been refused); the other three
// keep working meanwhile.
//
// destroy() stops listening to its buttons, dialogs and toasts, closes the
// dialog it opened if that is still on show, abandons the orders on their way
// and takes the panel off the screen; a second call does nothing.
class ToolsPanel : public QObject
{
    Q_OBJECT
public:
    // The command waited for.
    static inline const QString GET_BAIT_PRICES = QStringLiteral("get_bait_prices");
    static inline const QString LURE = QStringLiteral("lure");
    static inline const QString TAKEFISHOFF = QStringLiteral("takefishoff");
    static inline const QString BAIT = QStringLiteral("bait");
    static inline const QString CHANGEDEEP = QStringLiteral("changeDeep");
    static inline const QString OPERATOR = QStringLiteral("operator");

    // The five buttons, left to right.
    enum Tool
    {
        LureTool,
        BaitTool,
        DepthTool,
        TakeOffTool,
        OperatorTool
    };

    // surface: the screen the panel, its dialogs and toasts are shown on.
    ToolsPanel(DisplayObject* surface, UserInfoPanel* infoPanel, QObject* parent = nullptr);
    ~ToolsPanel() override;

    void destroy();

    // For tests and the fishing screen.
    const QString& pendingState() const { return state; }
    bool opened() const { return toolsPanelOpened; }
    DisplayObject* displayObject() const;
    // What clips the panel at the video's right edge.
    DisplayObject* clip() const;
    UIContainer* background() const { return _background; }
    UIButton* arrow() const { return arrowButton; }
    UIButton* button(Tool tool) const { return _buttons[size_t(tool)]; }
    UILabel* caption(Tool tool) const { return _captions[size_t(tool)]; }
    // The dialog of the panel on show, if any.
    ToolDialog* dialog() const;
    // The last toast shown, while it is on screen.
    ToastView* toast() const;
    // The request object of a command; finished() follows each answer handled.
    ProxyLayer* requests(const QString& command) const;

Q_SIGNALS:
    // The user has ordered the catch taken off: a fish was just landed.
    void takeOffOrdered();

private:
    void initPanel();
    // The captions' one size and their places under the buttons.
    void fitCaptions(double captionY);
    void layout();
    ProxyController* makeRequests(const QString& command);

    // Taps.
    void onClickToolsHandler(DisplayObject* target);
    void onArrowClickHandler();

    // Answers.
    void onSuccessHandler(const QString& command, const QString& body);
    void onFailHandler(const QString& command, const ProxyLayer::Failure& failure);
    void onBaitPrices(const QString& body);
    void onBaitAnswer(const QString& body);

    // Dialogs.
    void showDialog(ToolDialog* dialog);
    void onBaitHandler(const DialogEvent& event);
    void onChangeDeepHandler(const DialogEvent& event);
    void onCallOperatorHandler(const DialogEvent& event);
    // Takes the panel's dialog down when it is still on show; true when a
    // choice may be ordered from it.
    bool acceptChoice(ToolDialog* dialog, const DialogEvent& event);
    void closeDialog();

    // Confirmations.
    void send(const QString& command, const QString& value = QString());
    ToastView* showToast(const QString& textKey);
    // The service's reason, or the text of a refusal without one.
    void showRefusal(const QJsonObject& answer);
    void showMessage(const QString& message, bool isHtml);
    void blockLureAndTakeOff(bool blocked);
    void onTakeoffFishToastClosedHandler();

    QPointer<DisplayObject> _surface;
    QPointer<UserInfoPanel> infoPanel;
    QHash<QString, QPointer<ProxyController>> _requests;
    QString state;
    bool toolsPanelOpened = true;

    QPointer<DisplayObject> _clip;
    DisplayObject* _panel = nullptr;
    UIContainer* _background = nullptr;
    UIButton* arrowButton = nullptr;
    std::array<UIButton*, 5> _buttons{};
    std::array<UILabel*, 5> _captions{};

    QPointer<BaitDialog> baitDialog;
    QPointer<ChangeDeepDialog> changeDeepDialog;
    QPointer<OperatorDialog> operatorDialog;
    QPointer<ToolDialog> _shown;
    QPointer<PopUpView> _popUp;
    UIPopupOptions popUpOptions;
    std::shared_ptr<UIToastOptions> toastOptions;
    QPointer<ToastView> _lastToast;
    QPointer<ToastView> _blockingToast;
};
