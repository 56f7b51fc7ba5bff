#pragma once

#include "ui/interfaces/IDestroyable.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class Stage;
class UIButton;
class UIInputField;

// The keys of a form, as a desktop user expects them: Enter (of the main keys
// or of the keypad) in any of its fields does what a tap on the form's main
// button does, and only while a tap could reach the button (not under an
// alert); Tab and Shift+Tab go through the fields in their order, round from
// the last to the first, and from nowhere to the first (or the last).
// The form's owner makes it with the fields and the button and takes it down
// with them.
class UIFormKeys : public QObject, public IDestroyable
{
    Q_OBJECT
public:
    UIFormKeys(const QList<UIInputField*>& fields, UIButton* mainButton, QObject* parent = nullptr);
    ~UIFormKeys() override;

    // The field after (or before) the one with the keyboard focus; the first
    // (or the last) when none of them has it.
    UIInputField* nextField(bool forward) const;

    void destroy() override;

private:
    void onEnter();
    void onTab(bool forward);
    void onStageKey(int key, Qt::KeyboardModifiers modifiers);
    Stage* stage() const;

    QList<QPointer<UIInputField>> _fields;
    QPointer<UIButton> _button;
    QPointer<Stage> _stage;
    QList<QMetaObject::Connection> _connections;
};
