#pragma once

// The fishing screen's frame, corner pieces and tool controls, in design units
// (× scaleFactor).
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

    // The tools panel, in its own units: it is drawn at TOOLPANEL_SCALE ×
    // scaleFactor, its bottom edge TOOLPANEL_BOTTOM × scaleFactor above the
    // screen's bottom.
    static constexpr double TOOLPANEL_SCALE = 0.9;
    static constexpr double TOOLPANEL_BOTTOM = 22;
    // Each command button is this wide and high; so is the chat button.
    static constexpr double TOOLBUTTON_WIDTH = 62;
    // The background's height; the buttons are centred in it, raised by
    // TOOLBUTTON_RAISE, their captions TOOLCAPTION_GAP below them.
    static constexpr double TOOLPANEL_HEIGHT = 96;
    static constexpr double TOOLBUTTON_RAISE = 4;
    static constexpr double TOOLCAPTION_GAP = 2;
    static constexpr int TOOLCAPTION_SIZE = 12;
    // The arrow that slides the panel, centred in its height.
    static constexpr double TOOLARROW_HEIGHT = 40;
    // Between the arrow and the first command button.
    static constexpr double TOOL_BUTTONGAP = 40;
    // Between neighbouring command buttons.
    static constexpr double TOOLARROW_BUTTONGAP = 20;
    // Before the arrow and after the last button.
    static constexpr double TOOLPANEL_PADDING = 18;
    // What stays in view of a closed panel (× scaleFactor, not the panel's scale).
    static constexpr double TOOL_PANELSTARTPOS = 52;
    // The chat button: from the video's left edge, and from the screen's bottom.
    static constexpr double TOOL_CHATBUTTONX = 30;
    static constexpr double TOOL_CHATBUTTONY = 40;
};
