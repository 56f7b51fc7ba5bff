#pragma once

class DisplayObject;
class UIButton;

// Anything a pop-up can host. The pop-up calls dispose() when it closes: the
// content releases its controls and stops its timers there. A content with a
// cancel button names it, so that Escape can press it as a tap would; one
// with a main button ("start", "put on", ...) names it, so that Enter can.
class IPopUpViewContainer
{
public:
    virtual ~IPopUpViewContainer() = default;
    virtual DisplayObject* displayObject() = 0;
    virtual void dispose() = 0;
    virtual UIButton* cancelButton() const { return nullptr; }
    virtual UIButton* mainButton() const { return nullptr; }
};
