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
