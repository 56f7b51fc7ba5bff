#pragma once

#include "ui/interfaces/IDisplayable.h"

#include <QString>

// One choice of a radio group.
class IRadio : public IDisplayable
{
public:
    virtual QString value() const = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
};
