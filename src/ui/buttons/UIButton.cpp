#include "ui/buttons/UIButton.h"

#include "ui/text/UILabel.h"

UIButton::UIButton(const QString& skinName, const QString& caption,
                   std::shared_ptr<UIButtonOptions> options, DisplayObject* parent)
    : UIButton(Deferred{}, skinName, caption, std::move(options), parent)
{
    build();
}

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
    setOriginWidth(o.sourceSize ? mc()->width() : _uilabel->width() + o.paddingWidth);
    setOriginHeight(o.sourceSize ? mc()->height() : _uilabel->height() + o.paddingHeight);
    addChild(_uilabel);
}

void UIButton::setCompenentOptions()
{
    setMouseChildren(false);
    setButtonMode(true);
}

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
}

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
    setOriginWidth(w);
    if (_uilabel)
        _uilabel->setX(calcXPosition());
}

void UIButton::measureComponentHeight(double h)
{
    if (!_uilabel) {
        setOriginHeight(h);
        return;
    }
    // A caption at least as high as the new height keeps its place; only the skin
    // (already stretched by the container) follows.
    if (_uilabel->height() < h) {
        setOriginHeight(h);
        _uilabel->setY(calcYPosition());
    }
}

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
    render();
}

unsigned UIButton::paddingWidth() const
{
    return _options ? _options->paddingWidth : 0;
}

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

void UIButton::destroy()
{
    if (_uilabel) {
        _uilabel->destroy();
        removeChild(_uilabel);
        _uilabel->deleteLater();
        _uilabel = nullptr;
    }
    _options.reset();
    UIContainer::destroy();
}
