/*
 * Stacks a title and one message beside the fisherman using the shared notice layout; arrange()
 * comes last because it measures the texts and sizes the background around them.
 */
#include "app/view/dialog/FishingBroken.h"

#include "app/view/dialog/NoticeLayout.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "ui/text/UILabel.h"

FishingBroken::FishingBroken()
{
    NoticeLayout::addBackdrop(this, _background, _fisherman);
    _title = NoticeLayout::title(this);
    _message = NoticeLayout::message(QStringLiteral("and_broken"), this);
    NoticeLayout::arrange(_background, _fisherman, {_title, _message});
}

void FishingBroken::dispose()
{
    takeDown(_message);
    takeDown(_title);
    takeDown(_fisherman);
    takeDown(_background);
}
