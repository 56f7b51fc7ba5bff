#pragma once

#include "app/view/dialog/ToolDialog.h"

// The choice of a depth change. The first choice, "Увеличить глубину", is
// ordered as "less" and the second, "Уменьшить глубину", as "more": those are
// the service's words for them. "Изменить" reports CHANGE_DEEP.
class ChangeDeepDialog : public ToolDialog
{
    Q_OBJECT
public:
    ChangeDeepDialog();
};
