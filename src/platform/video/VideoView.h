#pragma once

#include "platform/display/DisplayObject.h"

#include <QImage>
#include <QPointer>
#include <QSize>

class Stage;
class VideoReader;

// Shows the newest picture of an attached VideoReader in the view's box.
//
// The view asks its reader for pictures of the size its box has on the device
// (in the window, at the window's scale of the stage), so that a picture is
// scaled once, in the reader's thread, and painting only copies it; a picture
// of another size (the first one, or one that was on its way while the box or
// the window changed) is scaled as it is drawn. A new picture repaints
// the view's own rectangle only, under what lies over it (liveUpdate()).
//
// renderStateChanged is the view's render report: it comes with the first
// picture shown after attaching and again whenever the stream picture's own
// size changes, with that size. Pictures of the same size simply replace each
// other.
class VideoView : public DisplayObject
{
    Q_OBJECT
public:
    VideoView(int width, int height, DisplayObject* parent = nullptr);

    // The box the picture is drawn into, in the view's own units.
    void setViewSize(int width, int height);
    QSize viewSize() const { return _viewSize; }

    // Takes the reader's pictures from now on, starting with one already waiting.
    void attach(VideoReader* reader);
    void detach();
    // Forgets the picture shown, leaving the box empty.
    void clear();

    // The picture as it is drawn (of the box's device size once the reader has
    // heard of it).
    const QImage& picture() const { return _picture; }
    // The stream picture's own size, before any scaling.
    QSize pictureSize() const { return _sourceSize; }
    bool hasPicture() const { return !_picture.isNull(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // A picture covers the whole box, bars and all.
    bool coversOpaquely() const override { return hasPicture(); }

Q_SIGNALS:
    void renderStateChanged(const QSize& pictureSize);

protected:
    QRectF contentBounds() const override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void onFrameReady();
    // Tells the reader the box's size on the device, as the scene shows it.
    void requestDeviceSize(const QSize& size);
    QSize sceneDeviceSize() const;
    // Hears of the window's scale of the stage the view is on.
    void followStage();

    QSize _viewSize;
    QImage _picture;
    QSize _sourceSize;
    QSize _requested;
    QPointer<VideoReader> _reader;
    QPointer<Stage> _stage;
    bool _reported = false;
};
