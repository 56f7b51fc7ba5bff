#pragma once

#include "app/events/DialogEvent.h"
#include "app/events/FishingTimerEvent.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <array>

class AvatarView;
class Bitmap;
class DisplayObject;
class FishingTimer;
class ImageLoader;
class Picture;
class PopUpView;
class ProlongDialog;
class UIButton;
class UIContainer;
class UILabel;

// The fishing screen's panel in the video's top-left corner: the user's avatar,
// nickname, the countdown of the shared FishingTimer, the coin balance and four
// figures of the service (the place fished, free rods, fishers online, fishers
// in the club). An arrow collapses it to the avatar and expands it again.
//
// Made by the fishing screen once the video stands; it puts itself on the
// screen, starts loading the avatar (the screen never waits for it; a picture
// that does not come leaves the frame empty) and follows the countdown's ticks.
// While the screen fishes (setFishing), the tick of a fishing period's count
// at PROLONG_AT seconds offers to prolong the period in a pop-up, or the first
// tick below it after one above it when a late tick or a new count jumped over
// the tick at PROLONG_AT itself; once on each way down past PROLONG_AT. When the
// user accepts it reports prolong() (the panel's "prolong",
// StatusView::PROLONG), when the user declines, declined(). An offer still
// open when fishing stops is closed unanswered. For the rest of those last
// PROLONG_AT seconds a "prolong" button stands under the panel, below the
// clock, which reports prolong() as accepting the offer does: an offer
// declined, or a purchase refused, can be taken up again. It covers nothing of
// the panel and moves nothing: every button of the panel stays where it was
// when it comes and goes, and so do they when a figure, the balance or the
// clock takes one more digit than the usual ones.
// While the screen's purchase is under way (setBuying) the button and the
// offer's "Продлить" are dimmed and report nothing: one tap, one purchase.
//
// A sign-out button over the arrow, folded or not, reports signOut(); the
// screen decides.
//
// destroy() stops following the countdown and stops it (a count that nobody
// sees would make an offer for a period that is gone), abandons the avatar,
// closes its offer if it is open and takes the panel off the screen.
class UserInfoPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int PROLONG_AT = 300;
    static constexpr quint32 WHITE = 0xFFFFFF;
    static constexpr quint32 RED = 0xFF0000;
    // The element of the avatar frame's picture that shapes the avatar.
    static inline const QString AVATAR_SHAPE = QStringLiteral("shape");
    static inline const QString SIGNOUT_ICON = QStringLiteral("btn_signout");

    // surface: the screen the panel and its offer are shown on.
    explicit UserInfoPanel(DisplayObject* surface, QObject* parent = nullptr);
    ~UserInfoPanel() override;

    // The balance becomes text followed directly by the coin abbreviation.
    void setBalance(const QString& text = QStringLiteral("0"));
    // A statistics answer that succeeded: the figures, and the countdown from
    // its "catch" block. A figure the answer lacks keeps what it showed.
    void updateData(const QJsonObject& statistics);
    // The countdown's tick.
    void showTimer(const FishingTimerEvent& tick);
    // Whether the screen fishes: only a period being fished is offered to prolong.
    void setFishing(bool fishing);
    // Whether a purchase of the screen's is under way.
    void setBuying(bool buying);
    bool buying() const { return _buying; }
    DisplayObject* displayObject() const;
    void destroy();

    // The address the avatar is loaded from: the service's address followed by
    // the user record's path; empty for a path that would lead anywhere else.
    static QUrl avatarUrl(const QString& server, const QString& path);
    // Seconds as the countdown takes them: the whole part of a number or of a
    // numeric text; 0 for anything else, for a negative time and for a time
    // beyond any period.
    static int secondsOf(const QJsonValue& value);

    // For tests and the fishing screen.
    bool opened() const { return isOpened; }
    UILabel* nicknameLabel() const { return username; }
    UILabel* clockLabel() const { return timer; }
    UILabel* balanceLabel() const { return balance; }
    UILabel* placeLabel() const { return placeCount; }
    UILabel* freeRodsLabel() const { return freeRodsCount; }
    UILabel* onlineLabel() const { return fishersOnlineCount; }
    UILabel* clubLabel() const { return registredCount; }
    UIButton* arrow() const { return arrowleft; }
    // The "prolong" button of the last minutes; shown only then.
    UIButton* prolongControl() const { return _prolongButton; }
    UIButton* signOutButton() const { return _signOutButton; }
    DisplayObject* background() const;
    DisplayObject* avatarFrame() const;
    Bitmap* avatarPicture() const;
    ImageLoader* avatarLoader() const;
    ProlongDialog* offer() const;

Q_SIGNALS:
    // The user accepted to prolong the running period.
    void prolong();
    // The user declined the offer.
    void declined();
    // The user asked to sign out.
    void signOut();

private:
    void initPanel();
    void onArrowClickHandler();
    // The "prolong" button shows while the last minutes of a period fished run.
    void updateProlongControl();
    void showProlongDialog();
    void onProlongEvent(const DialogEvent& event);
    void onProlongTapped();
    void closeProlongDialog();
    void layout();
    void showFigure(UILabel* label, const QJsonValue& value);
    // What shows or hides with the panel's state.
    std::array<DisplayObject*, 13> details() const;

    QPointer<DisplayObject> _surface;
    QPointer<DisplayObject> _panel;
    UIContainer* _background = nullptr;
    UIButton* arrowleft = nullptr;
    QPointer<AvatarView> _avatar;
    Picture* avatar_ico = nullptr;
    UILabel* username = nullptr;
    UILabel* timer = nullptr;
    UILabel* balance = nullptr;
    Picture* money = nullptr;
    Picture* _clock = nullptr;
    std::array<UILabel*, 4> _captions{};
    UILabel* placeCount = nullptr;
    UILabel* freeRodsCount = nullptr;
    UILabel* fishersOnlineCount = nullptr;
    UILabel* registredCount = nullptr;
    UIButton* _prolongButton = nullptr;
    UIButton* _signOutButton = nullptr;
    bool isOpened = true;
    bool _fishing = false;
    bool _buying = false;
    bool _prolongShown = false;
    // The last tick judged under "catch" showed more than PROLONG_AT.
    bool _aboveOffer = false;
    // The offer of this way down past PROLONG_AT has been made.
    bool _offered = false;
    FishingTimer* const fishingTimer;
    QPointer<ProlongDialog> prolongDialog;
    QPointer<PopUpView> _popUp;
    double _clockWidth = 0;
    // The least room kept for a figure and for the balance.
    double _figureRoom = 0;
    double _balanceRoom = 0;
};
