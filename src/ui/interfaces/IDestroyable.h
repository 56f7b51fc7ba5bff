#pragma once

// A control that made parts of its own: destroy() detaches its handlers and takes
// those parts off and releases them. The control is not used again afterwards.
class IDestroyable
{
public:
    virtual ~IDestroyable() = default;
    virtual void destroy() = 0;
};
