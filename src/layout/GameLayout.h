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

    // Width and height of a tool button; the chat button is as wide.
    static constexpr double TOOLBUTTON_WIDTH = 62;
    // The chat button's left edge from the video's left edge, and its bottom
    // from the screen's bottom.
    static constexpr double TOOL_CHATBUTTONX = 30;
    static constexpr double TOOL_CHATBUTTONY = 40;
};
