#pragma once

#include <QFont>
#include <QRgb>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>

// How a run of text is drawn. Every field is optional: an unset field leaves what
// the text already has, so a record can be laid over text partly (bold only, say).
struct TextFormat
{
    std::optional<QString> font;
    std::optional<int> size; // pixels
    std::optional<QRgb> color;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<QString> align; // "left", "center", "right", "justify"
    std::optional<int> leading;   // extra pixels between lines

    // Fields set in `over` replace those here.
    void merge(const TextFormat& over);

    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;
    QFont qfont(const QFont& base = QFont()) const;
    Qt::Alignment alignment() const;

    // The device font a family name stands for: "_sans", "_serif" and
    // "_typewriter" are the system's generic fonts.
    static QString familyFor(const QString& name);
};
