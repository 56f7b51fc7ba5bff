#pragma once

// The fishing screen's frame and corner pieces, in design units (× scaleFactor).
struct GameLayout
{
    // How far the white frame reaches past the video on either side.
    static constexpr double FRAME_BORDER = 4;
    // The logo's scale in the video's corner.
    static constexpr double LOGO_SCALE = 0.15;
    // How far the leaves reach past the video's top corners.
    static constexpr double LEAF_OVERHANG = 14;
    static constexpr double LEAF_SCALE = 1;
    // The statistics poll.
    static constexpr int STATISTIC_INTERVAL = 120000;
};
