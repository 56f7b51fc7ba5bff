#include "app/state/LoginState.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/OAuthProxy.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/proxy/ServiceRequests.h"
#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/IFacade.h"
#include "app/state/RegisterState.h"
#include "app/state/SocialSignIn.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/FishingBroken.h"
#include "app/view/dialog/FishingClosed.h"
#include "config/AppConfig.h"
#include "layout/CommonLayout.h"
#include "layout/LoginLayout.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/art/Preloader.h"
#include "platform/display/ScreenParts.h"
#include "social/SocialAuth.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIFormKeys.h"
#include "ui/text/UIInputField.h"

#include <algorithm>

LoginState::LoginState(IFacade* facade, DisplayObject* display)
    : mainRef(facade), displayRef(display)
{
}

LoginState::~LoginState() = default;

void LoginState::enter(const QVariant&)
{
    const double sf = AppConfig::scaleFactor;
    if (!bg) {
        if (Picture* p = Art::create(QStringLiteral("bg"))) {
            displayRef->addChildAt(p, 0);
            p->setWidth(AppConfig::appWidth);
            p->setHeight(AppConfig::appHeight);
            bg = p;
        }
    }
    if (!light) {
        if (Picture* p = Art::create(QStringLiteral("light"))) {
            p->setScaleXY(sf);
            // Right above the backdrop, under a logo kept from a session before.
            displayRef->addChildAt(p, bg ? displayRef->getChildIndex(bg) + 1 : 0);
            p->placeBoundsAt(LoginLayout::LIGHT_X * sf,
                             AppConfig::appHeight - LoginLayout::LIGHT_BOTTOM * sf - p->height());
            light = p;
        }
    }
    if (!fishinglogo) {
        if (Picture* p = Art::create(QStringLiteral("logo"))) {
            p->setScaleXY(sf);
            displayRef->addChild(p);
            p->placeBoundsAt(int((AppConfig::appWidth - p->width()) / 2),
                             int((AppConfig::appHeight - p->height()) / 2));
            fishinglogo = p;
        }
    }
    auto* spinner = new Preloader();
    spinner->setScaleXY(sf);
    displayRef->addChild(spinner);
    spinner->setPos(int(AppConfig::appWidth / 2), int(AppConfig::appHeight / 2));
    preloader = spinner;

    // A tap that came to nothing is told: the user would tap on and wonder.
    _signIn = new ProxyLayer([this](const QString& b) { onLoginAnswer(b); },
                             [this](const ProxyLayer::Failure& f) {
                                 Console::msg(QStringLiteral("LoginState: ") + f.reason);
                                 Alert::show(LangObj::orConnectionError(f.message), displayRef,
                                             DialogStyle::FONT);
                             },
                             this);

    startWork();
}

void LoginState::startWork()
{
    if (preloader)
        preloader->setVisible(true);
    // Both questions at once: on a phone's link each round trip is a fifth of
    // a second or more. Requests of an earlier attempt are abandoned, so no
    // answer of theirs is taken for this one's.
    takeDown(_dictionary);
    takeDown(proxyController);
    _dictionaryRead = false;
    _hoursAnswer.reset();
    _dictionary = new ProxyLayer([this](const QString& b) { onDictionary(b); },
                                 [this](const QString& e) { onStartFailure(e); }, this);
    proxyController = new ProxyController([this](const QString& b) { onHoursAnswer(b); },
                                          [this](const QString& e) { onStartFailure(e); }, this);
    _dictionary->request(AppConfig::getLangUrl(), {}, QStringLiteral("GET"),
                         ProxyLayer::Call::Reading);
    proxyController->checkClosed();
}

void LoginState::onDictionary(const QString& body)
{
    // A dictionary that cannot be read leaves the built-in texts, which are complete.
    if (const auto texts = ServiceAnswer::parse(body))
        LangObj::merge(*texts);
    else
        Console::msg(QStringLiteral("LoginState: dictionary unreadable"));
    _dictionaryRead = true;
    // What comes next is drawn in the dictionary's words.
    if (_hoursAnswer) {
        const QString hours = *_hoursAnswer;
        _hoursAnswer.reset();
        onCheckClosed(hours);
    }
}

void LoginState::onHoursAnswer(const QString& body)
{
    if (!_dictionaryRead) {
        _hoursAnswer = body;
        return;
    }
    onCheckClosed(body);
}

