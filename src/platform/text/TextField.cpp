/*
 * Draws, measures and scrolls a box of text, with a QTextDocument behind all measurements. Methods
 * that change the text or the box end in relayout(), which fits the text width, the automatic box
 * size, the scroll line and the editor's geometry to each other; the metrics and paint() rely on
 * that state. While the field is editable a QLineEdit shows the text instead, and
 * onEditTextChanged() copies what is typed into the document. The other way round, the editor is
 * filled with its signals blocked, so the copy does not come back.
 */
#include "platform/text/TextField.h"

#include "platform/text/MarkupDocument.h"
#include "platform/text/TextInputProxy.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double GUTTER = 2;

// setDefaultTextFormat() merges each record onto these values, so a field left unset there falls
// back to them and not to the previous default.
TextFormat startFormat()
{
    TextFormat f;
    f.font = QStringLiteral("_sans");
    f.size = 12;
    f.color = 0;
    f.bold = false;
    f.italic = false;
    f.underline = false;
    return f;
}

// Lays a record over all of a document. Markup may carry its own size (point
// size, <font size>) and family; where the record names one, the markup's goes,
// or it would win over the record.
QTextCharFormat laidOver(QTextCharFormat f, const TextFormat& format, const QTextCharFormat& over)
{
    if (format.size) {
        f.clearProperty(QTextFormat::FontPointSize);
        f.clearProperty(QTextFormat::FontSizeAdjustment);
    }
    if (format.font) {
        f.clearProperty(QTextFormat::FontFamily);
        f.clearProperty(QTextFormat::FontFamilies);
    }
    f.merge(over);
    return f;
}

void layOver(QTextDocument* doc, const TextFormat& format)
{
    const QTextCharFormat over = format.charFormat();
    const QTextBlockFormat blockOver = format.blockFormat();
    struct Run
    {
        int start;
        int end;
        QTextCharFormat format;
    };
    // Runs are gathered before any edit, since setting a format can split or join the fragments
    // being walked.
    std::vector<Run> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            runs.push_back({fragment.position(), fragment.position() + fragment.length(),
                            laidOver(fragment.charFormat(), format, over)});
        }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Run& run : runs) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        // Replaces the format whole: a merge could not take away the size and family that
        // laidOver() cleared.
        cursor.setCharFormat(run.format);
    }
    // Empty blocks (and text typed at their end) take the block's own format.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        c.setBlockCharFormat(laidOver(b.charFormat(), format, over));
        c.mergeBlockFormat(blockOver);
    }
    cursor.endEditBlock();
}

} // namespace

TextField::TextField(DisplayObject* parent)
    : DisplayObject(parent), _doc(std::make_unique<MarkupDocument>())
{
    // paint() adds the gutter itself; Qt's default document margin would come on top and enlarge
    // the measured sizes.
    _doc->setDocumentMargin(0);
    _doc->setUndoRedoEnabled(false);
    setDefaultTextFormat(startFormat());
    relayout();
    // Laid out and drawn once per change, then copied: text over the video
    // would otherwise be shaped again for every picture.
    setCacheMode(DeviceCoordinateCache);
}

TextField::~TextField()
{
    // Losing the focus while being torn down must not reach anyone.
    if (_proxy) {
        _proxy->onFocusIn = nullptr;
        _proxy->onFocusOut = nullptr;
        _proxy->onTab = nullptr;
        delete _proxy;
    }
}

QString TextField::text() const
{
    return _edit ? _edit->text() : _doc->toPlainText();
}

void TextField::setText(const QString& text)
{
    _doc->setPlainText(text);
    // Plain text carries no formats of its own, so the default is laid over it, and a record from
    // an earlier setTextFormat() no longer applies.
    applyDefaultsToNewText();
    if (_edit) {
        const QSignalBlocker block(_edit);
        _edit->setText(text);
    }
    _scrollV = 1;
    relayout();
}

QString TextField::htmlText() const
{
    return _doc->toHtml();
}

