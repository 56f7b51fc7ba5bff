// The Pusher-protocol client against a small WebSocket server in the test, for
// what a real realtime service cannot be made to do on demand: pings, silence,
// each close-code range, malformed frames.
#include "platform/pusher/PusherChannel.h"
#include "platform/pusher/PusherClient.h"
#include "support/EventOrder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

namespace {

const QString KEY = QStringLiteral("0123456789abcdef0123");
const QString ORIGIN = QStringLiteral("http://127.0.0.1:8080");
// The wait doubles from one failed attempt to the next up to the cap: 300, 600, 1200, then 1200
// again.
constexpr int RECONNECT_MS = 300;
constexpr int MAX_RECONNECT_MS = 1200;

// Compact form puts the message on one line, as a text frame or as the text of a nested "data"
// field.
QString frame(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// "data" is a text that itself holds JSON, so it is encoded twice on the wire. Taking it as plain
// text lets a test put broken JSON inside a sound outer frame.
QString channelEvent(const QString& channel, const QString& event, const QString& dataText)
{
    return frame({{QStringLiteral("event"), event},
                  {QStringLiteral("channel"), channel},
                  {QStringLiteral("data"), dataText}});
}

// One side of the protocol, as a realtime service would speak it.
class PusherServer : public QObject
{
public:
    // What the server saw of one client connection. Records stay after the close, so index 0
    // remains the first connection and a reconnect appears as index 1.
    struct Connection
    {
        // Owned by the PusherServer, which deletes it in its destructor.
        QWebSocket* socket = nullptr;
        QList<QJsonObject> received;
        bool closed = false;
    };

    // Port 0 lets the system pick a free one, which port() then tells; a fixed number brings a
    // server back where an earlier one stood. If listening fails, port() is 0.
    explicit PusherServer(quint16 port = 0)
        : _server(QStringLiteral("test"), QWebSocketServer::NonSecureMode)
    {
        _server.listen(QHostAddress::LocalHost, port);
        connect(&_server, &QWebSocketServer::newConnection, this, &PusherServer::onNewConnection);
    }

    ~PusherServer() override
    {
        // The sockets report their close while they go; the records must still be there.
        for (auto& c : _connections) {
            // Cuts the lambdas that write into c before the socket closes. Deleting the sockets
            // here matters too: left to QObject's child clean-up, they would outlive _connections,
            // which goes first as a member.
            c->socket->disconnect(this);
            delete c->socket;
        }
    }

    quint16 port() const { return _server.serverPort(); }
    int count() const { return int(_connections.size()); }
    // The reference stays good while further connections arrive, because the vector holds pointers
    // and the records themselves do not move.
    Connection& at(int i) { return *_connections.at(i); }

    // Counts connections ever accepted, closed ones included, so waiting for 2 means waiting for a
    // first reconnect. Waiting runs the event loop, which server and client share in this one
    // thread.
    bool waitForConnections(int n, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return count() >= n; }, timeoutMs);
    }

    // Sends the protocol's first message, with the data as nested JSON text. The activity timeout
    // is in seconds, unlike the client's own options; connection 0 gets the socket id "123.0".
    void establish(int i, int activityTimeoutSeconds = 120)
    {
        const QJsonObject data{{QStringLiteral("socket_id"), QStringLiteral("123.%1").arg(i)},
                               {QStringLiteral("activity_timeout"), activityTimeoutSeconds}};
        send(i, frame({{QStringLiteral("event"), QStringLiteral("pusher:connection_established")},
                       {QStringLiteral("data"), frame(data)}}));
    }

    void send(int i, const QString& text) { at(i).socket->sendTextMessage(text); }

    // A ping to connection i and the client's pong back: the client has read
    // and handled everything sent before the ping, and what it sent in answer
    // is here before the pong.
    bool roundTrip(int i, int timeoutMs = 5000)
    {
        // The spy has to exist before the ping goes out, or there would be nothing to record the
        // pong.
        QSignalSpy pong(at(i).socket, &QWebSocket::pong);
        at(i).socket->ping();
        return pong.wait(timeoutMs);
    }

    // Waits for a message with that event (and channel, if given) on connection i.
    bool waitFor(int i, const QString& event, const QString& channel = {}, int timeoutMs = 5000)
    {
        // The whole history is searched, so a message that came before the call satisfies it at
        // once. To wait for a new one of the same kind, clear received first.
        return QTest::qWaitFor([&] { return has(i, event, channel); }, timeoutMs);
    }

    bool has(int i, const QString& event, const QString& channel = {})
    {
        // Lets waitFor() start before the connection exists: it counts as not yet received, where
        // at() would throw.
        if (i >= count())
            return false;
        for (const QJsonObject& m : at(i).received) {
            if (m.value(QStringLiteral("event")).toString() != event)
                continue;
            // A client message names its channel inside "data", while the server's frames carry it
            // at the top level. Where "data" is no object, the name is empty and matches only a
            // search without a channel.
            const QString name = m.value(QStringLiteral("data"))
                                     .toObject()
                                     .value(QStringLiteral("channel"))
                                     .toString();
            if (channel.isEmpty() || name == channel)
                return true;
        }
        return false;
    }

