/*
 * Makes a button's caption label editable and lays an optional placeholder label over it. The
 * public constructor runs build(); a subclass uses the protected one and calls build() itself.
 * initLabel() makes and measures both labels, the two measuring hooks place them, and render()
 * only fits the skin. From then on the focus signals of the editable line hide or show the
 * placeholder and switch the focus ring.
 */
#include "ui/text/UIInputField.h"

#include "platform/display/Stage.h"
#include "ui/text/UILabel.h"

#include <QMetaMethod>
#include <QMetaObject>

#include <algorithm>

UIInputField::UIInputField(const QString& skinName, const QString& placeholderText,
                           std::shared_ptr<UIButtonOptions> options, DisplayObject* parent)
    : UIInputField(Deferred{}, skinName, placeholderText, std::move(options), parent)
{
    // While a base constructor runs, virtual calls do not reach this class's overrides, so build()
    // waits until the base is constructed.
    build();
}

// Leaves build() to the derived constructor, as UITextArea does, so that the derived overrides are
// in place when it runs.
UIInputField::UIInputField(Deferred, const QString& skinName, const QString& placeholderText,
                           std::shared_ptr<UIButtonOptions> options, DisplayObject* parent)
    : UIButton(Deferred{}, skinName, placeholderText, std::move(options), parent)
{
}

void UIInputField::initLabel()
{
    const UIButtonOptions& o = *_options;
    _uilabel = new UILabel(_label, o.color, int(o.fontSize), o.fontFamily, false);
    _uilabel->setMouseEnabled(true);
    _uilabel->setAutoSize(false);
    _uilabel->setMultiline(false);
    _uilabel->setEditable(true);

    if (_label.isEmpty()) {
        // A one-line sample, only to measure the line.
        _uilabel->setText(QStringLiteral("1"));
    } else {
        // Takes the input label's whole-number size, so that both lines are drawn equally large.
        _placeholder = new UILabel(_label, o.color, _uilabel->size(), o.fontFamily, o.embedFont);
        _placeholder->setMouseEnabled(false);
        _placeholder->setSelectable(false);
        _uilabel->setText(_label);
    }
    // Measured while the sample text is still in the label. After clear(), UILabel::height()
    // returns this stored value, so the empty line keeps its height: a text height of 16 gives 20.
    _uilabel->setHeight(_uilabel->textHeight() + 4);
    _uilabel->clear();

    _uilabel->setSelectable(true);
    connect(_uilabel, &TextField::focusIn, this, &UIInputField::onInputFocusIn);
    connect(_uilabel, &TextField::focusOut, this, &UIInputField::onInputFocusOut);

    // The placeholder goes in last and so lies on top; its mouse is off, which lets a tap through
    // to the editable line.
    addChild(_uilabel);
    if (_placeholder)
        addChild(_placeholder);
}

void UIInputField::setCompenentOptions()
{
    setMouseChildren(true);
    setButtonMode(false);
}

void UIInputField::render()
{
    // The labels are placed by the measuring hooks.
    if (DisplayObject* skin = mc()) {
        skin->setWidth(_layoutWidth);
        skin->setHeight(_layoutHeight);
        if (isCenter())
            skin->setPos(integerHalf(_layoutWidth), integerHalf(_layoutHeight));
    }
}

void UIInputField::measureComponentWidth(double w)
{
    setOriginWidth(w);
    if (!_uilabel)
        return;
    // Twice the rounded inset is taken off, not the padding itself, so both margins stay equal: an
    // inset of 10 in a width of 200 leaves a line of 180.
    const int x = integerHalf(paddingWidth());
    _uilabel->setX(x);
    _uilabel->setWidth(w - 2 * x);
    if (_placeholder)
        _placeholder->setX(x);
    placeFocusRing();
}

void UIInputField::measureComponentHeight(double h)
{
    if (!_uilabel)
        return;
    if (_uilabel->height() < h)
        setOriginHeight(h);
    const double line =
        _placeholder ? std::max(_uilabel->height(), _placeholder->height()) : _uilabel->height();
    // Centres the taller label, then lifts both by one unit: a line of 20 in a height of 40 gets y
    // = 9.
    const int y = integerHalf(_layoutHeight - line) - 1;
    _uilabel->setY(y);
    if (_placeholder)
        _placeholder->setY(y);
    placeFocusRing();
}

void UIInputField::onInputFocusIn()
{
    if (_placeholder)
        _placeholder->setVisible(false);
    showFocusRing(true);
}

void UIInputField::onInputFocusOut()
{
    if (_placeholder && !_placeholder->isVisible() && label().isEmpty())
        _placeholder->setVisible(true);
    showFocusRing(false);
}

void UIInputField::clear()
{
    if (_uilabel)
        _uilabel->clear();
}

bool UIInputField::displayAsPassword() const
{
    return _uilabel && _uilabel->displayAsPassword();
}

void UIInputField::setDisplayAsPassword(bool on)
{
    if (_uilabel)
        _uilabel->setDisplayAsPassword(on);
}

UILabel* UIInputField::tfield() const
{
    return _placeholder ? _placeholder : _uilabel;
}

void UIInputField::setPlaceholder(const QString& text)
{
    // An empty text is ignored, and a field made without a placeholder does not gain one here.
    if (text.isEmpty() || !_placeholder || !_uilabel)
        return;
    _placeholder->setText(text);
    // The new height changes the centring, so the labels are placed again at the unchanged layout
    // height.
    _uilabel->setHeight(_placeholder->textHeight() + 4);
    measureComponentHeight(_layoutHeight);
}

void UIInputField::setFocus(Stage* stage)
{
    if (!stage || !_uilabel)
        return;
    stage->setKeyboardFocus(_uilabel);
    // The method is looked up at run time, so the label's class need not declare it; testing first
    // avoids Qt's warning about a missing method.
    if (methodExists(_uilabel, "requestSoftKeyboard"))
        QMetaObject::invokeMethod(_uilabel, "requestSoftKeyboard");
}

bool UIInputField::methodExists(const QObject* object, const char* name)
{
    if (!object || !name)
        return false;
    const QMetaObject* meta = object->metaObject();
    // Starts at 0 to include inherited methods, and compares the bare name, so an overload with
    // any parameters counts.
    for (int i = 0; i < meta->methodCount(); ++i)
        if (meta->method(i).name() == name)
            return true;
    return false;
}

void UIInputField::destroy()
{
    // Cut first, so that losing focus during the teardown no longer reaches the handlers, which
    // use the placeholder.
    if (_uilabel)
        disconnect(_uilabel, nullptr, this, nullptr);
    if (_placeholder) {
        _placeholder->destroy();
        removeChild(_placeholder);
        _placeholder->deleteLater();
        _placeholder = nullptr;
    }
    UIButton::destroy();
}
