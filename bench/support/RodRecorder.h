#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// A rod-control server on loopback that notes when each command packet
// arrives. It runs on a thread of its own, so that nothing the benchmark does
// meanwhile shifts the times it notes. Given a port of a real rod server, it
// stands in front of it instead: every connection is carried on to that port,
// both ways, as it notes the packets.
class RodRecorder
{
public:
    struct Packet
    {
        qint64 ns; // monotonic clock
        int command;
    };

    RodRecorder() = default;
    ~RodRecorder();

    // forwardTo: the loopback port of the rod server to carry connections to;
    // 0 to answer them itself (reading and dropping what comes).
    bool start(quint16 forwardTo = 0);
    void stop();
    quint16 port() const { return _port; }

    // Packets that arrived since `fromNs`.
    std::vector<Packet> packetsSince(qint64 fromNs) const;

private:
    void run();

    int _listener = -1;
    quint16 _port = 0;
    quint16 _forwardTo = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<Packet> _packets;
};

// The command loop's cadence seen at the rod: intervals between consecutive
// packets of one command, and the ticks that never came.
struct Cadence
{
    std::vector<double> intervalsMs;
    int packets = 0;
    // Ticks the grid of the period had but no packet filled.
    int skipped = 0;
    // Gaps of more than one and a half periods.
    int longGaps = 0;
    // Packets closer than half a period to the one before.
    int bursts = 0;

    void add(const std::vector<RodRecorder::Packet>& packets, int command, int periodMs);
    void print(const char* title) const;
};

} // namespace bench
