#pragma once

#include "platform/display/DisplayObject.h"

#include <QImage>
#include <QSizeF>
#include <QString>

// A picture from outside the art library (a user's avatar), drawn into a box of
// its own coordinates: scaled to fill the box, its aspect kept and what
// overflows cut off evenly, and clipped by a shape drawn in one of our own
// pictures (the element of that picture with the given id, laid over the
// box as the whole picture would be). Drawn from a copy made once for the size
// it is shown at.
class Bitmap : public DisplayObject
{
    Q_OBJECT
public:
    // Larger pictures are kept at this many pixels on their longer side.
    static constexpr int MAX_KEPT_SIDE = 512;

    Bitmap(const QImage& image, const QSizeF& box, DisplayObject* parent = nullptr);

    // Clips the picture to the element `element` of the art picture `picture`;
    // an unknown picture or element leaves the box unclipped.
    void setClipShape(const QString& picture, const QString& element);

    const QImage& image() const { return _image; }
    QSizeF box() const { return _box; }
    // The picture as it is drawn at this many device pixels per unit: what a
    // screen shows of it, clip included.
    QImage rendered(double pixelsPerUnit) const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QRectF contentBounds() const override { return QRectF(QPointF(0, 0), _box); }

private:
    // Drawn into an image of `pixels`, the box at `box` in it.
    QImage rendered(const QSize& pixels, const QRectF& box) const;

    QImage _image;
    QSizeF _box;
    QString _clipPicture;
    QString _clipElement;
    mutable QImage _cache;
    // Where the box lies in the kept image; invalid when it fills the image.
    QRectF _cacheBox;
};
