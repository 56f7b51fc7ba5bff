#pragma once

#include <QtGlobal>

// The chat, in its own units: the chat button and the panel are each drawn at
// SCALE × scaleFactor. Where they stand on the screen is in design units
// (× scaleFactor): see GameLayout.
struct ChatLayout
{
    static constexpr double SCALE = 0.9;
    // The panel's left edge, from the video's left edge; its bottom is the
    // screen's bottom.
    static constexpr double PANEL_X = 22;

    // The chat button's caption, under the button.
    static constexpr int CAPTION_SIZE = 14;
    // The corner buttons' captions (the chat's, the clip's), and the gap
    // between one's caption and the button under it.
    static constexpr quint32 CAPTION_COLOR = 0xFFFFFF;
    static constexpr double CORNER_ROW_GAP = 8;
    static constexpr double CAPTION_GAP = 1;

    // Inside the panel.
    static constexpr double MARGIN = 10;
    // The title row: the small icon, the two tab titles, the close arrow.
    static constexpr double TITLE_Y = 6;
    static constexpr double TITLE_HEIGHT = 30;
    static constexpr double ICON_SIZE = 24;
    static constexpr double ICON_GAP = 6;
    static constexpr double TAB_GAP = 4;
    static constexpr int TAB_TEXT = 14;
    static constexpr double CLOSE_SIZE = 28;
    // The message area and the scroll bar just right of it.
    static constexpr double AREA_Y = 42;
    static constexpr double AREA_WIDTH = 314;
    static constexpr double AREA_HEIGHT = 164;
    static constexpr int AREA_TEXT = 14;
    // The area's content must be this much shorter than the area to fit.
    static constexpr double AREA_SLACK = 10;
    static constexpr double SCROLL_GAP = 1;
    static constexpr double SCROLL_WIDTH = 10;
    // Shorter thumbs would be too small to hold on to.
    static constexpr double MIN_THUMB = 14;
    // The input and the send button under the area.
    static constexpr double INPUT_GAP = 8;
    static constexpr double INPUT_WIDTH = 218;
    static constexpr double INPUT_HEIGHT = 30;
    static constexpr double SEND_WIDTH = 100;
    static constexpr int INPUT_TEXT = 14;
    static constexpr unsigned SEND_TEXT = 14;

    static constexpr double PANEL_WIDTH = MARGIN + AREA_WIDTH + SCROLL_GAP + SCROLL_WIDTH + MARGIN;
    static constexpr double INPUT_Y = AREA_Y + AREA_HEIGHT + INPUT_GAP;
    static constexpr double PANEL_HEIGHT = INPUT_Y + INPUT_HEIGHT + MARGIN;
};
