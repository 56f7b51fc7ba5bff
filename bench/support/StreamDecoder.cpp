/*
 * Plays a live RTMP stream on a thread of its own and hands the decoded pictures to a callback,
 * each with the time it left the decoder. The thread calls run() over and over; each call opens
 * the stream, decodes until reading fails or _stop is set, and frees what it made. stop() sets
 * _stop, which also breaks off blocking network calls through interrupted(), and joins the thread,
 * so no callback runs after it returns. The callback must not call stop() itself, as a thread
 * cannot join itself.
 */
#include "StreamDecoder.h"

#include "BenchSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QUrl>

#include <chrono>

namespace bench {

namespace {

// FFmpeg calls this while it blocks on the network; a non-zero answer makes the call fail, so
// stop() need not wait for data.
int interrupted(void* stop)
{
    return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

} // namespace

StreamDecoder::~StreamDecoder()
{
    stop();
}

void StreamDecoder::start(const QString& applicationUrl, const QString& stream, OnPicture onPicture)
{
    // The old thread has to be gone before _onPicture, which it uses, is replaced and before _stop
    // is cleared, or it would carry on.
    stop();
    _stop = false;
    _onPicture = std::move(onPicture);
    // A path of "/live" becomes "live", the application name without its slash.
    const QString app = QUrl(applicationUrl).path().mid(1);
    _thread = std::thread([this, applicationUrl, app, stream] {
        while (!_stop) {
            run(applicationUrl, app, stream);
            // The pause keeps a stream that cannot be opened from being retried in a tight loop.
            if (!_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

void StreamDecoder::stop()
{
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

void StreamDecoder::run(const QString& url, const QString& app, const QString& stream)
{
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return;
    format->interrupt_callback = {&interrupted, &_stop};
    format->flags |= AVFMT_FLAG_NOBUFFER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "32", 0);
    av_dict_set(&options, "analyzeduration", "0", 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "rtmp_buffer", "100", 0);
    av_dict_set(&options, "rtmp_live", "live", 0);
    av_dict_set(&options, "rtmp_app", app.toUtf8().constData(), 0);
    av_dict_set(&options, "rtmp_playpath", stream.toUtf8().constData(), 0);
    av_dict_set(&options, "tcp_nodelay", "1", 0);
    const int opened = avformat_open_input(&format, url.toUtf8().constData(),
                                           av_find_input_format("flv"), &options);
    av_dict_free(&options);
    // When opening fails, avformat_open_input() has already freed the context, so nothing is left
    // to release here.
    if (opened < 0)
        return;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* decoder = nullptr;
    SwsContext* converter = nullptr;
    int videoIndex = -1;
    QImage picture;
    while (!_stop && packet && frame && av_read_frame(format, packet) >= 0) {
        const AVStream* s = format->streams[packet->stream_index];
        // No stream information is gathered beforehand, so the decoder is set up from the first
        // video packet.
        if (videoIndex < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (decoder && avcodec_parameters_to_context(decoder, s->codecpar) >= 0) {
                decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
                decoder->thread_count = 1;
                decoder->pkt_timebase = s->time_base;
                if (avcodec_open2(decoder, codec, nullptr) >= 0)
                    videoIndex = packet->stream_index;
            }
        }
        if (packet->stream_index == videoIndex && avcodec_send_packet(decoder, packet) >= 0) {
            // A packet may yield no picture or several, so frames are taken until the decoder has
            // no more.
            while (avcodec_receive_frame(decoder, frame) == 0) {
                // Taken before the conversion, so the time that costs is not part of the figure.
                const qint64 decoded = monotonicNs();
                if (picture.size() != QSize(frame->width, frame->height))
                    picture = QImage(frame->width, frame->height, QImage::Format_RGB888);
                // The converter is reused while size and pixel format stay the same, and replaced
                // when they change.
                converter =
                    sws_getCachedContext(converter, frame->width, frame->height,
                                         AVPixelFormat(frame->format), frame->width, frame->height,
                                         AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                // bits() detaches the image: if the callback kept a copy of the last picture, that
                // copy is not overwritten.
                uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
                // QImage pads its rows to 4 bytes: 638 pixels take 1914 bytes but a stride of
                // 1916.
                const int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
                if (converter && sws_scale(converter, frame->data, frame->linesize, 0,
                                           frame->height, planes, strides) > 0)
                    _onPicture(picture, decoded);
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
    // These calls accept null, so a run that never met a video packet ends the same way.
    sws_freeContext(converter);
    avcodec_free_context(&decoder);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
}

} // namespace bench