    // Confirms the subscription once the client has asked for it.
    bool confirm(int i, const QString& channel)
    {
        // Waiting for the request keeps the protocol's order. A true result means the confirmation
        // was sent, not that the client has handled it, so callers go on to wait for
        // isSubscribed() where it matters.
        if (!waitFor(i, QStringLiteral("pusher:subscribe"), channel))
            return false;
        send(i, frame({{QStringLiteral("event"),
                        QStringLiteral("pusher_internal:subscription_succeeded")},
                       {QStringLiteral("channel"), channel},
                       {QStringLiteral("data"), QStringLiteral("{}")}}));
        return true;
    }

private:
    void onNewConnection()
    {
        // One signal may stand for several waiting sockets, so the queue is emptied.
        while (QWebSocket* socket = _server.nextPendingConnection()) {
            // Takes the socket over from the QWebSocketServer, which would otherwise delete it as
            // its own child.
            socket->setParent(this);
            auto connection = std::make_unique<Connection>();
            connection->socket = socket;
            // The lambdas keep this plain pointer; it stays valid after the move below, since the
            // record is on the heap and just its owner changes.
            Connection* c = connection.get();
            connect(socket, &QWebSocket::textMessageReceived, this, [c](const QString& text) {
                c->received.append(QJsonDocument::fromJson(text.toUtf8()).object());
            });
            // Set for a close from either side, which lets a test see that the client gave up a
            // socket the server still held open.
            connect(socket, &QWebSocket::disconnected, this, [c] { c->closed = true; });
            _connections.push_back(std::move(connection));
        }
    }

    QWebSocketServer _server;
    std::vector<std::unique_ptr<Connection>> _connections;
};

// Payloads in order of arrival. The handler from bindMessages() keeps a plain pointer here, so the
// object must be alive whenever events are being handled.
struct Received
{
    QList<QJsonObject> data;
};

} // namespace

// Runs a real client against PusherServer on the loopback address. The fixture holds a fresh
// server, client, receiver and set of spies for each row; tests queue subscriptions, open the
// client, and then play the service's part by hand. To show that something did not happen, they
// send a later message or a ping as a fence and look once it has come through. The spies in the
// fixture watch the client made in init(), so a test that puts another client in its place needs
// spies of its own.
class tst_PusherClient : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again for every data row, so no connection
    // state passes from one row to the next.
    void init();
    void cleanup();

    void handshakeNamesKeyProtocolClientAndOrigin();
    void subscriptionsWaitForTheConnection();
    void eventsReachTheHandlersBoundForThem_data();
    void eventsReachTheHandlersBoundForThem();
    void serverPingIsAnsweredWithPong();
    void silenceLeadsToOurPing();
    void unansweredPingCountsAsDrop();
    void closerWatchFindsASilentConnectionSooner();
    void openSocketNeverEstablishedIsGivenUp_data();
    void openSocketNeverEstablishedIsGivenUp();
    void closeCodes_data();
    void closeCodes();
    void backOffGrowsUpToItsCapUntilTheServiceIsBack();
    void malformedFramesAreDropped_data();
    void malformedFramesAreDropped();
    void protocolErrorIsReportedAndConnectionKept();
    void unsubscribeTellsTheServerAndStopsDelivery();
    void destroyedReceiverIsUnbound();
    void handlerMayDestroyTheClient();

private:
    PusherOptions options(quint16 port) const;
    // Opens the client, establishes connection 0 and confirms the channel.
    bool connectAndSubscribe(const QString& channel, int activityTimeoutSeconds = 120);
    void bindMessages(const QString& channel, const QString& event, Received* into);

    std::unique_ptr<PusherServer> _server;
    std::unique_ptr<PusherClient> _client;
    // Context object of the bound handlers: a binding lives no longer than its receiver.
    std::unique_ptr<QObject> _receiver;
    std::unique_ptr<QSignalSpy> _connected;
    std::unique_ptr<QSignalSpy> _failed;
    std::unique_ptr<QSignalSpy> _disconnected;
    std::unique_ptr<QSignalSpy> _reconnects;
};

// Short waits, so an outage plays out within a test. The wait for the establishing message is left
// at its default here; the test about it sets its own.
PusherOptions tst_PusherClient::options(quint16 port) const
{
    PusherOptions o;
    o.key = KEY;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.origin = ORIGIN;
    o.connectTimeoutMs = 3000;
    // How long a ping may stay unanswered: the connection is given up 300 ms after it.
    o.pongTimeoutMs = 300;
    o.reconnectDelayMs = RECONNECT_MS;
    o.maxReconnectDelayMs = MAX_RECONNECT_MS;
    return o;
}

