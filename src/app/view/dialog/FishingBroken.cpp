#include "app/view/dialog/FishingBroken.h"

#include "app/lang/LangObj.h"
#include "app/view/dialog/NoticeLayout.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "ui/text/UILabel.h"

FishingBroken::FishingBroken()
{
    _background = Art::create(QStringLiteral("notice_bg"));
    if (_background)
        addChild(_background);
    _fisherman = Art::create(QStringLiteral("fisherman"));
    if (_fisherman)
        addChild(_fisherman);
    _title = NoticeLayout::makeLabel(LangObj::get(QStringLiteral("and_closed")), 0xFFFFFF, 30, true,
                                     this);
    _message = NoticeLayout::makeLabel(LangObj::get(QStringLiteral("and_broken")), 0x000000, 17,
                                       false, this);
    NoticeLayout::arrange(_background, _fisherman, {_title, _message});
}

void FishingBroken::dispose()
{
    discardChildren();
    _background = _fisherman = nullptr;
    _title = _message = nullptr;
}
