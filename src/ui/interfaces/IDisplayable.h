#pragma once

class DisplayObject;

// Something with a display node for the caller to put on the screen.
class IDisplayable
{
public:
    virtual ~IDisplayable() = default;
    virtual DisplayObject* displayObject() = 0;
};
