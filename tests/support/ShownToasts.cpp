/*
 * Notes each toast as it is added under the owner: a copy of its text at that moment, and a
 * guarded pointer that turns null once the toast is destroyed.
 */
#include "ShownToasts.h"

#include "platform/display/DisplayObject.h"
#include "ui/dialog/ToastView.h"
#include "ui/text/UILabel.h"

ShownToasts::ShownToasts(DisplayObject* owner)
{
    connect(owner, &DisplayObject::descendantAdded, this, [this](DisplayObject* child) {
        if (auto* toast = qobject_cast<ToastView*>(child)) {
            texts.append(toast->label()->text());
            _toasts.append(toast);
        }
    });
}

bool ShownToasts::anyShown() const
{
    for (const QPointer<ToastView>& toast : _toasts)
        if (toast && !toast->isClosed())
            return true;
    return false;
}
