/*
 * Offers two reasons for the call, the tangled line first and therefore preselected when
 * addButtons() finishes the list.
 */
#include "app/view/dialog/OperatorDialog.h"

#include "app/lang/LangObj.h"
#include "app/proxy/ProxyController.h"

OperatorDialog::OperatorDialog() : ToolDialog(DialogEvent::OPERATOR_CALL)
{
    addChoice(LangObj::get(QStringLiteral("and_tangled")), ProxyController::TANGLED);
    addChoice(LangObj::get(QStringLiteral("and_operator_attention")), ProxyController::ATTENTION);
    addButtons(LangObj::get(QStringLiteral("and_change_btn")));
}
