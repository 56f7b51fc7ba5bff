#pragma once

#include "platform/http/HttpExchange.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

// Fetches one picture over HTTP and decodes it, for pictures that are not our
// own art (the users' avatars). It goes through HttpExchange, as every request
// of the client does, as a call that changes nothing, and under its limits on
// the header block; its own on the body and the time. The server is not
// trusted with the size: a body longer than MAX_BYTES (announced or sent), a
// picture larger than MAX_SIDE pixels either way, a format other than PNG,
// JPEG, GIF or BMP, an error status, or no answer within TIMEOUT_MS all end the
// load as failed. A picture may be served from elsewhere: redirects go to any
// host, never from https to http (the request carries nothing but the address).
//
// Exactly one of loaded() and failed() follows load(), on the application's
// thread, unless destroy() (or deleting the loader) comes first: then neither.
class ImageLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MAX_BYTES = 4 * 1024 * 1024;
    static constexpr int MAX_SIDE = 2048;
    static constexpr int TIMEOUT_MS = 30000;

    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    // Starts loading url; a load already under way is abandoned.
    void load(const QUrl& url);
    // Abandons the load; nothing is reported afterwards. Safe to call twice.
    void destroy();

    // The picture in data, under the limits above; a null image otherwise.
    static QImage decode(const QByteArray& data);

Q_SIGNALS:
    void loaded(const QImage& image);
    void failed(const QString& reason);

private:
    void onAnswered(const HttpExchange::Answer& answer);
    void abandon();

    QPointer<HttpExchange> _exchange;
    bool _destroyed = false;
};
