#pragma once

#include "platform/video/FfmpegHandles.h"

#include <QString>

#include <vector>

// Writes kept packets of one video stream into an MP4 file as they are: no
// decoding, no encoding. Timestamps start at zero, and the index goes at the
// front of the file so that it plays while it is still being copied. The file
// is written under a name of its own and given its final name only once it is
// whole, so that a failure (a full disk) leaves no broken clip behind.
class ClipWriter
{
public:
    // False with the reason in `error` when nothing was written.
    static bool write(const QString& path, const AVCodecParameters* stream, AVRational timeBase,
                      const std::vector<AVPacketUPtr>& packets, QString* error);
};
