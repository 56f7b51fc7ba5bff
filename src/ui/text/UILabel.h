#pragma once

#include "platform/text/TextField.h"
#include "ui/interfaces/ILabel.h"

// The kit's text label: a text field that keeps its own format record and lays it
// over its text, so the label's family, size, colour and weight win over markup.
//
// Sizes: width reads the text width + 4 (the box width when centred); height reads
// the text height + 4 while the label counts as holding text, else the height last
// set on it. An empty `text` still counts as text; only clear() stops that.
class UILabel : public TextField, public ILabel
{
    Q_OBJECT
public:
    static inline const QString LEFT = QStringLiteral("left");
    static inline const QString CENTER = QStringLiteral("center");
    static inline const QString RIGHT = QStringLiteral("right");

    explicit UILabel(const QString& text = QString(), quint32 color = 0, int size = 13,
                     const QString& fontFamily = QStringLiteral("Myriad Pro"),
                     bool embedFonts = true, bool bold = false, bool italic = false,
                     bool html = false, bool advancedAntiAlias = true,
                     DisplayObject* parent = nullptr);

    double width() const override;
    void setWidth(double w) override;
    double height() const override;
    void setHeight(double h) override;

    QString align() const override { return _align; }
    void setAlign(const QString& align) override;
    bool bold() const override { return _bold; }
    void setBold(bool on) override;
    bool italic() const override { return _italic; }
    void setItalic(bool on) override;
    bool underline() const override { return _underline; }
    void setUnderline(bool on) override;
    bool multiline() const override { return TextField::multiline(); }
    // Multi-line and word wrap go together.
    void setMultiline(bool on) override;
    QString fontFamily() const override { return _fontFamily; }
    void setFontFamily(const QString& family) override;
    int lineHeight() const override { return _leading; }
    void setLineHeight(int leading) override;
    int size() const override { return _size; }
    void setSize(int size) override;
    quint32 color() const override { return _color; }
    void setColor(quint32 rgb) override;
    void setSharpness(double sharpness) override { TextField::setSharpness(sharpness); }

    void setText(const QString& text) override;
    void setHtmlText(const QString& html) override;
    void appendText(const QString& text) override;
    void clear() override;
    double getScaledWidth(double scale) const override;

    bool isHasText() const { return _isHasText; }
    bool isHtml() const { return _html; }
    const TextFormat& textFormat() const { return _textFormat; }

    DisplayObject* displayObject() override { return this; }
    void destroy() override;

private:
    void applyFormat();

    TextFormat _textFormat;
    int _size;
    QString _fontFamily;
    quint32 _color;
    bool _bold;
    bool _italic;
    bool _underline = false;
    QString _align = LEFT;
    int _leading = 0;
    bool _html;
    bool _isHasText;
    double _height = 0;
};
