#pragma once

// The offscreen platform's screen is 800 × 600; a touch goes to the window
// found under it on the screen, so a larger window would not get the touches
// beyond it. This gives the offscreen platform a desktop's screen of
// 1920 × 1200 instead. Call before the application object is made; other
// platforms are left as they are.
namespace DesktopScreen {

void use();

} // namespace DesktopScreen
