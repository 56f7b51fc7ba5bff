#include "platform/video/VideoReader.h"

#include "platform/video/FfmpegHandles.h"
#include "platform/video/FrameConverter.h"
#include "platform/video/LateFrameFilter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>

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
// tells, see run().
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

} // namespace

struct VideoReader::Run
{
    std::atomic<bool> abort{false};
    std::atomic<bool> finished{false};
    int connectMs = 10000;
    int silenceMs = 10000;
    // Guards owner, the picture slot and the output size.
    QMutex mutex;
    // The reader playing this run; null once it has let go.
    VideoReader* owner = nullptr;
    QImage frame;
    QSize frameSource;
    bool framePending = false;
    QSize outputSize;

    QSize shownSize()
    {
        QMutexLocker lock(&mutex);
        return outputSize;
    }
};

VideoReader::VideoReader(QObject* parent) : QObject(parent)
{
    installLogCollector();
}

VideoReader::~VideoReader()
{
    stop();
}

void VideoReader::setTimeouts(int connectMs, int silenceMs)
{
    _connectMs = connectMs;
    _silenceMs = silenceMs;
}

bool VideoReader::isRunning() const
{
    return _run && !_run->finished;
}

void VideoReader::play(const QString& applicationUrl, const QString& streamName)
{
    stop();
    const QUrl url(applicationUrl);
    // The stream name is passed as the play path itself, never pasted into the
    // address, so that no name can change which server or application is used.
    const QString app = url.path().mid(1);
    _run = std::make_shared<Run>();
    _run->owner = this;
    _run->connectMs = _connectMs;
    _run->silenceMs = _silenceMs;
    _run->outputSize = outputSize();
    // Nobody waits for the worker: it holds its run and ends by itself.
    std::thread([run = _run, applicationUrl, app, streamName] {
        pthread_setname_np(pthread_self(), "video reader");
        VideoReader::run(run, applicationUrl, app, streamName);
        run->finished = true;
    }).detach();
}

void VideoReader::stop()
{
    if (!_run)
        return;
    {
        QMutexLocker lock(&_run->mutex);
        _run->owner = nullptr;
        _run->frame = QImage();
        _run->framePending = false;
    }
    _run->abort = true;
    _run.reset();
}

void VideoReader::setOutputSize(const QSize& size)
{
    const QSize shown = size.isValid() && !size.isEmpty() ? size : QSize();
    RunPtr run;
    {
        QMutexLocker lock(&_sizeMutex);
        _outputSize = shown;
        run = _run;
    }
    if (run) {
        QMutexLocker lock(&run->mutex);
        run->outputSize = shown;
    }
}

QSize VideoReader::outputSize() const
{
    QMutexLocker lock(&_sizeMutex);
    return _outputSize;
}

QImage VideoReader::takeFrame(QSize* sourceSize)
{
    if (!_run)
        return {};
    QMutexLocker lock(&_run->mutex);
    _run->framePending = false;
    if (sourceSize)
        *sourceSize = _run->frameSource;
    return std::move(_run->frame);
}

template <typename Report> void VideoReader::post(const RunPtr& run, Report report)
{
    QMutexLocker lock(&run->mutex);
    VideoReader* owner = run->owner;
    if (!owner)
        return;
    // Dropped with the reader if it goes before the event is handled.
    QMetaObject::invokeMethod(
        owner,
        [owner, run, report] {
            if (owner->_run == run)
                report(owner);
        },
        Qt::QueuedConnection);
}

void VideoReader::deliverFrame(const RunPtr& run, QImage image, const QSize& sourceSize)
{
    const QSize size = sourceSize;
    {
        QMutexLocker lock(&run->mutex);
        if (!run->owner)
            return;
        run->frame = std::move(image);
        run->frameSource = sourceSize;
        const bool notify = !run->framePending;
        run->framePending = true;
        if (!notify)
            return;
    }
    post(run, [size](VideoReader* reader) { Q_EMIT reader->frameReady(size); });
}

void VideoReader::run(const RunPtr& run, const QString& url, const QString& app,
                      const QString& streamName)
{
    auto postText = [&run](void (VideoReader::*signal)(const QString&), const QString& text) {
        post(run, [signal, text](VideoReader* reader) { (reader->*signal)(text); });
    };

    QString log;
    t_logLines = &log;
    struct LogScope
    {
        ~LogScope() { t_logLines = nullptr; }
    } logScope;

    Interrupt interrupt;
    interrupt.abort = &run->abort;
    interrupt.deadlineMs = nowMs() + run->connectMs;

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        postText(&VideoReader::connectionFailed, QStringLiteral("out of memory"));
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
        if (run->abort)
            return;
        // Once the server has taken the connection and the stream request,
        // whatever goes wrong is the video service's doing, not the network's.
        const QString refusal = serverError(log);
        if (!refusal.isEmpty() || streamWasRequested(log))
            postText(&VideoReader::streamNotFound, refusal.isEmpty() ? errorText(opened) : refusal);
        else if (opened == AVERROR_EXIT)
            postText(&VideoReader::connectionFailed, QStringLiteral("timed out"));
        else
            postText(&VideoReader::connectionFailed, errorText(opened));
        return;
    }
    AVFormatContextUPtr format(raw);
    post(run, [](VideoReader* reader) { Q_EMIT reader->connected(); });

    AVPacketUPtr packet(av_packet_alloc());
    AVFrameUPtr frame(av_frame_alloc());
    AVCodecContextUPtr decoder;
    FrameConverter converter;
    LateFrameFilter filter;
    int videoIndex = -1;
    AVRational timeBase{1, 1000};
    if (!packet || !frame) {
        postText(&VideoReader::connectionFailed, QStringLiteral("out of memory"));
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
        QSize out = run->shownSize();
        if (out.isEmpty() || out.width() > MAX_SIDE || out.height() > MAX_SIDE)
            out = QSize(w, h);
        QImage image = converter.convert(decoded, out);
        if (!image.isNull())
            deliverFrame(run, std::move(image), QSize(w, h));
    };

    auto decode = [&](const AVPacket* input) {
        if (avcodec_send_packet(decoder.get(), input) < 0)
            return;
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            lastPictureMs = nowMs();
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

    while (!run->abort) {
        interrupt.deadlineMs = lastPictureMs + run->silenceMs;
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
                    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                        filter.setFrameInterval(1.0 / av_q2d(stream->avg_frame_rate));
                    const QVariantMap info = describe(format.get(), stream);
                    post(run, [info](VideoReader* reader) { Q_EMIT reader->metaData(info); });
                }
            }
        }
        if (packet->stream_index == videoIndex)
            decode(packet.get());
        av_packet_unref(packet.get());
    }
    av_packet_unref(packet.get());
    if (run->abort)
        return;
    if (decoder)
        decode(nullptr);
    post(run, [](VideoReader* reader) { Q_EMIT reader->ended(); });
}
