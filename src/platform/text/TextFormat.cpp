/*
 * Lays partial text formats over one another and turns the result into Qt's character format,
 * block format or font. Each conversion skips unset fields, so Qt's default or the base font shows
 * through. Font names go through familyFor() first, in charFormat() and qfont() alike.
 */
#include "platform/text/TextFormat.h"

#include <QFontDatabase>

void TextFormat::merge(const TextFormat& over)
{
    if (over.font)
        font = over.font;
    if (over.size)
        size = over.size;
    if (over.color)
        color = over.color;
    if (over.bold)
        bold = over.bold;
    if (over.italic)
        italic = over.italic;
    if (over.underline)
        underline = over.underline;
    if (over.align)
        align = over.align;
    if (over.leading)
        leading = over.leading;
}

QString TextFormat::familyFor(const QString& name)
{
    if (name == QLatin1String("_sans"))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (name == QLatin1String("_serif"))
        return QStringLiteral("serif");
    if (name == QLatin1String("_typewriter"))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return name;
}

QTextCharFormat TextFormat::charFormat() const
{
    QTextCharFormat f;
    if (font) {
        const QString family = familyFor(*font);
        // The system's general font comes second, so the text has a fallback when the named family
        // is not installed.
        f.setFontFamilies({family, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    }
    if (size && *size > 0)
        f.setProperty(QTextFormat::FontPixelSize, *size);
    if (color)
        f.setForeground(QColor(*color));
    // A set false writes normal weight, so it can turn bold off in the text it is laid over; only
    // an unset field leaves the weight alone.
    if (bold)
        f.setFontWeight(*bold ? QFont::Bold : QFont::Normal);
    if (italic)
        f.setFontItalic(*italic);
    if (underline)
        f.setFontUnderline(*underline);
    return f;
}

Qt::Alignment TextFormat::alignment() const
{
    if (!align)
        return Qt::AlignLeft;
    if (*align == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (*align == QLatin1String("right"))
        return Qt::AlignRight;
    if (*align == QLatin1String("justify"))
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

QTextBlockFormat TextFormat::blockFormat() const
{
    QTextBlockFormat f;
    // The check is needed because alignment() answers left for an unset field, which would
    // override the alignment the block already has.
    if (align)
        f.setAlignment(alignment());
    if (leading)
        f.setLineHeight(*leading, QTextBlockFormat::LineDistanceHeight);
    return f;
}

QFont TextFormat::qfont(const QFont& base) const
{
    QFont f = base;
    if (font)
        f.setFamilies(
            {familyFor(*font), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    // QFont takes only positive pixel sizes, so zero or less counts as unset and keeps the base's
    // size.
    if (size && *size > 0)
        f.setPixelSize(*size);
    if (bold)
        f.setBold(*bold);
    if (italic)
        f.setItalic(*italic);
    if (underline)
        f.setUnderline(*underline);
    return f;
}
