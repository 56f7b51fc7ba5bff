#include "ui/text/UIFormKeys.h"

#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"

#include <algorithm>

UIFormKeys::UIFormKeys(const QList<UIButton*>& stops, UIButton* mainButton, QObject* parent)
    : QObject(parent), _button(mainButton)
{
    for (UIButton* stop : stops) {
        if (!stop)
            continue;
        _stops.append(stop);
        track(stop);
    }
    _stage = stage();
    if (_stage)
        _connections << connect(_stage, &Stage::stageKeyPress, this, &UIFormKeys::onStageKey);
    _forms.append(this);
}

UIFormKeys::UIFormKeys(Stops stops, Stage* stage, QObject* parent)
    : QObject(parent), _stage(stage), _provider(std::move(stops))
{
    if (_stage)
        _connections << connect(_stage, &Stage::stageKeyPress, this, &UIFormKeys::onStageKey);
    _forms.append(this);
}

void UIFormKeys::track(UIButton* stop)
{
    auto* field = qobject_cast<UIInputField*>(stop);
    UILabel* line = field ? field->inputLabel() : nullptr;
    if (!field) {
        stop->setTabStop(true);
        return;
    }
    if (!line)
        return;
    line->setReportsTab(true);
    _connections << connect(line, &TextField::enterPressed, this, &UIFormKeys::onEnter);
    _connections << connect(line, &TextField::tabPressed, this, &UIFormKeys::onTab);
}

QList<UIButton*> UIFormKeys::stops() const
{
    QList<UIButton*> out;
    if (_provider) {
        for (UIButton* stop : _provider())
            if (stop && !qobject_cast<UIInputField*>(stop)) {
                stop->setTabStop(true);
                out.append(stop);
                // Remembered, so that destroy() makes them plain buttons again.
                if (!_stops.contains(stop))
                    _stops.append(stop);
            }
        return out;
    }
    for (const QPointer<UIButton>& stop : _stops)
        if (stop)
            out.append(stop);
    return out;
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
    for (const QPointer<UIButton>& stop : std::as_const(_stops)) {
        if (!stop)
            continue;
        if (auto* field = qobject_cast<UIInputField*>(stop.data())) {
            if (field->inputLabel())
                field->inputLabel()->setReportsTab(false);
        } else {
            stop->setTabStop(false);
        }
    }
    _provider = nullptr;
    _stops.clear();
    _button = nullptr;
    _stage = nullptr;
    _forms.removeAll(this);
}

Stage* UIFormKeys::stage() const
{
    if (_stage)
        return _stage;
    for (const QPointer<UIButton>& stop : _stops)
        if (stop && stop->stage())
            return stop->stage();
    return _button ? _button->stage() : nullptr;
}

void UIFormKeys::onEnter()
{
    // What a tap there would reach: nothing when an alert or a dialog covers it.
    if (_button)
        _button->press();
}

QList<UIButton*> UIFormKeys::reachable() const
{
    QList<UIButton*> out;
    for (UIButton* stop : stops()) {
        Stage* on = stop->stage();
        if (!on || !stop->isVisible())
            continue;
        const QPointF centre = stop->mapToScene(stop->localBounds().center());
        if (stop->contains(on->hitTarget(centre)))
            out.append(stop);
    }
    return out;
}

QList<UIButton*> UIFormKeys::ring() const
{
    QList<UIButton*> out;
    for (const QPointer<UIFormKeys>& form : _forms)
        if (form && form->_stage == _stage)
            out << form->reachable();
    return out;
}

bool UIFormKeys::leads() const
{
    for (const QPointer<UIFormKeys>& form : _forms)
        if (form && form->_stage == _stage)
            return form == this;
    return false;
}

UIButton* UIFormKeys::focusedStop() const
{
    for (UIButton* stop : stops())
        if (stop->stage() && stop->stage()->hasKeyboardFocus(stop))
            return stop;
    return nullptr;
}

UIButton* UIFormKeys::nextStop(bool forward) const
{
    const QList<UIButton*> shown = ring();
    if (shown.isEmpty())
        return nullptr;
    int focused = -1;
    for (int i = 0; i < shown.size() && focused < 0; ++i)
        if (shown[i]->stage()->hasKeyboardFocus(shown[i]))
            focused = i;
    if (focused < 0)
        return forward ? shown.first() : shown.last();
    const int n = int(shown.size());
    return shown[(focused + (forward ? 1 : n - 1)) % n];
}

void UIFormKeys::focus(UIButton* stop)
{
    Stage* on = stop ? stop->stage() : nullptr;
    if (!on)
        return;
    if (auto* field = qobject_cast<UIInputField*>(stop))
        field->setFocus(on);
    else
        on->setKeyboardFocus(stop);
}

void UIFormKeys::onTab(bool forward)
{
    focus(nextStop(forward));
}

void UIFormKeys::onStageKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Nothing focused took it: a field or a button would have.
        if (_enterFromAnywhere && _button && _stage && !_stage->scene()->focusItem())
            _button->press();
        return;
    }
    const bool backward =
        key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier));
    if ((!backward && key != Qt::Key_Tab) || !leads())
        return;
    // A Tab from one of the ring's buttons, or from nowhere: then the first
    // stop takes the focus, unless the focus is on something of no form.
    const QList<UIButton*> shown = ring();
    const bool fromRing = std::any_of(shown.cbegin(), shown.cend(), [this](UIButton* stop) {
        return _stage->hasKeyboardFocus(stop);
    });
    if (!fromRing && _stage->scene()->focusItem())
        return;
    onTab(!backward);
}
