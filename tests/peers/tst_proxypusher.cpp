// ProxyPusher against a real realtime service (soketi on loopback), with events
// published through the service's HTTP API as the pond publishes them.
#include "app/proxy/ProxyPusher.h"
#include "platform/pusher/PusherChannel.h"
#include "platform/pusher/PusherClient.h"

#include "support/PeerProcess.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Collects the payloads one handler was called with, in the order they came, so a test can check
// both how often it ran and with what.
struct Handled
{
    QList<QJsonObject> data;
    // The closure holds a pointer to this object, so a Handled has to stay alive and in place for
    // as long as the subscription using it can still deliver.
    ProxyPusher::Handler handler()
    {
        return [this](const QJsonObject& d) { data.append(d); };
    }
};

} // namespace

// One soketi process serves the whole class, while each test, and each data row, builds its own
// proxy against it. The proxy's callbacks feed the two counters and its channel handlers fill
// _chat and _status. Tests publish over HTTP with trigger() and spin the event loop until the
// counters or lists show the result.
class tst_ProxyPusher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void establishedThenEventsReachTheirHandlers();
    void changeStatusReachesItsHandlerOnce_data();
    void changeStatusReachesItsHandlerOnce();
    void subscriptionsBeforeTheConnectionAreMadeWhenItIsUp();
    void unsubscribeStopsDelivery();
    void destroyedProxyHearsNothing();
    void closedPortReportsFailure();
    void unknownKeyIsRefusedForGood();
    void restartedServiceIsRejoined();
    void aConnectionPreparedAtSignInIsTheScreens();

private:
    PusherOptions options(quint16 port) const;
    void makeProxy(quint16 port, const QString& key = {});
    bool waitSubscribed(const QString& channel);
    // Subscribes the fishing screen's two channels once the connection is up.
    bool subscribeScreenChannels();

    SoketiProcess _soketi;
    // Passed as the receiver of every subscription made here, and passed again to unsubscribe. It
    // is new for each test.
    std::unique_ptr<QObject> _receiver;
    std::unique_ptr<ProxyPusher> _proxy;
    // Runs inside the success callback, as the fishing screen subscribes there.
    std::function<void()> _onSuccess;
    // Callback counts, not flags: a test that compares with 1 also catches a connection reported
    // twice.
    int _successes = 0;
    int _failures = 0;
    Handled _chat;
    Handled _status;
};

void tst_ProxyPusher::initTestCase()
{
    QVERIFY2(_soketi.start(), qPrintable(_soketi.errorString()));
}

void tst_ProxyPusher::cleanupTestCase()
{
    _soketi.stop();
}

void tst_ProxyPusher::init()
{
    _receiver = std::make_unique<QObject>();
    // A callback left from an earlier test would subscribe channels in the next one as soon as its
    // connection came up.
    _onSuccess = nullptr;
    _successes = 0;
    _failures = 0;
    // Assigning empties the list but keeps the member at its address, which is what handlers
    // capture.
    _chat = {};
    _status = {};
}

void tst_ProxyPusher::cleanup()
{
    // The proxy goes first, while the receiver and the members its handlers write to still exist.
    _proxy.reset();
    _receiver.reset();
}

// The port is a parameter so that a test can aim at a closed port or at another address. The
// reconnect delays are a second at most, far below the 15 and 20 seconds the reconnecting tests
// allow.
PusherOptions tst_ProxyPusher::options(quint16 port) const
{
    PusherOptions o;
    o.key = _soketi.key();
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.origin = QStringLiteral("http://127.0.0.1:8080");
    o.connectTimeoutMs = 5000;
    o.reconnectDelayMs = 200;
    o.maxReconnectDelayMs = 1000;
    return o;
}

