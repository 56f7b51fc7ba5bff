#pragma once

#include "platform/display/DisplayObject.h"
#include "ui/interfaces/IPopUpViewContainer.h"

// A base for what pop-ups show (the dialogs). The content is its own display
// object; it emits contentClosed() to ask its pop-up to close it and
// contentResized() to be centred again after its size changed.
class PopUpContent : public DisplayObject, public IPopUpViewContainer
{
    Q_OBJECT
public:
    explicit PopUpContent(DisplayObject* parent = nullptr);

    DisplayObject* displayObject() override { return this; }
    // Releases the content's controls and stops its timers; nothing by default.
    void dispose() override {}

Q_SIGNALS:
    void contentClosed();
    void contentResized();
};
