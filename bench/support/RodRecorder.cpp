/*
 * Accepts loopback connections, cuts what clients send into packets of fixed size and notes the
 * arrival time and command byte of each; Cadence turns such notes into interval statistics.
 * start() opens the listener on the caller's thread, and run() then serves the sockets from a
 * second one with poll(). The threads share the packet list, guarded by _mutex, and the _stop
 * flag, which run() looks at between polls. packetsSince() can therefore be called while recording
 * goes on.
 */
#include "RodRecorder.h"

#include "BenchSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace bench {

namespace {
constexpr int PACKET_SIZE = 18;
// The command is the last byte, so a packet has to be complete before it can be noted.
constexpr int COMMAND_POS = 17;
} // namespace

RodRecorder::~RodRecorder()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here at the latest.
    stop();
}

bool RodRecorder::start(quint16 forwardTo)
{
    _forwardTo = forwardTo;
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname() below reads back which it was.
    address.sin_port = 0;
    // On failure the socket stays in _listener, and stop() closes it.
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 4) != 0)
        return false;
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // The thread comes last because run() reads _listener and _forwardTo without a lock.
    _thread = std::thread([this] { run(); });
    return true;
}

void RodRecorder::stop()
{
    // The thread is joined before the listener is closed, since run() may still be polling that
    // descriptor. A second call finds nothing to join or close.
    _stop = true;
    if (_thread.joinable())
        _thread.join();
    if (_listener >= 0)
        ::close(_listener);
    _listener = -1;
}

namespace {

// A connection to the rod server behind the recorder; -1 when it cannot be made.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, small packets could be held back until earlier ones are acknowledged, which
    // would distort the traffic carried through.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void writeAll(int fd, const unsigned char* data, ssize_t size)
{
    // write() may take only part of the data, so the rest is offered again. On an error the
    // remainder is dropped.
    while (fd >= 0 && size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n <= 0)
            return;
        data += n;
        size -= n;
    }
}

} // namespace

void RodRecorder::run()
{
    // Entry 0 is the listener; a client's entry is followed by its rod
    // server's when forwarding. `from client` tells which side an entry is.
    struct Side
    {
        bool fromClient = true;
        std::vector<unsigned char> pending;
    };
    std::vector<pollfd> fds{{_listener, POLLIN, 0}};
    std::vector<Side> sides(1);
    // With forwarding, client 1 and server 2 are a pair: i = 2 steps back to 1, and both are
    // closed. Without it just entry i is. Entries are only marked with -1, because erasing them
    // here would shift the indices of the loop that calls this.
    auto closePair = [&](size_t i) {
        const size_t first = _forwardTo && !sides[i].fromClient ? i - 1 : i;
        const size_t last = _forwardTo ? first + 1 : first;
        for (size_t k = first; k <= last; ++k) {
            if (fds[k].fd >= 0)
                ::close(fds[k].fd);
            fds[k].fd = -1;
        }
    };
    while (!_stop) {
        // The timeout lets an idle thread notice _stop within about 100 ms.
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        // One time serves the whole round and is taken before any reading or forwarding, so that
        // work does not add to it. Packets that arrive in one round are thus 0 ms apart.
        const qint64 now = monotonicNs();
        for (size_t i = 0; i < fds.size(); ++i) {
            // Entries added during this pass have no revents yet and wait for the next poll.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (i == 0) {
                const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                // The server is reached before the client is entered, so a client without a server
                // is turned away and no half pair gets into the list.
                const int server = _forwardTo ? connectTo(_forwardTo) : -1;
                if (_forwardTo && server < 0) {
                    ::close(client);
                    continue;
                }
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // Client and server are added next to each other; forwarding and closePair() find
                // the partner at i + 1 or i - 1.
                fds.push_back({client, POLLIN, 0});
                sides.push_back({true, {}});
                if (_forwardTo) {
                    fds.push_back({server, POLLIN, 0});
                    sides.push_back({false, {}});
                }
                continue;
            }
            unsigned char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // 0 means the peer has closed, a negative value an error; either one ends the
            // connection.
            if (n <= 0) {
                closePair(i);
                continue;
            }
            if (_forwardTo)
                writeAll(fds[sides[i].fromClient ? i + 1 : i - 1].fd, buffer, n);
            // The server's replies are passed on but not recorded.
            if (!sides[i].fromClient)
                continue;
            auto& bytes = sides[i].pending;
            bytes.insert(bytes.end(), buffer, buffer + n);
            std::lock_guard<std::mutex> lock(_mutex);
            // TCP keeps no packet boundaries: 40 bytes give two packets, and the last 4 wait in
            // `pending` for the next read.
            while (bytes.size() >= PACKET_SIZE) {
                _packets.push_back({now, bytes[COMMAND_POS]});
                bytes.erase(bytes.begin(), bytes.begin() + PACKET_SIZE);
            }
        }
        // Pairs go together, so the client's entry always precedes its server's.
        for (size_t i = fds.size(); i-- > 1;)
            if (fds[i].fd < 0) {
                // Going from the back keeps the indices still to be visited valid. Both vectors
                // lose the same entry, as they are matched by index.
                fds.erase(fds.begin() + long(i));
                sides.erase(sides.begin() + long(i));
            }
    }
    // Entry 0 is left out because stop() closes the listener.
    for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].fd >= 0)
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
    // One packet has no interval, so it is not counted at all.
    if (times.size() < 2)
        return;
    packets += int(times.size());
    for (size_t i = 1; i < times.size(); ++i) {
        const double ms = double(times[i] - times[i - 1]) / 1e6;
        intervalsMs.push_back(ms);
        // With a period of 50 ms, gaps above 75 ms are long and those below 25 ms are bursts.
        if (ms > 1.5 * periodMs)
            ++longGaps;
        if (ms < 0.5 * periodMs)
            ++bursts;
    }
    const double spanMs = double(times.back() - times.front()) / 1e6;
    // Packets at 0, 50, 150 and 200 ms with a period of 50 span 200 ms, so 200 / 50 + 1 = 5 were
    // due; 4 came and 1 was skipped. Bursts can bring more packets than ticks, hence the max with
    // 0.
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
