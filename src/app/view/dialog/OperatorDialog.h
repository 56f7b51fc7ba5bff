#pragma once

#include "app/view/dialog/ToolDialog.h"

// What the call to the operator is about: a tangled line ("tangled") or a
// plain call for attention ("attention"). "Изменить" reports OPERATOR_CALL.
class OperatorDialog : public ToolDialog
{
    Q_OBJECT
public:
    OperatorDialog();
};
