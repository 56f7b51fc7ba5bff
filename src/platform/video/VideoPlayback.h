#pragma once

#include "platform/video/VideoModule.h"

// The video module's worker: one play of a live stream with FFmpeg, on the
// thread of the VideoReader that loaded the module (see VideoReader.h for what
// it does and in which order it reports, VideoModule.h for the boundary).
class VideoPlayback
{
public:
    static void play(VideoWorkerLink& link, const QString& url, const QString& app,
                     const QString& streamName);
};
