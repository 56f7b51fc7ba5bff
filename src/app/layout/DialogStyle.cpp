/*
 * Turns the shared style and the screen size and scale held in AppConfig into pop-up and toast
 * options, read anew on each call, so options made before a resize keep the old numbers.
 */
#include "app/layout/DialogStyle.h"

#include "config/AppConfig.h"

namespace {

UIPopupOptions overTheScreen(double shade, bool modal)
{
    UIPopupOptions options;
    options.containerWidth = unsigned(AppConfig::appWidth);
    options.containerHeight = unsigned(AppConfig::appHeight);
    options.pivotCenter = false;
    options.shadowColor = 0;
    options.shadowOpacity = shade;
    options.scaleFactor = AppConfig::scaleFactor;
    options.modal = modal;
    return options;
}

} // namespace

double DialogStyle::roomForList()
{
    // A scale or height not yet set (zero) falls back to 1 or the design height, which also avoids
    // a division by zero.
    const double scale = AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1;
    const double screen = AppConfig::appHeight > 0 ? AppConfig::appHeight / scale
                                                   : double(AppConfig::applicationHeight);
    // All in design units: a screen 960 high at scale 2 is 480, and 480 - 20 - 56 - 20 - 40 leaves
    // 344.
    return screen - 2 * SCREEN_EDGE - 2 * MARGIN - BUTTONS_GAP - BUTTON_HEIGHT;
}

UIPopupOptions DialogStyle::modalDialog(double shade)
{
    return overTheScreen(shade, true);
}

UIPopupOptions DialogStyle::toolDialog()
{
    return overTheScreen(DARK_SHADE, false);
}

UIPopupOptions DialogStyle::notice()
{
    return overTheScreen(DARK_SHADE, true);
}

std::shared_ptr<UIToastOptions> DialogStyle::toast(unsigned delayMs)
{
    const double scale = AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1;
    auto options = std::make_shared<UIToastOptions>(
        BACKGROUND, TOAST_WIDTH, unsigned(AppConfig::appWidth), unsigned(AppConfig::appHeight),
        delayMs, 0, 0, FONT, TEXT_COLOR, unsigned(TEXT_SIZE));
    options->scaleFactor = scale;
    return options;
}
