#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// A rod-control server on loopback that keeps every byte each connection sent,
// in the order the connections came; it can end them all, as a restarted rod
// server would, go away and come back on the same port, or stop answering
// new connections at all, as behind a path that drops what is sent to it. On
// the test's thread.
class RecordingRodServer : public QObject
{
public:
    // port 0: listens at once on a port of its own; else listens on that port
    // only when listen() is called.
    explicit RecordingRodServer(quint16 port = 0);

    quint16 port() const;
    bool listen();
    void stopListening();
    // New connections get no answer to their handshake: the system's queue of
    // connections not yet taken is kept full, so what asks to connect is
    // dropped and tries again on its own timer. Connections open stay open.
    // answerAgain() takes those waiting and answers from then on.
    bool stopAnswering();
    void answerAgain();
    // reset: cut as by a crash (RST), else a clean end (FIN).
    void endAll(bool reset = false);

    int connections() const { return int(received.size()); }
    // The command bytes of the whole packets one connection sent.
    QList<int> commands(int connection) const;
    // The whole packets of a connection, each as (ticket in hex, device, command).
    struct Packet
    {
        QByteArray ticket;
        int device;
        int command;
    };
    QList<Packet> packets(int connection) const;

    // Per connection: what it sent, and whether it is still open.
    QList<QByteArray> received;
    QList<bool> open;

private:
    quint16 _port;
    QTcpServer _server;
    QList<QPointer<QTcpSocket>> _sockets;
    // Ours, to keep the queue full, by their own port: taken and dropped when
    // answering again, never recorded.
    QHash<quint16, QPointer<QTcpSocket>> _fillers;
};
