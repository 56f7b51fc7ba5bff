/*
 * Puts a captioned button on the given surface and watches the key presses of the whole
 * application, so that a tap and a fresh press of CLIP_KEY both end in the same signal,
 * saveAsked(). The watch lasts from the constructor to destroy(), which the destructor calls too.
 */
#include "app/view/ClipControl.h"

#include "app/lang/LangObj.h"
#include "app/view/ArrowsView.h"
#include "app/view/ControlBuilder.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UILabel.h"

#include <QApplication>
#include <QKeyEvent>

ClipControl::ClipControl(DisplayObject* surface, QObject* parent) : QObject(parent)
{
    // In the chat button's column, just above it.
    const ControlBuilder::CaptionedButton made = ControlBuilder::cornerButton(
        QStringLiteral("clip_icon"), LangObj::get(QStringLiteral("and_clip")), 1);
    _group = made.group;
    _button = made.button;
    _caption = made.caption;
    connect(_button, &DisplayObject::tapped, this, &ClipControl::saveAsked);
    if (surface)
        surface->addChild(_group);
    qApp->installEventFilter(this);
}

ClipControl::~ClipControl()
{
    destroy();
}

void ClipControl::destroy()
{
    // The application object may be gone before this one is; qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
    takeDown(_caption);
    takeDown(_button);
    takeDown(_group);
}

bool ClipControl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Typed into a field, it is the field's.
        if (key->key() == CLIP_KEY && !key->isAutoRepeat() && _group &&
            !ArrowsView::textInputHasFocus()) {
            Q_EMIT saveAsked();
            // Swallowed here, so that one press asks once and does not go on to the watched
            // object.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
