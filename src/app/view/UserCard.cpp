/*
 * Builds a small card in one go from the user record as it stands at that moment: background,
 * avatar, nickname and balance with a coin. Later changes to the record are not followed.
 * Everything is placed in design units and the card is then scaled as a whole; destroy(), which
 * the destructor calls too, takes it down again.
 */
#include "app/view/UserCard.h"

#include "app/layout/DialogStyle.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "app/view/AvatarView.h"
#include "app/view/ControlBuilder.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

namespace {

constexpr double PADDING = 8;
// 62 - 2 * 8 = 46: the avatar fills the height between the paddings.
constexpr double AVATAR_SIZE = UserCard::HEIGHT - 2 * PADDING;
constexpr double TEXT_GAP = 12;
constexpr int NICKNAME_SIZE = 19;
constexpr int BALANCE_SIZE = 16;
constexpr double COIN_SIZE = 18;
constexpr double COIN_GAP = 6;

} // namespace

UserCard::UserCard(DisplayObject* parent, QObject* owner) : QObject(owner)
{
    auto* card = new DisplayObject();
    card->setMouseEnabled(false);
    _card = card;
    auto* background = new UIContainer(QStringLiteral("userinfo_bg"));
    background->setWidth(WIDTH);
    background->setHeight(HEIGHT);
    card->addChild(background);

    _avatar = new AvatarView(card, AVATAR_SIZE, this);
    if (Picture* frame = _avatar->frame())
        frame->setPos(PADDING, PADDING);

    const QJsonObject& user = DataState::userdata;
    // The text starts at 8 + 46 + 12 = 66, which leaves it 264 - 66 - 8 = 190.
    const double textX = PADDING + AVATAR_SIZE + TEXT_GAP;
    const double textWidth = WIDTH - textX - PADDING;
    _nickname = ControlBuilder::label(QString(), DialogStyle::WHITE, NICKNAME_SIZE, true, card);
    ControlBuilder::fitText(_nickname, ServiceAnswer::text(user, QStringLiteral("nickname")),
                            textWidth);
    _balance = ControlBuilder::label(QString(), DialogStyle::WHITE, BALANCE_SIZE, false, card);
    // The coin and its gap share the row, so the balance gets 190 - 18 - 6 = 166.
    ControlBuilder::fitText(_balance,
                            ServiceAnswer::text(user, QStringLiteral("balance")) +
                                AppConfig::FISHING_CURRENCY,
                            textWidth - COIN_SIZE - COIN_GAP);

    // The two lines centred on the avatar.
    const double top = (HEIGHT - _nickname->height() - _balance->height()) / 2;
    _nickname->setPos(textX, top);
    const double balanceY = top + _nickname->height();
    // Without the coin's art its place stays empty; the balance does not move up to fill it.
    if (Picture* coin = Art::create(QStringLiteral("coin"))) {
        coin->setMouseEnabled(false);
        coin->setWidth(COIN_SIZE);
        coin->setHeight(COIN_SIZE);
        card->addChild(coin);
        coin->placeBoundsAt(textX, balanceY + (_balance->height() - COIN_SIZE) / 2);
    }
    _balance->setPos(textX + COIN_SIZE + COIN_GAP, balanceY);

    card->setScaleXY(AppConfig::scaleFactor);
    if (parent)
        parent->addChild(card);
}

UserCard::~UserCard()
{
    destroy();
}

DisplayObject* UserCard::displayObject() const
{
    return _card;
}

AvatarView* UserCard::avatar() const
{
    return _avatar;
}

void UserCard::destroy()
{
    takeDown(_avatar);
    takeDown(_card);
    // The labels sit inside the card, so their raw pointers are cleared along with it.
    _nickname = _balance = nullptr;
}
