#include "app/socket/SocketControl.h"
#include "config/AppConfig.h"
#include "support/PeerProcess.h"
#include "support/StallingRodServer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>

#include <memory>

namespace {

const QString ticket = QStringLiteral("00112233445566778899AABBCCDDEEFF");

// The packet as the rod-control server must see it, written out by hand.
QByteArray wire(quint8 dev, const char* ticketHex, quint8 cmd)
{
    return QByteArray(1, char(dev)) + QByteArray::fromHex(ticketHex) + QByteArray(1, char(cmd));
}

} // namespace

// SocketControl against a real TCP server on loopback, standing in for the
// rod-control server.
class tst_socketcontrol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void opensAndReportsOpen();
    void serverReceivesExactlyThePackets();
    void emptyListWritesNothing();
    void onlyTheFirstCodeIsSent();
    void noWritesWhileNotConnected();
    void serverClosingReportsClose();
    void closeReportsCloseOnce();
    void refusedPortReportsMessageInfo();
    void closeOnNeverOpenedDispatchesNothing();
    void closeWhileConnectingGivesUpSilently();
    void bytesFromServerChangeNothing();
    void connectionReset_data();
    void connectionReset();
    void aServerThatStopsReadingGetsNoQueue();
    void aHeldArrowAgainstAFullWindowKeepsNoOldCommand();
    void aStalledConnectionIsGivenUp();
    void theUserTimeoutFollowsTheRoundTrip_data();
    void theUserTimeoutFollowsTheRoundTrip();

private:
    // Connects and waits until both ends see the connection.
    QTcpSocket* open();
    // Waits for n bytes at the server's end and takes them.
    QByteArray receive(int n);

    std::unique_ptr<QTcpServer> _server;
    std::unique_ptr<SocketControl> _socket;
    QPointer<QTcpSocket> _peer;
    std::unique_ptr<QSignalSpy> _open;
    std::unique_ptr<QSignalSpy> _close;
    std::unique_ptr<QSignalSpy> _info;
};

void tst_socketcontrol::init()
{
    _server = std::make_unique<QTcpServer>();
    QVERIFY(_server->listen(QHostAddress::LocalHost, 0));
    _socket = std::make_unique<SocketControl>(QStringLiteral("127.0.0.1"), _server->serverPort(),
                                              QStringLiteral("127.0.0.1"));
    _open = std::make_unique<QSignalSpy>(_socket.get(), &SocketControl::socketOpen);
    _close = std::make_unique<QSignalSpy>(_socket.get(), &SocketControl::socketClose);
    _info = std::make_unique<QSignalSpy>(_socket.get(), &SocketControl::messageInfo);
}

void tst_socketcontrol::cleanup()
{
    _open.reset();
    _close.reset();
    _info.reset();
    _socket.reset();
    _server.reset();
}

QTcpSocket* tst_socketcontrol::open()
{
    _socket->connect();
    if (!_open->wait(5000) ||
        !(_server->hasPendingConnections() || _server->waitForNewConnection(5000)))
        return nullptr;
    _peer = _server->nextPendingConnection();
    return _peer;
}

QByteArray tst_socketcontrol::receive(int n)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (_peer && got.size() < n && clock.elapsed() < 5000) {
        got += _peer->read(n - got.size());
        if (got.size() < n)
            _peer->waitForReadyRead(50);
    }
    return got;
}

void tst_socketcontrol::opensAndReportsOpen()
{
    QVERIFY(!_socket->connected);
    QVERIFY(open());
    QCOMPARE(_open->count(), 1);
    QVERIFY(_socket->connected);
    QCOMPARE(_close->count(), 0);
    QCOMPARE(_info->count(), 0);
    QCOMPARE(_socket->connectTimeout(), 90000);
    QCOMPARE(SocketControl::SOCKET_OPEN, QStringLiteral("SocketOpen"));
    QCOMPARE(SocketControl::SOCKET_CLOSE, QStringLiteral("SocketClose"));
}

void tst_socketcontrol::serverReceivesExactlyThePackets()
{
    QVERIFY(open());
    QVERIFY(_socket->writeByteToSocket({AppConfig::STATUS}, ticket, 4));
    QVERIFY(_socket->writeByteToSocket({AppConfig::MOVE_N}, ticket, 4));
    QVERIFY(_socket->writeByteToSocket({AppConfig::MOVE_NW}, ticket, 4));
    QVERIFY(_socket->writeByteToSocket({AppConfig::PULL}, ticket.toLower(), 260));
    const QByteArray expected = wire(4, "00112233445566778899aabbccddeeff", 0) +
                                wire(4, "00112233445566778899aabbccddeeff", 1) +
                                wire(4, "00112233445566778899aabbccddeeff", 8) +
                                wire(4, "00112233445566778899aabbccddeeff", 9);
    QCOMPARE(receive(expected.size()).toHex(), expected.toHex());
}

