#pragma once

#include "ui/interfaces/IDestroyable.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class Stage;
class UIButton;
class UIInputField;

// The keys of a form or a dialog, as a desktop user expects them: Enter (of the
// main keys or of the keypad) in any of its fields does what a tap on the
// form's main button does, and only while a tap could reach the button (not
// under an alert); a button with the keyboard focus is pressed by Enter or
// Space (UIButton). Tab and Shift+Tab go through its stops, fields and buttons
// in their order, round from the last to the first, and from nowhere to the
// first (or the last). Only stops a tap could reach take part, so a form under
// a pop-up has none; while a pop-up is open, a Tab from nowhere is the pop-up's.
// The form's owner makes it with its controls and takes it down with them.
//
// The forms on one stage make one ring, in the order they were made: Tab from
// a form's last stop goes on to the next form's first, so that a screen built
// of parts (panels, a chat, a dialog) is one round for the keyboard. A form
// may name its stops anew at each key (parts that come and go), and may let
// Enter from nowhere (no field or button has the focus) press its main
// button, as a dialog does.
class UIFormKeys : public QObject, public IDestroyable
{
    Q_OBJECT
public:
    // stops: the fields (UIInputField) and buttons, in Tab order; mainButton
    // may be null (Enter in a field then does nothing).
    UIFormKeys(const QList<UIButton*>& stops, UIButton* mainButton, QObject* parent = nullptr);
    // Stops asked for at each key, for parts that come and go.
    using Stops = std::function<QList<UIButton*>()>;
    UIFormKeys(Stops stops, Stage* stage, QObject* parent = nullptr);
    ~UIFormKeys() override;

    // The stop after (or before) the one with the keyboard focus; the first (or
    // the last) when none of them has it.
    UIButton* nextStop(bool forward) const;
    // The stop with the keyboard focus, or null.
    UIButton* focusedStop() const;
    // Gives the keyboard focus to a stop: a field's line, or the button itself.
    static void focus(UIButton* stop);
    // Enter with no field or button focused presses the main button.
    void setEnterFromAnywhere(bool on) { _enterFromAnywhere = on; }

    void destroy() override;

private:
    void onEnter();
    void onTab(bool forward);
    void onStageKey(int key, Qt::KeyboardModifiers modifiers);
    Stage* stage() const;
    // The stops a tap could reach now, in order.
    QList<UIButton*> reachable() const;
    QList<UIButton*> stops() const;
    // Every form's reachable stops on this form's stage, in the forms' order.
    QList<UIButton*> ring() const;
    // The first form made of those on this form's stage: it alone answers a
    // Tab, so that each Tab moves the focus once.
    bool leads() const;
    void track(UIButton* stop);

    // The stops given, or those the provider named so far.
    mutable QList<QPointer<UIButton>> _stops;
    QPointer<UIButton> _button;
    QPointer<Stage> _stage;
    QList<QMetaObject::Connection> _connections;
    Stops _provider;
    bool _enterFromAnywhere = false;
    static inline QList<QPointer<UIFormKeys>> _forms;
};
