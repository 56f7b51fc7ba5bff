/*
 * Builds a modal message box from a fog, a background, a label and an optional button, and tracks
 * the open one in static state. show() puts fog and box under the owner as siblings, fog first,
 * and then listens for later additions so it can raise them again. Each text change runs
 * setText(), which trims the label to the screen and calls layout(). The button and a differing
 * show() both end in close(), which unhooks everything before it runs the callback.
 */
#include "app/view/dialog/Alert.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/view/ControlBuilder.h"
#include "config/AppConfig.h"
#include "platform/display/ScreenParts.h"
#include "platform/display/Shape.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

namespace {
constexpr double LABEL_INSET = 18; // half of the 36 the label is narrower than the box
constexpr double TOP = 20;
constexpr double BUTTON_WIDTH = 180;
constexpr double BUTTON_GAP = 10;
constexpr double BOTTOM = 20;
constexpr int TEXT_SIZE = 19;
constexpr double FOG_OPACITY = 0.6;
// A label is its text and a 2-unit gutter on each side.
constexpr double LABEL_GUTTERS = 4;
} // namespace

// Repeating the open message returns before the other arguments are looked at, so the new owner,
// callback and button choice are dropped.
Alert* Alert::show(const QString& message, DisplayObject* owner, const QString& fontFamily,
                   std::function<void()> callback, bool showButton, bool isHtml)
{
    if (_open) {
        // One alert on screen: the same message again changes nothing.
        if (message == _lastMessage)
            return _open.data();
        close();
    }
    // Comes after the close above, so a call without an owner still takes down an alert with a
    // different message.
    if (!owner)
        return nullptr;

    auto* alert = new Alert(owner, fontFamily, showButton, isHtml);
    alert->setText(message);
    owner->addChild(alert->_fog);
    owner->addChild(alert->_box);
    alert->_callback = std::move(callback);
    _lastMessage = message;
    _open = alert;
    connect(owner, &DisplayObject::descendantAdded, alert, &Alert::onOwnerChildAdded);
    return alert;
}

Alert::Alert(DisplayObject* owner, const QString& fontFamily, bool showButton, bool isHtml)
    : QObject(owner), _owner(owner), _isHtml(isHtml)
{
    auto* fog = new Shape;
    fog->fillRect(QRectF(0, 0, AppConfig::appWidth, AppConfig::appHeight), Qt::black, FOG_OPACITY);
    _fog = fog;

    auto* box = new DisplayObject;
    _box = box;
    auto* background = new UIContainer(DialogStyle::BACKGROUND);
    _background = background;
    box->addChild(background);

    auto* label = new UILabel(QString(), DialogStyle::BLACK, TEXT_SIZE, fontFamily, false);
    label->setAlign(UILabel::CENTER);
    label->setMultiline(true);
    label->setWidth(BOX_WIDTH - 2 * LABEL_INSET);
    label->setMouseEnabled(false);
    label->setSelectable(false);
    label->setPos(LABEL_INSET, TOP);
    _label = label;
    box->addChild(label);

    if (showButton) {
        auto* button =
            ControlBuilder::dialogButton(DialogStyle::BLUE_BUTTON, LangObj::OK, DialogStyle::WHITE);
        button->setWidth(BUTTON_WIDTH);
        connect(button, &DisplayObject::tapped, this, [] { Alert::close(); });
        _button = button;
        box->addChild(button);
    }
}

void Alert::setText(const QString& text)
{
    if (!_label)
        return;
    if (_isHtml)
        _label->setHtmlText(text);
    else
        _label->setText(text);
    // However long the message, the box stays on the screen and OK in reach.
    const double scale = AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1;
    // Layout is in design units and the box is scaled afterwards, so the screen height is divided
    // by the scale first. What the margins and the label's gutters take is subtracted, and the
    // button with its gap below.
    double room =
        AppConfig::appHeight / scale - 2 * DialogStyle::SCREEN_EDGE - TOP - BOTTOM - LABEL_GUTTERS;
    if (_button)
        room -= BUTTON_GAP + _button->height();
    if (room > 0)
        _label->cutToHeight(room);
    layout();
}

void Alert::layout()
{
    // Stacks downwards from the label: one at y 20 that is 30 high ends at 50, so the button
    // starts at 60 and the background ends 20 below the button.
    double bottom = _label->y() + _label->height();
    if (_button) {
        _button->setPos(UIContainer::integerHalf(BOX_WIDTH - BUTTON_WIDTH), bottom + BUTTON_GAP);
        bottom = _button->y() + _button->height();
    }
    _background->setWidth(BOX_WIDTH);
    _background->setHeight(bottom + BOTTOM);
    const double scale = AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1;
    _box->setScaleXY(scale);
    _box->setPos(UIContainer::integerHalf(AppConfig::appWidth - BOX_WIDTH * scale),
                 UIContainer::integerHalf(AppConfig::appHeight - (bottom + BOTTOM) * scale));
}

void Alert::setMessage(const QString& text)
{
    if (!_open)
        return;
    _open->setText(text);
    // Keeps the duplicate test in show() in step with the text now on screen.
    _lastMessage = text;
}

QString Alert::shownMessage()
{
    return _open && _open->_label ? _open->_label->text() : QString();
}

DisplayObject* Alert::fog() const
{
    return _fog.data();
}

DisplayObject* Alert::box() const
{
    return _box.data();
}

void Alert::onOwnerChildAdded(DisplayObject* child)
{
    // Parts of the alert itself need no raising, and _raising stops the handler from re-entering
    // while it reorders the owner's children.
    if (_raising || !_owner || !_fog || !_box || child == _fog || _box->contains(child))
        return;
    _raising = true;
    // Fog goes last, then box goes last and pushes the fog one down: of five children they end at
    // 3 and 4.
    _owner->setChildIndex(_fog, _owner->numChildren() - 1);
    _owner->setChildIndex(_box, _owner->numChildren() - 1);
    _raising = false;
}

void Alert::close()
{
    Alert* alert = _open.data();
    if (!alert)
        return;
    // Cleared first, so the callback at the end finds no alert open and may show another one.
    _open = nullptr;
    if (alert->_button)
        disconnect(alert->_button, nullptr, alert, nullptr);
    if (alert->_label)
        alert->_label->clear();
    if (alert->_owner)
        disconnect(alert->_owner, nullptr, alert, nullptr);
    takeDown(alert->_fog);
    takeDown(alert->_box);
    std::function<void()> callback = std::move(alert->_callback);
    alert->_callback = nullptr;
    // Deletion is deferred because close() can run inside the tap signal of the alert's own
    // button.
    alert->deleteLater();
    if (callback)
        callback();
}