void tst_PusherClient::init()
{
    _server = std::make_unique<PusherServer>();
    // A port of 0 means the server is not listening, and every later wait would just time out.
    QVERIFY(_server->port() != 0);
    _client = std::make_unique<PusherClient>(options(_server->port()));
    _receiver = std::make_unique<QObject>();
    // Spies are attached before open(), so the first signal is not missed.
    _connected = std::make_unique<QSignalSpy>(_client.get(), &PusherClient::connected);
    _failed = std::make_unique<QSignalSpy>(_client.get(), &PusherClient::connectionFailed);
    _disconnected = std::make_unique<QSignalSpy>(_client.get(), &PusherClient::disconnected);
    _reconnects = std::make_unique<QSignalSpy>(_client.get(), &PusherClient::reconnectScheduled);
}

// The order matters. Spies go before the client they watch, and the client before the server, so
// taking the server down is not met as an outage that starts a reconnect. Resetting a pointer that
// a test has already emptied does nothing.
void tst_PusherClient::cleanup()
{
    _connected.reset();
    _failed.reset();
    _disconnected.reset();
    _reconnects.reset();
    _client.reset();
    _receiver.reset();
    _server.reset();
}

// Returns a bool because QVERIFY leaves a function with a plain return, which works in void
// functions only; callers wrap the call in QVERIFY.
bool tst_PusherClient::connectAndSubscribe(const QString& channel, int activityTimeoutSeconds)
{
    // Harmless for a channel that already has handlers: subscribing again gives back the same
    // channel object with its bindings.
    _client->subscribe(channel);
    _client->open();
    if (!_server->waitForConnections(1))
        return false;
    _server->establish(0, activityTimeoutSeconds);
    if (!_server->confirm(0, channel))
        return false;
    // confirm() has merely sent the confirmation; a test that went on now could act before the
    // client has read it.
    return QTest::qWaitFor([&] { return _client->channel(channel)->isSubscribed(); }, 5000);
}

void tst_PusherClient::bindMessages(const QString& channel, const QString& event, Received* into)
{
    // The receiver is the context of the binding, and the data arrives as an object whether it was
    // sent as one or as text.
    _client->subscribe(channel)->bind(event, _receiver.get(),
                                      [into](const QJsonObject& data) { into->data.append(data); });
}

void tst_PusherClient::handshakeNamesKeyProtocolClientAndOrigin()
{
    _client->open();
    QVERIFY(_server->waitForConnections(1));
    QWebSocket* socket = _server->at(0).socket;
    // The key is part of the path, as in /app/<key>, while protocol, client and version travel in
    // the query.
    QCOMPARE(socket->requestUrl().path(), QStringLiteral("/app/") + KEY);
    const QUrlQuery query(socket->requestUrl());
    QCOMPARE(query.queryItemValue(QStringLiteral("protocol")), QStringLiteral("5"));
    QCOMPARE(query.queryItemValue(QStringLiteral("client")), QStringLiteral("vessara"));
    QCOMPARE(query.queryItemValue(QStringLiteral("version")), QStringLiteral(VESSARA_VERSION));
    QCOMPARE(socket->origin(), ORIGIN);
    QCOMPARE(socket->requestUrl().scheme(), QStringLiteral("ws"));
    // This client is never opened; its URL alone shows that encryption switches the scheme from ws
    // to wss.
    PusherOptions encrypted = options(443);
    encrypted.encrypted = true;
    QCOMPARE(PusherClient(encrypted).url().scheme(), QStringLiteral("wss"));

    // Open but not yet established: nobody is told of a connection.
    QVERIFY(_server->roundTrip(0));
    // After the round trip the client has had its chance to report, so the zero means something.
    QCOMPARE(_connected->count(), 0);
    _server->establish(0);
    QTRY_COMPARE(_connected->count(), 1);
    // The signal's first argument is the socket id from establish(0).
    QCOMPARE(_connected->at(0).at(0).toString(), QStringLiteral("123.0"));
    QCOMPARE(_client->state(), PusherClient::State::Connected);
    QCOMPARE(_failed->count(), 0);
}