void TextField::setHtmlText(const QString& html)
{
    // No record is laid over the characters, so the markup's own formats stay. Text without a font
    // takes the document's default font, and text without a colour the one paint() puts in the
    // palette.
    _doc->setMarkup(html);
    // Markup that says nothing about alignment or leading takes the defaults.
    for (QTextBlock b = _doc->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat f = b.blockFormat();
        if (!f.hasProperty(QTextFormat::BlockAlignment) && _defaultFormat.align)
            f.setAlignment(_defaultFormat.alignment());
        if (!f.hasProperty(QTextFormat::LineHeight) && _defaultFormat.leading)
            f.setLineHeight(*_defaultFormat.leading, QTextBlockFormat::LineDistanceHeight);
        c.setBlockFormat(f);
    }
    if (_edit) {
        const QSignalBlocker blocker(_edit);
        // The document keeps its rich formats here; the next change the user types replaces them
        // through onEditTextChanged().
        _edit->setText(_doc->toPlainText());
    }
    _scrollV = 1;
    relayout();
}

void TextField::appendText(const QString& text)
{
    QTextCursor cursor(_doc.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (_edit) {
        const QSignalBlocker block(_edit);
        _edit->setText(_doc->toPlainText());
    }
    relayout();
}

void TextField::applyDefaultsToNewText()
{
    layOver(_doc.get(), _defaultFormat);
    _editFormat = _defaultFormat;
}

void TextField::setTextFormat(const TextFormat& format)
{
    layOver(_doc.get(), format);
    _editFormat.merge(format);
    syncEdit();
    relayout();
}

void TextField::setDefaultTextFormat(const TextFormat& format)
{
    _defaultFormat = startFormat();
    _defaultFormat.merge(format);
    _doc->setDefaultFont(_defaultFormat.qfont(_doc->defaultFont()));
    // The native editor has one format for all it holds.
    if (_doc->isEmpty() || _edit)
        _editFormat = _defaultFormat;
    syncEdit();
    relayout();
}

double TextField::textWidth() const
{
    double widest = 0;
    for (QTextBlock b = _doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    }
    return std::ceil(widest);
}

double TextField::textHeight() const
{
    // An empty text is one empty line high, so an empty box keeps its line.
    return std::ceil(_doc->documentLayout()->documentSize().height());
}

std::vector<double> TextField::lineTops() const
{
    // Tops are in document coordinates, first line to last. blockBoundingRect() also makes Qt lay
    // the block out before its lines are read.
    std::vector<double> tops;
    QAbstractTextDocumentLayout* layout = _doc->documentLayout();
    for (QTextBlock b = _doc->begin(); b.isValid(); b = b.next()) {
        const double blockTop = layout->blockBoundingRect(b).top();
        const QTextLayout* lines = b.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i)
            tops.push_back(blockTop + lines->lineAt(i).y());
    }
    // Must not be empty: callers index the result with _scrollV - 1.
    if (tops.empty())
        tops.push_back(0);
    return tops;
}

bool TextField::cutToHeight(double maxTextHeight)
{
    if (textHeight() <= maxTextHeight)
        return false;
    // Where the last line that fits ends in the document.
    QAbstractTextDocumentLayout* layout = _doc->documentLayout();
    int end = -1;
    for (QTextBlock b = _doc->begin(); b.isValid(); b = b.next()) {
        const double blockTop = layout->blockBoundingRect(b).top();
        const QTextLayout* lines = b.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            if (end >= 0 && blockTop + line.y() + line.height() > maxTextHeight)
                break;
            end = b.position() + line.textStart() + line.textLength();
        }
    }
    end = std::max(0, end);
    const QString ellipsis(QChar(0x2026));
    for (;;) {
        QTextCursor cursor(_doc.get());
        // characterCount() includes the closing paragraph mark, so the last valid position is one
        // less. Cutting to the end also removes the ellipsis of the previous round.
        cursor.setPosition(std::min(end, _doc->characterCount() - 1));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // A trailing space or line break would push the mark onto a line of its own.
        while (cursor.position() > 0 && _doc->characterAt(cursor.position() - 1).isSpace()) {
            cursor.deletePreviousChar();
            end = cursor.position();
        }
        cursor.insertText(ellipsis);
        relayout();
        // The mark may not fit on the line it ends: give up one more character.
        if (textHeight() <= maxTextHeight || end <= 0)
            break;
        --end;
    }
    if (_edit) {
        const QSignalBlocker block(_edit);
        _edit->setText(_doc->toPlainText());
    }
    return true;
}

int TextField::numLines() const
{
    return int(lineTops().size());
}

