/*
 * Turns the drag of a thumb along a track into a position from 0 to 1. A press connects the bar to
 * the stage, each move or release then places the thumb and emits scrolled(), and endDrag() cuts
 * the connections. A non-null _dragStage marks a drag under way.
 */
#include "ui/group/UIScrollBar.h"

#include "platform/display/ScreenParts.h"
#include "platform/display/Stage.h"

#include <algorithm>

// minThumb is capped at the length because std::clamp() in setVisibleShare() needs its lower bound
// not to exceed the upper.
UIScrollBar::UIScrollBar(const QString& trackSkin, const QString& thumbSkin, double width,
                         double length, double minThumb, DisplayObject* parent)
    : DisplayObject(parent), _length(length), _minThumb(std::min(minThumb, length)),
      _thumbLength(length)
{
    _track = new UIContainer(trackSkin);
    _track->setMouseEnabled(false);
    _track->setWidth(width);
    _track->setHeight(length);
    addChild(_track);
    _thumb = new UIButton(thumbSkin);
    _thumb->setWidth(width);
    _thumb->setHeight(_thumbLength);
    addChild(_thumb);
    connect(_thumb, &DisplayObject::pressed, this, &UIScrollBar::onThumbPressed);
}

void UIScrollBar::setVisibleShare(double share)
{
    if (!_thumb)
        return;
    // On a track of 200 with a minimum of 30, a share of 0.25 gives 50, and 0.1 gives 30 instead
    // of 20.
    _thumbLength = std::clamp(share * _length, _minThumb, _length);
    _thumb->setHeight(_thumbLength);
    // A longer thumb has less travel: growing from 50 to 80 on that track moves a thumb at 150 up
    // to 120.
    _thumb->setY(std::clamp(_thumb->y(), 0.0, _length - _thumbLength));
}

double UIScrollBar::travel() const
{
    return _length - _thumbLength;
}

double UIScrollBar::position() const
{
    // A thumb that fills the track has no travel, and the test avoids dividing by zero.
    return _thumb && travel() > 0 ? _thumb->y() / travel() : 0;
}

void UIScrollBar::toTop()
{
    if (_thumb)
        _thumb->setY(0);
}

void UIScrollBar::onThumbPressed(DisplayObject*, const QPointF& stagePos)
{
    Stage* stage = _thumb ? _thumb->stage() : nullptr;
    if (!stage)
        return;
    _thumb->setMouseEnabled(false);
    // Pressed at 62 with its top at 50, the thumb keeps an offset of 12, so a pointer at 90 puts
    // its top at 78.
    _grabOffset = mapFromScene(stagePos).y() - _thumb->y();
    _dragStage = stage;
    connect(stage, &Stage::stageMove, this, &UIScrollBar::onStageMove);
    connect(stage, &Stage::stageRelease, this, &UIScrollBar::onStageRelease);
}

void UIScrollBar::onStageMove(const QPointF& stagePos)
{
    dragTo(stagePos);
}

void UIScrollBar::onStageRelease(const QPointF& stagePos)
{
    dragTo(stagePos);
    endDrag();
}

void UIScrollBar::dragTo(const QPointF& stagePos)
{
    if (!_thumb)
        return;
    const double top = mapFromScene(stagePos).y() - _grabOffset;
    _thumb->setY(std::clamp(top, 0.0, std::max(0.0, travel())));
    Q_EMIT scrolled(position());
}

void UIScrollBar::endDrag()
{
    if (_dragStage)
        disconnect(_dragStage, nullptr, this, nullptr);
    _dragStage = nullptr;
    if (_thumb)
        _thumb->setMouseEnabled(true);
}

void UIScrollBar::destroy()
{
    endDrag();
    takeDown(_thumb);
    takeDown(_track);
}
