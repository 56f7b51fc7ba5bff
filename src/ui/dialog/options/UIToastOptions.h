#pragma once

#include "ui/buttons/options/UIButtonOptions.h"

#include <QRgb>

// A toast's box, area, display time and text. The shadow fields are carried for
// callers; a toast draws no shadow.
struct UIToastOptions : public UIButtonOptions
{
    explicit UIToastOptions(const QString& className, unsigned winWidth = 200,
                            unsigned containerWidth = 400, unsigned containerHeight = 400,
                            unsigned delay = 1500, QRgb shadowColor = 0, double shadowOpacity = 0,
                            const QString& fontFamily = QStringLiteral("Myriad Pro"),
                            quint32 color = 0, unsigned fontSize = 14, bool embedFont = false,
                            bool bold = false, const QString& labelPosition = CENTER_POS,
                            int gap = 0, bool italic = false, int lineHeight = 0);

    QString className;
    // The widest box, in design units, before the text wraps.
    unsigned winWidth;
    unsigned containerWidth;
    unsigned containerHeight;
    // Milliseconds from showing to closing.
    unsigned delay;
    QRgb shadowColor;
    double shadowOpacity;
    double scaleFactor = 1;
};
