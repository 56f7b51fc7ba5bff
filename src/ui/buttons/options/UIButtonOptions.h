#pragma once

#include <QString>

// How a button draws its caption and how much room it leaves around it. Callers
// keep one record and may share it between buttons: a button reads the paddings
// and the caption position again at every layout, so later edits reach it.
struct UIButtonOptions
{
    static inline const QString LEFT_POS = QStringLiteral("left");
    static inline const QString CENTER_POS = QStringLiteral("center");
    static inline const QString RIGHT_POS = QStringLiteral("right");

    explicit UIButtonOptions(const QString& fontFamily = QStringLiteral("_sans"), quint32 color = 0,
                             unsigned fontSize = 14, bool embedFont = false, bool bold = false,
                             bool sourceSize = false, const QString& labelPosition = CENTER_POS,
                             int gap = 0, bool italic = false, int lineHeight = 0);
    virtual ~UIButtonOptions() = default;

    QString fontFamily;
    quint32 color;
    unsigned fontSize;
    bool bold;
    bool italic;
    bool embedFont;
    bool sourceSize;
    unsigned paddingWidth = 20;
    unsigned paddingHeight = 10;
    QString labelPosition;
    int gap;
    int lineHeight;
};
