/*
 * Builds and runs the user info panel: avatar, nickname, clock and balance in rows, four figures
 * with captions, and the prolong, sign-out and fold buttons. Ticks of the shared FishingTimer
 * drive the clock text and its colour, the prolong button and the offer dialog, while updateData
 * sets that timer from the service's statistics. layout() computes the positions from the current
 * text widths, so whatever changes a text or the folded state ends by calling it. Prolonging is
 * not done here: the panel emits prolong() or declined(), and setBuying and setFishing tell it how
 * things stand. After destroy() the pointers to the parts are null, and the methods that would
 * touch them return early.
 */
#include "app/view/UserInfoPanel.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/layout/UserInfoLayout.h"
#include "app/log/Console.h"
#include "app/proxy/ProxyLayer.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/AvatarView.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/ProlongDialog.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Bitmap.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "platform/http/ImageLoader.h"
#include "ui/buttons/UIButton.h"
#include "ui/buttons/options/UIButtonOptions.h"
#include "ui/dialog/PopUpView.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using L = UserInfoLayout;

// A text cut short to at most `max` characters, the cut marked.
QString fitted(const QString& text, int max)
{
    // Precondition: max is at least 2, because a cut text looks at the character at max - 2.
    if (text.size() <= max)
        return text;
    // One place is kept for the ellipsis. With max 5, "abcdefgh" keeps 4 characters and becomes
    // "abcd…", again 5 long.
    qsizetype keep = max - 1;
    // QString counts UTF-16 units, so the cut may fall inside a pair. Dropping the leading half as
    // well makes the result one shorter but leaves no broken character before the ellipsis.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

UILabel* large(const QString& text, DisplayObject* parent)
{
    return ControlBuilder::label(text, UserInfoPanel::WHITE, L::LARGE_TEXT, false, parent);
}

UILabel* figure(const QString& text, DisplayObject* parent)
{
    return ControlBuilder::label(text, UserInfoPanel::WHITE, L::FIGURE_TEXT, false, parent);
}

Picture* icon(const QString& name, DisplayObject* parent)
{
    // Null when the art cannot be made. The panel then goes without that icon, which is why
    // layout() and the fold loop check each picture before using it.
    Picture* picture = Art::create(name);
    if (!picture)
        return nullptr;
    picture->setMouseEnabled(false);
    picture->setWidth(L::ICON_SIZE);
    picture->setHeight(L::ICON_SIZE);
    parent->addChild(picture);
    return picture;
}

double textWidth(const QString& text, int size)
{
    // Measured on a throwaway label that is never put on screen, with the same kind of font
    // settings as the real ones, so the result can serve as a reserved width.
    UILabel probe(text, UserInfoPanel::WHITE, size, DialogStyle::FONT, false);
    return probe.width();
}

// The panel's own "prolong" button: a dialog's filled button, in the panel's units.
UIButton* prolongButton(DisplayObject* parent)
{
    auto options =
        std::make_shared<UIButtonOptions>(DialogStyle::FONT, DialogStyle::WHITE, L::PROLONG_TEXT);
    options->bold = true;
    options->paddingWidth = L::PROLONG_PADDING;
    auto* button = new UIButton(DialogStyle::FILLED_BUTTON,
                                LangObj::get(QStringLiteral("and_prolong_btn")), options);
    // Set after construction, when the button already has its caption and padding.
    button->setHeight(L::PROLONG_HEIGHT);
    parent->addChild(button);
    return button;
}

} // namespace

UserInfoPanel::UserInfoPanel(DisplayObject* surface, QObject* parent)
    : QObject(parent), _surface(surface), fishingTimer(FishingTimer::getInstance())
{
    // The parts are built before the timer is connected, so the first tick finds its labels in
    // place.
    initPanel();
    if (_surface)
        _surface->addChild(_panel);
    connect(fishingTimer, &FishingTimer::tick, this, &UserInfoPanel::showTimer);
}

UserInfoPanel::~UserInfoPanel()
{
    destroy();
}

