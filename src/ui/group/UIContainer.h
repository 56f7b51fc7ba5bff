#pragma once

#include "platform/display/DisplayObject.h"
#include "ui/interfaces/IDestroyable.h"

#include <QString>

// A display container whose first child is a skin picture chosen by name. A name
// the art library does not hold gets a plain white 150 x 44 rectangle, so a screen
// still works (and shows where art is missing).
//
// Setting width or height stretches the skin, never the container's own scale,
// and then calls the measuring hook that subclasses use to lay themselves out.
class UIContainer : public DisplayObject, public IDestroyable
{
    Q_OBJECT
public:
    explicit UIContainer(const QString& skinName, DisplayObject* parent = nullptr);

    const QString& className() const { return _className; }
    DisplayObject* mc() const { return _mc; }
    // The skin is drawn around its origin.
    bool isCenter() const { return _isCenter; }

    void setWidth(double w) override;
    void setHeight(double h) override;

    void destroy() override;

    // Halving as the layout does it everywhere: drop the fraction toward zero,
    // then shift right by one bit (7.9 gives 3, -31 gives -16).
    static int integerHalf(double value);

protected:
    // Builds the skin; runs from the constructor, so subclasses extend it in theirs.
    void init();
    // Stretches the skin alone, keeping a centred skin's left edge at 0.
    void resizeSkinWidth(double w);
    void resizeSkinHeight(double h);
    virtual void measureComponentWidth(double w) { Q_UNUSED(w); }
    virtual void measureComponentHeight(double h) { Q_UNUSED(h); }

private:
    QString _className;
    DisplayObject* _mc = nullptr;
    bool _isCenter = false;
};