void tst_PusherClient::subscriptionsWaitForTheConnection()
{
    PusherChannel* fishing = _client->subscribe(QStringLiteral("fishing"));
    QVERIFY(fishing);
    // Attached before open(), so the one signal expected further down cannot slip by.
    QSignalSpy subscribed(fishing, &PusherChannel::subscribed);
    _client->open();
    QVERIFY(_server->waitForConnections(1));
    QVERIFY(_server->roundTrip(0));
    // The ping answered above is the fence: a subscription sent too early would have arrived
    // before its pong.
    QVERIFY(!_server->has(0, QStringLiteral("pusher:subscribe")));

    _server->establish(0);
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:subscribe"), QStringLiteral("fishing")));
    // The request has gone out, but the channel counts as subscribed only after the server's
    // confirmation.
    QVERIFY(!fishing->isSubscribed());
    QVERIFY(_server->confirm(0, QStringLiteral("fishing")));
    QTRY_COMPARE(subscribed.count(), 1);
    QVERIFY(fishing->isSubscribed());

    // Once connected, a subscription goes out at once, and only once.
    QVERIFY(_client->subscribe(QStringLiteral("rod12")));
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:subscribe"), QStringLiteral("rod12")));
    // A second call hands back the existing channel rather than making another.
    QCOMPARE(_client->subscribe(QStringLiteral("rod12")),
             _client->channel(QStringLiteral("rod12")));
    // Brings in a duplicate request, if there were one, before the count is taken.
    QVERIFY(_server->roundTrip(0));
    int subscribes = 0;
    for (const QJsonObject& m : _server->at(0).received)
        subscribes +=
            m.value(QStringLiteral("event")).toString() == QLatin1String("pusher:subscribe");
    // One for "fishing" and one for "rod12"; the repeated call for "rod12" added none.
    QCOMPARE(subscribes, 2);

    // Names the protocol does not allow for a public channel.
    QVERIFY(!_client->subscribe(QString()));
    // Refused with a null channel, so nothing is sent: "private-" marks a channel that needs
    // authorisation.
    QVERIFY(!_client->subscribe(QStringLiteral("private-rod12")));
    QVERIFY(!_client->subscribe(QStringLiteral("rod 12")));
    // 201 letters, to go past the length limit; the characters themselves are allowed.
    QVERIFY(!_client->subscribe(QString(201, QLatin1Char('a'))));
}

// The same payload may come as a JSON text or as a plain object, and handlers must not notice the
// difference. The first row also carries markup and Cyrillic, which have to arrive unchanged.
void tst_PusherClient::eventsReachTheHandlersBoundForThem_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expectedMsg");

    QTest::newRow("data as JSON text")
        << channelEvent(QStringLiteral("fishing"), QStringLiteral("msg"),
                        QStringLiteral("{\"msg\":\"<b>Hi</b> всем\"}"))
        << QStringLiteral("<b>Hi</b> всем");
    QTest::newRow("data as object")
        << frame({{QStringLiteral("event"), QStringLiteral("msg")},
                  {QStringLiteral("channel"), QStringLiteral("fishing")},
                  {QStringLiteral("data"),
                   QJsonObject{{QStringLiteral("msg"), QStringLiteral("obj")}}}})
        << QStringLiteral("obj");
}

void tst_PusherClient::eventsReachTheHandlersBoundForThem()
{
    QFETCH(QString, message);
    QFETCH(QString, expectedMsg);

    Received fishingMsg, rodStatus, rodMsg;
    bindMessages(QStringLiteral("fishing"), QStringLiteral("msg"), &fishingMsg);
    bindMessages(QStringLiteral("rod12"), QStringLiteral("change_status"), &rodStatus);
    bindMessages(QStringLiteral("rod12"), QStringLiteral("msg"), &rodMsg);
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    // connectAndSubscribe() confirms just the one channel it is given; "rod12" was requested along
    // with it through its bindings.
    QVERIFY(_server->confirm(0, QStringLiteral("rod12")));

    _server->send(0, message);
    // Also serves as the fence: messages on one connection keep their order, so once this one is
    // delivered the one before has been handled.
    _server->send(
        0, channelEvent(QStringLiteral("rod12"), QStringLiteral("change_status"), QString()));
    QTRY_COMPARE(rodStatus.data.size(), 1);
    QCOMPARE(fishingMsg.data.size(), 1);
    QCOMPARE(fishingMsg.data.at(0).value(QStringLiteral("msg")).toString(), expectedMsg);
    // The event name alone is not enough: "msg" on "fishing" must not reach the "msg" handler of
    // "rod12".
    QCOMPARE(rodMsg.data.size(), 0);
    // An empty data text is delivered as an empty object. It differs from a frame with no "data"
    // at all, which is dropped.
    QVERIFY(rodStatus.data.at(0).isEmpty());
}

