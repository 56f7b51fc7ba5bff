#include "ui/text/UIFormKeys.h"

#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"

UIFormKeys::UIFormKeys(const QList<UIInputField*>& fields, UIButton* mainButton, QObject* parent)
    : QObject(parent), _button(mainButton)
{
    for (UIInputField* field : fields) {
        UILabel* line = field ? field->inputLabel() : nullptr;
        if (!line)
            continue;
        _fields.append(field);
        line->setReportsTab(true);
        _connections << connect(line, &TextField::enterPressed, this, &UIFormKeys::onEnter);
        _connections << connect(line, &TextField::tabPressed, this, &UIFormKeys::onTab);
    }
    _stage = stage();
    if (_stage)
        _connections << connect(_stage, &Stage::stageKeyPress, this, &UIFormKeys::onStageKey);
}

UIFormKeys::~UIFormKeys()
{
    destroy();
}

void UIFormKeys::destroy()
{
    for (const QMetaObject::Connection& c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    for (const QPointer<UIInputField>& field : std::as_const(_fields))
        if (field && field->inputLabel())
            field->inputLabel()->setReportsTab(false);
    _fields.clear();
    _button = nullptr;
    _stage = nullptr;
}

Stage* UIFormKeys::stage() const
{
    for (const QPointer<UIInputField>& field : _fields)
        if (field && field->stage())
            return field->stage();
    return _button ? _button->stage() : nullptr;
}

void UIFormKeys::onEnter()
{
    Stage* shown = stage();
    if (!_button || !shown)
        return;
    // What a tap there would reach: nothing when an alert or a dialog covers it.
    const QPointF centre = _button->mapToScene(_button->localBounds().center());
    if (!_button->contains(shown->hitTarget(centre)))
        return;
    _button->dispatchTapped(centre);
}

UIInputField* UIFormKeys::nextField(bool forward) const
{
    QList<UIInputField*> shown;
    for (const QPointer<UIInputField>& field : _fields)
        if (field && field->stage() && field->isVisible())
            shown.append(field);
    if (shown.isEmpty())
        return nullptr;
    const Stage* on = shown.first()->stage();
    int focused = -1;
    for (int i = 0; i < shown.size(); ++i)
        if (on->hasKeyboardFocus(shown[i]))
            focused = i;
    if (focused < 0)
        return forward ? shown.first() : shown.last();
    const int n = int(shown.size());
    return shown[(focused + (forward ? 1 : n - 1)) % n];
}

void UIFormKeys::onTab(bool forward)
{
    if (UIInputField* next = nextField(forward))
        next->setFocus(next->stage());
}

void UIFormKeys::onStageKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Tab with nothing focused: the form's first field takes the focus.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)))
        onTab(false);
    else if (key == Qt::Key_Tab)
        onTab(true);
}
