/*
 * Runs one HTTP GET at a time, collects the body under a size cap and turns it into an image.
 * load() drops the previous reply and connects the new one, whose signals then drive onReadyRead()
 * and onFinished(). Each way out passes through abandon(), which nulls _reply first, so the slots
 * take a null _reply to mean that the load is over. decode() works on the bytes alone and checks
 * format and header size before it reads pixels.
 */
#include "platform/http/ImageLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

bool allowedFormat(const QByteArray& format)
{
    // Plain raster formats only: no vector or container format whose decoder
    // could be made to work far beyond the picture's size.
    static const QList<QByteArray> allowed{"png", "jpeg", "jpg", "gif", "bmp"};
    return allowed.contains(format.toLower());
}

} // namespace

ImageLoader::ImageLoader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), _network(network)
{
}

ImageLoader::~ImageLoader()
{
    destroy();
}

void ImageLoader::load(const QUrl& url)
{
    abandon();
    if (_destroyed || !_network)
        return;
    _body.clear();
    QNetworkRequest request(url);
    request.setTransferTimeout(TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    QNetworkReply* reply = _network->get(request);
    reply->setParent(this);
    _reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length =
            _reply ? _reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > MAX_BYTES)
            fail(QStringLiteral("picture too large"));
    });
    connect(reply, &QNetworkReply::readyRead, this, &ImageLoader::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &ImageLoader::onFinished);
}

void ImageLoader::onReadyRead()
{
    if (!_reply)
        return;
    // Read as it comes, so that an endless body is cut off at the limit rather
    // than held in full.
    _body += _reply->read(MAX_BYTES + 1 - _body.size());
    if (_body.size() > MAX_BYTES)
        fail(QStringLiteral("picture too large"));
}

void ImageLoader::onFinished()
{
    if (!_reply)
        return;
    QNetworkReply* reply = _reply;
    // Takes what is still buffered when the reply ends. This may call fail(), which nulls _reply,
    // hence the local pointer and the second check.
    onReadyRead();
    if (!_reply)
        return; // failed above
    // Without an HTTP answer the attribute is missing and reads as 0, which falls outside 200 to
    // 299.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        fail(reply->errorString());
        return;
    }
    abandon();
    const QImage image = decode(_body);
    _body.clear();
    if (image.isNull()) {
        Q_EMIT failed(QStringLiteral("not a picture"));
        return;
    }
    Q_EMIT loaded(image);
}

QImage ImageLoader::decode(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > MAX_BYTES)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!allowedFormat(reader.format()))
        return {};
    // The header's size, before a single pixel is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > MAX_SIDE || size.height() > MAX_SIDE)
        return {};
    QImage image;
    // The decoded picture must match the header's size, or the limits checked above would say
    // nothing about it.
    if (!reader.read(&image) || image.size() != size)
        return {};
    return image;
}

void ImageLoader::fail(const QString& reason)
{
    abandon();
    _body.clear();
    Q_EMIT failed(reason);
}

void ImageLoader::abandon()
{
    if (QNetworkReply* reply = _reply) {
        // Nulled and disconnected before abort(), which can emit finished() at once and would
        // otherwise re-enter onFinished(). Deletion is deferred because the reply may be the
        // sender of the current signal.
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ImageLoader::destroy()
{
    _destroyed = true;
    abandon();
    _body.clear();
}
