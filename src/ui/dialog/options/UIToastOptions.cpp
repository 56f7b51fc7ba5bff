/*
 * Fills a toast's record: the text settings go to the button base with sourceSize fixed at false,
 * and the box, area, delay and shadow values stay here. No argument sets scaleFactor or the
 * paddings, so those keep their defaults until changed.
 */
#include "ui/dialog/options/UIToastOptions.h"

UIToastOptions::UIToastOptions(const QString& className, unsigned winWidth, unsigned containerWidth,
                               unsigned containerHeight, unsigned delay, QRgb shadowColor,
                               double shadowOpacity, const QString& fontFamily, quint32 color,
                               unsigned fontSize, bool embedFont, bool bold,
                               const QString& labelPosition, int gap, bool italic, int lineHeight)
    : UIButtonOptions(fontFamily, color, fontSize, embedFont, bold, false, labelPosition, gap,
                      italic, lineHeight),
      className(className), winWidth(winWidth), containerWidth(containerWidth),
      containerHeight(containerHeight), delay(delay), shadowColor(shadowColor),
      shadowOpacity(shadowOpacity)
{
}
