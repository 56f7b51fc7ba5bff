#include "ui/dialog/PopUpView.h"

#include "platform/display/Shape.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/group/UIContainer.h"
#include "ui/interfaces/IPopUpViewContainer.h"
#include "ui/text/UIFormKeys.h"
#include "ui/toggle/UIRadioGroup.h"

#include "platform/display/Stage.h"

#include <QCoreApplication>

namespace {

// The buttons (and fields) under a node, in the order they are drawn.
void collectButtons(DisplayObject* node, QList<UIButton*>& out)
{
    for (int i = 0; i < node->numChildren(); ++i) {
        DisplayObject* child = node->getChildAt(i);
        // A button is taken whole: its own children are not searched, so a button nested in
        // another is not listed.
        if (auto* button = qobject_cast<UIButton*>(child))
            out.append(button);
        else
            collectButtons(child, out);
    }
}

// The first radio group under a node, in drawing order.
UIRadioGroup* findGroup(DisplayObject* node)
{
    for (int i = 0; i < node->numChildren(); ++i) {
        DisplayObject* child = node->getChildAt(i);
        if (auto* group = qobject_cast<UIRadioGroup*>(child))
            return group;
        if (UIRadioGroup* inner = findGroup(child))
            return inner;
    }
    return nullptr;
}

} // namespace

PopUpView* PopUpView::show(DisplayObject* owner, IPopUpViewContainer* content,
                           const UIPopupOptions& options, Callback callback)
{
    DisplayObject* node = content ? content->displayObject() : nullptr;
    IPopUpViewContainer* closing = _open ? _open->_content : nullptr;
    if (_open)
        _open->close();
    if (!owner || !node) {
        // Handed over all the same: a content shown nowhere goes as a closed one does.
        if (content && content != closing) {
            content->dispose();
            if (node)
                node->deleteLater();
        }
        return nullptr;
    }
    // The content of the pop-up just closed may be shown again: it stays alive.
    QCoreApplication::removePostedEvents(node, QEvent::DeferredDelete);

    auto* popup = new PopUpView(content, options);
    if (auto* events = qobject_cast<PopUpContent*>(node)) {
        connect(events, &PopUpContent::contentClosed, popup, [popup] { popup->close(); });
        connect(events, &PopUpContent::contentResized, popup, &PopUpView::setContentPosition);
    }
    popup->addChild(node);
    popup->_shadow = new Shape;
    popup->_shadow->setObjectName(QStringLiteral("shadow_bg"));
    popup->_shadow->fillRect(QRectF(0, 0, options.containerWidth, options.containerHeight),
                             QColor(options.shadowColor), options.shadowOpacity);
    popup->addChildAt(popup->_shadow, 0);
    // A modal shadow still takes the tap, so nothing below reacts to it either.
    connect(popup->_shadow, &DisplayObject::tapped, popup,
            [popup](DisplayObject* target, const QPointF&) { popup->onShadowTapped(target); });
    _callback = std::move(callback);
    popup->setContentPosition();
    _open = popup;
    _owner = owner;
    owner->addChild(popup);
    QList<UIButton*> buttons;
    collectButtons(node, buttons);
    popup->_keys = new UIFormKeys(buttons, content->mainButton(), popup);
    popup->_keys->setEnterFromAnywhere(true);
    if (Stage* stage = popup->stage()) {
        // Up and Down go through the content's choice, as taps on its rows would.
        QPointer<UIRadioGroup> group = findGroup(node);
        if (group)
            connect(stage, &Stage::stageKeyPress, popup,
                    [popup, group](int key, Qt::KeyboardModifiers modifiers) {
                        if (!popup->isOpen() || !group ||
                            (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
                            return;
                        if (key == Qt::Key_Up || key == Qt::Key_Down)
                            group->step(key == Qt::Key_Down ? 1 : -1);
                    });
    }
    return popup;
}

PopUpView::PopUpView(IPopUpViewContainer* content, const UIPopupOptions& options)
    : _content(content), _contentObject(content->displayObject()), _options(options)
{
}

void PopUpView::onShadowTapped(DisplayObject* target)
{
    if (target == _shadow)
        dismiss();
}

bool PopUpView::cancel()
{
    if (!isOpen())
        return false;
    // _content is a plain pointer, so the guarded _contentObject tells whether it may still be
    // used. A press that returns false falls through to dismiss(), which leaves a modal pop-up
    // open.
    if (UIButton* button = _contentObject ? _content->cancelButton() : nullptr;
        button && button->press())
        return true;
    return dismiss();
}

bool PopUpView::dismiss()
{
    if (_options.modal || !isOpen())
        return false;
    close();
    return true;
}

void PopUpView::setContentPosition()
{
    if (!_contentObject)
        return;
    const double w = _options.containerWidth;
    const double h = _options.containerHeight;
    // In an 800 x 480 area a centred content goes to (400, 240). One with a top-left origin and a
    // width of 301 gets x = 249, half of 499 with the fraction dropped.
    if (_options.pivotCenter)
        _contentObject->setPos(UIContainer::integerHalf(w), UIContainer::integerHalf(h));
    else
        _contentObject->setPos(UIContainer::integerHalf(w - _contentObject->width()),
                               UIContainer::integerHalf(h - _contentObject->height()));
}

void PopUpView::setCurrentContent(IPopUpViewContainer* content)
{
    // Changes which content close() disposes and gives to the callback; the node on the screen
    // stays the same.
    if (content)
        _content = content;
}

IDialog* PopUpView::close()
{
    if (!isOpen())
        return nullptr;
    // Set before dispose() runs, so a close() called from inside it returns at once.
    _closed = true;

    if (_keys)
        _keys->destroy();
    _shadow->clear();
    disconnect(_shadow, nullptr, this, nullptr);
    if (_contentObject)
        disconnect(_contentObject, nullptr, this, nullptr);

    // When the display object is already gone, the content is not touched and the callback
    // receives null.
    IPopUpViewContainer* content = _contentObject ? _content : nullptr;
    if (content)
        content->dispose();
    if (_contentObject) {
        removeChild(_contentObject);
        // The close may come from a handler inside the content.
        _contentObject->deleteLater();
    }
    removeChild(_shadow);
    _shadow->deleteLater();

    // Out of the owner before the callback, so that a callback that shows the
    // next pop-up finds none open.
    if (DisplayObject* owner = parentObject())
        owner->removeChild(this);
    _open = nullptr;
    _owner = nullptr;
    deleteLater();

    // Moved out and cleared before the call, so a callback that calls show() can store its own
    // without this close wiping it afterwards.
    Callback callback = std::move(_callback);
    _callback = nullptr;
    if (callback)
        callback(content);
    return nullptr;
}
