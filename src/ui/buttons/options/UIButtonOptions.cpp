/*
 * Copies its arguments into the record's fields. No argument sets the paddings, so they start at
 * the header's 20 and 10 until a caller changes them.
 */
#include "ui/buttons/options/UIButtonOptions.h"

UIButtonOptions::UIButtonOptions(const QString& fontFamily, quint32 color, unsigned fontSize,
                                 bool embedFont, bool bold, bool sourceSize,
                                 const QString& labelPosition, int gap, bool italic, int lineHeight)
    : fontFamily(fontFamily), color(color), fontSize(fontSize), bold(bold), italic(italic),
      embedFont(embedFont), sourceSize(sourceSize), labelPosition(labelPosition), gap(gap),
      lineHeight(lineHeight)
{
}
