#pragma once

#include <QRgb>

// How a pop-up covers its area and places its content.
struct UIPopupOptions
{
    explicit UIPopupOptions(unsigned containerWidth = 800, unsigned containerHeight = 480,
                            bool pivotCenter = true, QRgb shadowColor = 0,
                            double shadowOpacity = 0.7, double scaleFactor = 1, bool modal = false)
        : containerWidth(containerWidth), containerHeight(containerHeight),
          pivotCenter(pivotCenter), shadowColor(shadowColor), shadowOpacity(shadowOpacity),
          scaleFactor(scaleFactor), modal(modal)
    {
    }

    // The shadow's size and the area the content is centred in.
    unsigned containerWidth;
    unsigned containerHeight;
    // True: the content's origin is its centre; false: its top-left corner.
    bool pivotCenter;
    QRgb shadowColor;
    double shadowOpacity;
    // Carried for the caller, who scales the content before showing it.
    double scaleFactor;
    // True: a tap on the shadow does nothing; false: it closes the pop-up.
    bool modal;
};
