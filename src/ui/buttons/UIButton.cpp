/*
 * Fits a skin, an optional caption and a focus ring to one laid-out size. Construction runs in a
 * fixed order: initLabel() settles the size, setCompenentOptions() the pointer behaviour, and
 * render() then places skin and caption from that size. Later changes by the container arrive
 * through the measure methods, which move the caption and the ring but do not touch the skin. The
 * reported size and the layout size are set together and part only when a scale is applied. A key
 * press on the focused button ends in press(), which dispatches the same tap.
 */
#include "ui/buttons/UIButton.h"

#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Stage.h"
#include "ui/text/UILabel.h"

#include <QFocusEvent>
#include <QGraphicsScene>
#include <QKeyEvent>

// While this constructor runs, virtual calls stop at UIButton, so build() uses the steps of this
// class even when a subclass overrides them.
UIButton::UIButton(const QString& skinName, const QString& caption,
                   std::shared_ptr<UIButtonOptions> options, DisplayObject* parent)
    : UIButton(Deferred{}, skinName, caption, std::move(options), parent)
{
    build();
}

// Null options are replaced by defaults, so _options is set from here until destroy(). Options
// passed in are shared with the caller, not copied.
UIButton::UIButton(Deferred, const QString& skinName, const QString& caption,
                   std::shared_ptr<UIButtonOptions> options, DisplayObject* parent)
    : UIContainer(skinName, parent), _label(caption),
      _options(options ? std::move(options) : std::make_shared<UIButtonOptions>())
{
}

void UIButton::build()
{
    initLabel();
    setCompenentOptions();
    render();
}

// A label 40 wide with a padding of 20 makes a button 60 wide; with sourceSize the skin's own size
// is taken and the paddings add nothing. With neither a caption nor sourceSize no label is made,
// and the label setters then do nothing.
void UIButton::initLabel()
{
    const UIButtonOptions& o = *_options;
    if (!o.sourceSize && _label.isEmpty()) {
        setOriginWidth(o.paddingWidth);
        return;
    }
    _uilabel = new UILabel;
    _uilabel->setColor(o.color);
    _uilabel->setAlign(UILabel::CENTER);
    _uilabel->setMouseEnabled(false);
    _uilabel->setSelectable(false);
    _uilabel->setSize(int(o.fontSize));
    _uilabel->setBold(o.bold);
    _uilabel->setEmbedFonts(o.embedFont);
    if (o.embedFont) {
        _uilabel->setFontFamily(o.fontFamily);
        _uilabel->setAdvancedAntiAlias(true);
    }
    _uilabel->setText(_label);
    // Measured only after font and text are set, since the label's size depends on both, and
    // before render() stretches the skin.
    setOriginWidth(o.sourceSize ? mc()->width() : _uilabel->width() + o.paddingWidth);
    setOriginHeight(o.sourceSize ? mc()->height() : _uilabel->height() + o.paddingHeight);
    addChild(_uilabel);
}

void UIButton::setCompenentOptions()
{
    setMouseChildren(false);
    setButtonMode(true);
}

// With a layout width of 100, a label 40 wide and a padding of 20, left gives 10, right gives 100
// - 44 - 10 = 46, and centre gives half of 56, which is 28. A position that is neither left nor
// right counts as centre.
double UIButton::calcXPosition() const
{
    const double w = _uilabel ? _uilabel->width() : 0;
    const unsigned padding = _options ? _options->paddingWidth : 0;
    const QString position = _options ? _options->labelPosition : UIButtonOptions::CENTER_POS;
    if (position == UIButtonOptions::LEFT_POS)
        return integerHalf(padding);
    if (position == UIButtonOptions::RIGHT_POS)
        return _layoutWidth - (w + 4) - integerHalf(padding);
    return integerHalf(_layoutWidth - (w + 4));
}

double UIButton::calcYPosition() const
{
    return integerHalf(_layoutHeight - ((_uilabel ? _uilabel->height() : 0) + 1));
}

void UIButton::render()
{
    if (DisplayObject* skin = mc()) {
        skin->setWidth(_layoutWidth);
        skin->setHeight(_layoutHeight);
        if (isCenter())
            skin->setPos(integerHalf(_layoutWidth), integerHalf(_layoutHeight));
    }
    if (_uilabel)
        _uilabel->setPos(calcXPosition(), calcYPosition());
    placeFocusRing();
}

// Sets both widths, so a scale multiplied into the reported one earlier drops out of it.
void UIButton::setOriginWidth(double w)
{
    _originWidth = w;
    _layoutWidth = w;
}

void UIButton::setOriginHeight(double h)
{
    _originHeight = h;
    _layoutHeight = h;
}

void UIButton::measureComponentWidth(double w)
{
    // Stored first, because calcXPosition() reads the layout width.
    setOriginWidth(w);
    if (_uilabel)
        _uilabel->setX(calcXPosition());
    placeFocusRing();
}

void UIButton::measureComponentHeight(double h)
{
    if (!_uilabel) {
        setOriginHeight(h);
        placeFocusRing();
        return;
    }
    // A caption at least as high as the new height keeps its place; only the skin
    // (already stretched by the container) follows.
    if (_uilabel->height() < h) {
        setOriginHeight(h);
        _uilabel->setY(calcYPosition());
        placeFocusRing();
    }
}

