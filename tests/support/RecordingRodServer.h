#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// A rod-control server on loopback that keeps every byte each connection sent,
// in the order the connections came; it can end them all, as a restarted rod
// server would, or go away and come back on the same port. On the test's
// thread.
class RecordingRodServer : public QObject
{
public:
    // port 0: listens at once on a port of its own; else listens on that port
    // only when listen() is called.
    explicit RecordingRodServer(quint16 port = 0);

    quint16 port() const;
    bool listen();
    void stopListening();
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
};
