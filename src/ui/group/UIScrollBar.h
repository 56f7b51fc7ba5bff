#pragma once

#include "platform/display/DisplayObject.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/interfaces/IDestroyable.h"

#include <QPointer>
#include <QString>

// A vertical scroll bar: a track of a given width and length with a thumb on
// it, both skins by name, its origin at the track's top-left corner.
//
// The thumb moves only by dragging it: a press on the thumb makes the bar
// listen to pointer moves and releases anywhere on the stage, before any
// control handles them, and the thumb takes no presses until the release. The
// thumb follows the pointer vertically, where it was held, its top kept
// between the track's top and the track's bottom less the thumb's length; the
// bar reports scrolled() at each move and once more at the release. The track
// takes no pointer input. What the bar scrolls is its owner's: the bar only
// says where its thumb stands.
class UIScrollBar : public DisplayObject, public IDestroyable
{
    Q_OBJECT
public:
    // A thumb is never made shorter than minThumb (nor longer than the track).
    UIScrollBar(const QString& trackSkin, const QString& thumbSkin, double width, double length,
                double minThumb, DisplayObject* parent = nullptr);

    double length() const { return _length; }
    // The share of the content in view: the thumb's length is that share of the
    // track's, within its bounds; the thumb stays where it is, inside the track.
    void setVisibleShare(double share);
    double thumbLength() const { return _thumbLength; }
    // Where the thumb's top stands on its travel: 0 at the track's top, 1 at the
    // bottom; 0 while the thumb fills the track.
    double position() const;
    // Puts the thumb at the track's top, reporting nothing.
    void toTop();

    // Ends a drag under way (the owner hides the bar, say): no move or release
    // reaches the bar any more, and the thumb takes presses again.
    void endDrag();
    bool dragging() const { return _dragStage != nullptr; }

    UIButton* thumb() const { return _thumb; }
    UIContainer* track() const { return _track; }

    // Ends a drag and takes the track and the thumb off; safe twice.
    void destroy() override;

Q_SIGNALS:
    // The thumb was dragged; position() as it stands now.
    void scrolled(double position);

private:
    void onThumbPressed(DisplayObject* target, const QPointF& stagePos);
    void onStageMove(const QPointF& stagePos);
    void onStageRelease(const QPointF& stagePos);
    void dragTo(const QPointF& stagePos);
    double travel() const;

    double _length;
    double _minThumb;
    double _thumbLength;
    QPointer<UIContainer> _track;
    QPointer<UIButton> _thumb;
    QPointer<DisplayObject> _dragStage;
    // Where the pointer held the thumb, from the thumb's top.
    double _grabOffset = 0;
};