// An empty key means the service's own; any other key replaces it, which is how a test gets itself
// refused.
void tst_ProxyPusher::makeProxy(quint16 port, const QString& key)
{
    PusherOptions o = options(port);
    if (!key.isEmpty())
        o.key = key;
    // _proxy is set only once the constructor has returned. An _onSuccess that subscribes through
    // _proxy therefore relies on the success callback coming later, from the event loop.
    _proxy = std::make_unique<ProxyPusher>(
        [this](const QString&) {
            // The count rises in the same callback that runs _onSuccess, so a test that sees 1
            // after waiting can expect the subscriptions made there to have been asked for.
            ++_successes;
            if (_onSuccess)
                _onSuccess();
        },
        [this](const QString&) { ++_failures; }, o);
}

bool tst_ProxyPusher::waitSubscribed(const QString& channel)
{
    // Events published before the service confirms a subscription may miss it.
    return QTest::qWaitFor(
        [&] {
            // Looked up again on each poll; a channel that is not in the map gives null and simply
            // counts as not subscribed yet.
            PusherChannel* c = _proxy->channels().value(channel);
            return c && c->isSubscribed();
        },
        10000);
}

// Needs makeProxy() first. It returns a bool because QVERIFY works only in a function returning
// void; callers wrap the call in QVERIFY, so a failure stops the test itself.
bool tst_ProxyPusher::subscribeScreenChannels()
{
    if (!QTest::qWaitFor([&] { return _successes == 1; }, 10000))
        return false;
    _proxy->subscribeChannel(QStringLiteral("fishing"), ProxyPusher::PUSHER_MSG, _receiver.get(),
                             _chat.handler());
    _proxy->subscribeChannel(QStringLiteral("rod12"), ProxyPusher::PUSHER_CHANGE_STATE,
                             _receiver.get(), _status.handler());
    return waitSubscribed(QStringLiteral("fishing")) && waitSubscribed(QStringLiteral("rod12"));
}

void tst_ProxyPusher::establishedThenEventsReachTheirHandlers()
{
    _onSuccess = [this] {
        // Subscribes from inside the success callback, whereas the other tests wait for the
        // callback to finish first.
        _proxy->subscribeChannel(QStringLiteral("fishing"), ProxyPusher::PUSHER_MSG,
                                 _receiver.get(), _chat.handler());
        _proxy->subscribeChannel(QStringLiteral("rod12"), ProxyPusher::PUSHER_CHANGE_STATE,
                                 _receiver.get(), _status.handler());
    };
    makeProxy(_soketi.port());
    QTRY_COMPARE_WITH_TIMEOUT(_successes, 1, 10000);
    QVERIFY(waitSubscribed(QStringLiteral("fishing")));
    QVERIFY(waitSubscribed(QStringLiteral("rod12")));
    QCOMPARE(_proxy->channels().size(), 2);

    // The 200 says that the service accepted the event, not that anybody received it: the event
    // for rod4 below gets 200 too, though nobody subscribed to that channel.
    QCOMPARE(_soketi.trigger(QStringLiteral("fishing"), QStringLiteral("msg"),
                             QStringLiteral("{\"msg\":\"Привет, <b>всем</b>\"}")),
             200);
    // Events on a channel for an event name nobody bound there reach nobody.
    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("msg"),
                             QStringLiteral("{\"msg\":\"wrong place\"}")),
             200);
    QCOMPARE(_soketi.trigger(QStringLiteral("fishing"), QStringLiteral("change_status"),
                             QStringLiteral("{}")),
             200);
    QCOMPARE(_soketi.trigger(QStringLiteral("rod4"), QStringLiteral("change_status"),
                             QStringLiteral("{}")),
             200);
    // Published last, so that its arrival marks the point by which the stray events should have
    // shown up. Routing by event name alone would leave two entries in _chat and three in _status
    // instead of one each.
    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("change_status"),
                             QStringLiteral("{\"rstatus\":\"busy\"}")),
             200);

    QTRY_COMPARE(_status.data.size(), 1);
    QCOMPARE(_status.data.at(0).value(QStringLiteral("rstatus")).toString(),
             QStringLiteral("busy"));
    QCOMPARE(_chat.data.size(), 1);
    // Cyrillic text and markup must come through unchanged.
    QCOMPARE(_chat.data.at(0).value(QStringLiteral("msg")).toString(),
             QStringLiteral("Привет, <b>всем</b>"));
    QCOMPARE(_successes, 1);
    QCOMPARE(_failures, 0);
}

