#pragma once

#include "platform/video/FfmpegHandles.h"

#include <cstdint>
#include <deque>
#include <vector>

// The compressed pictures of the last moments of a live stream, kept so that
// they can be written out as a clip without decoding or encoding anything.
//
// Packets are kept as FFmpeg references (the stream's own buffers, counted, not
// copied) in the order they came. The ring always begins at a key frame and
// holds at least `seconds` of the stream where it has that much, and never much
// more: whole groups of pictures are let go from the front as newer ones come.
// It is bounded by size as well, so that a stream far richer than the camera's
// costs no more than maxBytes; such a stream gets a shorter clip.
class ClipRing
{
public:
    static constexpr double SECONDS = 30.0;
    // Over six times what 30 s of the pond's camera take (about 1.2 MB).
    static constexpr int64_t MAX_BYTES = 8 * 1024 * 1024;

    explicit ClipRing(double seconds = SECONDS, int64_t maxBytes = MAX_BYTES)
        : _seconds(seconds), _maxBytes(maxBytes)
    {
    }

    // A new stream: what was kept belongs to another one.
    void reset(AVRational timeBase);
    // Keeps a reference to the packet (of the stream the ring was reset for).
    void push(const AVPacket* packet);

    // References to what the ring holds, oldest first; the ring keeps its own.
    std::vector<AVPacketUPtr> snapshot() const;

    int64_t bytes() const { return _bytes; }
    size_t packets() const { return _packets.size(); }
    // From the first packet's time to the last one's, in seconds.
    double span() const;
    AVRational timeBase() const { return _timeBase; }

private:
    double seconds(const AVPacket* packet) const;
    void dropToNextKeyFrame();

    double _seconds;
    int64_t _maxBytes;
    AVRational _timeBase{1, 1000};
    std::deque<AVPacketUPtr> _packets;
    int64_t _bytes = 0;
};
