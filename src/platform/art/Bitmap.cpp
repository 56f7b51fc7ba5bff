/*
 * Draws an outside image cropped to fill a box, optionally cut by an SVG element, and keeps the
 * result between paints. The constructor bounds the source size, and paint() picks one of two ways
 * to show it: a pixel-exact copy when the view is only moved and scaled up or down, or a smoothed
 * draw otherwise. Both take their image from rendered() and share _cache, with _cacheBox telling
 * which way filled it. A new clip shape empties the cache, since the clip is part of the kept
 * pixels.
 */
#include "platform/art/Bitmap.h"

#include "platform/art/Art.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>

#include <cmath>

Bitmap::Bitmap(const QImage& image, const QSizeF& box, DisplayObject* parent)
    : DisplayObject(parent), _box(box)
{
    // Only an image too long on either side is shrunk, its aspect kept: 1024x768 becomes 512x384.
    // Smaller ones are never enlarged.
    _image = image.width() > MAX_KEPT_SIDE || image.height() > MAX_KEPT_SIDE
                 ? image.scaled(MAX_KEPT_SIDE, MAX_KEPT_SIDE, Qt::KeepAspectRatio,
                                Qt::SmoothTransformation)
                 : image;
}

void Bitmap::setClipShape(const QString& picture, const QString& element)
{
    _clipPicture = picture;
    _clipElement = element;
    _cache = QImage();
    update();
}

QImage Bitmap::rendered(double pixelsPerUnit) const
{
    // Sizes round up and stay at least 1, so a tiny box still gives a valid image: 10.2 units at 2
    // pixels each is 20.4, so 21. The box is then stretched over the whole image.
    const QSize pixels(std::max(1, int(std::ceil(_box.width() * pixelsPerUnit))),
                       std::max(1, int(std::ceil(_box.height() * pixelsPerUnit))));
    return rendered(pixels, QRectF(QPointF(0, 0), QSizeF(pixels)));
}

QImage Bitmap::rendered(const QSize& pixels, const QRectF& box) const
{
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and whatever the picture does not cover must be
    // transparent.
    out.fill(Qt::transparent);
    if (_image.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(box);
    // Fill the box, keeping the picture's shape: the longer side overflows.
    const QSizeF filled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // The overflow is split evenly: a 200x100 image in a 50x50 box is scaled to 100x50 and starts
    // 25 left of the box, and the clip rectangle cuts 25 off each side.
    const QRectF target(QPointF(box.left() + (box.width() - filled.width()) / 2,
                                box.top() + (box.height() - filled.height()) / 2),
                        filled);
    painter.drawImage(target, _image);

    QSvgRenderer* shape = _clipPicture.isEmpty() ? nullptr : Art::renderer(_clipPicture, 1);
    if (shape && shape->elementExists(_clipElement)) {
        // The element where it lies in its picture, the picture laid over the box.
        const QRectF view = shape->viewBoxF();
        // The element's bounds leave out the transforms of its parent groups, so these are applied
        // to get its place in the view box.
        const QRectF own =
            shape->transformForElement(_clipElement).mapRect(shape->boundsOnElement(_clipElement));
        const double sx = box.width() / view.width();
        const double sy = box.height() / view.height();
        // With a view box starting at -50 and 100 wide over a box 50 wide, sx is 0.5, and an
        // element at -30 lands 10 pixels from the box's left.
        const QRectF at(box.left() + (own.left() - view.left()) * sx,
                        box.top() + (own.top() - view.top()) * sy, own.width() * sx,
                        own.height() * sy);
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            shape->render(&maskPainter, _clipElement, at);
        }
        painter.setClipping(false);
        // Keeps what is already drawn only as far as the mask is opaque there. The box clip is
        // lifted first, so that the mask acts in full on edge pixels too.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    return out;
}

void Bitmap::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (_box.isEmpty())
        return;
    const QTransform& world = painter->worldTransform();
    const bool dprOne = !painter->device() || painter->device()->devicePixelRatioF() == 1.0;
    // Mirrored or turned views go the other way, as rendered() draws upright only. So do devices
    // with another pixel ratio, where one image pixel would not be one device pixel.
    if (world.type() <= QTransform::TxScale && world.m11() > 0 && world.m22() > 0 && dprOne) {
        // Kept as drawn on the device's own pixels, the box where it falls
        // between them: copied as it is, without smoothing, which would send the
        // raster engine to its per-line path and its thread pool.
        const QRectF device = world.mapRect(contentBounds());
        const QPoint origin(int(std::floor(device.left())), int(std::floor(device.top())));
        // A box from 10.25 to 30.25 gets origin 10 and 21 pixels, and lies at 0.25 within them.
        // Moving by whole pixels therefore keeps the cache valid.
        const QSize pixels(std::max(1, int(std::ceil(device.right())) - origin.x()),
                           std::max(1, int(std::ceil(device.bottom())) - origin.y()));
        const QRectF box = device.translated(-origin);
        if (_cache.isNull() || _cache.size() != pixels || _cacheBox != box) {
            _cache = rendered(pixels, box);
            _cacheBox = box;
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(origin, _cache);
        painter->restore();
        return;
    }
    const double scale = std::max(std::hypot(world.m11(), world.m12()), 0.01);
    // The length of the transformed x axis gives the scale even when turned: at 90 degrees m11 is
    // 0 but m12 is not.
    const int wanted = std::max(1, int(std::ceil(_box.width() * scale)));
    // A valid _cacheBox means the image was made for the pixel-exact way, perhaps with a margin
    // around the box, so it cannot be stretched over the bounds here.
    if (_cache.isNull() || _cache.width() != wanted || _cacheBox.isValid()) {
        _cache = rendered(scale);
        _cacheBox = QRectF();
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(contentBounds(), _cache);
}
