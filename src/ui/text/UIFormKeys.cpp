/*
 * Moves the keyboard focus through a form's buttons and fields on Tab, and presses the main button
 * on Enter in a field. Fields report both keys through their text line, while Tab on a button
 * comes from the stage's key signal; either way onTab() picks among the stops reachable at that
 * moment. The stage is looked up once, in the constructor, so a stop or the main button must be on
 * it by then. destroy() takes back the connections and the Tab settings.
 */
#include "ui/text/UIFormKeys.h"

#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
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
        auto* field = qobject_cast<UIInputField*>(stop);
        UILabel* line = field ? field->inputLabel() : nullptr;
        if (!field) {
            stop->setTabStop(true);
            continue;
        }
        if (!line)
            continue;
        line->setReportsTab(true);
        // Each connection is kept so that destroy() cuts just these and leaves other listeners of
        // the same line alone.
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

// A second call, such as the destructor's after an explicit one, finds the lists empty and changes
// nothing.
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
    _stops.clear();
    _button = nullptr;
    _stage = nullptr;
}

Stage* UIFormKeys::stage() const
{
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
    for (const QPointer<UIButton>& stop : _stops) {
        Stage* on = stop ? stop->stage() : nullptr;
        if (!on || !stop->isVisible())
            continue;
        // Tests the stop's centre alone: a stop covered there by something else that takes the hit
        // is passed over, even if its edges still show.
        const QPointF centre = stop->mapToScene(stop->localBounds().center());
        if (stop->contains(on->hitTarget(centre)))
            out.append(stop);
    }
    return out;
}

UIButton* UIFormKeys::focusedStop() const
{
    for (const QPointer<UIButton>& stop : _stops)
        if (stop && stop->stage() && stop->stage()->hasKeyboardFocus(stop))
            return stop;
    return nullptr;
}

UIButton* UIFormKeys::nextStop(bool forward) const
{
    const QList<UIButton*> shown = reachable();
    if (shown.isEmpty())
        return nullptr;
    // Gives -1 both when no stop has the focus and when the focused one is not reachable now; Tab
    // then starts at the first stop and Shift+Tab at the last.
    const int focused = int(shown.indexOf(focusedStop()));
    if (focused < 0)
        return forward ? shown.first() : shown.last();
    const int n = int(shown.size());
    // Adding n - 1 steps back without a negative remainder: with three stops, back from 0 is (0 +
    // 2) % 3 = 2, and forward from 2 is (2 + 1) % 3 = 0.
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
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, and both go backward.
    const bool backward =
        key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier));
    if (!backward && key != Qt::Key_Tab)
        return;
    // A Tab from one of this form's buttons, or from nowhere: then the first
    // stop takes the focus, unless the focus is another form's or the open
    // pop-up has keys of its own.
    if (!focusedStop()) {
        if (!_stage || _stage->hasKeyboardFocus(_stage))
            return;
        PopUpView* popup = PopUpView::openPopUp();
        // A form with a stop inside the open pop-up carries on; one beneath it stays quiet, so a
        // single Tab is not answered by both.
        if (popup &&
            std::none_of(_stops.cbegin(), _stops.cend(), [popup](const QPointer<UIButton>& stop) {
                return stop && popup->isAncestorOf(stop);
            }))
            return;
    }
    onTab(!backward);
}
