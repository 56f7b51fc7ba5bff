/*
 * Remuxes a list of FFmpeg packets into an MP4 under a temporary name, then renames it. Output
 * context, stream, file and header are set up in that order, because each step needs the one
 * before. Two passes over the packets follow: the first finds the earliest timestamp, the second
 * shifts, rescales and writes. The trailer and the closing of the file come before the rename, and
 * failures are returned as text through `error`.
 */
#include "platform/video/ClipWriter.h"

#include <QFile>

#include <algorithm>

namespace {

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct OutputDeleter
{
    void operator()(AVFormatContext* ctx) const
    {
        if (!ctx)
            return;
        // Freeing the context does not close its file. `pb` is still null when a failure came
        // before avio_open.
        if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using OutputUPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

} // namespace

bool ClipWriter::write(const QString& path, const AVCodecParameters* stream, AVRational timeBase,
                       const std::vector<AVPacketUPtr>& packets, QString* error)
{
    if (packets.empty() || !stream) {
        *error = QStringLiteral("nothing to save");
        return false;
    }
    const QString part = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    AVFormatContext* raw = nullptr;
    int result = avformat_alloc_output_context2(&raw, nullptr, "mp4", partName.constData());
    OutputUPtr out(raw);
    if (result < 0 || !out) {
        *error = errorText(result);
        return false;
    }
    AVStream* video = avformat_new_stream(out.get(), nullptr);
    if (!video || avcodec_parameters_copy(video->codecpar, stream) < 0) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    // The tag copied from the source container may mean nothing in MP4; zero lets the muxer choose
    // its own.
    video->codecpar->codec_tag = 0;
    video->time_base = timeBase;
    result = avio_open(&out->pb, partName.constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        *error = errorText(result);
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(out.get(), &options);
    // write_header leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (result < 0) {
        *error = QStringLiteral("header: ") + errorText(result);
        out.reset();
        QFile::remove(part);
        return false;
    }

    // The clip's time starts with its first packet.
    int64_t start = AV_NOPTS_VALUE;
    for (const AVPacketUPtr& p : packets) {
        // Decoding time comes first, as it is normally the earlier one. With dts 5000 and pts 5080
        // first, start is 5000 and the packet gets 0 and 80.
        const int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (t != AV_NOPTS_VALUE)
            start = start == AV_NOPTS_VALUE ? t : std::min(start, t);
    }
    if (start == AV_NOPTS_VALUE)
        start = 0;
    AVPacketUPtr packet(av_packet_alloc());
    int64_t lastDts = AV_NOPTS_VALUE;
    for (const AVPacketUPtr& p : packets) {
        // A new reference shares the data but has its own timestamps, so the caller's packets stay
        // unchanged.
        if (!packet || av_packet_ref(packet.get(), p.get()) < 0) {
            result = AVERROR(ENOMEM);
            break;
        }
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= start;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= start;
        // The muxer takes no step back in decoding order.
        if (packet->dts != AV_NOPTS_VALUE && lastDts != AV_NOPTS_VALUE && packet->dts <= lastDts) {
            av_packet_unref(packet.get());
            continue;
        }
        lastDts = packet->dts;
        packet->stream_index = video->index;
        packet->pos = -1;
        // Writing the header may have changed the stream's time base: 40 ticks of 1/1000 become
        // 640 if it is now 1/16000.
        av_packet_rescale_ts(packet.get(), timeBase, video->time_base);
        result = av_interleaved_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (result < 0)
            break;
    }
    const int trailer = result >= 0 ? av_write_trailer(out.get()) : result;
    // Closes the file before it is renamed or removed.
    out.reset();
    if (result < 0 || trailer < 0) {
        *error = (result < 0 ? QStringLiteral("pictures: ") : QStringLiteral("index: ")) +
                 errorText(result < 0 ? result : trailer);
        QFile::remove(part);
        return false;
    }
    // A clip of that name is never overwritten: the caller picks a free one.
    if (!QFile::rename(part, path)) {
        *error = QStringLiteral("could not name the file");
        QFile::remove(part);
        return false;
    }
    return true;
}
