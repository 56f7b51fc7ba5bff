/*
 * Puts the still pictures around a video on the screen and takes them off again. The constructor
 * shows the waiting state, build() swaps it for the frame, the corner logo and the leaves, and
 * destroy(), also run by the destructor, removes what was added. Stacking follows from the order
 * of insertion, so the steps in build() are not interchangeable. Pictures are held by QPointer,
 * which turns null if one is deleted elsewhere, and a picture that cannot be created is left out.
 */
#include "app/view/GameBackdrop.h"

#include "app/layout/ArrowsLayout.h"
#include "config/AppConfig.h"
#include "layout/GameLayout.h"
#include "platform/art/Art.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/ScreenParts.h"

GameBackdrop::GameBackdrop(DisplayObject* screen, DisplayObject* logo, QObject* parent)
    : QObject(parent), _screen(screen), _logo(logo)
{
    const double sf = AppConfig::scaleFactor;
    if (Picture* bg = Art::create(QStringLiteral("bg"))) {
        screen->addChildAt(bg, 0);
        bg->setWidth(AppConfig::appWidth);
        bg->setHeight(AppConfig::appHeight);
        _background = bg;
    }
    if (logo) {
        logo->setScaleXY(sf);
        // Scaled before this, since the centring uses the logo's width and height. The casts keep
        // it on whole coordinates.
        logo->placeBoundsAt(int((AppConfig::appWidth - logo->width()) / 2),
                            int((AppConfig::appHeight - logo->height()) / 2));
    }
    auto* spinner = new Preloader();
    spinner->setScaleXY(sf);
    screen->addChild(spinner);
    spinner->setPos(int(AppConfig::appWidth / 2), int(AppConfig::appHeight / 2));
    _preloader = spinner;
}

GameBackdrop::~GameBackdrop()
{
    destroy();
}

void GameBackdrop::build(const DisplayObject* video)
{
    if (!_screen)
        return;
    const double sf = AppConfig::scaleFactor;
    takeDown(_preloader);

    const double border = GameLayout::FRAME_BORDER * sf;
    auto* frame = new Shape();
    // Wider than the video by one border on each side: with a border of 10, a video from 200 to
    // 1000 gets a frame from 190 to 1010.
    frame->fillRect(QRectF(0, 0, AppConfig::videoWidth + 2 * border, AppConfig::appHeight),
                    Qt::white);
    frame->setPos(AppConfig::startX - border, 0);
    frame->setMouseEnabled(false);
    // Looked up after the preloader has gone, as its removal can shift the indexes. Inserting at
    // the video's own index pushes the video one up, so the frame lands directly behind it;
    // without a video among the children, a fixed index is used.
    const int videoIndex = video ? _screen->getChildIndex(video) : -1;
    _screen->addChildAt(frame, videoIndex >= 0 ? videoIndex : AppConfig::VIDEO_INDEX);
    _frame = frame;

    const double videoRight = AppConfig::startX + AppConfig::videoWidth;
    const double padding = ArrowsLayout::paddingBorder * sf;
    if (_logo) {
        _logo->setScaleXY(GameLayout::LOGO_SCALE * sf);
        _logo->placeBoundsAt(videoRight - padding - _logo->width(), padding);
        // Raised to the top here; the leaves are added afterwards and so stand above the logo.
        _screen->setChildIndex(_logo, _screen->numChildren() - 1);
    }
    const double overhang = GameLayout::LEAF_OVERHANG * sf;
    if (Picture* leaf = Art::create(QStringLiteral("leaf"))) {
        leaf->setScaleXY(GameLayout::LEAF_SCALE * sf);
        leaf->setMouseEnabled(false);
        _screen->addChild(leaf);
        leaf->placeBoundsAt(AppConfig::startX - overhang, 0);
        _leafLeft = leaf;
    }
    if (Picture* leaf = Art::create(QStringLiteral("leaf"))) {
        leaf->setScaleX(-GameLayout::LEAF_SCALE * sf);
        leaf->setScaleY(GameLayout::LEAF_SCALE * sf);
        leaf->setMouseEnabled(false);
        _screen->addChild(leaf);
        // Mirrored: its own left edge is drawn at the right.
        const QRectF own = leaf->localBounds();
        // With a negative x scale, a local x is drawn at pos minus x times the scale. scaleY()
        // supplies that scale as a positive number. For a scale of 0.5, an own left of 4 and a
        // target edge of 1000, pos is 1002 and the edge is drawn at 1002 - 2 = 1000.
        leaf->setPos(videoRight + overhang + own.left() * leaf->scaleY(),
                     -own.top() * leaf->scaleY());
        _leafRight = leaf;
    }
}

void GameBackdrop::destroy()
{
    takeDown(_preloader);
    takeDown(_frame);
    takeDown(_leafLeft);
    takeDown(_leafRight);
    takeDown(_background);
    // With the screen forgotten, a later build() returns at once. The logo is only let go of,
    // keeping the place and scale it last had.
    _screen = nullptr;
    _logo = nullptr;
}
