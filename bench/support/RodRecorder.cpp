#include "RodRecorder.h"

#include "BenchSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace bench {

namespace {
constexpr int PACKET_SIZE = 18;
constexpr int COMMAND_POS = 17;
} // namespace

RodRecorder::~RodRecorder()
{
    stop();
}

bool RodRecorder::start()
{
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 4) != 0)
        return false;
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { run(); });
    return true;
}

void RodRecorder::stop()
{
    _stop = true;
    if (_thread.joinable())
        _thread.join();
    if (_listener >= 0)
        ::close(_listener);
    _listener = -1;
}

void RodRecorder::run()
{
    std::vector<pollfd> fds{{_listener, POLLIN, 0}};
    std::vector<std::vector<unsigned char>> pending(1);
    while (!_stop) {
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        const qint64 now = monotonicNs();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (i == 0) {
                const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    fds.push_back({client, POLLIN, 0});
                    pending.emplace_back();
                }
                continue;
            }
            unsigned char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            auto& bytes = pending[i];
            bytes.insert(bytes.end(), buffer, buffer + n);
            std::lock_guard<std::mutex> lock(_mutex);
            while (bytes.size() >= PACKET_SIZE) {
                _packets.push_back({now, bytes[COMMAND_POS]});
                bytes.erase(bytes.begin(), bytes.begin() + PACKET_SIZE);
            }
        }
        for (size_t i = fds.size(); i-- > 1;)
            if (fds[i].fd < 0) {
                fds.erase(fds.begin() + long(i));
                pending.erase(pending.begin() + long(i));
            }
    }
    for (size_t i = 1; i < fds.size(); ++i)
        ::close(fds[i].fd);
}

std::vector<RodRecorder::Packet> RodRecorder::packetsSince(qint64 fromNs) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Packet> out;
    for (const Packet& p : _packets)
        if (p.ns >= fromNs)
            out.push_back(p);
    return out;
}

void Cadence::add(const std::vector<RodRecorder::Packet>& all, int command, int periodMs)
{
    std::vector<qint64> times;
    for (const RodRecorder::Packet& p : all)
        if (p.command == command)
            times.push_back(p.ns);
    if (times.size() < 2)
        return;
    packets += int(times.size());
    for (size_t i = 1; i < times.size(); ++i) {
        const double ms = double(times[i] - times[i - 1]) / 1e6;
        intervalsMs.push_back(ms);
        if (ms > 1.5 * periodMs)
            ++longGaps;
        if (ms < 0.5 * periodMs)
            ++bursts;
    }
    const double spanMs = double(times.back() - times.front()) / 1e6;
    const int expected = int(std::lround(spanMs / periodMs)) + 1;
    skipped += std::max(0, expected - int(times.size()));
}

void Cadence::print(const char* title) const
{
    std::printf("%s: %d packets; interval p50 %.1f ms, p99 %.1f ms, max %.1f ms; skipped ticks "
                "%d; gaps > 1.5 periods %d; packets < 0.5 period apart %d\n",
                title, packets, median(intervalsMs), percentile(intervalsMs, 0.99),
                maxOf(intervalsMs), skipped, longGaps, bursts);
    std::fflush(stdout);
}

} // namespace bench
