#pragma once

#include "platform/display/DisplayObject.h"

#include <QImage>
#include <QPointer>
#include <QSize>

class VideoReader;

// Shows the newest picture of an attached VideoReader, scaled to the view's box.
//
// renderStateChanged is the view's render report: it comes with the first
// picture shown after attaching and again whenever the picture's own size
// changes, with that size. Pictures of the same size simply replace each other.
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

    const QImage& picture() const { return _picture; }
    QSize pictureSize() const { return _picture.size(); }
    bool hasPicture() const { return !_picture.isNull(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    void renderStateChanged(const QSize& pictureSize);

protected:
    QRectF contentBounds() const override;

private:
    void onFrameReady();

    QSize _viewSize;
    QImage _picture;
    QPointer<VideoReader> _reader;
    bool _reported = false;
};
