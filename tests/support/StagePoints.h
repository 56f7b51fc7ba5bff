#pragma once

#include "platform/display/DisplayObject.h"

#include <QPointF>

// Where a tap on a display object lands: the centre of its bounds, on the stage.
inline QPointF centreOf(const DisplayObject* o)
{
    return o->mapToScene(o->localBounds().center());
}
