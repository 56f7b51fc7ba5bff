#pragma once

#include "platform/display/DisplayObject.h"

#include <QString>

#include <vector>

class IRadio;

// A vertical one-of-many choice. Items stand one below the other in the order
// they are added; a tap on an item selects it and turns every other one off.
// Once something is selected, something stays selected. The owner reads
// result() when the user confirms; the group raises no events of its own.
// The group owns the items added to it.
class UIRadioGroup : public DisplayObject
{
    Q_OBJECT
public:
    explicit UIRadioGroup(unsigned gap = 0, DisplayObject* parent = nullptr);

    void add(IRadio* item);
    // Appends each item in order; items already in the group stay.
    void setList(const std::vector<IRadio*>& items);
    const std::vector<IRadio*>& items() const { return _list; }
    void activateFirstElement();
    // The selected item's value, or "" before anything is selected.
    QString result() const;
    IRadio* selectedItem() const { return _selectedItem; }
    void resetState();
    // What the keyboard's Up (-1) and Down (+1) do: the neighbour of the
    // selected item (the first when none is) becomes the selected one, while a
    // tap could reach it; none past either end. True when the choice moved.
    bool step(int by);

private:
    void onClickItemHandler(DisplayObject* target);
    void select(IRadio* item);

    std::vector<IRadio*> _list;
    unsigned _gap;
    IRadio* _selectedItem = nullptr;
};
