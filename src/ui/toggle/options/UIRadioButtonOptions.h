#pragma once

// Layout of one radio item, in design units.
struct UIRadioButtonOptions
{
    explicit UIRadioButtonOptions(unsigned iconWidth = 20, unsigned iconHeight = 0,
                                  unsigned paddingLeft = 0, unsigned paddingRight = 0,
                                  unsigned paddingTop = 0, unsigned paddingBottom = 0,
                                  unsigned gap = 10)
        : iconWidth(iconWidth), iconHeight(iconHeight), paddingLeft(paddingLeft),
          paddingRight(paddingRight), paddingTop(paddingTop), paddingBottom(paddingBottom), gap(gap)
    {
    }

    unsigned iconWidth;
    // 0: the height follows the width at the icon's own aspect ratio.
    unsigned iconHeight;
    unsigned paddingLeft;
    unsigned paddingRight;
    unsigned paddingTop;
    unsigned paddingBottom;
    unsigned gap;
};