void tst_ProxyPusher::changeStatusReachesItsHandlerOnce_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("with data") << QStringLiteral("{\"rod_id\":12,\"rstatus\":\"active\"}");
    // The service cannot publish an event with no data at all; these are the
    // ways it says nothing.
    QTest::newRow("empty object") << QStringLiteral("{}");
    // This row and the next are valid JSON but not objects, yet the handler takes a QJsonObject
    // and must still be called.
    QTest::newRow("null") << QStringLiteral("null");
    QTest::newRow("empty text") << QStringLiteral("\"\"");
}

void tst_ProxyPusher::changeStatusReachesItsHandlerOnce()
{
    QFETCH(QString, data);
    makeProxy(_soketi.port());
    QVERIFY(subscribeScreenChannels());

    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("change_status"), data), 200);
    // A later event on the same connection proves nothing else is on its way.
    QCOMPARE(_soketi.trigger(QStringLiteral("fishing"), QStringLiteral("msg"),
                             QStringLiteral("{\"msg\":\"fence\"}")),
             200);
    QTRY_COMPARE(_chat.data.size(), 1);
    // A plain comparison is enough once the fence has arrived. Only the number of calls is
    // checked, since the rows differ in what they carry.
    QCOMPARE(_status.data.size(), 1);
}

void tst_ProxyPusher::subscriptionsBeforeTheConnectionAreMadeWhenItIsUp()
{
    makeProxy(_soketi.port());
    // The ticket channel is asked for while the connection is still being made.
    const QString ticket = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    _proxy->subscribeChannel(ticket, ProxyPusher::PUSHER_MSG, _receiver.get(), _chat.handler());
    // No event loop has run since makeProxy(), so this confirms that the subscription really was
    // asked for before the connection was up.
    QCOMPARE(_successes, 0);
    QVERIFY(waitSubscribed(ticket));
    QCOMPARE(_soketi.trigger(ticket, QStringLiteral("msg"),
                             QStringLiteral("{\"msg\":\"Оператор: леска распутана\","
                                            "\"ext_data\":\"take_off\"}")),
             200);
    QTRY_COMPARE(_chat.data.size(), 1);
    QCOMPARE(_chat.data.at(0).value(QStringLiteral("msg")).toString(),
             QStringLiteral("Оператор: леска распутана"));
    QCOMPARE(_successes, 1);
}

void tst_ProxyPusher::unsubscribeStopsDelivery()
{
    makeProxy(_soketi.port());
    QVERIFY(subscribeScreenChannels());

    _proxy->unsubscribeChannel(QStringLiteral("fishing"), ProxyPusher::PUSHER_MSG, _receiver.get());
    // The channel leaves the map at once, without waiting for an answer from the service.
    QVERIFY(!_proxy->channels().contains(QStringLiteral("fishing")));
    // A name that was never subscribed changes nothing.
    _proxy->unsubscribeChannel(QStringLiteral("rod99"), ProxyPusher::PUSHER_CHANGE_STATE,
                               _receiver.get());
    QCOMPARE(_proxy->channels().size(), 1);

    // Sent before the rod12 event, so that once the latter is handled a wrongly delivered message
    // would be expected in _chat already.
    QCOMPARE(_soketi.trigger(QStringLiteral("fishing"), QStringLiteral("msg"),
                             QStringLiteral("{\"msg\":\"nobody listens\"}")),
             200);
    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("change_status"),
                             QStringLiteral("{}")),
             200);
    QTRY_COMPARE(_status.data.size(), 1);
    QCOMPARE(_chat.data.size(), 0);
}

