#pragma once

// Layout of the movement controls, in design units (multiplied by scaleFactor).
class ArrowsLayout
{
public:
    // The margin the fishing screen's parts keep from the screen and video edges.
    static constexpr int paddingBorder = 22;
    // The cross is drawn large and shown at about half its size.
    static constexpr double crossScale = 0.51;
    // Where each arrow sits on its arm, as a share of the cross's extent from its
    // outer edge to the arrow's centre, and the share of that extent an arrow may
    // fill at most.
    static constexpr double arrowCentre = 1.0 / 6.0;
    static constexpr double arrowBox = 0.26;
    // The mark over the controls while the rod cannot be reached: its text's
    // width and size, and the plate's padding round it.
    static constexpr double linkLostWidth = 120;
    static constexpr int linkLostTextSize = 15;
    static constexpr double linkLostPadding = 8;
    // Sizes of the stand-ins drawn while the art has no such picture.
    static constexpr double fallbackCrossSize = 300;
    static constexpr double fallbackPairWidth = 90;
    static constexpr double fallbackPairHeight = 180;
};
