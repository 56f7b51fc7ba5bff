#pragma once

// The login form, in design units (× scaleFactor).
struct LoginLayout
{
    static constexpr double FISHER_SCALE = 0.38;
    static constexpr double FISHER_Y = -102;
    static constexpr double FISHINGLOGO_SCALE = 0.3;
    static constexpr double FISHINGLOGO_X = 76;
    static constexpr double FISHINGLOGO_GAP = 46;
    static constexpr double PASSWORDFIELD_GAP = 4;
    static constexpr double LOGINBUTTON_GAP = 12;
    static constexpr double REGISTERBUTTON_GAP = 30;
    // Where the light overlay stands: from the left edge and above the bottom.
    static constexpr double LIGHT_X = 120;
    static constexpr double LIGHT_BOTTOM = 50;
};
