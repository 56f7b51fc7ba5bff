/*
 * Builds the registration form in enter() and removes it in exit(); between the two, callbacks
 * drive everything. A tap on the register button sends the field texts through _request, and the
 * outcome comes back to onRegisterAnswer() or to the failure handler set in buildForm(). A social
 * sign-in takes another way and ends in LoginState::acceptSignIn(). The logo and the social
 * buttons are statics of LoginState: this screen places its form around them, and exit() does not
 * take them down.
 */
#include "app/state/RegisterState.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyLayer.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/state/IFacade.h"
#include "app/state/LoginState.h"
#include "app/state/SocialSignIn.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "layout/CommonLayout.h"
#include "layout/RegisterLayout.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIFormKeys.h"
#include "ui/text/UIInputField.h"

// Only keeps the two pointers; the controls and the request are made in enter().
RegisterState::RegisterState(IFacade* facade, DisplayObject* display)
    : mainRef(facade), displayRef(display)
{
}

// Takes nothing off the display, so exit() has to run before the state goes.
RegisterState::~RegisterState() = default;

void RegisterState::enter(const QVariant&)
{
    buildForm();
}

// This order is used twice in buildForm(): from top to bottom on the screen and as the Tab order.
// Before enter() and after exit() the entries are null.
QList<UIInputField*> RegisterState::fieldsForTest() const
{
    return {loginField, passField, repeatPassField, emailField, phoneField};
}

void RegisterState::buildForm()
{
    // The layout constants are in design units and are multiplied by this factor; the heights and
    // bounds read from controls are used as they come.
    const double sf = AppConfig::scaleFactor;
    // The account may or may not have been made: the user is told, and may
    // sign in or register again.
    _request = new ProxyLayer([this](const QString& b) { onRegisterAnswer(b); },
                              [this](const ProxyLayer::Failure& f) {
                                  Console::msg(QStringLiteral("RegisterState: ") + f.reason);
                                  Alert::show(LangObj::orConnectionError(f.message), displayRef,
                                              DialogStyle::FONT);
                              },
                              this);

    // The second argument masks what is typed, which only the two password fields ask for.
    auto field = [](const char* key, bool masked) {
        return ControlBuilder::formField(LangObj::get(QString::fromLatin1(key)), masked);
    };
    loginField = field("and_register_login", false);
    passField = field("and_register_password", true);
    repeatPassField = field("and_repeat_password", true);
    emailField = field("and_input_email", false);
    phoneField = field("and_input_phone", false);
    registerButton = ControlBuilder::formButton(LangObj::get(QStringLiteral("and_register_btn")));
    // As wide as its caption.
    cancelButton =
        ControlBuilder::formButton(LangObj::get(QStringLiteral("and_cancel_btn")), false);

    const QList<UIInputField*> fields = fieldsForTest();
    for (UIInputField* f : fields)
        displayRef->addChild(f);
    displayRef->addChild(registerButton);
    displayRef->addChild(cancelButton);
    const double w = CommonLayout::BUTTON_WIDTH * sf;
    const double rowH = CommonLayout::SOCIAL_SIZE * sf;
    double columnH = 0;
    for (UIInputField* f : fields)
        columnH += f->height();
    // Gaps lie between the fields only, so five fields take four.
    columnH += RegisterLayout::FIELD_GAP * sf * (fields.size() - 1);
    // Two rows follow the fields, each with a BUTTON_GAP above it: the register button, then the
    // row that cancel shares with the social buttons.
    columnH += RegisterLayout::BUTTON_GAP * sf + registerButton->height() +
               RegisterLayout::BUTTON_GAP * sf + rowH;

    // The bounds are read in displayRef's coordinates, the ones its children are placed in.
    // Without a logo the form is centred on the screen's width.
    const DisplayObject* logo = LoginState::fishinglogo;
    const double centreX =
        logo ? logo->getBounds(displayRef).center().x() : AppConfig::appWidth / 2;
    const double x = int(centreX - w / 2);
    // With a screen height of 1000 and a column of 700, y starts at 150; a logo ending at 200 and
    // a scaled BUTTON_GAP of 20 then move it down to 220.
    double y = int((AppConfig::appHeight - columnH) / 2);
    // The logo stays where the login screen put it; keep the form clear of it.
    if (logo)
        y = std::max(y, logo->getBounds(displayRef).bottom() + RegisterLayout::BUTTON_GAP * sf);
    for (UIInputField* f : fields) {
        f->setPos(x, y);
        y += f->height() + RegisterLayout::FIELD_GAP * sf;
    }
    // The loop added a FIELD_GAP after the last field too; this turns it into a BUTTON_GAP. With
    // scaled gaps of 10 and 25 it adds 15, so the button stands 25 below the field.
    y += RegisterLayout::BUTTON_GAP * sf - RegisterLayout::FIELD_GAP * sf;
    registerButton->setPos(x, y);
    y += registerButton->height() + RegisterLayout::BUTTON_GAP * sf;

    // Has to come before the Tab order below, which reads vk_btn, ok_btn and fb_btn.
    LoginState::ensureSocialButtons(displayRef);
    LoginState::placeSocialRow(cancelButton, x, y, w);
    // The login screen's social sign-in, answered here while this screen is shown.
    SocialSignIn::instance(displayRef)->attach(this, [this](const QString& body) {
        LoginState::acceptSignIn(mainRef, displayRef, body);
    });

    connect(registerButton, &DisplayObject::tapped, this, [this] { onRegisterClicked(); });
    connect(cancelButton, &DisplayObject::tapped, this, [this] { onCancelClicked(); });
    // Enter in a field registers; Tab goes through the fields and the buttons.
    QList<UIButton*> stops(fields.cbegin(), fields.cend());
    stops << registerButton << cancelButton << LoginState::vk_btn.data()
          << LoginState::ok_btn.data() << LoginState::fb_btn.data();
    _keys = new UIFormKeys(stops, registerButton, this);
}

// The texts are read at the moment of the tap, so later typing does not change a request already
// sent.
void RegisterState::onRegisterClicked()
{
    // Sent as typed: the service is the one that checks the passwords and addresses.
    _request->request(AppConfig::REGISTER_URL(),
                      ServiceRequests::registration(loginField->label(), passField->label(),
                                                    repeatPassField->label(), emailField->label(),
                                                    phoneField->label()));
}

void RegisterState::onRegisterAnswer(const QString& body)
{
    const auto answer = ServiceAnswer::parse(body);
    // Without a parsed answer there is neither a result to test nor a message to show, so the
    // handling ends with the log line.
    if (!answer) {
        Console::msg(QStringLiteral("RegisterState: answer unreadable"));
        return;
    }
    if (!ServiceAnswer::succeeded(*answer))
        Alert::show(
            LangObj::orRefused(ServiceAnswer::shortText(*answer, QStringLiteral("message"))),
            displayRef, DialogStyle::FONT);
}

void RegisterState::onCancelClicked()
{
    // The switch leaves this screen, so nothing that uses its members may follow this call.
    mainRef->setCurrentState(new LoginState(mainRef, displayRef));
}

void RegisterState::exit()
{
    // existing() rather than instance(), so that leaving the screen never creates the sign-in
    // object.
    if (SocialSignIn* social = SocialSignIn::existing())
        social->detach(this);
    takeDown(_request);
    takeDown(_keys);
    // Goes through the members' addresses because takeDown() sets the pointer it is given to null;
    // copies would leave the members set.
    for (QPointer<UIInputField>* field :
         {&loginField, &passField, &repeatPassField, &emailField, &phoneField})
        takeDown(*field);
    takeDown(registerButton);
    takeDown(cancelButton);
}
