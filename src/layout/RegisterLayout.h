#pragma once

// The registration form, in design units (× scaleFactor).
struct RegisterLayout
{
    static constexpr double FIELD_GAP = 4;
    static constexpr double BUTTON_GAP = 12;
};