void UserInfoPanel::initPanel()
{
    const double sf = AppConfig::scaleFactor;
    auto* panel = new DisplayObject();
    _panel = panel;
    _background = new UIContainer(QStringLiteral("userinfo_bg"));
    _background->setMouseEnabled(false);
    panel->addChild(_background);

    // The screen never waits for the picture.
    _avatar = new AvatarView(panel, L::FRAME_SIZE, this);
    // The frame belongs to the avatar view; the panel keeps the pointer just to position it in
    // layout().
    avatar_ico = _avatar->frame();

    const QJsonObject& user = DataState::userdata;
    username = large(fitted(ServiceAnswer::text(user, QStringLiteral("nickname")), L::NICKNAME_MAX),
                     panel);
    _clock = icon(QStringLiteral("clock"), panel);
    timer = large(QStringLiteral("00:00:00"), panel);
    money = icon(QStringLiteral("coin"), panel);
    balance = large(QString(), panel);
    // The layout() this triggers returns at once, since the arrow has not been made yet; the call
    // at the end of initPanel does the first real one.
    setBalance(ServiceAnswer::text(user, QStringLiteral("balance")));

    // The order matters: layout() pairs caption i with count i, running place, free rods, fishers
    // online, registered.
    const char* captionKeys[] = {"and_fishing_place", "and_free_rods", "and_fishers_in_net",
                                 "and_fishers_club"};
    for (size_t i = 0; i < _captions.size(); ++i)
        _captions[i] = figure(LangObj::get(QLatin1String(captionKeys[i])), panel);
    placeCount = figure(QStringLiteral("0"), panel);
    freeRodsCount = figure(QStringLiteral("0"), panel);
    fishersOnlineCount = figure(QStringLiteral("0"), panel);
    registredCount = figure(QStringLiteral("0"), panel);
    // The place is known from the rod data already, so it need not stay at 0 until the first
    // statistics arrive.
    showFigure(placeCount, DataState::roddata.value(QStringLiteral("rod_id")));

    _prolongButton = prolongButton(panel);
    // Hidden to match the initial state; from here on updateProlongControl decides, and it acts on
    // changes alone.
    _prolongButton->setVisible(false);
    connect(_prolongButton, &DisplayObject::tapped, this, &UserInfoPanel::onProlongTapped);

    _signOutButton = new UIButton(SIGNOUT_ICON);
    _signOutButton->setWidth(L::SIGNOUT_SIZE);
    _signOutButton->setHeight(L::SIGNOUT_SIZE);
    panel->addChild(_signOutButton);
    connect(_signOutButton, &DisplayObject::tapped, this, &UserInfoPanel::signOut);

    arrowleft = new UIButton(QStringLiteral("panel_arrow"));
    arrowleft->setWidth(L::ARROW_WIDTH);
    arrowleft->setHeight(L::ARROW_HEIGHT);
    panel->addChild(arrowleft);
    connect(arrowleft, &DisplayObject::tapped, this, &UserInfoPanel::onArrowClickHandler);

    panel->setScaleXY(L::PANEL_SCALE * sf);
    panel->setPos(AppConfig::startX + L::PANEL_OFFSET * sf, L::PANEL_OFFSET * sf);
    // Width of "00:00:00", the reference showTimer compares with to notice a clock that has
    // changed size.
    _clockWidth = timer->width();
    // Room for the usual figures and balances from the start, so that the
    // buttons at the panel's edge stay where they are when a figure grows.
    _figureRoom = textWidth(QStringLiteral("0000"), L::FIGURE_TEXT);
    _balanceRoom = textWidth(QStringLiteral("00000") + AppConfig::FISHING_CURRENCY, L::LARGE_TEXT);
    layout();
}

// --- Avatar ------------------------------------------------------------------

QUrl UserInfoPanel::avatarUrl(const QString& server, const QString& path)
{
    return AvatarView::avatarUrl(server, path);
}

// --- Texts -------------------------------------------------------------------

void UserInfoPanel::setBalance(const QString& text)
{
    if (!balance)
        return;
    // The text is cut before the currency is appended, so a long balance loses digits at its end
    // but not its currency sign.
    balance->setText(fitted(text, L::BALANCE_MAX) + AppConfig::FISHING_CURRENCY);
    // While folded the widths do not matter; unfolding runs layout() anyway.
    if (isOpened)
        layout();
}

void UserInfoPanel::showFigure(UILabel* label, const QJsonValue& value)
{
    if (!label)
        return;
    // Figures are whole numbers; anything else keeps what the label showed.
    const std::optional<double> number = ServiceAnswer::number(value);
    // The bound keeps the conversion to qint64 in range. The fraction is dropped, not rounded:
    // 12.9 shows as 12.
    if (!number || std::abs(*number) >= 1e15)
        return;
    label->setText(QString::number(qint64(std::trunc(*number))));
}

