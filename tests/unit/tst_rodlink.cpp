#include "app/socket/SocketControl.h"
#include "app/state/KeyState.h"
#include "app/state/RodLink.h"
#include "config/AppConfig.h"
#include "net/packets/PacketByteArray.h"
#include "support/PeerProcess.h"
#include "support/RecordingRodServer.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Two different tickets tell the packets of one start() from those of the next. Recorded tickets
// are compared as bytes, so the letter case here matters.
const QString FIRST = QStringLiteral("00112233445566778899aabbccddeeff");
const QString SECOND = QStringLiteral("ffeeddccbbaa99887766554433221100");
constexpr unsigned DEVICE = 4;

} // namespace

// The rod link against a real rod-control server on loopback.
class tst_rodlink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithTheStatusPacketThenHeldCommands();
    void aBrokenLinkIsMadeAgain_data();
    void aBrokenLinkIsMadeAgain();
    void everyCommandOfAHoldArrives();
    void theRodMovesSoonAfterItsServerReturns_data();
    void theRodMovesSoonAfterItsServerReturns();
    void stopEndsEverything_data();
    void stopEndsEverything();

private:
    std::unique_ptr<RecordingRodServer> _peer;
    std::unique_ptr<RodLink> _link;
    std::unique_ptr<QSignalSpy> _opened;
    std::unique_ptr<QSignalSpy> _lost;
};

void tst_rodlink::init()
{
    // KeyState is global and outlives a test, so a direction left held would make the next link
    // send commands nobody asked for.
    KeyState::clear();
    _peer = std::make_unique<RecordingRodServer>(peers::freePort());
    QVERIFY(_peer->listen());
    // Neither the constructor nor start() takes an address; AppConfig is how the link learns of
    // this server, so it is filled in first.
    AppConfig::SERVER = QStringLiteral("127.0.0.1");
    AppConfig::DOMAIN_POLICY_PATH = AppConfig::SERVER;
    AppConfig::PORT = _peer->port();
    _link = std::make_unique<RodLink>();
    _opened = std::make_unique<QSignalSpy>(_link.get(), &RodLink::opened);
    _lost = std::make_unique<QSignalSpy>(_link.get(), &RodLink::lost);
}

void tst_rodlink::cleanup()
{
    // The spies go before the link they watch, and the link before the server, so that teardown is
    // not a server vanishing under a running link.
    KeyState::clear();
    _opened.reset();
    _lost.reset();
    _link.reset();
    _peer.reset();
}

void tst_rodlink::opensWithTheStatusPacketThenHeldCommands()
{
    _link->start(FIRST, DEVICE);
    QVERIFY(_opened->wait(5000));
    QVERIFY(_link->isOpen());
    // Nothing is held yet, so the status packet stays alone on the connection.
    QTRY_COMPARE(_peer->packets(0).size(), 1);
    QCOMPARE(_peer->packets(0).at(0).command, AppConfig::STATUS);
    // A press goes at once, the hold then every tick.
    KeyState::isUp = true;
    _link->pressed();
    // Three packets are the status, the one pressed() sends and at least one from the ticks; two
    // would not prove that holding repeats.
    QTRY_VERIFY(_peer->packets(0).size() >= 3);
    KeyState::clear();
    for (const RecordingRodServer::Packet& p : _peer->packets(0).mid(1)) {
        QCOMPARE(p.command, AppConfig::MOVE_N);
        QCOMPARE(p.ticket, FIRST.toLatin1());
        QCOMPARE(p.device, int(DEVICE));
    }
    QCOMPARE(_lost->size(), 0);
}

void tst_rodlink::aBrokenLinkIsMadeAgain_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("closed by the server") << "close";
    QTest::newRow("reset by the server") << "reset";
    QTest::newRow("the server gone for a while") << "gone";
}

