#include "app/state/LoginState.h"

#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"

LoginState::LoginState(IFacade* facade, DisplayObject* display)
    : mainRef(facade), displayRef(display)
{
}

void LoginState::enter(const QVariant&)
{
    if (!bg) {
        if (Picture* p = Art::create(QStringLiteral("bg"))) {
            bg = p;
            displayRef->addChild(p);
            p->setWidth(AppConfig::appWidth);
            p->setHeight(AppConfig::appHeight);
        }
    }
}

void LoginState::exit() {}
