#include "platform/art/Art.h"

#include "platform/art/Picture.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QString singlePath(const QString& name)
{
    return QStringLiteral(":/art/") + name + QStringLiteral(".svg");
}

QString statePath(const QString& name, int state)
{
    return QStringLiteral(":/art/") + name + QLatin1Char('/') + QString::number(state) +
           QStringLiteral(".svg");
}

bool safeName(const QString& name)
{
    // Names come from code, but never let one climb out of the art folder.
    return !name.isEmpty() && !name.contains(QLatin1String("..")) &&
           !name.startsWith(QLatin1Char('/'));
}

// Room for every picture of a few screens at a large phone's size, so that
// going back and forth between states does not draw them anew.
constexpr int PIXMAP_CACHE_KB = 64 * 1024;
// Larger than any screen: a picture asked for at such a size is drawn directly.
constexpr int MAX_PIXMAP_SIDE = 8192;

bool isOpaque(const QImage& argb)
{
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

int Art::stateCount(const QString& name)
{
    if (!safeName(name))
        return 0;
    if (QFile::exists(singlePath(name)))
        return 1;
    int n = 0;
    while (QFile::exists(statePath(name, n + 1)))
        ++n;
    return n;
}

bool Art::exists(const QString& name)
{
    return stateCount(name) > 0;
}

Picture* Art::create(const QString& name)
{
    const int states = stateCount(name);
    return states > 0 ? new Picture(name, states) : nullptr;
}

QSvgRenderer* Art::renderer(const QString& name, int state)
{
    // Asked at every paint: a name and state are looked up in the resources once.
    static QHash<QPair<QString, int>, std::shared_ptr<QSvgRenderer>> cache;
    const QPair<QString, int> key(name, state);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QString path =
            QFile::exists(singlePath(name)) ? singlePath(name) : statePath(name, state);
        auto renderer = std::make_shared<QSvgRenderer>(path);
        it = cache.insert(key, renderer->isValid() ? renderer : nullptr);
    }
    return it->get();
}

namespace {

QHash<QString, int>& pixmapHolds()
{
    // Never destroyed: pictures may go after the application's statics.
    static auto* holds = new QHash<QString, int>;
    return *holds;
}

} // namespace

void Art::holdPixmap(const QString& key)
{
    if (!key.isEmpty())
        ++pixmapHolds()[key];
}

void Art::releasePixmap(const QString& key)
{
    if (key.isEmpty())
        return;
    auto it = pixmapHolds().find(key);
    if (it == pixmapHolds().end())
        return;
    if (--it.value() > 0)
        return;
    pixmapHolds().erase(it);
    QPixmapCache::remove(key);
}

QPixmap Art::pixmap(const QString& name, int state, const QRectF& target, double pixelRatio,
                    bool mirrorX, bool mirrorY, QString* keyOut)
{
    // Where the picture falls on the device, to 1/64 of a pixel, as the key.
    const auto q = [](double v) { return qRound(v * 64); };
    const QSize size(int(std::ceil(target.right())), int(std::ceil(target.bottom())));
    if (target.isEmpty() || target.left() < 0 || target.top() < 0 || size.isEmpty() ||
        size.width() > MAX_PIXMAP_SIDE || size.height() > MAX_PIXMAP_SIDE)
        return {};
    static const bool limited = [] {
        QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), PIXMAP_CACHE_KB));
        return true;
    }();
    Q_UNUSED(limited);
    const QString key = QStringLiteral("art:%1:%2:%3,%4,%5,%6@%7:%8%9")
                            .arg(name)
                            .arg(state)
                            .arg(q(target.left()))
                            .arg(q(target.top()))
                            .arg(q(target.width()))
                            .arg(q(target.height()))
                            .arg(pixelRatio)
                            .arg(mirrorX ? 1 : 0)
                            .arg(mirrorY ? 1 : 0);
    if (keyOut)
        *keyOut = key;
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QSvgRenderer* svg = renderer(name, state);
    if (!svg)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        // As the picture would be drawn straight onto the device there, down to
        // the fraction of a pixel it starts at.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        painter.translate(target.left() + (mirrorX ? target.width() : 0),
                          target.top() + (mirrorY ? target.height() : 0));
        painter.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
        svg->render(&painter, QRectF(0, 0, target.width(), target.height()));
    }
    // A picture that covers its whole box (a backdrop) is kept without an alpha
    // channel, so that drawing it is a plain copy rather than a blend. Every
    // alpha byte is 255 then: the pixels stay as they are.
    if (isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    drawn.setDevicePixelRatio(pixelRatio);
    QPixmapCache::insert(key, drawn);
    return drawn;
}