void tst_socketcontrol::emptyListWritesNothing()
{
    QVERIFY(open());
    QVERIFY(!_socket->writeByteToSocket({}, ticket, 4));
    // A marker packet after it: whatever arrives first would be the empty one's.
    QVERIFY(_socket->writeByteToSocket({AppConfig::MOVE_E}, ticket, 4));
    QCOMPARE(receive(18).toHex(), wire(4, "00112233445566778899aabbccddeeff", 3).toHex());
    QVERIFY(!_peer->waitForReadyRead(100));
}

void tst_socketcontrol::onlyTheFirstCodeIsSent()
{
    QVERIFY(open());
    QVERIFY(_socket->writeByteToSocket({AppConfig::MOVE_N, AppConfig::MOVE_S}, ticket, 4));
    QVERIFY(_socket->writeByteToSocket({AppConfig::RELEASE}, ticket, 4));
    const QByteArray expected = wire(4, "00112233445566778899aabbccddeeff", 1) +
                                wire(4, "00112233445566778899aabbccddeeff", 10);
    QCOMPARE(receive(expected.size()).toHex(), expected.toHex());
    QVERIFY(!_peer->waitForReadyRead(100));
}

void tst_socketcontrol::noWritesWhileNotConnected()
{
    QVERIFY(!_socket->writeByteToSocket({AppConfig::MOVE_N}, ticket, 4));
    QVERIFY(open());
    _socket->close();
    QVERIFY(!_socket->writeByteToSocket({AppConfig::MOVE_N}, ticket, 4));
    // The server sees the end of the connection and not a single byte.
    QTRY_COMPARE(_peer->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(_peer->bytesAvailable(), 0);
}

void tst_socketcontrol::serverClosingReportsClose()
{
    QVERIFY(open());
    _peer->disconnectFromHost();
    QVERIFY(_close->wait(5000));
    QVERIFY(!_socket->connected);
    QCOMPARE(_info->count(), 0);
    QVERIFY(!_socket->writeByteToSocket({AppConfig::MOVE_N}, ticket, 4));
    // The owner closes it as it stops fishing: no second report, not even a
    // queued one.
    _socket->close();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_close->count(), 1);
}

void tst_socketcontrol::closeReportsCloseOnce()
{
    QVERIFY(open());
    _socket->close();
    QCOMPARE(_close->count(), 1);
    QVERIFY(!_socket->connected);
    _socket->close();
    QTRY_COMPARE(_peer->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(_close->count(), 1);
    // A closed socket is not reused.
    _socket->connect();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_open->count(), 1);
}

void tst_socketcontrol::refusedPortReportsMessageInfo()
{
    SocketControl refused(QStringLiteral("127.0.0.1"), peers::freePort(),
                          QStringLiteral("127.0.0.1"));
    QSignalSpy info(&refused, &SocketControl::messageInfo);
    QSignalSpy close(&refused, &SocketControl::socketClose);
    QSignalSpy open(&refused, &SocketControl::socketOpen);
    refused.connect();
    QVERIFY(info.wait(5000));
    QCOMPARE(info.count(), 1);
    const auto event = info.at(0).at(0).value<ErrorInfoEvent>();
    QCOMPARE(event.type, QStringLiteral("MessageInfo"));
    QCOMPARE(event.msg, QStringLiteral("Ошибка открытия сокета"));
    QVERIFY(!refused.connected);
    QVERIFY(!refused.writeByteToSocket({AppConfig::MOVE_N}, ticket, 4));
    refused.close();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(close.count(), 0);
    QCOMPARE(open.count(), 0);
}

void tst_socketcontrol::closeOnNeverOpenedDispatchesNothing()
{
    _socket->close();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_open->count(), 0);
    QCOMPARE(_close->count(), 0);
    QCOMPARE(_info->count(), 0);
    QVERIFY(!_socket->connected);
}

