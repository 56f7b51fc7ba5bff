/*
 * Runs the screen on which a signed-in user asks for a rod. Entering builds the controls and
 * starts the video and push preparations; a tap sends one request, held in _request until it is
 * answered. A good answer stores the rod record and switches to GameState, while a refusal or
 * failure leaves the screen ready for another tap. Leaving takes the controls down and, except on
 * the way back to the login form, the backdrop parts kept in LoginState's statics.
 */
#include "app/state/ChoosePlaceState.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/IFacade.h"
#include "app/state/LoginState.h"
#include "app/state/SignOut.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/display/ScreenParts.h"
#include "platform/video/VideoReader.h"
#include "ui/buttons/UIButton.h"

ChoosePlaceState::ChoosePlaceState(IFacade* facade, DisplayObject* display)
    : mainRef(facade), displayRef(display)
{
}

ChoosePlaceState::~ChoosePlaceState() = default;

void ChoosePlaceState::enter(const QVariant&)
{
    createGui();
    // The rod's video comes next: its player is made ready while the user looks,
    // and the fishing screen's push connection is opened.
    VideoReader::preload();
    // GameState::enter() takes this connection over through takePrepared(), so both places must
    // pass the same options.
    ProxyPusher::prepare(AppConfig::PUSHER_OPTIONS);
}

void ChoosePlaceState::exit()
{
    destroyGui();
}

void ChoosePlaceState::createGui()
{
    auto* button = ControlBuilder::formButton(LangObj::get(QStringLiteral("and_startfishing_btn")),
                                              true, DialogStyle::START_BUTTON_TEXT_SIZE);
    const DisplayObject* logo = LoginState::fishinglogo;
    const double centreX =
        logo ? logo->getBounds(displayRef).center().x() : AppConfig::appWidth / 2;
    // The cast drops the fraction to keep the button on a whole coordinate: height 800 with a
    // button of 61 gives 369, not 369.5.
    const double buttonY = int((AppConfig::appHeight - button->height()) / 2);
    button->setPos(int(centreX - button->width() / 2), buttonY);
    displayRef->addChild(button);
    connect(button, &DisplayObject::tapped, this, [this] { onClickChooseFishingButtonHandler(); });
    chooseFishingButton = button;

    // Who is signed in, between the logo and the button; signing out under it.
    const double sf = AppConfig::scaleFactor;
    _card = new UserCard(displayRef, this);
    // CARD_GAP and the card's size are design units, while buttonY is already scaled, hence the
    // factor: at a scale of 2 the card ends 32 above the button.
    if (DisplayObject* card = _card->displayObject())
        card->setPos(int(centreX - UserCard::WIDTH * sf / 2),
                     int(buttonY - (CARD_GAP + UserCard::HEIGHT) * sf));
    auto* signOut = ControlBuilder::linkButton(LangObj::get(QStringLiteral("and_signout_btn")));
    signOut->setPos(int(centreX - signOut->width() / 2),
                    int(buttonY + button->height() + SIGNOUT_GAP * sf));
    displayRef->addChild(signOut);
    connect(signOut, &DisplayObject::tapped, this, &ChoosePlaceState::onSignOutClicked);
    _signOut = signOut;
    _keys = new UIFormKeys({button, signOut}, button, this);
}

void ChoosePlaceState::onSignOutClicked()
{
    // Set before the switch, because exit() runs inside it and destroyGui() reads the flag there.
    _keepBackdrop = true;
    SignOut::toLoginForm(mainRef, displayRef);
}

void ChoosePlaceState::destroyGui()
{
    takeDown(_keys);
    takeDown(_request);
    takeDown(chooseFishingButton);
    takeDown(_card);
    takeDown(_signOut);
    if (_keepBackdrop)
        return;
    // The sign-in backdrop ends here; the logo stays for the fishing screen.
    takeDown(LoginState::bg);
    takeDown(LoginState::light);
    takeDown(LoginState::fisherman);
}

void ChoosePlaceState::onClickChooseFishingButtonHandler()
{
    // A request is out: further taps wait for its answer, so only one switch
    // happens.
    if (_request)
        return;
    // answerHandled() is emitted after the handler, which may already have switched screens, so
    // this object has to outlive the switch.
    _request = new ProxyController(
        [this](const QString& b) {
            onProxyHandler(b);
            Q_EMIT answerHandled();
        },
        [this](const ProxyLayer::Failure& f) {
            onProxyFailHandler(f);
            Q_EMIT answerHandled();
        },
        this);
    _request->getFreeRod();
}

void ChoosePlaceState::onProxyHandler(const QString& body)
{
    // Empties _request, which lets the next tap through if no rod was given.
    takeDown(_request);
    const auto answer = ServiceAnswer::parse(body);
    if (!answer || !ServiceAnswer::succeeded(*answer)) {
        Console::msg(QStringLiteral("ChoosePlaceState: no rod: ") + body);
        return;
    }
    // Stored before the switch: GameState::enter() reads the rod number and stream name from this
    // record.
    DataState::roddata = *answer;
    mainRef->setCurrentState(new GameState(mainRef, displayRef));
}

void ChoosePlaceState::onProxyFailHandler(const ProxyLayer::Failure& failure)
{
    takeDown(_request);
    Console::msg(QStringLiteral("ChoosePlaceState: ") + failure.reason);
    // The log gets the technical reason; the user sees the service's message, or a general
    // connection error when it is empty.
    Alert::show(LangObj::orConnectionError(failure.message), displayRef, DialogStyle::FONT);
}
