#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/text/TextFormat.h"

#include <QString>

#include <memory>
#include <vector>

class MarkupDocument;
class QLineEdit;
class TextInputProxy;

// A box of plain or rich (HTML subset) text, laid out by a QTextDocument that
// loads nothing the markup names but our own art (MarkupDocument).
//
// The box is the text plus a 2-pixel gutter on every side: with auto size on, a
// single-line box is exactly the text width + 4 by its height + 4, growing to the
// right from its left edge; a word-wrapped box keeps its width and grows down.
// Without auto size the box keeps the size it is given and the text scrolls by
// whole lines (scrollV is the first line shown, counted from 1).
//
// An editable single-line field hosts a QLineEdit through a proxy widget; the
// stage then lets Qt deliver the pointer to it. focusIn/focusOut follow the
// keyboard focus of that line, enterPressed() its Enter key. Formats:
// setTextFormat() lays a record over all of the current text; the default
// format is what text set later starts with.
class TextField : public DisplayObject
{
    Q_OBJECT
public:
    explicit TextField(DisplayObject* parent = nullptr);
    ~TextField() override;

    QString text() const;
    virtual void setText(const QString& text);
    QString htmlText() const;
    virtual void setHtmlText(const QString& html);
    virtual void appendText(const QString& text);

    void setTextFormat(const TextFormat& format);
    const TextFormat& defaultTextFormat() const { return _defaultFormat; }
    void setDefaultTextFormat(const TextFormat& format);

    // Metrics of the laid-out text, without the gutter.
    double textWidth() const;
    double textHeight() const;
    int numLines() const;
    // Height of one line (0-based), or 0 outside the text.
    double lineHeight(int line) const;

    // Cuts the text after the last line that ends within maxTextHeight and ends
    // it with an ellipsis; the first line always stays. False when the text fits
    // as it is.
    bool cutToHeight(double maxTextHeight);

    // First line shown (1-based), the last line that can come first, and the
    // last line fully shown.
    int scrollV() const { return _scrollV; }
    void setScrollV(int line);
    int maxScrollV() const;
    int bottomScrollV() const;

    // The box, in the field's own coordinates.
    double boxWidth() const { return _boxWidth; }
    double boxHeight() const { return _boxHeight; }
    void setBoxWidth(double w);
    void setBoxHeight(double h);
    // A text field's size is its box: setting it changes the box, never the scale.
    void setWidth(double w) override;
    void setHeight(double h) override;

    bool autoSize() const { return _autoSize; }
    void setAutoSize(bool on);
    bool wordWrap() const { return _wordWrap; }
    void setWordWrap(bool on);
    virtual bool multiline() const { return _multiline; }
    virtual void setMultiline(bool on);
    bool selectable() const { return _selectable; }
    void setSelectable(bool on) { _selectable = on; }
    // Only fonts bundled with the application would be drawn with the advanced
    // renderer; device fonts always get the normal one. Kept for callers that set it.
    void setEmbedFonts(bool on) { _embedFonts = on; }
    bool embedFonts() const { return _embedFonts; }
    void setAdvancedAntiAlias(bool on) { _advancedAntiAlias = on; }
    virtual void setSharpness(double s) { _sharpness = s; }

    // An editable field takes typing; single-line only.
    bool editable() const { return _edit != nullptr; }
    void setEditable(bool on);
    bool displayAsPassword() const { return _password; }
    void setDisplayAsPassword(bool on);
    bool hasTextFocus() const;
    // Tab and Shift+Tab in the editable line: reported by tabPressed() and
    // nothing else when on, so that a form moves through its fields in its own
    // order; Qt's focus chain when off (the default).
    void setReportsTab(bool on);
    bool reportsTab() const { return _reportsTab; }
    // Asks the platform for its on-screen keyboard, where it has one.
    Q_INVOKABLE void requestSoftKeyboard();

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    void focusIn();
    void focusOut();
    // The user typed or deleted something.
    void textEdited();
    // Enter, of the main keys or of the keypad, in the editable line.
    void enterPressed();
    void tabPressed(bool forward);

protected:
    QRectF contentBounds() const override;

private:
    void applyDefaultsToNewText();
    void relayout();
    void syncEdit();
    std::vector<double> lineTops() const;
    void onEditTextChanged();

    std::unique_ptr<MarkupDocument> _doc;
    TextFormat _defaultFormat;
    // What the editable line is drawn with: the default with the last record laid over.
    TextFormat _editFormat;
    double _boxWidth = 100;
    double _boxHeight = 100;
    bool _autoSize = false;
    bool _wordWrap = false;
    bool _multiline = false;
    bool _selectable = true;
    bool _embedFonts = false;
    bool _advancedAntiAlias = false;
    double _sharpness = 0;
    bool _password = false;
    bool _reportsTab = false;
    int _scrollV = 1;
    QLineEdit* _edit = nullptr; // owned by _proxy
    TextInputProxy* _proxy = nullptr;
};
