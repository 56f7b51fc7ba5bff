#include "platform/video/VideoPlayback.h"

#include "platform/video/ClipRing.h"
#include "platform/video/ClipWriter.h"
#include "platform/video/FfmpegHandles.h"
#include "platform/video/FrameConverter.h"
#include "platform/video/LateFrameFilter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

#include <QUrl>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// How far the RTMP exchange got, and why a server refused a play, FFmpeg tells
// only in its log, so the reader's thread collects the log lines of its own
// opening. Every other line is dropped: the client keeps no log.
thread_local QString* t_logLines = nullptr;

void collectLog(void* avcl, int level, const char* fmt, va_list args)
{
    if (!t_logLines || level > AV_LOG_DEBUG)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &prefix);
    t_logLines->append(QString::fromUtf8(line));
}

void installLogCollector()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(collectLog); });
}

// The server has accepted the connection and been asked for the stream: FFmpeg
// logs this when the answer to its createStream arrives and it sends the play.
bool streamWasRequested(const QString& log)
{
    return log.contains(QLatin1String("Sending play command"));
}

// The refusal nginx-rtmp sends for a stream it does not have ("No such stream"
// in a live application, "Video on demand stream not found" with a directory).
// A live application also closes the connection at once, and FFmpeg may meet
// the closed socket before it reads the refusal: then only the order of events
// tells, see play().
QString serverError(const QString& log)
{
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Server error:")))
            return line.trimmed();
    }
    return {};
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A picture larger than this on either side is a broken or hostile stream.
constexpr int MAX_SIDE = 4096;

int64_t nowMs()
{
    return av_gettime_relative() / 1000;
}

// What FFmpeg's blocking calls ask, about every 100 ms, to learn whether to give up.
struct Interrupt
{
    const std::atomic<bool>* abort = nullptr;
    std::atomic<int64_t> deadlineMs{0};

    static int check(void* opaque)
    {
        auto* self = static_cast<Interrupt*>(opaque);
        if (self->abort->load())
            return 1;
        const int64_t deadline = self->deadlineMs.load();
        return deadline > 0 && nowMs() > deadline ? 1 : 0;
    }
};

QVariantMap describe(const AVFormatContext* format, const AVStream* stream)
{
    QVariantMap info;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        info.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
    info.insert(QStringLiteral("width"), stream->codecpar->width);
    info.insert(QStringLiteral("height"), stream->codecpar->height);
    info.insert(QStringLiteral("codec"),
                QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)));
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        info.insert(QStringLiteral("framerate"), av_q2d(stream->avg_frame_rate));
    return info;
}

struct CodecParametersDeleter
{
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using CodecParametersUPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// The stream's last moments, kept as they came, and the clip asked for: what
// the ring held at the moment of asking and what follows for the time asked.
// The file is written on a thread of its own, so the pictures go on meanwhile;
// the play waits for it before it ends, since the link it reports to is the
// play's.
class ClipKeeper
{
public:
    explicit ClipKeeper(VideoWorkerLink& link) : _link(link) {}
    ~ClipKeeper() { finish(); }

    void reset(AVRational timeBase)
    {
        _ring.reset(timeBase);
        _timeBase = timeBase;
    }

    // Every packet of the video stream, in the order read.
    void keep(const AVPacket* packet, const AVStream* stream)
    {
        _ring.push(packet);
        if (_path.isEmpty())
            return;
        if (AVPacketUPtr copy{av_packet_clone(packet)})
            _clip.push_back(std::move(copy));
        if (seconds(packet) >= _until)
            write(stream);
    }

    // Between packets: takes a clip asked for, unless one is being gathered.
    void poll(const AVStream* stream)
    {
        QString path;
        int afterMs = 0;
        if (!_path.isEmpty() || !_link.takeClipRequest(&path, &afterMs))
            return;
        if (!stream || _ring.packets() == 0) {
            _link.reportClipFailed(path, QStringLiteral("no picture yet"));
            return;
        }
        _clip = _ring.snapshot();
        _until = seconds(_clip.back().get()) + afterMs / 1000.0;
        _path = path;
        _stream.reset(avcodec_parameters_alloc());
        if (!_stream || avcodec_parameters_copy(_stream.get(), stream->codecpar) < 0) {
            _link.reportClipFailed(path, QStringLiteral("out of memory"));
            _clip.clear();
            _path.clear();
        }
    }

