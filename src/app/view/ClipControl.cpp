#include "app/view/ClipControl.h"

#include "app/lang/LangObj.h"
#include "app/layout/ChatLayout.h"
#include "app/view/ArrowsView.h"
#include "app/view/ControlBuilder.h"
#include "config/AppConfig.h"
#include "layout/GameLayout.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/ScreenParts.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UILabel.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Between the clip's caption and the chat button under it, in design units.
constexpr double COLUMN_GAP = 8;

} // namespace

ClipControl::ClipControl(DisplayObject* surface, QObject* parent) : QObject(parent)
{
    using L = ChatLayout;
    const double sf = AppConfig::scaleFactor;
    const ControlBuilder::CaptionedButton made = ControlBuilder::cornerButton(
        QStringLiteral("clip_icon"), LangObj::get(QStringLiteral("and_clip")));
    _group = made.group;
    _button = made.button;
    _caption = made.caption;
    connect(_button, &DisplayObject::tapped, this, &ClipControl::saveAsked);
    // The chat button's column, one button and caption higher.
    const double scale = _group->scaleX();
    const double chatTop = AppConfig::appHeight - GameLayout::TOOL_CHATBUTTONY * sf -
                           GameLayout::TOOLBUTTON_WIDTH * scale;
    const double height = GameLayout::TOOLBUTTON_WIDTH + L::CAPTION_GAP + _caption->height();
    _group->setPos(AppConfig::startX + GameLayout::TOOL_CHATBUTTONX * sf,
                   chatTop - (height + COLUMN_GAP) * scale);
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
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