// Only the centre is tested: a cover over an edge does not stop the press, while one over the
// middle does. A hidden button, or one that is on no stage, returns false before the test.
bool UIButton::press()
{
    Stage* shown = stage();
    if (!shown || !isVisible())
        return false;
    const QPointF centre = mapToScene(localBounds().center());
    if (!contains(shown->hitTarget(centre)))
        return false;
    dispatchTapped(centre);
    return true;
}

void UIButton::setTabStop(bool on)
{
    setFlag(ItemIsFocusable, on);
}

bool UIButton::isTabStop() const
{
    return flags() & ItemIsFocusable;
}

Picture* UIButton::focusRing() const
{
    return _focusRing && _focusRing->isVisible() ? _focusRing : nullptr;
}

void UIButton::focusInEvent(QFocusEvent* event)
{
    UIContainer::focusInEvent(event);
    showFocusRing(true);
}

void UIButton::focusOutEvent(QFocusEvent* event)
{
    UIContainer::focusOutEvent(event);
    showFocusRing(false);
}

void UIButton::keyPressEvent(QKeyEvent* event)
{
    // Only a key for the button itself, not one passed up from a field's line.
    const bool own = isTabStop() && scene() && scene()->focusItem() == this;
    // Shift and the keypad modifier do not count, so Enter on the keypad still presses.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const int key = event->key();
    if (own && plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // Taken even when covered, so that nothing under the cover acts on it.
        event->accept();
        press();
        return;
    }
    // Tab and the rest go on to the parents and the stage.
    UIContainer::keyPressEvent(event);
}

void UIButton::showFocusRing(bool on)
{
    if (on && !_focusRing) {
        // Made once and then only shown or hidden. If no art comes back the button works without a
        // ring, and the next focus tries again.
        _focusRing = Art::create(FOCUS_RING);
        if (!_focusRing)
            return;
        _focusRing->setMouseEnabled(false);
        addChild(_focusRing);
    }
    if (!_focusRing)
        return;
    // Has to come before the placing, as placeFocusRing() returns early for a hidden ring.
    _focusRing->setVisible(on);
    placeFocusRing();
}

void UIButton::placeFocusRing()
{
    if (!_focusRing || !_focusRing->isVisible())
        return;
    // Above the skin and the caption, however they were laid out since.
    if (getChildIndex(_focusRing) != numChildren() - 1)
        setChildIndex(_focusRing, numChildren() - 1);
    // A button laid out at 100 by 40 gets a ring of 106 by 46 at (-3, -3), so 3 units stand out on
    // each side.
    const double m = FOCUS_RING_MARGIN;
    _focusRing->setWidth(_layoutWidth + 2 * m);
    _focusRing->setHeight(_layoutHeight + 2 * m);
    _focusRing->placeBoundsAt(-m, -m);
}

// Only the reported width is multiplied: 100 at scale 2 reports 200, while the layout width stays
// 100 and the container's scale enlarges what is drawn.
void UIButton::setScaleX(double s)
{
    _originWidth *= s;
    UIContainer::setScaleX(s);
}

void UIButton::setScaleY(double s)
{
    _originHeight *= s;
    UIContainer::setScaleY(s);
}

QString UIButton::label() const
{
    return _uilabel ? _uilabel->text() : QString();
}

void UIButton::setLabel(const QString& text)
{
    if (!_uilabel)
        return;
    _label = text;
    _uilabel->setText(text);
    // The new text may change the label's width, on which its position depends.
    render();
}

unsigned UIButton::paddingWidth() const
{
    return _options ? _options->paddingWidth : 0;
}

// Changes the shared options object, so other holders of it see the new value too. Nothing moves
// here; calcXPosition() uses it at the next layout, for a left or right caption.
void UIButton::setPaddingWidth(unsigned w)
{
    if (_options)
        _options->paddingWidth = w;
}

unsigned UIButton::paddingHeight() const
{
    return _options ? _options->paddingHeight : 0;
}

void UIButton::setPaddingHeight(unsigned h)
{
    if (_options)
        _options->paddingHeight = h;
}

int UIButton::size() const
{
    return _uilabel ? _uilabel->size() : 0;
}

// Acts on the label alone; the button keeps its size, and the caption its position, until the next
// layout.
void UIButton::setSize(int size)
{
    if (_uilabel)
        _uilabel->setSize(size);
}

quint32 UIButton::color() const
{
    return _uilabel ? _uilabel->color() : 0;
}

void UIButton::setColor(quint32 rgb)
{
    if (_uilabel)
        _uilabel->setColor(rgb);
}

bool UIButton::bold() const
{
    return _uilabel && _uilabel->bold();
}

void UIButton::setBold(bool on)
{
    if (_uilabel)
        _uilabel->setBold(on);
}

bool UIButton::italic() const
{
    return _uilabel && _uilabel->italic();
}

void UIButton::setItalic(bool on)
{
    if (_uilabel)
        _uilabel->setItalic(on);
}

bool UIButton::underline() const
{
    return _uilabel && _uilabel->underline();
}

void UIButton::setUnderline(bool on)
{
    if (_uilabel)
        _uilabel->setUnderline(on);
}

// Pointers are cleared as the children go, and the options are released, which is why the getters
// check for null and fall back to 0, false or an empty string. deleteLater() leaves the removed
// objects alive until the event loop runs again.
void UIButton::destroy()
{
    if (_focusRing) {
        removeChild(_focusRing);
        _focusRing->deleteLater();
        _focusRing = nullptr;
    }
    if (_uilabel) {
        _uilabel->destroy();
        removeChild(_uilabel);
        _uilabel->deleteLater();
        _uilabel = nullptr;
    }
    _options.reset();
    UIContainer::destroy();
}
