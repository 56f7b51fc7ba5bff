/*
 * Passes the text settings on with sourceSize off, then replaces the inherited side padding of 20.
 */
#include "ui/buttons/options/UIInputOptions.h"

UIInputOptions::UIInputOptions(const QString& fontFamily, quint32 color, unsigned fontSize,
                               bool embedFont, bool bold, const QString& labelPosition)
    : UIButtonOptions(fontFamily, color, fontSize, embedFont, bold, false, labelPosition)
{
    paddingWidth = 14;
}
