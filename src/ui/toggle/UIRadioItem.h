#pragma once

#include "ui/group/UIContainer.h"
#include "ui/interfaces/IRadio.h"
#include "ui/toggle/options/UIRadioButtonOptions.h"

#include <vector>

class UILabel;

// One choice of a radio group: a background, a check-box icon (state 1 off,
// state 2 on) and one or two labels; a second label stands at the right edge
// (a name and a price). The item owns the labels it is given and is one pointer
// target as a whole. Setting its width or height stretches the background and
// lays the icon and labels out again in it.
class UIRadioItem : public UIContainer, public IRadio
{
    Q_OBJECT
public:
    UIRadioItem(const QString& backgroundName, const QString& iconName,
                const std::vector<UILabel*>& labels, const QString& value,
                const UIRadioButtonOptions& options = UIRadioButtonOptions(20),
                DisplayObject* parent = nullptr);

    QString value() const override { return _value; }
    void activate() override;
    void deactivate() override;
    bool isActive() const;
    DisplayObject* displayObject() override { return this; }

    DisplayObject* icon() const { return _icon; }
    const std::vector<UILabel*>& labels() const { return _labels; }
    const QString& iconClass() const { return _iconClass; }
    const UIRadioButtonOptions& options() const { return _options; }

protected:
    void measureComponentWidth(double w) override;
    void measureComponentHeight(double h) override;

private:
    void render(bool sizeFromContent);
    void placeLeft(DisplayObject* o, double x);
    void placeTop(DisplayObject* o, double y);

    DisplayObject* _icon = nullptr;
    std::vector<UILabel*> _labels;
    QString _value;
    UIRadioButtonOptions _options;
    QString _iconClass;
};
