// Push delivery: an event triggered through soketi's HTTP API until our handler
// runs (ProxyPusher, as the fishing screen subscribes), beside pusher-js on Node
// subscribed to the same channel of the same soketi, both timed from the same
// stamp taken just before each event is sent. See bench/README.md.

#include "BenchSupport.h"

#include "app/proxy/ProxyPusher.h"
#include "platform/pusher/PusherOptions.h"
#include "support/PeerProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Both subscribers and the sender take their names from these two constants, and the node listener
// gets them as command-line arguments, so both clients hear the same events.
const QString CHANNEL = QStringLiteral("bench");
const QString EVENT = QStringLiteral("msg");

} // namespace

// Starts soketi, subscribes both clients, triggers the events from a second thread and prints both
// latency tables. Each latency is kept under the send stamp carried in the event, so the two maps
// can be filled in any order and need no shared counter. Returns 1 when a peer is missing or a
// client fails to subscribe.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int events = 150;
    const QStringList args = app.arguments();
    // Stops one short of the end, so a name always has a value after it. A value that is not a
    // number converts to 0 and becomes 1.
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--events"))
            events = std::max(1, args[i + 1].toInt());

    const QString pusherJs =
        peers::sourcePath(QStringLiteral(".deps/pusherjs/node_modules/pusher-js"));
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (!QFile::exists(pusherJs) || node.isEmpty()) {
        std::fprintf(stderr, "pusher-js or node is missing (source tools/deps.sh and run "
                             "vessara_install_deps)\n");
        return 1;
    }
    SoketiProcess soketi;
    if (!soketi.start()) {
        std::fprintf(stderr, "soketi: %s\n", qPrintable(soketi.errorString()));
        return 1;
    }

    // Ours.
    std::map<qint64, double> ours;
    PusherOptions options;
    options.key = soketi.key();
    options.host = QStringLiteral("127.0.0.1");
    options.port = soketi.port();
    options.origin = QStringLiteral("http://127.0.0.1");
    bool connected = false;
    ProxyPusher pusher([&](const QString&) { connected = true; }, [](const QString&) {}, options);
    QObject receiver;
    // The stamp travels as a JSON string because a double holds whole numbers exactly only up to
    // 2^53, about 104 days in nanoseconds.
    pusher.subscribeChannel(CHANNEL, EVENT, &receiver, [&](const QJsonObject& data) {
        const qint64 now = bench::monotonicNs();
        const qint64 sent = data.value(QStringLiteral("sent")).toString().toLongLong();
        ours[sent] = double(now - sent) / 1e6;
    });

    // Theirs.
    QProcess listener;
    bench::dieWithParent(listener);
    listener.setStandardErrorFile(QProcess::nullDevice());
    listener.start(node, {peers::sourcePath(QStringLiteral("bench/reference/pusher_listener.js")),
                          pusherJs, soketi.key(), QString::number(soketi.port()), CHANNEL, EVENT});
    std::map<qint64, double> theirs;
    QByteArray pending;
    bool theirsSubscribed = false;
    QObject::connect(&listener, &QProcess::readyReadStandardOutput, [&] {
        pending += listener.readAllStandardOutput();
        int end;
        // A read can end in the middle of a line, so the rest stays in `pending` until its newline
        // comes. A line "got 5000000 7500000" stores 2.5 ms under key 5000000.
        while ((end = int(pending.indexOf('\n'))) >= 0) {
            const QList<QByteArray> fields = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (fields.value(0) == "subscribed")
                theirsSubscribed = true;
            else if (fields.value(0) == "got" && fields.size() == 3)
                theirs[fields[1].toLongLong()] =
                    double(fields[2].toLongLong() - fields[1].toLongLong()) / 1e6;
        }
    });
    // Nothing may be sent before both are subscribed, since a channel does not replay earlier
    // events to a late subscriber. The channel pointer is null until our client has created it.
    if (!bench::waitFor(
            [&] {
                PusherChannel* c = pusher.channels().value(CHANNEL);
                return connected && c && c->isSubscribed() && theirsSubscribed;
            },
            20000)) {
        std::fprintf(stderr, "the two clients did not both subscribe\n");
        return 1;
    }

    std::printf("%d events through soketi's HTTP API, 100..300 ms apart, sent from a thread of "
                "their own; both clients on the same channel\n\n",
                events);
    // Sent from a thread of their own, so that our client's thread does nothing
    // but receive.
    std::atomic<int> sentCount{0};
    // The stamp is taken while the payload is built, so the time of the HTTP request counts in
    // both latencies.
    std::unique_ptr<QThread> sender(QThread::create([&] {
        for (int i = 0; i < events; ++i) {
            QThread::msleep(100 + QRandomGenerator::global()->bounded(200));
            const QString data =
                QStringLiteral("{\"sent\":\"%1\",\"n\":%2}").arg(bench::monotonicNs()).arg(i);
            soketi.trigger(CHANNEL, EVENT, data);
            ++sentCount;
        }
    }));
    sender->start();
    // Allows 2 s per event, 300 s for the default 150, and keeps receiving meanwhile.
    bench::waitFor([&] { return sender->isFinished(); }, events * 2000);
    // Gives the last events 5 s to arrive. Running out of time is no failure here: lost events
    // show in the received counts below.
    bench::waitFor([&] { return int(ours.size()) >= events && int(theirs.size()) >= events; },
                   5000);
    // The thread's lambda holds references to locals of main, so it must have ended before they
    // go, even if the wait above timed out.
    sender->wait();

    std::vector<double> o, t;
    for (const auto& [sent, ms] : ours)
        o.push_back(ms);
    for (const auto& [sent, ms] : theirs)
        t.push_back(ms);
    bench::header("ours", "pusher-js");
    bench::row("trigger -> handler, median", bench::median(o), bench::median(t), "ms");
    bench::row("trigger -> handler, 99th pct", bench::percentile(o, 0.99),
               bench::percentile(t, 0.99), "ms");
    std::printf("events received: ours %zu, pusher-js %zu, of %d sent\n", o.size(), t.size(),
                sentCount.load());
    listener.closeWriteChannel();
    bench::stopProcess(listener);
    return 0;
}
