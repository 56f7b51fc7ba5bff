/*
 * Lays out an icon and up to two labels on a background and shows the on or off state through the
 * icon's picture. The constructor sizes the background from the content once; later size changes
 * only place the parts again inside it. The drawn state is the only record of being active:
 * activate() and deactivate() set it and isActive() reads it back.
 */
#include "ui/toggle/UIRadioItem.h"

#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Shape.h"
#include "ui/text/UILabel.h"

#include <algorithm>
#include <cmath>

UIRadioItem::UIRadioItem(const QString& backgroundName, const QString& iconName,
                         const std::vector<UILabel*>& labels, const QString& value,
                         const UIRadioButtonOptions& options, DisplayObject* parent)
    : UIContainer(backgroundName, parent), _value(value), _options(options), _iconClass(iconName)
{
    for (UILabel* label : labels) {
        // Null labels are dropped, so the next real one moves up and may become the first.
        if (!label)
            continue;
        _labels.push_back(label);
        addChild(label);
    }
    if (Picture* picture = Art::create(iconName)) {
        picture->gotoState(1);
        _icon = picture;
    } else {
        // Stands in when no picture can be made. It has no states, so activate() does nothing and
        // isActive() stays false.
        auto* blank = new Shape;
        blank->fillRect(QRectF(0, 0, 150, 44), Qt::white);
        _icon = blank;
    }
    // Above the labels, where they meet.
    addChild(_icon);
    setMouseChildren(false);
    setButtonMode(true);
    render(true);
}

void UIRadioItem::activate()
{
    if (auto* picture = qobject_cast<Picture*>(_icon))
        picture->gotoState(2);
}

void UIRadioItem::deactivate()
{
    if (auto* picture = qobject_cast<Picture*>(_icon))
        picture->gotoState(1);
}

bool UIRadioItem::isActive() const
{
    auto* picture = qobject_cast<Picture*>(_icon);
    return picture && picture->currentState() == 2;
}

void UIRadioItem::measureComponentWidth(double)
{
    // Must not size from the content, or the size just set would be overwritten.
    render(false);
}

void UIRadioItem::measureComponentHeight(double)
{
    render(false);
}

// Positions go by the drawn edges, so a picture drawn around its origin lines up
// like any other.
void UIRadioItem::placeLeft(DisplayObject* o, double x)
{
    // Shifts by the distance between the wanted and the present edge: drawn from -10 to 10 with x
    // = 50, the left edge is at 40, so a wanted 0 gives x = 10.
    o->setX(x - o->mapRectToParent(o->localBounds()).left() + o->x());
}

void UIRadioItem::placeTop(DisplayObject* o, double y)
{
    o->setY(y - o->mapRectToParent(o->localBounds()).top() + o->y());
}

namespace {

// Half, rounded down, ignoring the rounding noise of scaled sizes.
double halfDown(double value)
{
    // The small addition keeps 23.9999999 from giving 11 instead of 12.
    return std::floor(value / 2 + 1e-6);
}

} // namespace

void UIRadioItem::render(bool sizeFromContent)
{
    _icon->setWidth(_options.iconWidth);
    // Relies on the width set just before: a 40 x 20 icon at width 20 has scale 0.5 and so becomes
    // 10 high.
    if (_options.iconHeight == 0)
        _icon->setScaleY(_icon->scaleX());
    else
        _icon->setHeight(_options.iconHeight);
    const double iconWidth = _icon->width();
    const double iconHeight = _icon->height();
    placeLeft(_icon, _options.paddingLeft);

    UILabel* first = _labels.empty() ? nullptr : _labels[0];
    const double firstWidth = first ? first->width() : 0;
    const double firstHeight = first ? first->height() : 0;
    if (first)
        first->setX(_options.paddingLeft + iconWidth + _options.gap);

    if (sizeFromContent) {
        resizeSkinWidth(_options.paddingLeft + iconWidth + _options.gap + firstWidth +
                        _options.paddingRight);
        resizeSkinHeight(_options.paddingTop + std::max(iconHeight, firstHeight) +
                         _options.paddingBottom);
    }
    // Read after the resizing above, since the vertical centring and the right edge depend on the
    // final box.
    const double boxWidth = mc() ? mc()->width() : 0;
    const double boxHeight = mc() ? mc()->height() : 0;
    placeTop(_icon, halfDown(boxHeight - iconHeight));
    if (first)
        first->setY(halfDown(boxHeight - firstHeight));
    // Shares the first label's y even if their heights differ; labels after the second are not
    // placed.
    if (_labels.size() > 1) {
        UILabel* second = _labels[1];
        second->setX(boxWidth - second->width() - _options.paddingRight);
        second->setY(first->y());
    }
}
