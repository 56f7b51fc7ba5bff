#pragma once

#include "ui/buttons/options/UIButtonOptions.h"
#include "ui/group/UIContainer.h"
#include "ui/interfaces/IDisplayable.h"

#include <memory>

class Picture;
class QFocusEvent;
class QKeyEvent;
class UILabel;

// A skin with an optional caption. The button sizes itself from its caption and
// the paddings of its options (or takes the skin's own size), and places the
// caption again whenever its width or height is set. width/height report the
// laid-out size, not the drawn bounds; a scale set afterwards multiplies it.
//
// The whole button is one pointer target; callers connect to tapped(). It has no
// pressed or disabled look of its own.
//
// On a desktop a form's keys (UIFormKeys) can make it a Tab stop: with the
// keyboard focus it shows the focus ring (the FOCUS_RING art around it) and
// Enter or Space presses it as a tap would.
class UIButton : public UIContainer, public IDisplayable
{
    Q_OBJECT
public:
    static inline const QString FOCUS_RING = QStringLiteral("focus_ring");
    // How far the ring stands outside the button, in the button's own units.
    static constexpr double FOCUS_RING_MARGIN = 3;

    UIButton(const QString& skinName, const QString& caption = QString(),
             std::shared_ptr<UIButtonOptions> options = nullptr, DisplayObject* parent = nullptr);

    QString label() const;
    // Shows a new caption in the button's current size; ignored without a caption.
    void setLabel(const QString& text);
    virtual UILabel* tfield() const { return _uilabel; }
    UILabel* uilabel() const { return _uilabel; }
    const std::shared_ptr<UIButtonOptions>& options() const { return _options; }

    unsigned paddingWidth() const;
    void setPaddingWidth(unsigned w);
    unsigned paddingHeight() const;
    void setPaddingHeight(unsigned h);

    int size() const;
    void setSize(int size);
    quint32 color() const;
    void setColor(quint32 rgb);
    bool bold() const;
    void setBold(bool on);
    bool italic() const;
    void setItalic(bool on);
    bool underline() const;
    void setUnderline(bool on);

    double width() const override { return _originWidth; }
    double height() const override { return _originHeight; }
    void setScaleX(double s) override;
    void setScaleY(double s) override;

    virtual void render();

    // What a tap on the button does, when a tap there would reach it (no
    // pop-up, alert or other part covers it). True when it did.
    bool press();
    // Whether Tab can bring the keyboard focus to the button.
    void setTabStop(bool on);
    bool isTabStop() const;
    // The ring while it is shown, else null.
    Picture* focusRing() const;

    DisplayObject* displayObject() override { return this; }
    void destroy() override;

protected:
    // For subclasses that replace the construction steps: they call build() at
    // the end of their own constructor, when their overrides are in place.
    struct Deferred
    {
    };
    UIButton(Deferred, const QString& skinName, const QString& caption,
             std::shared_ptr<UIButtonOptions> options, DisplayObject* parent);
    void build();

    virtual void initLabel();
    virtual void setCompenentOptions();
    virtual double calcXPosition() const;
    double calcYPosition() const;
    void measureComponentWidth(double w) override;
    void measureComponentHeight(double h) override;

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Shows or hides the focus ring around the laid-out size.
    void showFocusRing(bool on);
    void placeFocusRing();

    // The laid-out size: the scale multiplies what is reported, never what is laid out.
    void setOriginWidth(double w);
    void setOriginHeight(double h);

    QString _label;
    UILabel* _uilabel = nullptr;
    std::shared_ptr<UIButtonOptions> _options;
    // The size reported: the laid-out size, multiplied by the scales set since.
    double _originWidth = 0;
    double _originHeight = 0;
    // The same size in the button's own units, which skin and caption are drawn in.
    // Without it a caption change after scaling would stretch the skin by the scale
    // a second time.
    double _layoutWidth = 0;
    double _layoutHeight = 0;
    // Made the first time the button takes the keyboard focus.
    Picture* _focusRing = nullptr;
};
