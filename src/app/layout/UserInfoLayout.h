#pragma once

// The user info panel, in the panel's own units: the panel is drawn at
// PANEL_SCALE × scaleFactor, so its size-42 texts stand about 19 units high on
// the 800 × 480 design screen.
struct UserInfoLayout
{
    static constexpr double PANEL_SCALE = 0.45;
    // From the video's left edge and from the screen's top, in design units.
    static constexpr double PANEL_OFFSET = 22;

    static constexpr int LARGE_TEXT = 42;
    static constexpr int FIGURE_TEXT = 32;

    // The avatar frame: this far (× scaleFactor) from the panel's edges.
    static constexpr double FRAME_MARGIN = 20;
    static constexpr double FRAME_SIZE = 150;
    // Between the frame and the texts right of it.
    static constexpr double TEXT_GAP = 22;
    // The coin and the clock stand before their texts.
    static constexpr double ICON_SIZE = 40;
    static constexpr double ICON_GAP = 10;
    // Between the nickname, clock and balance column and the figures.
    static constexpr double COLUMN_GAP = 36;

    // The "prolong" button of the last minutes, PROLONG_GAP under the panel.
    static constexpr unsigned PROLONG_TEXT = 26;
    static constexpr unsigned PROLONG_PADDING = 14;
    static constexpr double PROLONG_HEIGHT = 54;
    static constexpr double PROLONG_GAP = 12;
    // The sign-out button, over the arrow in the panel's last column.
    static constexpr double SIGNOUT_SIZE = 60;

    static constexpr double ARROW_WIDTH = 40;
    static constexpr double ARROW_HEIGHT = 80;
    static constexpr double ARROW_GAP = 22;
    // Between the arrow and the background's right edge.
    static constexpr double ARROW_MARGIN = 14;

    // Longer nicknames are cut short, so that the panel never covers the video.
    static constexpr int NICKNAME_MAX = 20;
    static constexpr int BALANCE_MAX = 12;
};
