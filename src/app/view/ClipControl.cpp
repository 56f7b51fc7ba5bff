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

constexpr quint32 CAPTION_COLOR = 0xFFFFFF;
// Between the clip's caption and the chat button under it, in design units.
constexpr double COLUMN_GAP = 8;

} // namespace

ClipControl::ClipControl(DisplayObject* surface, QObject* parent) : QObject(parent)
{
    using L = ChatLayout;
    const double sf = AppConfig::scaleFactor;
    auto* group = new DisplayObject();
    _group = group;
    _button = new UIButton(QStringLiteral("clip_icon"));
    _button->setWidth(GameLayout::TOOLBUTTON_WIDTH);
    _button->setHeight(GameLayout::TOOLBUTTON_WIDTH);
    group->addChild(_button);
    connect(_button, &DisplayObject::tapped, this, &ClipControl::saveAsked);
    _caption = ControlBuilder::label(LangObj::get(QStringLiteral("and_clip")), CAPTION_COLOR,
                                     L::CAPTION_SIZE, false, group);
    _caption->setPos((GameLayout::TOOLBUTTON_WIDTH - _caption->width()) / 2,
                     GameLayout::TOOLBUTTON_WIDTH + L::CAPTION_GAP);
    const double scale = L::SCALE * sf;
    group->setScaleXY(scale);
    // The chat button's column, one button and caption higher.
    const double chatTop = AppConfig::appHeight - GameLayout::TOOL_CHATBUTTONY * sf -
                           GameLayout::TOOLBUTTON_WIDTH * scale;
    const double height = GameLayout::TOOLBUTTON_WIDTH + L::CAPTION_GAP + _caption->height();
    group->setPos(AppConfig::startX + GameLayout::TOOL_CHATBUTTONX * sf,
                  chatTop - (height + COLUMN_GAP) * scale);
    if (surface)
        surface->addChild(group);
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
