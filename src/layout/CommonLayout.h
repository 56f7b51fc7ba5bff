#pragma once

// Sizes shared by the sign-in screens, in design units (× scaleFactor).
struct CommonLayout
{
    static constexpr double BUTTON_WIDTH = 264;
    static constexpr double BUTTON_HEIGHT = 34;
    // The square social sign-in buttons.
    static constexpr double SOCIAL_SIZE = 38;
};