void tst_PusherClient::serverPingIsAnsweredWithPong()
{
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    _server->send(0, QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:pong")));
    // Still the first connection: the ping was answered without a reconnect.
    QCOMPARE(_server->count(), 1);
}

void tst_PusherClient::silenceLeadsToOurPing()
{
    // The server announces 1 second, so the client's ping is due well inside the 3-second wait.
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing"), 1));
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:ping"), {}, 3000));
    _server->send(0, QStringLiteral("{\"event\":\"pusher:pong\",\"data\":{}}"));
    // Answered: the connection stays and, after the next silence, pings again.
    _server->at(0).received.clear();
    // The record was cleared, so this has to be a second ping. It also shows the pong was
    // accepted: left unanswered, the first ping would have ended the connection after 300 ms.
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:ping"), {}, 3000));
    QCOMPARE(_server->count(), 1);
    QCOMPARE(_disconnected->count(), 0);
}

void tst_PusherClient::unansweredPingCountsAsDrop()
{
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing"), 1));
    // Timeline: about 1 s of silence, the ping, 300 ms without a pong, then the first reconnect
    // delay of 300 ms. That fits easily into the 5 s allowed below.
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:ping"), {}, 3000));
    // No pong: the client gives the connection up and makes a new one.
    QVERIFY(_server->waitForConnections(2, 5000));
    QCOMPARE(_disconnected->count(), 1);
    _server->establish(1);
    // The client asks for its channels again by itself; the test does not call subscribe() a
    // second time.
    QVERIFY(_server->waitFor(1, QStringLiteral("pusher:subscribe"), QStringLiteral("fishing")));
}

void tst_PusherClient::closerWatchFindsASilentConnectionSooner()
{
    // The server asks for a ping after 120 s of silence; the owner will not
    // wait that long.
    QVERIFY(connectAndSubscribe(QStringLiteral("rod3")));
    // Ping after 400 ms of silence, give up 200 ms later. It is set on a live connection and has
    // to take effect there, not just from the next one on.
    _client->setLivenessCheck(400, 200);
    // 3 seconds is far below the announced 120, so a ping seen here can come only from the closer
    // watch.
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:ping"), {}, 3000));
    QVERIFY(_server->waitForConnections(2, 5000));
    QCOMPARE(_disconnected->count(), 1);
    // It holds for the connections that follow.
    _server->establish(1);
    QVERIFY(_server->confirm(1, QStringLiteral("rod3")));
    // establish(1) announced 120 s once more, and that did not undo the owner's setting.
    QVERIFY(_server->waitFor(1, QStringLiteral("pusher:ping"), {}, 3000));
}

void tst_PusherClient::openSocketNeverEstablishedIsGivenUp_data()
{
    QTest::addColumn<int>("establishMs");
    QTest::addColumn<int>("checkPongMs");

    // The connect timeout stays far beyond the test's waits in both rows: only
    // the wait for the server's first message can end the attempt.
    QTest::newRow("the options' own wait") << 500 << 0;
    // The options would wait 60 s for the first message; the watch's 500 ms has to win for the
    // test to finish in time.
    QTest::newRow("tightened by the owner's watch") << 60000 << 500;
}

// The server accepts the WebSocket and never says "pusher:connection_established":
// no push can come over it, so it is an outage like a refused connection.
void tst_PusherClient::openSocketNeverEstablishedIsGivenUp()
{
    QFETCH(int, establishMs);
    QFETCH(int, checkPongMs);
    PusherOptions o = options(_server->port());
    o.connectTimeoutMs = 60000;
    o.establishTimeoutMs = establishMs;
    // Replaces the client from init(). The fixture's spies were attached to the old one and see
    // nothing of this, hence the local spies.
    _client = std::make_unique<PusherClient>(o);
    QSignalSpy failed(_client.get(), &PusherClient::connectionFailed);
    QSignalSpy reconnects(_client.get(), &PusherClient::reconnectScheduled);
    QSignalSpy connected(_client.get(), &PusherClient::connected);
    // The first row passes 0 and 0, leaving the options' 500 ms to end the wait; the second sets a
    // check with a 500 ms limit.
    _client->setLivenessCheck(checkPongMs > 0 ? 1000 : 0, checkPongMs);
    _client->subscribe(QStringLiteral("rod3"));
    _client->open();

    QVERIFY(_server->waitForConnections(1));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
    // The server never closes this socket, so the close seen here is the client's doing.
    QTRY_VERIFY(_server->at(0).closed);
    // Unavailable means that attempts go on, in contrast to the Failed state after a final close
    // code.
    QCOMPARE(_client->state(), PusherClient::State::Unavailable);
    QTRY_COMPARE(reconnects.count(), 1);
    // Silent again: still one report for the outage, the waits grow.
    QVERIFY(_server->waitForConnections(2, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(reconnects.count(), 2, 5000);
    // 300 ms, then 600: an open socket that is never established does not count as a success and
    // must not reset the back-off.
    QCOMPARE(reconnects.at(1).at(0).toInt(), 2 * reconnects.at(0).at(0).toInt());
    QCOMPARE(failed.count(), 1);

    // A server that does establish is joined at once.
    QVERIFY(_server->waitForConnections(3, 5000));
    // Index 2 is the third attempt. It must be established within its own 500 ms wait, or the
    // client would give this one up as well.
    _server->establish(2);
    QVERIFY(_server->confirm(2, QStringLiteral("rod3")));
    QTRY_VERIFY(_client->channel(QStringLiteral("rod3"))->isSubscribed());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(_client->state(), PusherClient::State::Connected);
}

// The protocol sorts its codes into ranges: 4000 to 4099 is final, 4100 to 4199 means reconnect
// after a wait, 4200 to 4299 reconnect at once. The rows sit on the edges of these ranges, where
// an off-by-one would show, and add codes outside them.
void tst_PusherClient::closeCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reconnects");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("4001 application unknown: never") << 4001 << false << 0;
    QTest::newRow("4099 last of the final range: never") << 4099 << false << 0;
    QTest::newRow("4100 over capacity: after a delay") << 4100 << true << RECONNECT_MS;
    QTest::newRow("4199 last of the back-off range") << 4199 << true << RECONNECT_MS;
    QTest::newRow("4200 generic reconnect: at once") << 4200 << true << 0;
    QTest::newRow("4299 last of the immediate range") << 4299 << true << 0;
    QTest::newRow("4301 other error: back off") << 4301 << true << RECONNECT_MS;
    QTest::newRow("1001 going away: back off") << 1001 << true << RECONNECT_MS;
    // 0 is not a close code here but tells closeCodes() to cut the connection.
    QTest::newRow("connection cut: back off") << 0 << true << RECONNECT_MS;
}

void tst_PusherClient::closeCodes()
{
    QFETCH(int, code);
    QFETCH(bool, reconnects);
    QFETCH(int, delayMs);

    QVERIFY(connectAndSubscribe(QStringLiteral("rod12")));
    QWebSocket* socket = _server->at(0).socket;
    // abort() drops the connection without a closing handshake, so the client learns of the loss
    // but is given no code. That is why the code is compared only in the other rows.
    if (code == 0)
        socket->abort();
    else
        socket->close(QWebSocketProtocol::CloseCode(code), QStringLiteral("test"));

    QTRY_COMPARE(_disconnected->count(), 1);
    if (code != 0)
        QCOMPARE(_disconnected->at(0).at(0).toInt(), code);
    if (!reconnects) {
        // That no reconnect comes can be judged only after a while; three times the longest delay
        // in the table gives a wrong one the time to appear.
        QVERIFY(eventOrder::periodsPassed(RECONNECT_MS, 3));
        QCOMPARE(_reconnects->count(), 0);
        QCOMPARE(_server->count(), 1);
        QCOMPARE(_client->state(), PusherClient::State::Failed);
        // A final code is told as a failure, since the client will not come back by itself. The
        // reconnecting rows expect no such report.
        QCOMPARE(_failed->count(), 1);
        return;
    }
    QTRY_COMPARE(_reconnects->count(), 1);
    // The signal's first argument is the wait in milliseconds before the next attempt; 0 is at
    // once.
    QCOMPARE(_reconnects->at(0).at(0).toInt(), delayMs);
    QVERIFY(_server->waitForConnections(2));
    // Back on its own: the channel is subscribed again, nobody is told of a failure.
    _server->establish(1);
    QVERIFY(_server->confirm(1, QStringLiteral("rod12")));
    QTRY_VERIFY(_client->channel(QStringLiteral("rod12"))->isSubscribed());
    // Once for the first connection and once for the return.
    QCOMPARE(_connected->count(), 2);
    QCOMPARE(_failed->count(), 0);
}

void tst_PusherClient::backOffGrowsUpToItsCapUntilTheServiceIsBack()
{
    // Nobody listens on the port at first.
    const quint16 port = _server->port();
    // The port number is noted first, then the server goes, so attempts on that port are refused
    // until it is needed again.
    _server.reset();
    PusherOptions o = options(port);
    o.reconnectDelayMs = 50;
    o.maxReconnectDelayMs = 200;
    _client = std::make_unique<PusherClient>(o);
    QSignalSpy failed(_client.get(), &PusherClient::connectionFailed);
    QSignalSpy reconnects(_client.get(), &PusherClient::reconnectScheduled);
    QSignalSpy connected(_client.get(), &PusherClient::connected);
    _client->subscribe(QStringLiteral("fishing"));
    _client->open();

    // The fifth report comes after waits of 50 + 100 + 200 + 200 = 550 ms plus the attempts
    // themselves, so 5 s leaves ample room.
    QTRY_VERIFY_WITH_TIMEOUT(reconnects.count() >= 5, 5000);
    QList<int> delays;
    for (int i = 0; i < 5; ++i)
        delays << reconnects.at(i).at(0).toInt();
    // Doubling from 50 gives 100 and 200; the next step would be 400 and is held at the cap of
    // 200.
    QCOMPARE(delays, (QList<int>{50, 100, 200, 200, 200}));
    // One report for the outage, not one per attempt.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(_client->state(), PusherClient::State::Unavailable);

    // Same port as before, so the client's next attempt finds a listener without any change to its
    // options.
    _server = std::make_unique<PusherServer>(port);
    QCOMPARE(_server->port(), port);
    QVERIFY(_server->waitForConnections(1));
    _server->establish(0);
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:subscribe"), QStringLiteral("fishing")));
}

// Every row must leave the "msg" handler uncalled and the connection up. Most are sound apart from
// a single defect, so each points to the one check that has to catch it.
void tst_PusherClient::malformedFramesAreDropped_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("binary");

    const QString fishing = QStringLiteral("fishing");
    const QString msg = QStringLiteral("msg");
    QTest::newRow("not JSON") << QByteArray("{\"event\":\"msg\",") << false;
    QTest::newRow("JSON but no object") << QByteArray("[\"msg\",\"fishing\"]") << false;
    QTest::newRow("no event name")
        << QByteArray("{\"channel\":\"fishing\",\"data\":\"{\\\"msg\\\":\\\"x\\\"}\"}") << false;
    // No "data" field at all, so the frame is dropped.
    QTest::newRow("event without data")
        << QByteArray("{\"event\":\"msg\",\"channel\":\"fishing\"}") << false;
    QTest::newRow("data not JSON")
        << channelEvent(fishing, msg, QStringLiteral("{\"msg\":\"x\"")).toUtf8() << false;
    // The first value is complete and valid; a check that stopped there would let this through.
    QTest::newRow("data of two values")
        << channelEvent(fishing, msg, QStringLiteral("{\"msg\":\"x\"},{}")).toUtf8() << false;
    QTest::newRow("unknown channel")
        << channelEvent(QStringLiteral("rod99"), msg, QStringLiteral("{\"msg\":\"x\"}")).toUtf8()
        << false;
    QTest::newRow("channel not a text")
        << QByteArray("{\"event\":\"msg\",\"channel\":5,\"data\":\"{}\"}") << false;
    // The "pusher:" prefix belongs to the protocol, so such a name is not an event for a channel's
    // handlers, even on a subscribed channel.
    QTest::newRow("protocol event on a channel")
        << channelEvent(fishing, QStringLiteral("pusher:msg"), QStringLiteral("{}")).toUtf8()
        << false;
    // Exactly this content would be delivered as a text frame; the frame type alone rules it out.
    QTest::newRow("binary frame")
        << channelEvent(fishing, msg, QStringLiteral("{\"msg\":\"x\"}")).toUtf8() << true;
    // Well-formed, with 4 MiB of text inside: size is the one reason to drop it.
    const QString huge = QStringLiteral("{\"msg\":\"") +
                         QString(4 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\"}");
    QTest::newRow("several megabytes") << channelEvent(fishing, msg, huge).toUtf8() << false;
}

void tst_PusherClient::malformedFramesAreDropped()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, binary);

    Received received;
    bindMessages(QStringLiteral("fishing"), QStringLiteral("msg"), &received);
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    QWebSocket* socket = _server->at(0).socket;
    if (binary)
        socket->sendBinaryMessage(message);
    else
        socket->sendTextMessage(QString::fromUtf8(message));
    // A valid message sent behind the bad one on the same socket. If it is the first to reach the
    // handler, the bad one was dropped and did not stop what follows.
    _server->send(0, channelEvent(QStringLiteral("fishing"), QStringLiteral("msg"),
                                  QStringLiteral("{\"msg\":\"after\"}")));

    QTRY_COMPARE(received.data.size(), 1);
    QCOMPARE(received.data.at(0).value(QStringLiteral("msg")).toString(), QStringLiteral("after"));
    // The same connection carries on.
    QVERIFY(_server->roundTrip(0));
    // Checked again after the round trip, in case something was delivered late.
    QCOMPARE(received.data.size(), 1);
    QCOMPARE(_server->count(), 1);
    QVERIFY(!_server->at(0).closed);
    QCOMPARE(_disconnected->count(), 0);
    QCOMPARE(_client->state(), PusherClient::State::Connected);
}

