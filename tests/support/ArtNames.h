#pragma once

// The pictures of the art library, for the test that checks them and the tool
// that draws them on sheets for the eye.
struct ArtName
{
    const char* name;
    int states;
};

// The names code refers to, with their number of states.
inline constexpr ArtName kArtNames[] = {
    {"bg", 1},
    {"light", 1},
    {"logo", 1},
    {"fisherman", 1},
    {"leaf", 1},
    {"btn_blue", 1},
    {"btn_dialog_outline", 1},
    {"btn_dialog_fill", 1},
    {"dialog_bg", 1},
    {"notice_bg", 1},
    {"input_bg", 1},
    {"icon_vk", 1},
    {"icon_ok", 1},
    {"icon_fb", 1},
    {"preloader", 1},
    {"btn_close", 1},
    {"tool_lure", 1},
    {"tool_bait", 1},
    {"tool_deep", 1},
    {"tool_takeoff", 1},
    {"tool_operator", 1},
    {"tools_panel_bg", 1},
    {"panel_arrow", 1},
    {"userinfo_bg", 1},
    {"avatar_frame", 1},
    {"coin", 1},
    {"clock", 1},
    {"cross_bg", 1},
    {"arrow_up", 1},
    {"arrow_down", 1},
    {"arrow_left", 1},
    {"arrow_right", 1},
    {"pull_release", 3},
    {"checkbox", 2},
    {"radio_item_bg", 1},
    {"chat_bg", 1},
    {"chat_icon", 1},
    {"clip_icon", 1},
    {"chat_small", 1},
    {"chat_close", 1},
    {"chat_area_bg", 1},
    {"btn_send", 1},
    {"btn_tab", 1},
    {"scroll_track", 1},
    {"scroll_thumb", 1},
    {"toast_bg", 1},
    {"empty", 1},
    {"app_icon", 1},
};
