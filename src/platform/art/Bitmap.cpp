#include "platform/art/Bitmap.h"

#include "platform/art/Art.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

Bitmap::Bitmap(const QImage& image, const QSizeF& box, DisplayObject* parent)
    : DisplayObject(parent), _box(box)
{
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
    const QSize pixels(std::max(1, int(std::ceil(_box.width() * pixelsPerUnit))),
                       std::max(1, int(std::ceil(_box.height() * pixelsPerUnit))));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (_image.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill the box, keeping the picture's shape: the longer side overflows.
    const QSizeF filled =
        QSizeF(_image.size()).scaled(QSizeF(pixels), Qt::KeepAspectRatioByExpanding);
    const QRectF target(
        QPointF((pixels.width() - filled.width()) / 2, (pixels.height() - filled.height()) / 2),
        filled);
    painter.drawImage(target, _image);

    QSvgRenderer* shape = _clipPicture.isEmpty() ? nullptr : Art::renderer(_clipPicture, 1);
    if (shape && shape->elementExists(_clipElement)) {
        // The element where it lies in its picture, the picture laid over the box.
        const QRectF view = shape->viewBoxF();
        const QRectF own =
            shape->transformForElement(_clipElement).mapRect(shape->boundsOnElement(_clipElement));
        const double sx = pixels.width() / view.width();
        const double sy = pixels.height() / view.height();
        const QRectF at((own.left() - view.left()) * sx, (own.top() - view.top()) * sy,
                        own.width() * sx, own.height() * sy);
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            shape->render(&maskPainter, _clipElement, at);
        }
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
    const double scale = std::max(std::hypot(world.m11(), world.m12()), 0.01);
    const int wanted = std::max(1, int(std::ceil(_box.width() * scale)));
    if (_cache.isNull() || _cache.width() != wanted)
        _cache = rendered(scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(contentBounds(), _cache);
}
