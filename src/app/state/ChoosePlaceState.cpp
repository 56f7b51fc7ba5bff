#include "app/state/ChoosePlaceState.h"

#include "app/lang/LangObj.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyController.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/IFacade.h"
#include "app/state/LoginState.h"
#include "app/state/ScreenParts.h"
#include "config/AppConfig.h"
#include "layout/CommonLayout.h"
#include "ui/buttons/UIButton.h"
#include "ui/buttons/options/UIButtonOptions.h"

ChoosePlaceState::ChoosePlaceState(IFacade* facade, DisplayObject* display)
    : mainRef(facade), displayRef(display)
{
}

ChoosePlaceState::~ChoosePlaceState() = default;

void ChoosePlaceState::enter(const QVariant&)
{
    createGui();
}

void ChoosePlaceState::exit()
{
    _left = true;
    destroyGui();
}

void ChoosePlaceState::createGui()
{
    _proxy = new ProxyController([this](const QString& b) { onProxyHandler(b); },
                                 [this](const QString& e) { onProxyFailHandler(e); }, this);

    auto options = std::make_shared<UIButtonOptions>(QStringLiteral("_sans"), 0xFFFFFF, 22);
    auto* button = new UIButton(QStringLiteral("btn_blue"),
                                LangObj::get(QStringLiteral("and_startfishing_btn")), options);
    const double sf = AppConfig::scaleFactor;
    button->setWidth(CommonLayout::BUTTON_WIDTH);
    button->setHeight(CommonLayout::BUTTON_HEIGHT);
    button->setScaleXY(sf);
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
    takeDown(chooseFishingButton);
    // The sign-in backdrop ends here; the logo stays for the fishing screen.
    for (QPointer<DisplayObject>* shared :
         {&LoginState::bg, &LoginState::light, &LoginState::fisherman}) {
        if (DisplayObject* o = *shared) {
            if (o->parentObject())
                o->parentObject()->removeChild(o);
            o->deleteLater();
        }
        *shared = nullptr;
    }
    // The answer that made the switch may still be on the stack.
    _proxy->deleteLater();
    _proxy = nullptr;
}

void ChoosePlaceState::onClickChooseFishingButtonHandler()
{
    if (_waiting || _left)
        return;
    _waiting = true;
    _proxy->getFreeRod();
}

void ChoosePlaceState::onProxyHandler(const QString& body)
{
    _waiting = false;
    if (_left)
        return;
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
}
