#pragma once

#include "ui/buttons/UIButton.h"

class QObject;
class Stage;

// A single-line text entry on a skin. The caption label of the button is the
// editable line (the input label); a second, read-only label shows the
// placeholder over the empty field. The placeholder hides while the line has the
// keyboard focus and comes back when focus leaves an empty field; nothing else
// changes it, so writing `label` or clear() leaves it as it is.
//
// A new field is 0 x 0 until its caller sets width and height. The input label
// keeps the one-line height measured when the field was made.
class UIInputField : public UIButton
{
    Q_OBJECT
public:
    UIInputField(const QString& skinName, const QString& placeholderText = QString(),
                 std::shared_ptr<UIButtonOptions> options = nullptr,
                 DisplayObject* parent = nullptr);

    // Empties the typed text; the placeholder stays as it is.
    void clear();
    bool displayAsPassword() const;
    void setDisplayAsPassword(bool on);
    // The placeholder label when there is one, else the input label.
    UILabel* tfield() const override;
    UILabel* inputLabel() const { return _uilabel; }
    UILabel* placeholderLabel() const { return _placeholder; }
    void setPlaceholder(const QString& text);
    bool isEqual(const UILabel* label) const { return label && label == _uilabel; }
    // Gives the stage's keyboard focus to the input label and asks for the
    // on-screen keyboard where the platform has one.
    void setFocus(Stage* stage);
    using DisplayObject::setFocus;

    // Whether the object has an invokable member of that name.
    static bool methodExists(const QObject* object, const char* name);

    void render() override;
    void destroy() override;

protected:
    UIInputField(Deferred, const QString& skinName, const QString& placeholderText,
                 std::shared_ptr<UIButtonOptions> options, DisplayObject* parent);

    void initLabel() override;
    void setCompenentOptions() override;
    void measureComponentWidth(double w) override;
    void measureComponentHeight(double h) override;

    UILabel* _placeholder = nullptr;

private:
    void onInputFocusIn();
    void onInputFocusOut();
};