// Breaks a link that is carrying a held command and expects it back without another start(). In
// the "gone" row the port is closed as well, so some attempts must fail first.
void tst_rodlink::aBrokenLinkIsMadeAgain()
{
    QFETCH(QString, fault);
    _link->start(FIRST, DEVICE);
    QVERIFY(_opened->wait(5000));
    KeyState::isUp = true;
    // Status plus one held command, without pressed(): the held flag alone makes the ticks send.
    QTRY_VERIFY(_peer->packets(0).size() >= 2);
    // The port closes before the connection ends; the other way round, the link could reconnect
    // before the server is gone.
    if (fault == QLatin1String("gone"))
        _peer->stopListening();
    _peer->endAll(fault == QLatin1String("reset"));
    QVERIFY(_lost->wait(5000));
    // Running means that start() is still in force, not that a connection exists, so a lost link
    // is still a running one.
    QVERIFY(_link->isLost() && _link->isRunning());
    if (fault == QLatin1String("gone")) {
        // Attempt after attempt fails, and the owner hears of the loss once.
        QTRY_VERIFY_WITH_TIMEOUT(_link->attempts() >= 2, 10000);
        QVERIFY(_link->isLost());
        QVERIFY(_peer->listen());
    }
    // wait() counts only signals emitted after it is called. The new opening cannot slip past:
    // since the loss, events have run only in the "gone" row, and there the server was not yet
    // listening.
    QVERIFY(_opened->wait(10000));
    QCOMPARE(_lost->size(), 1);
    QVERIFY(!_link->isLost());
    // A successful opening sets the count of attempts back to 0.
    QCOMPARE(_link->attempts(), 0);
    // The new connection begins with the status packet, and what is still held
    // goes on it with the same ticket; the one that broke carries nothing more.
    const int last = _peer->connections() - 1;
    // Connection 0 is the one that broke. With two connections made, last is 1.
    QVERIFY(last >= 1);
    QTRY_VERIFY(_peer->packets(last).size() >= 2);
    KeyState::clear();
    const QList<RecordingRodServer::Packet> again = _peer->packets(last);
    QCOMPARE(again.at(0).command, AppConfig::STATUS);
    QCOMPARE(again.at(1).command, AppConfig::MOVE_N);
    QCOMPARE(again.at(1).ticket, FIRST.toLatin1());
    QVERIFY(!_peer->open.at(0));
}

// On a path that carries them, no command of a hold is held back: one a grid
// period, each sent as it is due.
void tst_rodlink::everyCommandOfAHoldArrives()
{
    _link->start(FIRST, DEVICE);
    QVERIFY(_opened->wait(5000));
    QTRY_COMPARE(_peer->packets(0).size(), 1);
    KeyState::isUp = true;
    QElapsedTimer clock;
    clock.start();
    _link->pressed();
    // A user's two-second hold.
    QTest::qWait(2000);
    KeyState::clear();
    const qint64 held = clock.elapsed();
    QVERIFY(_link->socket());
    QCOMPARE(_link->socket()->droppedPackets(), 0);
    // What was sent is all at the server once it sees the end.
    _link->stop();
    QTRY_VERIFY(!_peer->open.at(0));
    const QList<int> commands = _peer->commands(0).mid(1);
    // One a period: the first at the press, or at the next tick where the
    // status packet has just gone, and the last may fall just after the lift.
    const int due = int(held / AppConfig::PASS_DELAY);
    QVERIFY2(
        qAbs(int(commands.size()) - due) <= 1,
        qPrintable(QStringLiteral("%1 of %2 in %3 ms").arg(commands.size()).arg(due).arg(held)));
    QCOMPARE(commands.count(AppConfig::MOVE_N), commands.size());
}

// However long the rod server was away (refusing, or behind a path that drops
// the handshake), the next attempt is never far off: a held arrow moves the
// rod again within RETRY_MAX_MS and a handshake of its return.
void tst_rodlink::theRodMovesSoonAfterItsServerReturns_data()
{
    QTest::addColumn<bool>("unanswered");
    QTest::addColumn<int>("failedAttempts");
    QTest::newRow("refused, a short outage") << false << 2;
    QTest::newRow("refused, a long outage") << false << 5;
    QTest::newRow("unanswered, a long outage") << true << 3;
}

