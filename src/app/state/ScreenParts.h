#pragma once

#include <QPointer>

// Takes a kit control off the screen for good: its handlers, its place in the
// display tree and its parts go, and the object itself once control is back in
// the event loop (the control's own tap may be what led here).
template <typename T> void takeDown(QPointer<T>& control)
{
    if (!control)
        return;
    control->disconnect();
    if (auto* parent = control->parentObject())
        parent->removeChild(control);
    control->destroy();
    control->deleteLater();
    control = nullptr;
}
