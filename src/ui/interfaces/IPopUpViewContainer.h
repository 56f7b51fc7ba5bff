#pragma once

class DisplayObject;

// Anything a pop-up can host. The pop-up calls dispose() when it closes: the
// content releases its controls and stops its timers there.
class IPopUpViewContainer
{
public:
    virtual ~IPopUpViewContainer() = default;
    virtual DisplayObject* displayObject() = 0;
    virtual void dispose() = 0;
};