void tst_ProxyPusher::destroyedProxyHearsNothing()
{
    makeProxy(_soketi.port());
    QVERIFY(subscribeScreenChannels());
    _proxy->destroy();
    // Destroying twice must be harmless, and neither call may count as a failure, as the counters
    // at the end confirm.
    _proxy->destroy();
    QVERIFY(_proxy->channels().isEmpty());
    // Subscribing afterwards makes nothing either.
    _proxy->subscribeChannel(QStringLiteral("fishing"), ProxyPusher::PUSHER_MSG, _receiver.get(),
                             _chat.handler());
    QVERIFY(_proxy->channels().isEmpty());

    // A second connection on the same channels hears what the first would have.
    Handled witness;
    // Both this flag and the witness are declared before the second proxy, whose callbacks point
    // at them, so they outlive it.
    bool up = false;
    ProxyPusher other([&](const QString&) { up = true; }, {}, options(_soketi.port()));
    QTRY_VERIFY_WITH_TIMEOUT(up, 10000);
    other.subscribeChannel(QStringLiteral("rod12"), ProxyPusher::PUSHER_CHANGE_STATE,
                           _receiver.get(), witness.handler());
    QTRY_VERIFY_WITH_TIMEOUT(other.channels().value(QStringLiteral("rod12")) &&
                                 other.channels().value(QStringLiteral("rod12"))->isSubscribed(),
                             10000);
    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("change_status"),
                             QStringLiteral("{}")),
             200);
    QTRY_COMPARE(witness.data.size(), 1);
    QCOMPARE(_status.data.size(), 0);
    QCOMPARE(_successes, 1);
    QCOMPARE(_failures, 0);
}

void tst_ProxyPusher::closedPortReportsFailure()
{
    makeProxy(peers::freePort());
    QTRY_COMPARE_WITH_TIMEOUT(_failures, 1, 10000);
    // The client keeps trying quietly: two more attempts, still one report.
    auto* client = _proxy->findChild<PusherClient*>();
    QVERIFY(client);
    // Set up after the first failure was reported, so it counts only the retries scheduled from
    // here on.
    QSignalSpy attempts(client, &PusherClient::reconnectScheduled);
    QTRY_VERIFY_WITH_TIMEOUT(attempts.count() >= 2, 15000);
    QCOMPARE(_failures, 1);
    QCOMPARE(_successes, 0);
}

void tst_ProxyPusher::unknownKeyIsRefusedForGood()
{
    makeProxy(_soketi.port(), peers::randomHex(20));
    QTRY_COMPARE_WITH_TIMEOUT(_failures, 1, 10000);
    // For good: nothing is tried again, so nothing more can be reported.
    auto* client = _proxy->findChild<PusherClient*>();
    QVERIFY(client);
    // This state separates a refusal from a closed port: there the client goes on scheduling
    // attempts, here it has given up.
    QCOMPARE(client->state(), PusherClient::State::Failed);
    QCOMPARE(_failures, 1);
    QCOMPARE(_successes, 0);
}

