/*
 * Turns markup into a document in two stages. While Qt reads and lays out the text, it asks
 * loadResource() for what the markup names and gets art drawn from an SVG or an empty value. Once
 * the text is parsed, keepOwnPictures() walks it, drops the pictures that are not in the art
 * library and limits the sizes of the rest. Both stages apply the same two tests, artName() and
 * Art::exists(), so they must change together. plainText() takes the same path with a temporary
 * document.
 */
#include "platform/text/MarkupDocument.h"

#include "platform/art/Art.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Non-null, or the text layout would try to read the address as a file itself.
QImage blankPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage artPicture(const QString& name)
{
    QSvgRenderer* renderer = Art::renderer(name, 1);
    if (!renderer)
        return blankPicture();
    QSize size = renderer->defaultSize();
    if (size.isEmpty())
        return blankPicture();
    // Each side is limited on its own and the drawing fills the image, so art of 512 by 128
    // becomes 256 by 128.
    size = size.boundedTo(QSize(MarkupDocument::MAX_PICTURE, MarkupDocument::MAX_PICTURE));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer->render(&painter);
    return image;
}

} // namespace

MarkupDocument::MarkupDocument(QObject* parent) : QTextDocument(parent)
{
    // Asked when loadResource() gives nothing; it never does, but no
    // application-wide provider may answer for this document either.
    setResourceProvider([](const QUrl&) { return QVariant(QByteArray()); });
}

QString MarkupDocument::artName(const QString& address)
{
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9_]+$"));
    return bare.match(address).hasMatch() ? address : QString();
}

QString MarkupDocument::plainText(const QString& markup)
{
    MarkupDocument document;
    document.setMarkup(markup);
    QString text = document.toPlainText();
    // A picture leaves an object replacement character and a line break a control character. Each
    // becomes a space, and simplified() joins runs of them, so the lines "a" and "b" give "a b".
    for (QChar& c : text)
        if (c == QChar::ObjectReplacementCharacter || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text.simplified();
}

QVariant MarkupDocument::loadResource(int type, const QUrl& name)
{
    QVariant value;
    if (type == ImageResource) {
        const QString art = artName(name.toString());
        value = !art.isEmpty() && Art::exists(art) ? artPicture(art) : blankPicture();
    } else if (type == StyleSheetResource) {
        value = QString();
    } else {
        value = QByteArray();
    }
    // Kept under its name, so a picture used again is not asked for and rendered a second time.
    addResource(type, name, value);
    return value;
}

void MarkupDocument::setMarkup(const QString& html)
{
    setHtml(html);
    keepOwnPictures();
}

void MarkupDocument::keepOwnPictures()
{
    // Edits would upset the block and fragment iterators, so the walk only records what to change.
    std::vector<std::pair<int, int>> foreign; // position, length
    std::vector<std::pair<int, QTextImageFormat>> bounded;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat picture = fragment.charFormat().toImageFormat();
            const QString art = artName(picture.name());
            if (art.isEmpty() || !Art::exists(art)) {
                foreign.emplace_back(fragment.position(), fragment.length());
                continue;
            }
            if (picture.width() > MAX_PICTURE || picture.height() > MAX_PICTURE) {
                // An absent size reads as 0, and writing it back would make it a set size. Width
                // 1000 with no height becomes width 256, still with no height.
                if (picture.hasProperty(QTextFormat::ImageWidth))
                    picture.setWidth(std::clamp(picture.width(), 0.0, double(MAX_PICTURE)));
                if (picture.hasProperty(QTextFormat::ImageHeight))
                    picture.setHeight(std::clamp(picture.height(), 0.0, double(MAX_PICTURE)));
                // Equal neighbouring pictures share one fragment, one character each: length 3 at
                // position 10 gives entries for 10, 11 and 12.
                for (int i = 0; i < fragment.length(); ++i)
                    bounded.emplace_back(fragment.position() + i, picture);
            }
        }
    }
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    // Formats go first because they move no text; the removals below would shift the recorded
    // positions.
    for (const auto& [position, format] : bounded) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    // From the back, so that the positions ahead stay valid.
    for (auto it = foreign.rbegin(); it != foreign.rend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}
