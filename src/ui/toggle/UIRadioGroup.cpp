#include "ui/toggle/UIRadioGroup.h"

#include "ui/interfaces/IRadio.h"

#include "platform/display/Stage.h"

#include <algorithm>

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

bool UIRadioGroup::step(int by)
{
    if (_list.empty())
        return false;
    const auto at = std::find(_list.cbegin(), _list.cend(), _selectedItem);
    const qsizetype from = at == _list.cend() ? -1 : qsizetype(at - _list.cbegin());
    const qsizetype to = from < 0 ? 0 : from + by;
    if (to < 0 || to >= qsizetype(_list.size()) || to == from)
        return false;
    DisplayObject* node = _list[size_t(to)]->displayObject();
    Stage* on = node->stage();
    // As a tap on the row: nothing while an alert or another part covers it.
    if (!on || !node->isVisible() ||
        !node->contains(on->hitTarget(node->mapToScene(node->localBounds().center()))))
        return false;
    select(_list[size_t(to)]);
    return true;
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