void tst_PusherClient::protocolErrorIsReportedAndConnectionKept()
{
    QSignalSpy errors(_client.get(), &PusherClient::errorReceived);
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    // 4100 is the number that, as a close code, would end the connection. Inside an error event it
    // is merely reported.
    _server->send(0, QStringLiteral("{\"event\":\"pusher:error\",\"data\":{\"message\":\"Over "
                                    "capacity\",\"code\":4100}}"));
    // The data comes as text this time, and its null code is reported as 0 while the message still
    // gets through.
    _server->send(0, QStringLiteral("{\"event\":\"pusher:error\",\"data\":\"{\\\"message\\\":"
                                    "\\\"no code\\\",\\\"code\\\":null}\"}"));
    QTRY_COMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).toInt(), 4100);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Over capacity"));
    QCOMPARE(errors.at(1).at(0).toInt(), 0);
    QCOMPARE(errors.at(1).at(1).toString(), QStringLiteral("no code"));
    QCOMPARE(_client->state(), PusherClient::State::Connected);
    QCOMPARE(_disconnected->count(), 0);
}

void tst_PusherClient::unsubscribeTellsTheServerAndStopsDelivery()
{
    Received fishing, rod;
    bindMessages(QStringLiteral("fishing"), QStringLiteral("msg"), &fishing);
    bindMessages(QStringLiteral("rod12"), QStringLiteral("msg"), &rod);
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    QVERIFY(_server->confirm(0, QStringLiteral("rod12")));

    _client->unsubscribe(QStringLiteral("fishing"));
    // The channel is gone at once, without waiting for the server to react, so pointers to it must
    // not be used after unsubscribe().
    QVERIFY(!_client->channel(QStringLiteral("fishing")));
    QVERIFY(_server->waitFor(0, QStringLiteral("pusher:unsubscribe"), QStringLiteral("fishing")));
    // A service may still have messages on the way when it reads the request; these must not reach
    // the old handler.
    _server->send(0, channelEvent(QStringLiteral("fishing"), QStringLiteral("msg"),
                                  QStringLiteral("{\"msg\":\"late\"}")));
    // The fence: it arrives after "late", so once it is delivered, "late" has been dealt with.
    _server->send(0, channelEvent(QStringLiteral("rod12"), QStringLiteral("msg"),
                                  QStringLiteral("{\"msg\":\"fence\"}")));
    QTRY_COMPARE(rod.data.size(), 1);
    QCOMPARE(fishing.data.size(), 0);

    // Not subscribed again after a reconnection either.
    _server->at(0).socket->close(QWebSocketProtocol::CloseCode(4200));
    // Code 4200 asks for a reconnect at once, so no back-off wait comes in between.
    QVERIFY(_server->waitForConnections(2));
    _server->establish(1);
    QVERIFY(_server->waitFor(1, QStringLiteral("pusher:subscribe"), QStringLiteral("rod12")));
    QVERIFY(!_server->has(1, QStringLiteral("pusher:subscribe"), QStringLiteral("fishing")));
}