    // The picture's size as the decoder found it: the stream's description
    // from the server may not say it, and a file must.
    void setPictureSize(int width, int height)
    {
        _width = width;
        _height = height;
    }

    // The stream ended or the play was given up: what was gathered is written.
    void finish()
    {
        if (!_path.isEmpty())
            write(nullptr);
        if (_writer.joinable())
            _writer.join();
    }

private:
    double seconds(const AVPacket* packet) const
    {
        const int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        return t == AV_NOPTS_VALUE ? 0.0 : t * av_q2d(_timeBase);
    }

    void write(const AVStream* stream)
    {
        // The stream's description may have grown since (its decoder setup
        // comes with the first pictures).
        if (stream && stream->codecpar->extradata_size > 0)
            avcodec_parameters_copy(_stream.get(), stream->codecpar);
        if (_stream && (_stream->width <= 0 || _stream->height <= 0)) {
            _stream->width = _width;
            _stream->height = _height;
        }
        if (_writer.joinable())
            _writer.join();
        _writer = std::thread([this, path = _path, packets = std::move(_clip),
                               params = std::move(_stream), timeBase = _timeBase] {
            pthread_setname_np(pthread_self(), "clip writer");
            QString error;
            if (ClipWriter::write(path, params.get(), timeBase, packets, &error))
                _link.reportClipSaved(path);
            else
                _link.reportClipFailed(path, error);
        });
        _clip.clear();
        _path.clear();
    }

    VideoWorkerLink& _link;
    ClipRing _ring;
    AVRational _timeBase{1, 1000};
    QString _path;
    double _until = 0;
    int _width = 0;
    int _height = 0;
    std::vector<AVPacketUPtr> _clip;
    CodecParametersUPtr _stream;
    std::thread _writer;
};

} // namespace

