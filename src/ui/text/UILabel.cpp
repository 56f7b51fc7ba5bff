/*
 * Keeps a format record beside the text and lays it over the text field. Each style setter changes
 * the record and its own copy, then applyFormat() passes the record on. The flag _isHasText
 * decides both where the format goes and which height is reported; the text setters raise it and
 * clear() drops it.
 */
#include "ui/text/UILabel.h"

UILabel::UILabel(const QString& text, quint32 color, int size, const QString& fontFamily,
                 bool embedFonts, bool bold, bool italic, bool html, bool advancedAntiAlias,
                 DisplayObject* parent)
    : TextField(parent), _size(size), _fontFamily(fontFamily), _color(color), _bold(bold),
      _italic(italic), _html(html), _isHasText(!text.isEmpty())
{
    _textFormat.size = size;
    _textFormat.font = fontFamily;
    _textFormat.color = color;
    _textFormat.bold = bold;
    _textFormat.italic = italic;
    setEmbedFonts(embedFonts);
    setAdvancedAntiAlias(embedFonts && advancedAntiAlias);
    setAutoSize(true);
    setDefaultTextFormat(_textFormat);
    // The base setters leave _isHasText as initialised, so a label made with an empty text counts
    // as having none; setText() would raise the flag.
    if (html)
        TextField::setHtmlText(text);
    else
        TextField::setText(text);
}

double UILabel::width() const
{
    // A centred label reports the box its text is centred in; otherwise a text width of 50 gives
    // 54.
    return _align == CENTER ? boxWidth() : textWidth() + 4;
}

void UILabel::setWidth(double w)
{
    setBoxWidth(w);
}

double UILabel::height() const
{
    return _isHasText ? textHeight() + 4 : _height;
}

void UILabel::setHeight(double h)
{
    setBoxHeight(h);
    // Kept apart from the box height, because height() falls back on it once the label is cleared.
    _height = h;
}

void UILabel::applyFormat()
{
    // Without text there is nothing to restyle, so the format becomes the default for text that
    // comes later.
    if (_isHasText)
        setTextFormat(_textFormat);
    else
        setDefaultTextFormat(_textFormat);
}

void UILabel::setAlign(const QString& align)
{
    _align = align;
    _textFormat.align = align;
    applyFormat();
}

void UILabel::setBold(bool on)
{
    _bold = on;
    _textFormat.bold = on;
    applyFormat();
}

void UILabel::setItalic(bool on)
{
    _italic = on;
    _textFormat.italic = on;
    applyFormat();
}

void UILabel::setUnderline(bool on)
{
    _underline = on;
    _textFormat.underline = on;
    applyFormat();
}

void UILabel::setFontFamily(const QString& family)
{
    _fontFamily = family;
    _textFormat.font = family;
    applyFormat();
}

void UILabel::setLineHeight(int leading)
{
    _leading = leading;
    _textFormat.leading = leading;
    applyFormat();
}

void UILabel::setSize(int size)
{
    _size = size;
    _textFormat.size = size;
    applyFormat();
}

void UILabel::setColor(quint32 rgb)
{
    _color = rgb;
    _textFormat.color = rgb;
    applyFormat();
}

void UILabel::setMultiline(bool on)
{
    TextField::setMultiline(on);
    setWordWrap(on);
}

void UILabel::setText(const QString& text)
{
    _isHasText = true;
    if (_html) {
        TextField::setHtmlText(text);
        return;
    }
    TextField::setText(text);
    setTextFormat(_textFormat);
}

void UILabel::setHtmlText(const QString& html)
{
    _isHasText = true;
    TextField::setHtmlText(html);
    setTextFormat(_textFormat);
}

void UILabel::appendText(const QString& text)
{
    _isHasText = true;
    TextField::appendText(text);
}

void UILabel::clear()
{
    if (_html)
        TextField::setHtmlText(QString());
    else
        TextField::setText(QString());
    // From here height() returns the value last given to setHeight(), or 0 if there was none.
    _isHasText = false;
    // Text appended after clearing looks like the label, not like its first text.
    setDefaultTextFormat(_textFormat);
}

double UILabel::getScaledWidth(double scale) const
{
    // Only the margin is scaled: a text width of 50 at scale 2 gives 58.
    return textWidth() + 4 * scale;
}

void UILabel::destroy()
{
    _textFormat = TextFormat();
}