void LoginState::checkService()
{
    if (preloader)
        preloader->setVisible(true);
    proxyController->checkClosed();
}

void LoginState::onStartFailure(const QString& error)
{
    // Under the preloader; closing the alert starts over with both questions,
    // unless this screen has been taken down meanwhile. The other question's
    // request is abandoned, so one failure brings one alert.
    Console::msg(QStringLiteral("LoginState: ") + error);
    if (_dictionary)
        _dictionary->destroy();
    if (proxyController)
        proxyController->destroy();
    QPointer<ProxyLayer> dictionary(_dictionary);
    Alert::show(LangObj::CONNECTION_ERROR, displayRef, DialogStyle::FONT, [this, dictionary] {
        if (dictionary && _dictionary)
            startWork();
    });
}

void LoginState::hidePreloader()
{
    if (preloader)
        preloader->setVisible(false);
}

// Three ways out: closed, broken, or the form. An answer that cannot be read, or one that did not
// succeed, also leads to the form, so a doubtful answer does not keep the user out.
void LoginState::onCheckClosed(const QString& body)
{
    hidePreloader();
    const UIPopupOptions options = DialogStyle::notice();
    const auto answer = ServiceAnswer::parse(body);
    if (answer && ServiceAnswer::succeeded(*answer) &&
        ServiceAnswer::isSet(*answer, QStringLiteral("closed"))) {
        // With the default limits and a notice held back each time, the waits run 30000, 60000,
        // 120000, 240000 and then 300000 ms, where the cap holds. One that was not held back sets
        // _recheckMs to 0, and the next wait is 30000 again.
        const int wait = _recheckMs > 0 ? _recheckMs : closedRecheckMs;
        auto* notice = new FishingClosed(*answer, countdownInterval, wait);
        notice->setScaleXY(AppConfig::scaleFactor);
        // At the opening the notice closes itself; the service is asked again
        // then, unless this screen has been taken down meanwhile.
        QPointer<ProxyController> check(proxyController);
        PopUpView::show(
            displayRef, notice, options, [this, check, wait](IPopUpViewContainer* content) {
                if (!check || !proxyController)
                    return;
                // The pop-up hands back its content by the general interface. If the cast fails
                // the wait is reset, as for a notice that was not held back.
                auto* closed = dynamic_cast<FishingClosed*>(content);
                _recheckMs =
                    closed && closed->heldBack() ? std::min(wait * 2, closedRecheckMaxMs) : 0;
                checkService();
            });
        return;
    }
    // Tested after "closed", so an answer with both marks shows the closed notice. No closing
    // handler is given: dismissing this notice neither asks the service again nor builds the form.
    if (answer && ServiceAnswer::succeeded(*answer) &&
        ServiceAnswer::isSet(*answer, QStringLiteral("broken"))) {
        auto* notice = new FishingBroken();
        notice->setScaleXY(AppConfig::scaleFactor);
        PopUpView::show(displayRef, notice, options);
        return;
    }
    if (!answer)
        Console::msg(QStringLiteral("LoginState: service hours unreadable"));
    buildForm();
}

