#pragma once

#include "app/state/IState.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyLayer.h"
#include "platform/art/Preloader.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIFormKeys.h"
#include "ui/text/UIInputField.h"

class DisplayObject;
class IFacade;

// The first screen. It puts up the service's backdrop, loads the dictionary of
// texts, asks whether the service is open, and then shows either a notice
// (closed, with a countdown to the opening; or out of order) or the sign-in form.
// A successful sign-in stores the user record and the token and leads to the
// place choice.
class LoginState : public IState
{
    Q_OBJECT
public:
    LoginState(IFacade* facade, DisplayObject* display);
    ~LoginState() override;

    void enter(const QVariant& data) override;
    void exit() override;

    // Shared with the later screens, made on first need and kept for the run.
    static inline QPointer<DisplayObject> bg;
    static inline QPointer<DisplayObject> light;
    static inline QPointer<DisplayObject> fisherman;
    static inline QPointer<DisplayObject> fishinglogo;
    static inline QPointer<UIButton> vk_btn;
    static inline QPointer<UIButton> ok_btn;
    static inline QPointer<UIButton> fb_btn;

    // Places the social buttons after `lead` in one row of the given width, with
    // equal gaps, `lead` centred on the row's height. Shared with registration.
    static void placeSocialRow(UIButton* lead, double x, double y, double width);
    // Makes the social buttons of the configured networks once per run; they are
    // added to `display` if not on it. A button without its network is not shown.
    static void ensureSocialButtons(DisplayObject* display);
    static void removeSocialButtons();
    // The sign-in answer, with an account or through a social network: with a
    // token the user is signed in and the place choice follows; otherwise the
    // service's message is shown. Shared with registration.
    static void acceptSignIn(IFacade* facade, DisplayObject* display, const QString& body);

    // For the countdown of the closed notice; tests run it faster.
    static inline int countdownInterval = 1000;
    // The closed notice stands at least this long before the service is asked
    // again. While the service keeps giving an opening that has already come
    // (or none at all), the wait doubles each time, up to closedRecheckMaxMs.
    static inline int closedRecheckMs = 30000;
    static inline int closedRecheckMaxMs = 300000;

    UIInputField* loginFieldForTest() const { return loginField; }
    UIInputField* passwordFieldForTest() const { return passwordField; }
    UIButton* loginButtonForTest() const { return loginButton; }
    UIButton* registerButtonForTest() const { return registerButton; }
    bool isFormShown() const { return loginButton != nullptr; }

private:
    void startWork();
    void onDictionary(const QString& body);
    void onHoursAnswer(const QString& body);
    void checkService();
    void onCheckClosed(const QString& body);
    void onStartFailure(const QString& error);
    void buildForm();
    void onLoginClicked();
    void onLoginAnswer(const QString& body);
    void onRegisterClicked();
    // True, having said why, when the service's address may not be sent a
    // password (AppConfig::plainHttpRefused): nothing is sent to it then.
    bool refusedService();
    void hidePreloader();

    IFacade* mainRef;
    DisplayObject* displayRef;
    QPointer<Preloader> preloader;
    QPointer<ProxyLayer> _dictionary;
    QPointer<ProxyController> proxyController;
    QPointer<ProxyLayer> _signIn;
    QPointer<UIInputField> loginField;
    QPointer<UIInputField> passwordField;
    QPointer<UIButton> loginButton;
    QPointer<UIButton> registerButton;
    QPointer<UIFormKeys> _keys;
    // The wait before the next service-hours check after a closed notice; 0
    // for closedRecheckMs.
    int _recheckMs = 0;
    // The dictionary and the service hours are asked together; the hours'
    // answer waits here until the dictionary is in.
    bool _dictionaryRead = false;
    std::optional<QString> _hoursAnswer;
};
