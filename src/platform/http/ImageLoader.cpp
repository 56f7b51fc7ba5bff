/*
 * Runs at most one picture request at a time and turns its answer into an image or a reason for
 * failure. load() starts an exchange held in _exchange; an answer passes through onAnswered() and
 * decode(), a failure goes straight to failed(). Both call abandon() before they emit, so a
 * handler may start the next load.
 */
#include "platform/http/ImageLoader.h"

#include <QBuffer>
#include <QImageReader>

namespace {

bool allowedFormat(const QByteArray& format)
{
    // Plain raster formats only: no vector or container format whose decoder
    // could be made to work far beyond the picture's size.
    static const QList<QByteArray> allowed{"png", "jpeg", "jpg", "gif", "bmp"};
    return allowed.contains(format.toLower());
}

} // namespace

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) {}

ImageLoader::~ImageLoader()
{
    destroy();
}

void ImageLoader::load(const QUrl& url)
{
    abandon();
    // _destroyed is never reset, so a load() after destroy() starts nothing.
    if (_destroyed)
        return;
    auto* exchange = new HttpExchange(this);
    _exchange = exchange;
    exchange->setCall(HttpExchange::Call::Reading);
    exchange->setRedirects(HttpExchange::Redirects::NoLessSafe);
    connect(exchange, &HttpExchange::answered, this, &ImageLoader::onAnswered);
    connect(exchange, &HttpExchange::failed, this, [this](const QString& reason) {
        abandon();
        Q_EMIT failed(reason);
    });
    HttpExchange::Limits limits;
    limits.bodyBytes = MAX_BYTES;
    limits.timeoutMs = TIMEOUT_MS;
    exchange->start("GET", url, limits);
}

void ImageLoader::onAnswered(const HttpExchange::Answer& answer)
{
    abandon();
    // A 204 with no body passes here and fails in decode() as "not a picture".
    if (answer.status < 200 || answer.status > 299) {
        Q_EMIT failed(QStringLiteral("HTTP %1").arg(answer.status));
        return;
    }
    const QImage image = decode(answer.body);
    if (image.isNull()) {
        Q_EMIT failed(QStringLiteral("not a picture"));
        return;
    }
    Q_EMIT loaded(image);
}

QImage ImageLoader::decode(const QByteArray& data)
{
    // Checked here too because decode() is public and static, so data need not come from load().
    if (data.isEmpty() || data.size() > MAX_BYTES)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Unrecognised content gives an empty format, which is not in the list.
    if (!allowedFormat(reader.format()))
        return {};
    // The header's size, before a single pixel is allocated.
    const QSize size = reader.size();
    // 2048 x 2048 passes; 2049 x 1 does not.
    if (!size.isValid() || size.isEmpty() || size.width() > MAX_SIDE || size.height() > MAX_SIDE)
        return {};
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return {};
    return image;
}

void ImageLoader::abandon()
{
    if (HttpExchange* exchange = _exchange) {
        // Cleared before abort(), so a nested abandon() finds nothing to do.
        _exchange = nullptr;
        exchange->disconnect(this);
        exchange->abort();
        // Its own report may be what brought us here.
        exchange->deleteLater();
    }
}

void ImageLoader::destroy()
{
    _destroyed = true;
    abandon();
}
