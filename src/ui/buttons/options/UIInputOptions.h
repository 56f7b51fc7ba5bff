#pragma once

#include "ui/buttons/options/UIButtonOptions.h"

// Options of text inputs: a narrower side padding than a button's.
struct UIInputOptions : public UIButtonOptions
{
    explicit UIInputOptions(const QString& fontFamily = QStringLiteral("Myriad Pro"),
                            quint32 color = 0, unsigned fontSize = 14, bool embedFont = false,
                            bool bold = false, const QString& labelPosition = LEFT_POS);
};
