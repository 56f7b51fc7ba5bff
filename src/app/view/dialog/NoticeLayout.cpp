/*
 * Lays out a notice in two stages: the helpers create the pictures and texts and add them to the
 * notice, then arrange() measures them and sets sizes and positions. The backdrop is added before
 * the texts so that they lie over it. A picture may be null, so its uses are guarded and the rest
 * of the notice is still laid out.
 */
#include "app/view/dialog/NoticeLayout.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/view/ControlBuilder.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "ui/text/UILabel.h"

#include <algorithm>

namespace NoticeLayout {

void addBackdrop(DisplayObject* notice, QPointer<Picture>& background, QPointer<Picture>& fisherman)
{
    background = Art::create(QStringLiteral("notice_bg"));
    if (background)
        notice->addChild(background);
    fisherman = Art::create(QStringLiteral("fisherman"));
    if (fisherman)
        notice->addChild(fisherman);
}

UILabel* text(const QString& text, quint32 color, int size, bool bold, DisplayObject* notice)
{
    UILabel* label = ControlBuilder::label(text, color, size, bold);
    label->setAlign(UILabel::CENTER);
    notice->addChild(label);
    // Laid out again now that it is centred.
    label->setText(text);
    return label;
}

UILabel* title(DisplayObject* notice)
{
    return text(LangObj::get(QStringLiteral("and_closed")), DialogStyle::WHITE, TITLE_SIZE, true,
                notice);
}

UILabel* message(const QString& key, DisplayObject* notice)
{
    return text(LangObj::get(key), DialogStyle::BLACK, TEXT_SIZE, false, notice);
}

void arrange(Picture* background, Picture* fisherman, const QList<UILabel*>& texts)
{
    double fisherW = 0;
    double fisherH = 0;
    if (fisherman) {
        const QRectF own = fisherman->localBounds();
        if (own.height() > 0) {
            // One factor for both axes keeps the proportions: a picture 340 high gets 170 / 340 =
            // 0.5. A picture without height is left unscaled, which avoids dividing by zero.
            const double s = FISHER_HEIGHT / own.height();
            fisherman->setScaleXY(s);
        }
        fisherW = fisherman->width();
        fisherH = fisherman->height();
    }
    double columnW = 0;
    double columnH = 0;
    for (UILabel* t : texts) {
        // The extra 4 per text is counted again where the texts are placed below; change it in all
        // of these places or the column drifts off centre.
        columnW = std::max(columnW, t->textWidth() + 4);
        columnH += t->textHeight() + 4;
    }
    columnH += TEXT_GAP * (texts.size() - 1);

    // Without a fisherman his width is 0 but both margins around him stay, so the texts start at
    // 24 + 0 + 24 = 48.
    const double width = MARGIN + fisherW + MARGIN + columnW + MARGIN;
    const double height = std::max(fisherH, columnH) + 2 * MARGIN;
    if (background) {
        background->setWidth(width);
        background->setHeight(height);
        const QRectF own = background->localBounds();
        // The drawing may not begin at the picture's own origin, so its scaled offset is taken
        // back: a left edge of -5 at scale 2 gives x = 10. The bounds and scale are read after the
        // sizing for this reason.
        background->setPos(-own.left() * background->scaleX(), -own.top() * background->scaleY());
    }
    if (fisherman) {
        const QRectF own = fisherman->localBounds();
        fisherman->setPos(MARGIN - own.left() * fisherman->scaleX(),
                          height - MARGIN - fisherH - own.top() * fisherman->scaleY());
    }
    const double columnX = MARGIN + fisherW + MARGIN;
    double y = (height - columnH) / 2;
    for (UILabel* t : texts) {
        t->setPos(int(columnX + (columnW - t->textWidth() - 4) / 2), int(y));
        y += t->textHeight() + 4 + TEXT_GAP;
    }
}

} // namespace NoticeLayout
