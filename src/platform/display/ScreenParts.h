#pragma once

#include "platform/display/DisplayObject.h"

#include <QPointer>

#include <type_traits>
#include <utility>

// The life of a screen part
//
// A screen part is anything a screen makes for itself: a panel, a dialog, a
// group of controls, a picture, a request object, the push connection, the rod
// socket. Its owner (the screen, or the panel that shows it) makes it, connects
// to it at once and keeps it in a QPointer. When the part's time is over, or in
// the owner's exit(), the owner takes it down with takeDown(), and nothing else:
//
//   - its signals are disconnected, so nothing it reports reaches the owner any
//     more;
//   - it is taken off the screen;
//   - its destroy() runs, if it has one: the part lets go of its own controls,
//     timers and connections. destroy() is safe to call twice, and an answer,
//     push or timer that arrives after it does nothing;
//   - it is deleted once control is back in the event loop, as the part's own
//     tap or answer may be what led here.
//
// So a screen that has taken its parts down in exit() hears from none of them
// afterwards and needs no "have we left?" check of its own.
namespace screenparts {

template <typename T, typename = void> struct HasDestroy : std::false_type
{
};
template <typename T>
struct HasDestroy<T, std::void_t<decltype(std::declval<T&>().destroy())>> : std::true_type
{
};

} // namespace screenparts

template <typename T> void takeDown(QPointer<T>& part)
{
    T* taken = part.data();
    part = nullptr;
    if (!taken)
        return;
    taken->disconnect();
    if constexpr (std::is_base_of_v<DisplayObject, T>) {
        if (DisplayObject* parent = taken->parentObject())
            parent->removeChild(taken);
    }
    if constexpr (screenparts::HasDestroy<T>::value)
        taken->destroy();
    taken->deleteLater();
}
