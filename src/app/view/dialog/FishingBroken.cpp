#include "app/view/dialog/FishingBroken.h"

#include "app/lang/LangObj.h"
#include "app/view/dialog/NoticeLayout.h"
#include "platform/art/Picture.h"
#include "ui/text/UILabel.h"

FishingBroken::FishingBroken()
{
    NoticeLayout::addBackdrop(this, &_background, &_fisherman);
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
