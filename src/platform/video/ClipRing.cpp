#include "platform/video/ClipRing.h"

void ClipRing::reset(AVRational timeBase)
{
    _packets.clear();
    _bytes = 0;
    if (timeBase.num > 0 && timeBase.den > 0)
        _timeBase = timeBase;
}

double ClipRing::seconds(const AVPacket* packet) const
{
    const int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    return t == AV_NOPTS_VALUE ? 0.0 : t * av_q2d(_timeBase);
}

double ClipRing::span() const
{
    if (_packets.size() < 2)
        return 0.0;
    return seconds(_packets.back().get()) - seconds(_packets.front().get());
}

void ClipRing::push(const AVPacket* packet)
{
    if (!packet || packet->size <= 0)
        return;
    // A clip begins with a picture that can be decoded on its own.
    if (_packets.empty() && !(packet->flags & AV_PKT_FLAG_KEY))
        return;
    AVPacketUPtr kept(av_packet_clone(packet));
    if (!kept)
        return;
    // Time that runs backwards (a publisher that started again) starts anew.
    if (!_packets.empty() && seconds(kept.get()) < seconds(_packets.back().get()) - 1.0) {
        _packets.clear();
        _bytes = 0;
        if (!(kept->flags & AV_PKT_FLAG_KEY))
            return;
    }
    _bytes += kept->size;
    _packets.push_back(std::move(kept));

    // Let go of the oldest group of pictures while the next one still leaves
    // the whole time behind the newest packet.
    const double newest = seconds(_packets.back().get());
    for (;;) {
        size_t next = 1;
        while (next < _packets.size() && !(_packets[next]->flags & AV_PKT_FLAG_KEY))
            ++next;
        if (next >= _packets.size() || newest - seconds(_packets[next].get()) < _seconds)
            break;
        while (next-- > 0) {
            _bytes -= _packets.front()->size;
            _packets.pop_front();
        }
    }
    while (_bytes > _maxBytes && !_packets.empty())
        dropToNextKeyFrame();
}

void ClipRing::dropToNextKeyFrame()
{
    do {
        _bytes -= _packets.front()->size;
        _packets.pop_front();
    } while (!_packets.empty() && !(_packets.front()->flags & AV_PKT_FLAG_KEY));
}

std::vector<AVPacketUPtr> ClipRing::snapshot() const
{
    std::vector<AVPacketUPtr> out;
    out.reserve(_packets.size());
    for (const AVPacketUPtr& p : _packets) {
        AVPacketUPtr copy(av_packet_clone(p.get()));
        if (copy)
            out.push_back(std::move(copy));
    }
    return out;
}