void tst_rodlink::theRodMovesSoonAfterItsServerReturns()
{
    QFETCH(bool, unanswered);
    QFETCH(int, failedAttempts);
    _link->start(FIRST, DEVICE);
    QVERIFY(_opened->wait(5000));
    KeyState::isUp = true;
    QTRY_VERIFY(_peer->commands(0).count(AppConfig::MOVE_N) >= 1);
    if (unanswered)
        QVERIFY(_peer->stopAnswering());
    else
        _peer->stopListening();
    _peer->endAll(false);
    QTRY_COMPARE(_lost->size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(_link->attempts() >= failedAttempts + 1, 30000);
    QVERIFY(_link->isLost());
    const int before = _peer->connections();

    QElapsedTimer back;
    back.start();
    if (unanswered)
        _peer->answerAgain();
    else
        QVERIFY(_peer->listen());
    const auto moved = [&] {
        for (int c = before; c < _peer->connections(); ++c)
            if (_peer->commands(c).contains(AppConfig::MOVE_N))
                return c;
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(moved() >= 0, 10000);
    const qint64 lag = back.elapsed();
    QVERIFY2(lag <= RodLink::RETRY_MAX_MS + 500, qPrintable(QStringLiteral("%1 ms").arg(lag)));
    KeyState::clear();
    QCOMPARE(_peer->commands(moved()).value(0), AppConfig::STATUS);
    QCOMPARE(_opened->size(), 2);
    QCOMPARE(_lost->size(), 1);
    QVERIFY(!_link->isLost());
}

void tst_rodlink::stopEndsEverything_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("while the connection is being made") << "opening";
    QTest::newRow("while it is open") << "open";
    QTest::newRow("while waiting to make it again") << "waiting";
    QTest::newRow("on hearing of the loss") << "lost";
}

// Each row takes the link to a different stage before stop(), then the shared checks expect the
// same idle state and a clean second start.
void tst_rodlink::stopEndsEverything()
{
    QFETCH(QString, when);
    // The handler runs inside the emission of lost, so this row proves that stop() may be called
    // from there. The spy was connected earlier, in init(), and records the signal first.
    if (when == QLatin1String("lost"))
        connect(_link.get(), &RodLink::lost, _link.get(), &RodLink::stop);
    KeyState::isUp = true;
    _link->start(FIRST, DEVICE);
    if (when != QLatin1String("opening")) {
        QVERIFY(_opened->wait(5000));
        QTRY_VERIFY(!_peer->packets(0).isEmpty());
        if (when != QLatin1String("open")) {
            _peer->endAll(false);
            QVERIFY(_lost->wait(5000));
            // No events run between hearing of the loss and this check, so the next attempt has
            // not begun.
            if (when == QLatin1String("waiting"))
                QVERIFY(_link->isWaiting());
        }
    }
    // The spy counts over both starts: 0 here if stopped while opening, otherwise 1, so the second
    // start must bring it to 1 or 2.
    const int openedBefore = int(_opened->size());
    // In the last case the owner's handler has stopped it already.
    if (when != QLatin1String("lost"))
        _link->stop();
    QVERIFY(!_link->isRunning());
    QVERIFY(!_link->isWaiting());
    QVERIFY(!_link->isLost());
    QVERIFY(!_link->isOpen());
    QVERIFY(!_link->socket());
    // Whatever the stopped link had open ends at the server.
    QTRY_VERIFY(!_peer->open.contains(true));
    // Left connected, the handler would also stop the second link if that one were lost.
    if (when == QLatin1String("lost"))
        disconnect(_link.get(), &RodLink::lost, _link.get(), &RodLink::stop);

    // The next period's link opens once, and only its ticket reaches the rod
    // after the stop: on one connection, the only one left open.
    _link->start(SECOND, DEVICE);
    QVERIFY(_opened->wait(5000));
    QCOMPARE(_opened->size(), openedBefore + 1);
    // Lists the connections that carried the ticket, each once: five packets on connection 0 and
    // none on 1 give {0}.
    const auto carrying = [this](const QString& ticket) {
        QList<int> found;
        for (int c = 0; c < _peer->connections(); ++c)
            for (const RecordingRodServer::Packet& p : _peer->packets(c))
                if (p.ticket == ticket.toLatin1() && !found.contains(c))
                    found.append(c);
        return found;
    };
    QTRY_COMPARE(carrying(SECOND).size(), 1);
    const int current = carrying(SECOND).at(0);
    QTRY_VERIFY(_peer->packets(current).size() >= 2);
    KeyState::clear();
    QCOMPARE(_peer->packets(current).at(0).command, AppConfig::STATUS);
    // Stopped while opening, the first link never got to send a packet; in the other rows its
    // packets stay on connection 0.
    QCOMPARE(carrying(FIRST), when == QLatin1String("opening") ? QList<int>() : QList<int>{0});
    for (int c = 0; c < _peer->connections(); ++c)
        QTRY_COMPARE(_peer->open.at(c), c == current);
    // Only a connection ended by the server counts as lost; stop() by the owner adds nothing.
    QCOMPARE(_lost->size(),
             when == QLatin1String("waiting") || when == QLatin1String("lost") ? 1 : 0);
}

QTEST_MAIN(tst_rodlink)
#include "tst_rodlink.moc"
