/*
 * Rewrites the offscreen platform's setting to name a screen configuration file, before Qt reads
 * it.
 */
#include "DesktopScreen.h"

#include <QByteArray>
#include <QtGlobal>

namespace DesktopScreen {

void use()
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + VESSARA_SOURCE_DIR +
                                   "/tests/support/desktop_screen.json");
}

} // namespace DesktopScreen
