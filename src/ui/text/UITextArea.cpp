/*
 * Builds on the input field's labels and turns its single line into a wrapped box that fills the
 * height below the top inset.
 */
#include "ui/text/UITextArea.h"

#include "ui/text/UILabel.h"

UITextArea::UITextArea(const QString& skinName, const QString& placeholderText,
                       std::shared_ptr<UIButtonOptions> options, DisplayObject* parent)
    : UIInputField(Deferred{}, skinName, placeholderText, std::move(options), parent)
{
    build();
}

void UITextArea::initLabel()
{
    // Must come first: it creates _uilabel and makes it single-line, which the next calls undo.
    UIInputField::initLabel();
    _uilabel->setWordWrap(true);
    _uilabel->setMultiline(true);
}

void UITextArea::measureComponentHeight(double h)
{
    if (!_uilabel)
        return;
    if (_uilabel->height() < h)
        setOriginHeight(h);
    // Only the top inset is taken off, so the last line may reach the bottom edge.
    const int y = integerHalf(paddingHeight());
    _uilabel->setY(y);
    // With an inset of 10, a height of 100 leaves a box of 90.
    _uilabel->setHeight(_layoutHeight - y);
    if (_placeholder)
        _placeholder->setY(y);
}

QString UITextArea::htmlText() const
{
    return _uilabel ? _uilabel->htmlText() : QString();
}

void UITextArea::setHtmlText(const QString& html)
{
    if (_uilabel)
        _uilabel->setHtmlText(html);
}
