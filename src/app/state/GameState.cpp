#include "app/state/GameState.h"

#include "app/state/LoginState.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"

GameState::GameState(IFacade* facade, DisplayObject* display) : mainRef(facade), displayRef(display)
{
}

void GameState::enter(const QVariant&)
{
    if (Picture* bg = Art::create(QStringLiteral("bg"))) {
        displayRef->addChildAt(bg, 0);
        bg->setWidth(AppConfig::appWidth);
        bg->setHeight(AppConfig::appHeight);
        _background = bg;
    }
    if (DisplayObject* logo = LoginState::fishinglogo) {
        logo->setScaleX(AppConfig::scaleFactor);
        logo->setScaleY(AppConfig::scaleFactor);
        const QRectF own = logo->localBounds();
        logo->setPos(int((AppConfig::appWidth - logo->width()) / 2 - own.left() * logo->scaleX()),
                     int((AppConfig::appHeight - logo->height()) / 2 - own.top() * logo->scaleY()));
    }
}

void GameState::exit()
{
    if (_background) {
        displayRef->removeChild(_background);
        _background->deleteLater();
    }
}
