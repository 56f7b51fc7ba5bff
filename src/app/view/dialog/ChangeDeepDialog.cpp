/*
 * Fills the shared tool dialog with two depth choices, then adds the buttons, which come last
 * because they are placed under the finished list.
 */
#include "app/view/dialog/ChangeDeepDialog.h"

#include "app/lang/LangObj.h"
#include "app/proxy/ProxyController.h"

ChangeDeepDialog::ChangeDeepDialog() : ToolDialog(DialogEvent::CHANGE_DEEP)
{
    addChoice(LangObj::get(QStringLiteral("and_up_depth")), ProxyController::LESS);
    addChoice(LangObj::get(QStringLiteral("and_down_depth")), ProxyController::MORE);
    addButtons(LangObj::get(QStringLiteral("and_change_btn")));
}
