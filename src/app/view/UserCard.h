#pragma once

#include <QObject>
#include <QPointer>

class AvatarView;
class DisplayObject;
class UIContainer;
class UILabel;

// Who is signed in, on the place choice: the avatar, the nickname and the coin
// balance of the user record (DataState::userdata) on a strip of the panels'
// dark glass, WIDTH × HEIGHT design units, scaled by scaleFactor. Made with its
// parent; the owner places displayObject() and takes it down with destroy().
class UserCard : public QObject
{
    Q_OBJECT
public:
    static constexpr double WIDTH = 264;
    static constexpr double HEIGHT = 62;

    explicit UserCard(DisplayObject* parent, QObject* owner = nullptr);
    ~UserCard() override;

    DisplayObject* displayObject() const;
    UILabel* nicknameLabel() const { return _nickname; }
    UILabel* balanceLabel() const { return _balance; }
    AvatarView* avatar() const;
    void destroy();

private:
    QPointer<DisplayObject> _card;
    QPointer<AvatarView> _avatar;
    UILabel* _nickname = nullptr;
    UILabel* _balance = nullptr;
};
