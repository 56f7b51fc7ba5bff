/*
 * Hands the parent to the display object and adds nothing.
 */
#include "ui/dialog/PopUpContent.h"

PopUpContent::PopUpContent(DisplayObject* parent) : DisplayObject(parent) {}
