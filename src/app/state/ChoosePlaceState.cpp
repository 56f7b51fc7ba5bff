#include "app/state/ChoosePlaceState.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/IFacade.h"
#include "app/state/LoginState.h"
#include "app/state/ScreenParts.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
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
    // The rod's video comes next: its player is made ready while the user looks.
    VideoReader::preload();
}

void ChoosePlaceState::exit()
{
    destroyGui();
}

void ChoosePlaceState::createGui()
{
    _proxy = new ProxyController([this](const QString& b) { onProxyHandler(b); },
                                 [this](const QString& e) { onProxyFailHandler(e); }, this);

    auto* button = ControlBuilder::formButton(LangObj::get(QStringLiteral("and_startfishing_btn")),
                                              true, DialogStyle::START_BUTTON_TEXT_SIZE);
    const DisplayObject* logo = LoginState::fishinglogo;
    const double centreX =
        logo ? logo->getBounds(displayRef).center().x() : AppConfig::appWidth / 2;
    button->setPos(int(centreX - button->width() / 2),
                   int((AppConfig::appHeight - button->height()) / 2));
    displayRef->addChild(button);
    connect(button, &DisplayObject::tapped, this, [this] { onClickChooseFishingButtonHandler(); });
    chooseFishingButton = button;
}

void ChoosePlaceState::destroyGui()
{
    takeDown(_proxy);
    takeDown(chooseFishingButton);
    // The sign-in backdrop ends here; the logo stays for the fishing screen.
    takeDown(LoginState::bg);
    takeDown(LoginState::light);
    takeDown(LoginState::fisherman);
}

void ChoosePlaceState::onClickChooseFishingButtonHandler()
{
    if (_waiting)
        return;
    _waiting = true;
    _proxy->getFreeRod();
}

void ChoosePlaceState::onProxyHandler(const QString& body)
{
    _waiting = false;
    const auto answer = ServiceAnswer::parse(body);
    if (!answer || !ServiceAnswer::succeeded(*answer)) {
        Console::msg(QStringLiteral("ChoosePlaceState: no rod: ") + body);
        return;
    }
    DataState::roddata = *answer;
    mainRef->setCurrentState(new GameState(mainRef, displayRef));
}

void ChoosePlaceState::onProxyFailHandler(const QString& error)
{
    _waiting = false;
    Console::msg(QStringLiteral("ChoosePlaceState: ") + error);
    Alert::show(LangObj::CONNECTION_ERROR, displayRef, DialogStyle::FONT);
}
