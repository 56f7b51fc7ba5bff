#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A TCP proxy on loopback between the client and one peer, which the test
// switches between the faults a phone's connection meets:
//   Pass     everything is carried both ways;
//   Stall    nothing is carried and nothing closed: connections made before
//            and after stay open, and what is sent waits (the proxy stops
//            reading, so the sender's own buffers fill), as on a path that went
//            silent; Pass carries what waited;
//   Refuse   new connections are refused (nobody listens on the port) and
//            those open are cut (reset), as when the peer's host is gone;
//   Answer500 every connection, those open included (they are cut), gets one
//            "HTTP/1.1 500" answer to what it sends and is closed, as a web
//            server that fails every call behind a working front.
// The port stays the same throughout. On the test's thread.
class FaultProxy : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Pass,
        Stall,
        Refuse,
        Answer500
    };
    Q_ENUM(Mode)

    FaultProxy(const QString& peerHost, quint16 peerPort, QObject* parent = nullptr);
    ~FaultProxy() override;

    quint16 port() const { return _port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    bool isListening() const { return _port != 0; }

    void setMode(Mode mode);
    Mode mode() const { return _mode; }
    // Connections made from now on are carried to this peer instead, as when
    // another server takes the address over; those open stay with the old one.
    void setPeer(const QString& peerHost, quint16 peerPort);

    // Connections accepted in all, and those open now.
    int accepted() const { return _accepted; }
    int open() const;
    // Answers of 500 given.
    int answered500() const { return _answered500; }

private:
    struct Link;

    bool listen();
    void onNewConnection();
    void carry(Link* link);
    void answer500(Link* link);
    void drop(Link* link, bool reset);

    QString _peerHost;
    quint16 _peerPort;
    quint16 _port = 0;
    Mode _mode = Mode::Pass;
    QTcpServer _server;
    QList<Link*> _links;
    int _accepted = 0;
    int _answered500 = 0;
};