int UserInfoPanel::secondsOf(const QJsonValue& value)
{
    const std::optional<double> number = ServiceAnswer::number(value);
    // Missing, non-numeric, zero, negative or too large for an int all count as no time left; 90.7
    // gives 90.
    if (!number || *number <= 0 || *number > double(std::numeric_limits<int>::max()))
        return 0;
    return int(std::trunc(*number));
}

void UserInfoPanel::updateData(const QJsonObject& statistics)
{
    if (!_panel)
        return;
    // A fallback for statistics without a period; when there is one, its id replaces this at the
    // end.
    showFigure(placeCount, DataState::roddata.value(QStringLiteral("rod_id")));
    showFigure(freeRodsCount,
               statistics.value(QStringLiteral("rods")).toObject().value(QStringLiteral("num")));
    showFigure(fishersOnlineCount,
               statistics.value(QStringLiteral("fishers")).toObject().value(QStringLiteral("num")));
    showFigure(registredCount, statistics.value(QStringLiteral("registred")));

    const QJsonValue block = statistics.value(QStringLiteral("catch"));
    // Without a "catch" object the timer is left as it is and goes on counting.
    if (block.isObject()) {
        const QJsonObject period = block.toObject();
        // The time first: its immediate tick is judged under the type before.
        if (period.value(QStringLiteral("type")).toString() == QLatin1String("active")) {
            fishingTimer->setTime(secondsOf(period.value(QStringLiteral("left"))));
            fishingTimer->setType(FishingTimer::CATCH);
        } else {
            // In any state but "active" the clock counts down to the start of the period instead
            // of to its end.
            fishingTimer->setTime(secondsOf(period.value(QStringLiteral("to_start"))));
            fishingTimer->setType(FishingTimer::RESERVE);
        }
        showFigure(placeCount, period.value(QStringLiteral("id")));
    }
    if (isOpened)
        layout();
}

void UserInfoPanel::showTimer(const FishingTimerEvent& tick)
{
    if (!timer)
        return;
    const int left = fishingTimer->t();
    if (fishingTimer->type() == FishingTimer::CATCH) {
        // Time above the mark again, as after a prolongation, re-arms the offer for the next
        // descent.
        if (left > PROLONG_AT)
            _offered = false;
        // The tick at the mark, or the first below it on the way down when the
        // one at the mark never came (a late tick, a count set anew).
        const bool due = left == PROLONG_AT || (left < PROLONG_AT && _aboveOffer);
        // Updated after `due` was worked out, since that needs the value of the previous tick.
        // Ticks at mark + 2, mark - 1, mark - 2 make the second one due; the third finds the flag
        // false already.
        _aboveOffer = left > PROLONG_AT;
        // _offered stops a repeated tick at the mark from opening a second dialog. With fishing
        // off or no time left the moment passes without an offer.
        if (due && !_offered && _fishing && left > 0) {
            _offered = true;
            showProlongDialog();
        }
        timer->setColor(left <= PROLONG_AT ? RED : WHITE);
    } else {
        // A reserve countdown does not count as having been above the mark, so a catch that starts
        // below it is not taken for a crossing and opens no dialog.
        _aboveOffer = false;
    }
    updateProlongControl();
    timer->setText(FishingTimer::leadingZero(tick.data.hour) + QLatin1Char(':') +
                   FishingTimer::leadingZero(tick.data.min) + QLatin1Char(':') +
                   FishingTimer::leadingZero(tick.data.sec));
    // Only a clock that grew or shrank (more hours) moves the figures.
    if (timer->width() != _clockWidth) {
        _clockWidth = timer->width();
        if (isOpened)
            layout();
    }
}

// --- Expanding and collapsing ------------------------------------------------

std::array<DisplayObject*, 13> UserInfoPanel::details() const
{
    // What folding hides. The prolong button is left out because its visibility also depends on
    // the clock and on fishing; avatar, arrow and sign-out stay visible.
    return {username,      _clock,       timer,         money,
            balance,       _captions[0], _captions[1],  _captions[2],
            _captions[3],  placeCount,   freeRodsCount, fishersOnlineCount,
            registredCount};
}

void UserInfoPanel::updateProlongControl()
{
    if (!_prolongButton)
        return;
    const int left = fishingTimer->t();
    // Unlike the dialog, which comes once at the mark, the button stays for the whole last
    // stretch, from the mark down to the last second.
    const bool shown = isOpened && _fishing && fishingTimer->type() == FishingTimer::CATCH &&
                       left > 0 && left <= PROLONG_AT;
    // This runs on each tick, so an unchanged state stops here and spares a layout().
    if (shown == _prolongShown)
        return;
    _prolongShown = shown;
    _prolongButton->setVisible(shown);
    layout();
}