double TextField::lineHeight(int line) const
{
    const std::vector<double> tops = lineTops();
    if (line < 0 || line >= int(tops.size()))
        return 0;
    // Measured from top to top, so spacing between lines counts. Tops 0, 15 and 30 with a text
    // height of 46 give 15, 15 and 16.
    const double bottom = line + 1 < int(tops.size()) ? tops[size_t(line) + 1] : textHeight();
    return bottom - tops[size_t(line)];
}

int TextField::maxScrollV() const
{
    // Finds the first line from which the rest fits. Five lines of 15 in a box 49 high: room is
    // 45, total 75, and 75 - 30 fits, so the answer is 3. If not even the last line fits, that
    // line is the answer. The half pixel absorbs rounding.
    const std::vector<double> tops = lineTops();
    const double room = _boxHeight - 2 * GUTTER;
    const double total = textHeight();
    for (size_t k = 0; k < tops.size(); ++k)
        if (total - tops[k] <= room + 0.5)
            return int(k) + 1;
    return int(tops.size());
}

int TextField::bottomScrollV() const
{
    const std::vector<double> tops = lineTops();
    const double limit = tops[size_t(_scrollV) - 1] + _boxHeight - 2 * GUTTER;
    int last = _scrollV;
    for (size_t k = size_t(_scrollV) - 1; k < tops.size(); ++k) {
        const double bottom = k + 1 < tops.size() ? tops[k + 1] : textHeight();
        if (bottom > limit + 0.5)
            break;
        last = int(k) + 1;
    }
    return last;
}

void TextField::setScrollV(int line)
{
    const int v = std::clamp(line, 1, maxScrollV());
    if (v == _scrollV)
        return;
    _scrollV = v;
    update();
}

void TextField::setBoxWidth(double w)
{
    // The scene must be told before contentBounds() changes. With auto size on, relayout()
    // replaces an unwrapped width again, while a wrapped one stays.
    prepareGeometryChange();
    _boxWidth = std::max(0.0, w);
    relayout();
}

void TextField::setBoxHeight(double h)
{
    prepareGeometryChange();
    _boxHeight = std::max(0.0, h);
    relayout();
}

void TextField::setWidth(double w)
{
    // The wanted size is the scaled one: 200 at a scale of 2 or -2 makes a box of 100. At scale 0
    // it is taken as the box width, as there is nothing to divide by.
    setBoxWidth(scaleX() != 0 ? w / std::abs(scaleX()) : w);
}

void TextField::setHeight(double h)
{
    setBoxHeight(scaleY() != 0 ? h / std::abs(scaleY()) : h);
}

void TextField::setAutoSize(bool on)
{
    _autoSize = on;
    relayout();
}

void TextField::setWordWrap(bool on)
{
    _wordWrap = on;
    relayout();
}

void TextField::setMultiline(bool on)
{
    _multiline = on;
    // The native editor holds one line; a multi-line box shows its text itself.
    if (on && _edit)
        setEditable(false);
    relayout();
}