void VideoPlayback::play(VideoWorkerLink& link, const QString& url, const QString& app,
                         const QString& streamName)
{
    installLogCollector();
    QString log;
    t_logLines = &log;
    struct LogScope
    {
        ~LogScope() { t_logLines = nullptr; }
    } logScope;

    Interrupt interrupt;
    interrupt.abort = &link.abortFlag();
    interrupt.deadlineMs = nowMs() + link.connectMs();

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        link.reportConnectionFailed(QStringLiteral("out of memory"));
        return;
    }
    raw->interrupt_callback = {&Interrupt::check, &interrupt};
    // A live picture should show as soon as the stream allows: no probing, no
    // analysing, no buffering on our side, and the server told to keep its
    // buffer for us short.
    raw->flags |= AVFMT_FLAG_NOBUFFER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "32", 0);
    av_dict_set(&options, "analyzeduration", "0", 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "rtmp_buffer", "100", 0);
    av_dict_set(&options, "rtmp_live", "live", 0);
    av_dict_set(&options, "rtmp_app", app.toUtf8().constData(), 0);
    av_dict_set(&options, "rtmp_playpath", streamName.toUtf8().constData(), 0);
    av_dict_set(&options, "tcp_nodelay", "1", 0);
    const int opened =
        avformat_open_input(&raw, url.toUtf8().constData(), av_find_input_format("flv"), &options);
    // What the formats did not take is left in the dictionary.
    AVDictionaryUPtr unused(options);
    // Only the opening's lines tell anything; a damaged stream later could log
    // without end.
    t_logLines = nullptr;
    if (opened < 0) {
        // avformat_open_input has freed the context.
        if (link.abortFlag())
            return;
        // Once the server has taken the connection and the stream request,
        // whatever goes wrong is the video service's doing, not the network's.
        const QString refusal = serverError(log);
        if (!refusal.isEmpty() || streamWasRequested(log))
            link.reportStreamNotFound(refusal.isEmpty() ? errorText(opened) : refusal);
        else if (opened == AVERROR_EXIT)
            link.reportConnectionFailed(QStringLiteral("timed out"));
        else
            link.reportConnectionFailed(errorText(opened));
        return;
    }
    AVFormatContextUPtr format(raw);
    link.reportConnected();

    AVPacketUPtr packet(av_packet_alloc());
    AVFrameUPtr frame(av_frame_alloc());
    AVCodecContextUPtr decoder;
    FrameConverter converter;
    LateFrameFilter filter;
    ClipKeeper clips(link);
    int videoIndex = -1;
    AVRational timeBase{1, 1000};
    if (!packet || !frame) {
        link.reportConnectionFailed(QStringLiteral("out of memory"));
        return;
    }
    // A stream that goes on without pictures (the camera stopped, only sound
    // or nothing decodable comes) is as good as ended.
    int64_t lastPictureMs = nowMs();

    auto show = [&](const AVFrame* decoded) {
        const int w = decoded->width;
        const int h = decoded->height;
        if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE)
            return;
        QSize out = link.shownSize();
        if (out.isEmpty() || out.width() > MAX_SIDE || out.height() > MAX_SIDE)
            out = QSize(w, h);
        QImage image = converter.convert(decoded, out);
        if (!image.isNull())
            link.deliverFrame(std::move(image), QSize(w, h));
    };

    auto decode = [&](const AVPacket* input) {
        if (avcodec_send_packet(decoder.get(), input) < 0)
            return;
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            lastPictureMs = nowMs();
            clips.setPictureSize(frame->width, frame->height);
            const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                    ? frame->best_effort_timestamp
                                    : frame->pts;
            const double ptsSeconds = pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(timeBase);
            const double arrival = av_gettime_relative() / 1e6;
            if (pts == AV_NOPTS_VALUE || filter.accept(ptsSeconds, arrival))
                show(frame.get());
            av_frame_unref(frame.get());
        }
    };

    while (!link.abortFlag()) {
        interrupt.deadlineMs = lastPictureMs + link.silenceMs();
        const int read = av_read_frame(format.get(), packet.get());
        if (read < 0 || nowMs() > interrupt.deadlineMs)
            break;
        const AVStream* stream = format->streams[packet->stream_index];
        if (videoIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
            AVCodecContextUPtr opened(codec ? avcodec_alloc_context3(codec) : nullptr);
            if (opened && avcodec_parameters_to_context(opened.get(), stream->codecpar) >= 0) {
                opened->flags |= AV_CODEC_FLAG_LOW_DELAY;
                // The worker is the reader's one thread; frame threads would also
                // hold pictures back.
                opened->thread_count = 1;
                opened->pkt_timebase = stream->time_base;
                if (avcodec_open2(opened.get(), codec, nullptr) >= 0) {
                    decoder = std::move(opened);
                    videoIndex = packet->stream_index;
                    timeBase = stream->time_base;
                    clips.reset(timeBase);
                    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                        filter.setFrameInterval(1.0 / av_q2d(stream->avg_frame_rate));
                    const QVariantMap info = describe(format.get(), stream);
                    link.reportMetaData(info);
                }
            }
        }
        if (packet->stream_index == videoIndex) {
            clips.keep(packet.get(), stream);
            decode(packet.get());
        }
        av_packet_unref(packet.get());
        clips.poll(videoIndex >= 0 ? format->streams[videoIndex] : nullptr);
    }
    av_packet_unref(packet.get());
    if (link.abortFlag())
        return;
    if (decoder)
        decode(nullptr);
    link.reportEnded();
}

extern "C" Q_DECL_EXPORT const VideoModuleEntry* vessara_video_module()
{
    static const VideoModuleEntry entry{VideoModuleEntry::VERSION, &VideoPlayback::play};
    return &entry;
}