void UserInfoPanel::onArrowClickHandler()
{
    isOpened = !isOpened;
    for (DisplayObject* part : details())
        if (part)
            part->setVisible(isOpened);
    // Comes after isOpened is flipped, which it reads. It lays out only if the button changes, so
    // the call below is still needed.
    updateProlongControl();
    layout();
}

void UserInfoPanel::layout()
{
    // Not before every part is made.
    if (!_panel || !_background || !arrowleft)
        return;
    const double margin = L::FRAME_MARGIN * AppConfig::scaleFactor;
    const double middle = margin + L::FRAME_SIZE / 2;
    if (avatar_ico)
        avatar_ico->setPos(margin, margin);
    double right = margin + L::FRAME_SIZE;

    if (isOpened) {
        // Nickname, clock and balance in three rows centred on the frame; the
        // clock always holds a text, so its height is a row's even when the
        // user has no nickname.
        const double textX = right + L::TEXT_GAP;
        const double row = timer->height();
        // Three rows around the middle: with row 20 and middle 50 they start at 20, 40 and 60 and
        // end at 80, as far below the middle as above it.
        const double top = middle - 1.5 * row;
        const double afterIcon = textX + L::ICON_SIZE + L::ICON_GAP;
        username->setPos(textX, top);
        const auto iconRow = [row](Picture* picture, double x, double y) {
            if (picture)
                picture->placeBoundsAt(x, y + (row - L::ICON_SIZE) / 2);
        };
        iconRow(_clock, textX, top + row);
        timer->setPos(afterIcon, top + row);
        iconRow(money, textX, top + 2 * row);
        balance->setPos(afterIcon, top + 2 * row);
        // The nickname starts at the icons' edge, the clock and balance after the icons, so the
        // right ends are compared, not the widths. The balance counts as at least its reserved
        // room.
        const double column = std::max({textX + username->width(), afterIcon + timer->width(),
                                        afterIcon + std::max(balance->width(), _balanceRoom)});
        // Under the panel, below the clock: it comes and goes, and whatever its
        // caption says, it moves nothing of the panel.
        if (_prolongButton && _prolongShown)
            _prolongButton->setPos(textX, margin + L::FRAME_SIZE + margin + L::PROLONG_GAP);

        // The four figures, one under another, centred on the frame too.
        const double figuresX = column + L::COLUMN_GAP;
        const std::array<UILabel*, 4> counts{placeCount, freeRodsCount, fishersOnlineCount,
                                             registredCount};
        const double line = _captions[0]->height();
        double widest = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const double y = middle - 2 * line + double(i) * line;
            _captions[i]->setPos(figuresX, y);
            counts[i]->setPos(figuresX + _captions[i]->width(), y);
            widest =
                std::max(widest, _captions[i]->width() + std::max(counts[i]->width(), _figureRoom));
        }
        right = figuresX + widest;
    }

    // The last column, folded or not: the sign-out button over the arrow, the
    // one at the frame's top, the other at its foot.
    const double columnX = right + L::ARROW_GAP;
    // Both buttons are centred in the wider one's width, so they share an axis whichever is wider.
    const double columnWidth = std::max(L::SIGNOUT_SIZE, L::ARROW_WIDTH);
    if (_signOutButton)
        _signOutButton->setPos(columnX + (columnWidth - L::SIGNOUT_SIZE) / 2, margin);
    const double arrowX = columnX + (columnWidth - L::ARROW_WIDTH) / 2;
    arrowleft->setPos(arrowX, margin + L::FRAME_SIZE - L::ARROW_HEIGHT);
    // Pointing left to collapse, mirrored to expand.
    if (DisplayObject* skin = arrowleft->mc()) {
        // The absolute value makes repeated calls harmless: the sign depends on isOpened alone. A
        // mirrored skin draws to the left of its origin, hence the shift by the arrow's width to
        // keep it inside the button.
        skin->setScaleX(std::abs(skin->scaleX()) * (isOpened ? 1 : -1));
        skin->setX(isOpened ? 0 : L::ARROW_WIDTH);
    }
    _background->setWidth(columnX + columnWidth + L::ARROW_MARGIN);
    _background->setHeight(margin + L::FRAME_SIZE + margin);
}