void tst_PusherClient::destroyedReceiverIsUnbound()
{
    Received received;
    bindMessages(QStringLiteral("fishing"), QStringLiteral("msg"), &received);
    // Held by a plain pointer because the test deletes it in the middle of the connection.
    auto* other = new QObject;
    int otherCalls = 0;
    _client->subscribe(QStringLiteral("fishing"))
        ->bind(QStringLiteral("msg"), other, [&otherCalls](const QJsonObject&) { ++otherCalls; });
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    QCOMPARE(_client->channel(QStringLiteral("fishing"))->bindingCount(), 2);

    delete other;
    // The binding disappears during the deletion itself, with no turn of the event loop needed.
    QCOMPARE(_client->channel(QStringLiteral("fishing"))->bindingCount(), 1);
    _server->send(0, channelEvent(QStringLiteral("fishing"), QStringLiteral("msg"),
                                  QStringLiteral("{\"msg\":\"x\"}")));
    // The surviving handler shows that the event was delivered, which gives the zero below its
    // meaning.
    QTRY_COMPARE(received.data.size(), 1);
    QCOMPARE(otherCalls, 0);
}

void tst_PusherClient::handlerMayDestroyTheClient()
{
    int calls = 0;
    // The handler runs inside the client's own delivery and destroys the client there, so the
    // delivery must not touch the client or channel afterwards. The spies go first, as in
    // cleanup().
    _client->subscribe(QStringLiteral("fishing"))
        ->bind(QStringLiteral("msg"), _receiver.get(), [this, &calls](const QJsonObject&) {
            ++calls;
            _connected.reset();
            _failed.reset();
            _disconnected.reset();
            _reconnects.reset();
            _client.reset();
        });
    // A second handler of the same event must not run on a channel that is gone.
    _client->subscribe(QStringLiteral("fishing"))
        ->bind(QStringLiteral("msg"), _receiver.get(), [&calls](const QJsonObject&) { ++calls; });
    QVERIFY(connectAndSubscribe(QStringLiteral("fishing")));
    _server->send(
        0, channelEvent(QStringLiteral("fishing"), QStringLiteral("msg"), QStringLiteral("{}")));
    // The frame is still on its way when send() returns; this waits until the handler has run.
    QTRY_VERIFY(!_client);
    // Carries out deletions put off with deleteLater(), so objects left over from the client go
    // now, inside the test, and not at some later point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(eventOrder::postedDelivered());
    // Just the first handler ran; the second, bound to the same event on the same channel, was
    // skipped.
    QCOMPARE(calls, 1);
}

// Needs an event loop for sockets and timers but no GUI, so the test also runs where there is no
// display.
QTEST_GUILESS_MAIN(tst_PusherClient)
#include "tst_pusherclient.moc"