// loginButton marks the form as built, so a second call changes nothing and cannot put a second
// set of fields on the display.
void LoginState::buildForm()
{
    if (loginButton)
        return;
    const double sf = AppConfig::scaleFactor;
    if (!fisherman) {
        if (Picture* p = Art::create(QStringLiteral("fisherman"))) {
            p->setScaleXY(LoginLayout::FISHER_SCALE * sf);
            // Inserted directly above the backdrop, which puts the figure beneath the light and
            // the other parts already on the display.
            displayRef->addChildAt(p, bg ? displayRef->getChildIndex(bg) + 1 : 0);
            p->placeBoundsAt(0, LoginLayout::FISHER_Y * sf);
            fisherman = p;
        }
    }
    // Must come before the layout below, which reads the logo's width and height at this scale.
    if (fishinglogo)
        fishinglogo->setScaleXY(LoginLayout::FISHINGLOGO_SCALE * sf);

    loginField = ControlBuilder::formField(LangObj::get(QStringLiteral("and_login")));
    passwordField = ControlBuilder::formField(LangObj::get(QStringLiteral("and_password")), true);
    loginButton = ControlBuilder::formButton(LangObj::get(QStringLiteral("and_enter_btn")));
    registerButton = ControlBuilder::linkButton(LangObj::get(QStringLiteral("and_registration")));
    for (DisplayObject* part : {static_cast<DisplayObject*>(loginField.data()),
                                static_cast<DisplayObject*>(passwordField.data()),
                                static_cast<DisplayObject*>(loginButton.data()),
                                static_cast<DisplayObject*>(registerButton.data())})
        displayRef->addChild(part);

    // One column, centred on the screen's height and under the logo.
    const double w = CommonLayout::BUTTON_WIDTH * sf;
    const double rowH = CommonLayout::SOCIAL_SIZE * sf;
    // The last row counts with the social buttons' size, not the register button's height, because
    // placeSocialRow() centres that button within a row of this height.
    const double columnH = loginField->height() + LoginLayout::PASSWORDFIELD_GAP * sf +
                           passwordField->height() + LoginLayout::LOGINBUTTON_GAP * sf +
                           loginButton->height() + LoginLayout::REGISTERBUTTON_GAP * sf + rowH;
    const double logoW = fishinglogo ? fishinglogo->width() : w;
    const double logoH = fishinglogo ? fishinglogo->height() : 0;
    const double logoX = AppConfig::appWidth - LoginLayout::FISHINGLOGO_X * sf - logoW;
    const double top = int((AppConfig::appHeight - columnH) / 2);
    // Centres the column under the logo: with the logo at 500, 300 wide, and a column 200 wide, x
    // is 500 + (300 - 200) / 2 = 550. Without a logo logoW equals w, and the column takes the
    // logo's place.
    const double x = int(logoX + (logoW - w) / 2);
    if (fishinglogo)
        fishinglogo->placeBoundsAt(logoX, top - LoginLayout::FISHINGLOGO_GAP * sf - logoH);
    double y = top;
    loginField->setPos(x, y);
    y += loginField->height() + LoginLayout::PASSWORDFIELD_GAP * sf;
    passwordField->setPos(x, y);
    y += passwordField->height() + LoginLayout::LOGINBUTTON_GAP * sf;
    loginButton->setPos(x, y);
    y += loginButton->height() + LoginLayout::REGISTERBUTTON_GAP * sf;

    // The buttons must exist before the row is placed and before UIFormKeys takes their pointers.
    // They are also added to this display if another screen had them last.
    ensureSocialButtons(displayRef);
    placeSocialRow(registerButton, x, y, w);
    // A social sign-in's answer takes the same path as one from the fields. exit() undoes this
    // attachment.
    SocialSignIn::instance(displayRef)->attach(this, [this](const QString& body) {
        onLoginAnswer(body);
    });

    connect(loginButton, &DisplayObject::tapped, this, [this] { onLoginClicked(); });
    connect(registerButton, &DisplayObject::tapped, this, [this] { onRegisterClicked(); });
    // Enter in a field signs in; Tab goes through the fields and the buttons.
    _keys = new UIFormKeys({loginField, passwordField, loginButton, registerButton, vk_btn.data(),
                            ok_btn.data(), fb_btn.data()},
                           loginButton, this);
}

void LoginState::ensureSocialButtons(DisplayObject* display)
{
    const double sf = AppConfig::scaleFactor;
    const SocialConfig config = OAuthProxy::configFromSettings();
    // Takes the pointer by reference, so a button made here is stored in the static member and
    // found again by the next screen.
    auto make = [&](QPointer<UIButton>& button, const char* skin, const QString& provider) {
        // A button that nothing stands behind would do nothing when tapped.
        if (!SocialAuth::isConfigured(provider, config)) {
            // A button made earlier whose network is no longer configured leaves the screen but is
            // kept, and can be added again by a later call.
            if (button && button->parentObject())
                button->parentObject()->removeChild(button);
            return;
        }
        if (!button) {
            button = new UIButton(QString::fromLatin1(skin));
            button->setWidth(CommonLayout::SOCIAL_SIZE);
            button->setHeight(CommonLayout::SOCIAL_SIZE);
            button->setScaleXY(sf);
            // For the whole run, from whichever sign-in screen shows the button.
            UIButton* self = button;
            // The button itself is the receiver, so the connection lasts as long as the button and
            // not as long as one state. The display is looked up at the moment of the tap, since
            // the button moves between screens.
            connect(button, &DisplayObject::tapped, button, [self, provider] {
                if (SocialSignIn* social = SocialSignIn::instance(self->parentObject()))
                    social->press(provider);
            });
        }
        if (button->parentObject() != display)
            display->addChild(button);
    };
    make(vk_btn, "icon_vk", SocialAuth::VK);
    make(ok_btn, "icon_ok", SocialAuth::OK);
    // No network of the client's stands behind this one: it is never shown.
    make(fb_btn, "icon_fb", QString());
}

