#include "ui/group/UIContainer.h"

#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Shape.h"

#include <cmath>

namespace {
constexpr double MISSING_WIDTH = 150;
constexpr double MISSING_HEIGHT = 44;
} // namespace

UIContainer::UIContainer(const QString& skinName, DisplayObject* parent)
    : DisplayObject(parent), _className(skinName)
{
    init();
}

int UIContainer::integerHalf(double value)
{
    // Sizes come back from scaled bounds with rounding noise (59.999999 for 60);
    // that noise is no fraction to drop.
    const double nudged = value + (value < 0 ? -1e-6 : 1e-6);
    return int(std::trunc(nudged)) >> 1;
}

void UIContainer::init()
{
    if (Picture* picture = Art::create(_className)) {
        // A picture rests on its first state; the kit never plays one.
        picture->gotoState(1);
        const QRectF own = picture->localBounds();
        _isCenter = own.left() < -1 || own.top() < -1;
        _mc = picture;
    } else {
        auto* blank = new Shape;
        blank->fillRect(QRectF(0, 0, MISSING_WIDTH, MISSING_HEIGHT), Qt::white);
        _mc = blank;
    }
    addChildAt(_mc, 0);
}

void UIContainer::resizeSkinWidth(double w)
{
    if (!_mc)
        return;
    _mc->setWidth(w);
    if (_isCenter)
        _mc->setX(integerHalf(_mc->width()));
}

void UIContainer::resizeSkinHeight(double h)
{
    if (!_mc)
        return;
    _mc->setHeight(h);
    if (_isCenter)
        _mc->setY(integerHalf(_mc->height()));
}

void UIContainer::setWidth(double w)
{
    resizeSkinWidth(w);
    measureComponentWidth(w);
}

void UIContainer::setHeight(double h)
{
    resizeSkinHeight(h);
    measureComponentHeight(h);
}

void UIContainer::destroy()
{
    if (!_mc)
        return;
    removeChild(_mc);
    // The destroy may come from a handler of this very control.
    _mc->deleteLater();
    _mc = nullptr;
}
