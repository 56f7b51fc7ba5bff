#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace bench {

// A player of the benchmarks' own on a live RTMP stream, with the client's
// low-delay options (no probing or analysing, no buffering on our side, the
// server's buffer short, no delay on the socket, the decoder in low-delay mode
// on one thread). Unlike the ffmpeg command line it holds no picture back: each
// one is converted to RGB888 as it comes out of the decoder and handed to
// `onPicture` on the decoder's own thread, with the monotonic clock (ns) at
// that moment. It plays until stop(), starting again when the stream breaks.
class StreamDecoder
{
public:
    using OnPicture = std::function<void(const QImage& picture, qint64 decodedNs)>;

    ~StreamDecoder();

    void start(const QString& applicationUrl, const QString& stream, OnPicture onPicture);
    void stop();

private:
    void run(const QString& url, const QString& app, const QString& stream);

    OnPicture _onPicture;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace bench