// The gap is shared out over all three places. With a width of 600, a lead of 240 and a size of 80
// it is (600 - 240 - 240) / 3 = 40, so the buttons stand at x + 280, x + 400 and x + 520, and the
// last ends at the row's right edge.
void LoginState::placeSocialRow(UIButton* lead, double x, double y, double width)
{
    // Each button keeps its place in the row whether the others are shown or not.
    const QList<UIButton*> socials{vk_btn, ok_btn, fb_btn};
    const double size = CommonLayout::SOCIAL_SIZE * AppConfig::scaleFactor;
    const double gap = (width - lead->width() - size * socials.size()) / socials.size();
    lead->setPos(x, int(y + (size - lead->height()) / 2));
    double bx = x + lead->width() + gap;
    for (UIButton* b : socials) {
        // A button that is missing or off the screen is skipped, but bx still moves on, which
        // keeps the later ones in their places.
        if (b && b->parentObject())
            b->setPos(int(bx), y);
        bx += size + gap;
    }
}

void LoginState::removeSocialButtons()
{
    // Kept for the run: only taken off the screen.
    for (UIButton* b : {vk_btn.data(), ok_btn.data(), fb_btn.data()})
        if (b && b->parentObject())
            b->parentObject()->removeChild(b);
}

void LoginState::onLoginClicked()
{
    // Nothing is checked here: the service answers empty fields with its own message.
    _signIn->request(AppConfig::AUTH_URL(),
                     ServiceRequests::signIn(loginField->label(), passwordField->label()));
}

void LoginState::onLoginAnswer(const QString& body)
{
    acceptSignIn(mainRef, displayRef, body);
}

// Static, with facade and display passed in, because registration calls it without a LoginState
// object.
void LoginState::acceptSignIn(IFacade* facade, DisplayObject* display, const QString& body)
{
    const auto answer = ServiceAnswer::parse(body);
    if (!answer) {
        Console::msg(QStringLiteral("LoginState: sign-in answer unreadable"));
        return;
    }
    // Only a text is a token: a number or an array in its place signs nobody in.
    const QString token = answer->value(QStringLiteral("auth_hash")).isString()
                              ? ServiceAnswer::shortText(*answer, QStringLiteral("auth_hash"))
                              : QString();
    if (!token.isEmpty()) {
        // Record and token are stored before the switch, so they are in place when the next state
        // enters.
        DataState::userdata = *answer;
        AppConfig::HASH_KEY = token;
        // Needed here because exit() does not remove these buttons, and they would stay over the
        // place choice.
        removeSocialButtons();
        // A social attempt still under way must not open its pages over the next screen.
        if (SocialSignIn* social = SocialSignIn::existing())
            social->finish();
        facade->setCurrentState(new ChoosePlaceState(facade, display));
        return;
    }
    Alert::show(LangObj::orRefused(ServiceAnswer::shortText(*answer, QStringLiteral("message"))),
                display, DialogStyle::FONT);
}

void LoginState::onRegisterClicked()
{
    mainRef->setCurrentState(new RegisterState(mainRef, displayRef));
}

// The social helper is detached first, so that it no longer calls into this object. Alert and
// notice handlers that outlast the screen test _dictionary and proxyController to learn that it is
// gone. The static pictures and social buttons are left on the display for the next screen.
void LoginState::exit()
{
    if (SocialSignIn* social = SocialSignIn::existing())
        social->detach(this);
    takeDown(_dictionary);
    takeDown(proxyController);
    takeDown(_signIn);
    takeDown(_keys);
    takeDown(loginField);
    takeDown(passwordField);
    takeDown(loginButton);
    takeDown(registerButton);
    takeDown(preloader);
}