void TextField::relayout()
{
    QTextOption option = _doc->defaultTextOption();
    option.setWrapMode(_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    _doc->setDefaultTextOption(option);
    if (_wordWrap) {
        // Qt reads a width of -1 as unlimited, so a box narrower than its gutters must not pass a
        // negative one: 3 wide gives 1, not -1.
        _doc->setTextWidth(std::max(1.0, _boxWidth - 2 * GUTTER));
    } else {
        // The limit is lifted first, so that the lines are measured free of an earlier width.
        _doc->setTextWidth(-1);
        // Alignment needs a width to align in: the box, or the text itself.
        const double inner = _autoSize ? textWidth() : _boxWidth - 2 * GUTTER;
        _doc->setTextWidth(std::max(1.0, inner));
    }
    if (_autoSize) {
        prepareGeometryChange();
        if (!_wordWrap)
            _boxWidth = textWidth() + 2 * GUTTER;
        _boxHeight = textHeight() + 2 * GUTTER;
    }
    // maxScrollV() reads _boxHeight, so this comes after the automatic height. Shorter text or a
    // taller box can pull the scroll line back.
    _scrollV = std::clamp(_scrollV, 1, maxScrollV());
    if (_proxy)
        _proxy->setGeometry(QRectF(0, 0, _boxWidth, _boxHeight));
    update();
}

void TextField::setEditable(bool on)
{
    if (on == editable())
        return;
    if (!on) {
        delete _proxy; // takes the editor with it
        _proxy = nullptr;
        _edit = nullptr;
        setWantsNativePointer(false);
        setFlag(ItemIsFocusable, false);
        update();
        return;
    }
    if (_multiline)
        return;
    _proxy = new TextInputProxy(this);
    _edit = new QLineEdit;
    _edit->setFrame(false);
    _edit->setMinimumSize(1, 1);
    // The editor's own size hint must not hold the proxy larger than the box relayout() gives it.
    _edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    _edit->setAttribute(Qt::WA_TranslucentBackground);
    // Filled before the signals are connected, or onEditTextChanged() would at once flatten rich
    // formats in the document.
    _edit->setText(_doc->toPlainText());
    _proxy->setWidget(_edit);
    _proxy->onFocusIn = [this] { Q_EMIT focusIn(); };
    _proxy->onFocusOut = [this] { Q_EMIT focusOut(); };
    connect(_edit, &QLineEdit::textChanged, this, &TextField::onEditTextChanged);
    connect(_edit, &QLineEdit::textEdited, this, &TextField::textEdited);
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::enterPressed);
    // The choice may have been made while there was no proxy; this installs it on the new one.
    setReportsTab(_reportsTab);
    setFlag(ItemIsFocusable, true);
    setFocusProxy(_proxy);
    setWantsNativePointer(true);
    syncEdit();
    relayout();
}

void TextField::onEditTextChanged()
{
    // Keeps the measuring document in step with what is typed.
    _doc->setPlainText(_edit->text());
    // setPlainText() drops the formats, and the measurements must match the format the editor
    // shows.
    layOver(_doc.get(), _editFormat);
    relayout();
}

void TextField::syncEdit()
{
    if (!_edit)
        return;
    const QFont font = _editFormat.qfont(_doc->defaultFont());
    _edit->setFont(font);
    const QColor color(_editFormat.color.value_or(0));
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                        "padding: 0px; margin: 0px; color: %1; }")
                             .arg(color.name()));
    _edit->setAlignment(_editFormat.alignment() | Qt::AlignVCenter);
    _edit->setEchoMode(_password ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setDisplayAsPassword(bool on)
{
    _password = on;
    syncEdit();
    update();
}

void TextField::setReportsTab(bool on)
{
    _reportsTab = on;
    if (!_proxy)
        return;
    if (on)
        _proxy->onTab = [this](bool forward) { Q_EMIT tabPressed(forward); };
    else
        _proxy->onTab = nullptr;
}

bool TextField::hasTextFocus() const
{
    return _proxy && _proxy->hasFocus();
}

void TextField::requestSoftKeyboard()
{
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->show();
}

QRectF TextField::contentBounds() const
{
    return QRectF(0, 0, _boxWidth, _boxHeight);
}

void TextField::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (_edit || _doc->isEmpty())
        return;
    std::unique_ptr<QTextDocument> masked;
    QTextDocument* doc = _doc.get();
    if (_password) {
        // Only the copy gets the bullets, one per UTF-16 unit, because text() must still give the
        // real text. The new plain text has no formats, hence layOver() again.
        masked.reset(_doc->clone());
        masked->setPlainText(QString(_doc->toPlainText().size(), QChar(0x2022)));
        layOver(masked.get(), _editFormat);
        doc = masked.get();
    }
    const std::vector<double> tops = lineTops();
    // Brings line _scrollV to the top: tops 0, 15, 30 and _scrollV 3 give an offset of 30, so the
    // document is drawn from y = 2 - 30 = -28.
    const double offset = tops[size_t(std::min<int>(_scrollV, int(tops.size()))) - 1];
    painter->save();
    // Set before the translation, hence in box coordinates; context.clip below is in document
    // coordinates, where the visible part starts at offset.
    painter->setClipRect(QRectF(0, 0, _boxWidth, _boxHeight), Qt::IntersectClip);
    painter->translate(GUTTER, GUTTER - offset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor(_defaultFormat.color.value_or(0)));
    context.clip = QRectF(0, offset, _boxWidth, _boxHeight);
    doc->documentLayout()->draw(painter, context);
    painter->restore();
}