// --- The offer to prolong ----------------------------------------------------

void UserInfoPanel::showProlongDialog()
{
    if (!_surface)
        return;
    // At most one offer at a time: an earlier one goes before the new one is made.
    closeProlongDialog();
    auto* dialog = new ProlongDialog();
    dialog->setScaleXY(AppConfig::scaleFactor);
    connect(dialog, &ProlongDialog::dialogEvent, this, &UserInfoPanel::onProlongEvent);
    // Over the whole screen under a clear shade: the picture stays in view, and
    // nothing else can be used until the user answers.
    _popUp = PopUpView::show(_surface, dialog, DialogStyle::modalDialog(DialogStyle::CLEAR_SHADE));
    prolongDialog = dialog;
    // An offer opened while a purchase is already under way must show that from the start, as
    // setBuying reports only later changes.
    dialog->setWaiting(_buying);
}

void UserInfoPanel::setBuying(bool buying)
{
    if (buying == _buying)
        return;
    _buying = buying;
    if (_prolongButton)
        _prolongButton->setAlpha(buying ? DialogStyle::WAITING_ALPHA : 1.0);
    if (prolongDialog)
        prolongDialog->setWaiting(buying);
}

void UserInfoPanel::onProlongTapped()
{
    // A purchase on its way swallows further taps, so one prolongation is not requested twice.
    if (!_buying)
        Q_EMIT prolong();
}

void UserInfoPanel::setFishing(bool fishing)
{
    _fishing = fishing;
    // The offer has lost its point when fishing ends. It is closed without prolong() or
    // declined(), as the user gave no answer.
    if (!fishing)
        closeProlongDialog();
    updateProlongControl();
}

void UserInfoPanel::onProlongEvent(const DialogEvent& event)
{
    if (event.type != DialogEvent::PROLONG_FISHING)
        return;
    // Closed before the signal goes out, so whoever handles the answer finds no offer in the way.
    // A result that is not empty means yes, an empty one no.
    closeProlongDialog();
    if (!event.result.isEmpty())
        Q_EMIT prolong();
    else
        Q_EMIT declined();
}

void UserInfoPanel::closeProlongDialog()
{
    // Disconnected before closing, so nothing the dialog emits on its way out is taken for the
    // user's answer.
    if (prolongDialog)
        prolongDialog->disconnect(this);
    // Only our own offer: a dialog shown since has replaced it already.
    if (_popUp && _popUp->isOpen())
        _popUp->close();
    _popUp = nullptr;
    prolongDialog = nullptr;
}

// --- The rest ----------------------------------------------------------------

DisplayObject* UserInfoPanel::displayObject() const
{
    return _panel;
}

DisplayObject* UserInfoPanel::background() const
{
    return _background;
}

DisplayObject* UserInfoPanel::avatarFrame() const
{
    return avatar_ico;
}

Bitmap* UserInfoPanel::avatarPicture() const
{
    return _avatar ? _avatar->picture() : nullptr;
}

ImageLoader* UserInfoPanel::avatarLoader() const
{
    return _avatar ? _avatar->loader() : nullptr;
}

ProlongDialog* UserInfoPanel::offer() const
{
    return prolongDialog;
}

void UserInfoPanel::destroy()
{
    if (_panel) {
        // The timer is shared, so it outlives the panel: its ticks must be cut off here. With
        // _panel null both steps are skipped, and a later call does not stop a countdown started
        // since.
        disconnect(fishingTimer, nullptr, this, nullptr);
        fishingTimer->stopTimer();
    }
    takeDown(_avatar);
    closeProlongDialog();
    // Taps are cut off while the buttons still exist, before the panel that holds them is taken
    // down.
    for (UIButton* button : {arrowleft, _prolongButton, _signOutButton})
        if (button)
            disconnect(button, nullptr, this, nullptr);
    takeDown(_panel);
    // These plain pointers led to parts of the panel just taken down and do not reset themselves.
    // Nulling them is what lets late calls to setBalance, updateData or setFishing pass without
    // effect on the display.
    _background = nullptr;
    arrowleft = _prolongButton = _signOutButton = nullptr;
    avatar_ico = nullptr;
    username = timer = balance = nullptr;
    money = _clock = nullptr;
    _captions = {};
    placeCount = freeRodsCount = fishersOnlineCount = registredCount = nullptr;
    _surface = nullptr;
}
