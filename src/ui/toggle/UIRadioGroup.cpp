/*
 * Stacks radio items and keeps one of them selected. Taps and activateFirstElement() both end in
 * select(), which turns all items off before it turns one on.
 */
#include "ui/toggle/UIRadioGroup.h"

#include "ui/interfaces/IRadio.h"

UIRadioGroup::UIRadioGroup(unsigned gap, DisplayObject* parent) : DisplayObject(parent), _gap(gap)
{
    connect(this, &DisplayObject::tapped, this,
            [this](DisplayObject* target, const QPointF&) { onClickItemHandler(target); });
}

void UIRadioGroup::add(IRadio* item)
{
    DisplayObject* node = item ? item->displayObject() : nullptr;
    if (!node)
        return;
    // Items are of one height; the new one's own height spaces the list.
    const double n = double(_list.size());
    // With a gap of 10 and items 44 high, the third one stands at 2 * 54 = 108.
    node->setPos(0, n * (node->height() + _gap));
    addChild(node);
    _list.push_back(item);
}

void UIRadioGroup::setList(const std::vector<IRadio*>& items)
{
    for (IRadio* item : items)
        add(item);
}

void UIRadioGroup::activateFirstElement()
{
    if (!_list.empty())
        select(_list.front());
}

QString UIRadioGroup::result() const
{
    return _selectedItem ? _selectedItem->value() : QString();
}

void UIRadioGroup::resetState()
{
    // Changes only the items' state; _selectedItem stays, so result() still returns its value.
    for (IRadio* item : _list)
        item->deactivate();
}

void UIRadioGroup::onClickItemHandler(DisplayObject* target)
{
    for (IRadio* item : _list) {
        // The tap may have landed on something inside the item; a tap outside all items changes
        // nothing.
        if (item->displayObject()->contains(target)) {
            select(item);
            return;
        }
    }
}

void UIRadioGroup::select(IRadio* item)
{
    resetState();
    item->activate();
    _selectedItem = item;
}
