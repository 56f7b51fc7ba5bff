#include "ShownToasts.h"

#include "platform/display/DisplayObject.h"
#include "ui/dialog/ToastView.h"
#include "ui/text/UILabel.h"

ShownToasts::ShownToasts(DisplayObject* owner)
{
    connect(owner, &DisplayObject::descendantAdded, this, [this](DisplayObject* child) {
        if (auto* toast = qobject_cast<ToastView*>(child))
            texts.append(toast->label()->text());
    });
}
