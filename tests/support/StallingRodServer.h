#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

// A rod-control server on loopback that can stop reading, as a rod server that
// hangs (or a path that stops carrying data) looks to the client: its receive
// buffer is small (SO_RCVBUF), so once it stops reading the client's data
// stays in the client's own send queue instead of vanishing into a large
// buffer here. Keeps every byte each connection sent, and when it arrived.
// On the test's thread.
class StallingRodServer : public QObject
{
public:
    // receiveBuffer: bytes asked of the system for each connection's buffer
    // (the system doubles it and keeps a floor of its own).
    explicit StallingRodServer(int receiveBuffer = 2048);
    ~StallingRodServer() override;

    quint16 port() const { return _port; }
    bool isListening() const { return _listener >= 0; }

    void stopReading();
    void startReading();
    bool isReading() const { return _reading; }

    int connections() const { return int(_connections.size()); }
    QByteArray received(int connection) const;
    bool isOpen(int connection) const;
    // The command bytes of the whole packets a connection sent.
    QList<int> commands(int connection) const;
    // Packets a connection sent, in all, and since startReading() was last called.
    int packets(int connection) const;
    int packetsSinceReadingAgain(int connection) const;
    // Of those, the ones that were already here, in this side's receive buffer,
    // when reading started again: what no client could have held back.
    int packetsBufferedHere(int connection) const;
    // The rest: what the client still had on its way when the path cleared.
    int packetsFromTheClientsQueue(int connection) const
    {
        return packetsSinceReadingAgain(connection) - packetsBufferedHere(connection);
    }

private:
    struct Connection
    {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray received;
        qsizetype receivedWhenReadingAgain = 0;
        int bufferedWhenReadingAgain = 0;
        bool open = true;
    };

    void onNewConnection();
    void readFrom(Connection& connection);

    int _listener = -1;
    quint16 _port = 0;
    int _receiveBuffer;
    bool _reading = true;
    std::unique_ptr<QSocketNotifier> _accepts;
    std::vector<std::unique_ptr<Connection>> _connections;
};