void tst_ProxyPusher::restartedServiceIsRejoined()
{
    makeProxy(_soketi.port());
    // Both spies start before any subscription, so they would also catch a first subscription
    // wrongly announced as a return.
    QSignalSpy told(_proxy.get(), &ProxyPusher::resubscribed);
    QSignalSpy listening(_proxy.get(), &ProxyPusher::listening);
    // Whoever hears of the loss finds the channels deaf already.
    bool deafWhenLost = false;
    connect(_proxy.get(), &ProxyPusher::connectionLost, _receiver.get(), [this, &deafWhenLost] {
        // Evaluated while the signal is being delivered, because the channels may be heard again
        // by the time the test looks.
        deafWhenLost = !_proxy->isListening(QStringLiteral("rod12")) &&
                       !_proxy->isListening(QStringLiteral("fishing"));
    });
    QVERIFY(subscribeScreenChannels());
    // The first subscription is no return, but the channels are heard.
    QVERIFY(told.isEmpty());
    QCOMPARE(listening.size(), 2);
    QVERIFY(_proxy->isListening(QStringLiteral("rod12")));
    QVERIFY(!_proxy->isListening(QStringLiteral("rod99")));
    // Watches the channel object that exists before the restart, so the wait below succeeds only
    // if that same object is subscribed again.
    QSignalSpy resubscribed(_proxy->channels().value(QStringLiteral("rod12")),
                            &PusherChannel::subscribed);

    // The proxy was given its port once, so it can rejoin only if the service comes back on the
    // same one.
    QVERIFY2(_soketi.restart(), qPrintable(_soketi.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(resubscribed.count() >= 1, 20000);
    QVERIFY(waitSubscribed(QStringLiteral("fishing")));
    // The owner hears of each channel's return once: what was pushed while it
    // was away must be asked for.
    QTRY_COMPARE(told.size(), 2);
    // The channels may return in either order, hence the sorting before the comparison.
    QStringList back{told.at(0).at(0).toString(), told.at(1).at(0).toString()};
    back.sort();
    QCOMPARE(back, QStringList({QStringLiteral("fishing"), QStringLiteral("rod12")}));
    QVERIFY(deafWhenLost);
    // Two from the first subscriptions and two from the returns, whereas the resubscribed signal
    // came for the returns alone.
    QCOMPARE(listening.size(), 4);
    QVERIFY(_proxy->isListening(QStringLiteral("rod12")));

    // Nothing was subscribed again by the test, so these events arrive only if the original
    // handlers survived the restart.
    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("change_status"),
                             QStringLiteral("{}")),
             200);
    QCOMPARE(_soketi.trigger(QStringLiteral("fishing"), QStringLiteral("msg"),
                             QStringLiteral("{\"msg\":\"снова здесь\"}")),
             200);
    QTRY_COMPARE(_chat.data.size(), 1);
    QCOMPARE(_status.data.size(), 1);
    // The screen saw one connection that stayed up.
    QCOMPARE(_successes, 1);
    QCOMPARE(_failures, 0);
}

// Opened at sign-in, taken by the fishing screen: the screen hears it is
// established once, from the event loop, and its channels work; one prepared
// for another service is not handed over.
void tst_ProxyPusher::aConnectionPreparedAtSignInIsTheScreens()
{
    ProxyPusher::prepare(options(_soketi.port()));
    // Another service's address: nothing to take.
    QVERIFY(!ProxyPusher::takePrepared(options(quint16(_soketi.port() + 1))));
    // Prepared anew, so the steps below do not depend on what the mismatched request did with the
    // first connection.
    ProxyPusher::prepare(options(_soketi.port()));
    // Asked again with the same address: the same connection.
    ProxyPusher::prepare(options(_soketi.port()));
    std::unique_ptr<ProxyPusher> taken(ProxyPusher::takePrepared(options(_soketi.port())));
    QVERIFY(taken);
    // A prepared connection can be taken only once; the caller owns it from then on.
    QVERIFY(!ProxyPusher::takePrepared(options(_soketi.port())));
    QTRY_VERIFY_WITH_TIMEOUT(taken->isEstablished(), 10000);

    int told = 0;
    int failed = 0;
    // An empty socket id adds 100, so a total of 1 proves one call with a real id: two good calls
    // would give 2, a single empty one 100.
    taken->adopt([&told](const QString& socketId) { told += socketId.isEmpty() ? 100 : 1; },
                 [&failed](const QString&) { ++failed; });
    // The connection is already established, yet adopt() must not call back before it returns; the
    // callback comes once the event loop runs.
    QCOMPARE(told, 0);
    QTRY_COMPARE(told, 1);
    Handled status;
    taken->subscribeChannel(QStringLiteral("rod12"), ProxyPusher::PUSHER_CHANGE_STATE,
                            _receiver.get(), status.handler());
    QTRY_VERIFY_WITH_TIMEOUT(taken->isListening(QStringLiteral("rod12")), 10000);
    QCOMPARE(_soketi.trigger(QStringLiteral("rod12"), QStringLiteral("change_status"),
                             QStringLiteral("{}")),
             200);
    QTRY_COMPARE(status.data.size(), 1);
    QCOMPARE(told, 1);
    QCOMPARE(failed, 0);
    // The counters and the Handled were declared after the proxy and so die before it; destroying
    // it here ends delivery while they still exist.
    taken->destroy();
}

// Runs on a QCoreApplication: the tests need an event loop for sockets and timers but no display.
QTEST_GUILESS_MAIN(tst_ProxyPusher)
#include "tst_proxypusher.moc"