void tst_socketcontrol::closeWhileConnectingGivesUpSilently()
{
    // Fishing stopped before the socket opened: it must not open later and
    // bring the controls back.
    _socket->connect();
    _socket->close();
    QVERIFY(_server->waitForNewConnection(2000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_open->count(), 0);
    QCOMPARE(_close->count(), 0);
    QCOMPARE(_info->count(), 0);
    QVERIFY(!_socket->connected);
}

void tst_socketcontrol::bytesFromServerChangeNothing()
{
    QVERIFY(open());
    QByteArray noise(64 * 1024, '\xff');
    for (int i = 0; i < noise.size(); i += 7)
        noise[i] = char(i);
    _peer->write(noise);
    QTRY_COMPARE(_peer->bytesToWrite(), 0);
    // A packet each way after the noise: the client read through it meanwhile.
    QVERIFY(_socket->writeByteToSocket({AppConfig::MOVE_SE}, ticket, 4));
    QCOMPARE(receive(18).toHex(), wire(4, "00112233445566778899aabbccddeeff", 4).toHex());
    QCoreApplication::sendPostedEvents();
    QVERIFY(_socket->connected);
    QCOMPARE(_close->count(), 0);
    QCOMPARE(_info->count(), 0);
}

void tst_socketcontrol::connectionReset_data()
{
    QTest::addColumn<bool>("writeAfterReset");
    QTest::addColumn<bool>("closeAtOnce");
    QTest::newRow("reset while idle") << false << false;
    QTest::newRow("reset while writing") << true << false;
    QTest::newRow("reset while writing, owner closes at once") << true << true;
}

void tst_socketcontrol::connectionReset()
{
    QFETCH(bool, writeAfterReset);
    QFETCH(bool, closeAtOnce);
    QVERIFY(open());
    // A linger time of 0 makes closing send a reset instead of an orderly end.
    const linger hard{1, 0};
    QCOMPARE(
        ::setsockopt(int(_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    _peer->abort();

    if (writeAfterReset) {
        // Let the reset reach the client's end without running its event loop.
        QThread::msleep(100);
        for (int i = 0; i < 3; ++i)
            _socket->writeByteToSocket({AppConfig::MOVE_N}, ticket, 4);
        QVERIFY(!_socket->connected);
        // Not reported from inside the write: the caller's timer handler is running.
        QCOMPARE(_close->count(), 0);
    }
    if (closeAtOnce) {
        _socket->close();
        QCOMPARE(_close->count(), 1);
    }
    QTRY_COMPARE(_close->count(), 1);
    QVERIFY(!_socket->connected);
    _socket->close();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_close->count(), 1);
    QCOMPARE(_info->count(), 0);
}

namespace {

// A rod link to a server that takes the connection and then stops reading.
struct StalledLink
{
    StallingRodServer stalled;
    SocketControl socket{QStringLiteral("127.0.0.1"), stalled.port(), QStringLiteral("127.0.0.1")};

    bool stallAfterOpening()
    {
        if (!stalled.isListening())
            return false;
        QSignalSpy opened(&socket, &SocketControl::socketOpen);
        socket.connect();
        if (!opened.wait(5000) || !QTest::qWaitFor([this] { return stalled.connections() == 1; }))
            return false;
        stalled.stopReading();
        return true;
    }
};

} // namespace

// Once the server's buffer is full, what the client writes waits in its own
// queue: no more than BACKLOG_PACKETS of it, so that when the path clears the
// server does not get a burst of old commands.
void tst_socketcontrol::aServerThatStopsReadingGetsNoQueue()
{
    StalledLink link;
    QVERIFY(link.stallAfterOpening());
    StallingRodServer& stalled = link.stalled;
    SocketControl& socket = link.socket;
    int written = 0;
    for (int i = 0; i < 2000; ++i)
        written += socket.writeByteToSocket({AppConfig::MOVE_N}, ticket, 4) ? 1 : 0;
    QVERIFY(socket.droppedPackets() > 0);
    QCOMPARE(written + socket.droppedPackets(), 2000);
    QVERIFY(socket.unsentBytes() <= SocketControl::BACKLOG_PACKETS * 18);

    stalled.startReading();
    QTRY_COMPARE(stalled.packets(0), written);
    QVERIFY2(stalled.packetsFromTheClientsQueue(0) <= SocketControl::BACKLOG_PACKETS,
             qPrintable(QString::number(stalled.packetsFromTheClientsQueue(0))));
    // Once the path has cleared, packets go again.
    QVERIFY(socket.writeByteToSocket({AppConfig::MOVE_S}, ticket, 4));
    QTRY_COMPARE(stalled.commands(0).last(), AppConfig::MOVE_S);
}

// A held arrow writes once a grid period. Once the server's window is full,
// a command that has waited here for a period is stale, and so is any written
// behind it: what waits here is at most what was written within one period,
// fewer than the count alone would let through, and the server gets no queue
// of the hold's last commands when the path clears.
void tst_socketcontrol::aHeldArrowAgainstAFullWindowKeepsNoOldCommand()
{
    StalledLink link;
    QVERIFY(link.stallAfterOpening());
    StallingRodServer& stalled = link.stalled;
    SocketControl& socket = link.socket;
    int written = 0;
    int tried = 0;
    QTimer hold;
    hold.setTimerType(Qt::PreciseTimer);
    QObject::connect(&hold, &QTimer::timeout, &socket, [&] {
        ++tried;
        written += socket.writeByteToSocket({AppConfig::MOVE_N}, ticket, 4) ? 1 : 0;
        // The next tick comes a period later: the one before it is stale by
        // then (or, where the clock's rounding has it a millisecond short, the
        // one after).
        QVERIFY(socket.unsentBytes() <= 2 * 18);
    });
    hold.start(AppConfig::PASS_DELAY);
    // The window fills, and the hold goes on against it for a while.
    QTRY_VERIFY_WITH_TIMEOUT(socket.droppedPackets() >= 5, 20000);
    hold.stop();
    QCOMPARE(written + socket.droppedPackets(), tried);
    QVERIFY(socket.connected);

    stalled.startReading();

    QTRY_COMPARE(stalled.packets(0), written);
    // Beside what waited here, one the server's buffer had no room for was
    // already on its way (the network's, sent again as the path clears).
    QVERIFY2(stalled.packetsFromTheClientsQueue(0) <= SocketControl::BACKLOG_PACKETS,
             qPrintable(QString::number(stalled.packetsFromTheClientsQueue(0))));
    QVERIFY(socket.writeByteToSocket({AppConfig::MOVE_S}, ticket, 4));
    QTRY_COMPARE(stalled.commands(0).last(), AppConfig::MOVE_S);
}

// A server that stays silent with data unacknowledged is not waited for
// forever: the connection ends within seconds and the owner hears of it.
void tst_socketcontrol::aStalledConnectionIsGivenUp()
{
    StallingRodServer stalled;
    SocketControl socket(QStringLiteral("127.0.0.1"), stalled.port(), QStringLiteral("127.0.0.1"));
    QSignalSpy opened(&socket, &SocketControl::socketOpen);
    QSignalSpy closed(&socket, &SocketControl::socketClose);
    socket.connect();
    QVERIFY(opened.wait(5000));
    // Loopback's round trip is short: the timeout is its floor.
    QCOMPARE(socket.userTimeout(), SocketControl::USER_TIMEOUT_MS);
    stalled.stopReading();
    // A held arrow, every 50 ms.
    QTimer loop;
    QObject::connect(&loop, &QTimer::timeout, &socket,
                     [&] { socket.writeByteToSocket({AppConfig::MOVE_N}, ticket, 4); });
    loop.start(AppConfig::PASS_DELAY);
    QVERIFY(closed.wait(4 * SocketControl::USER_TIMEOUT_MS));
    QVERIFY(!socket.connected);
    QCOMPARE(socket.userTimeout(), SocketControl::USER_TIMEOUT_MS);
}

// Round trips as the system reports them (smoothed, mean deviation, in µs) on
// the links a phone meets: a slow lossy one keeps its connection through a
// segment lost four times in a row, a fast one is still given up within
// seconds, and none waits without end.
void tst_socketcontrol::theUserTimeoutFollowsTheRoundTrip_data()
{
    QTest::addColumn<qint64>("rtt");
    QTest::addColumn<qint64>("rttVar");
    QTest::addColumn<int>("timeout");
    QTest::newRow("nothing measured yet") << qint64(0) << qint64(0) << 5000;
    QTest::newRow("loopback") << qint64(40) << qint64(20) << 5000;
    QTest::newRow("4G, 50 ms") << qint64(50000) << qint64(10000) << 5000;
    QTest::newRow("3G, 200 ms") << qint64(200000) << qint64(50000) << 6400;
    QTest::newRow("a bad link, 400 ms") << qint64(400000) << qint64(100000) << 12800;
    QTest::newRow("a very slow link") << qint64(1500000) << qint64(400000) << 20000;
    QTest::newRow("nonsense from the system") << qint64(-1) << qint64(-1) << 5000;
}

void tst_socketcontrol::theUserTimeoutFollowsTheRoundTrip()
{
    QFETCH(qint64, rtt);
    QFETCH(qint64, rttVar);
    QFETCH(int, timeout);
    QCOMPARE(SocketControl::userTimeoutFor(rtt, rttVar), timeout);
}

QTEST_GUILESS_MAIN(tst_socketcontrol)
#include "tst_socketcontrol.moc"
