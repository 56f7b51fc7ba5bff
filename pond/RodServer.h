#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class PondModel;
class QTcpSocket;

// The rod-control server: reads 18-byte command packets (device number, the
// 16 bytes of the period's ticket, a command 0..11) from any number of
// connections. A packet counts only when its device is a rod whose running
// period has exactly that ticket and its command is known; anything else is
// dropped and counted as ignored. The first good packet ties a connection to
// its period; the connection is closed when that period ends. The server
// never replies. Runs on the model's thread.
class RodServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int PACKET_SIZE = 18;
    static constexpr int MAX_COMMAND = 11;

    explicit RodServer(const PondModel* model, QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return _server.serverPort(); }

    // Per rod and command how many packets counted, and how many were ignored.
    QJsonObject report() const;
    void reset();

    // The period with this ticket is over: its connections go, unless the
    // server is told to keep them (as a rod server that only drops stale
    // packets does), so that a client which missed the end keeps sending.
    void onPeriodEnded(int rod, const QString& guid);
    void setCloseEnded(bool close) { _closeEnded = close; }
    // Ends the connections that drive the rod's running period, the period
    // going on: closed in order, or reset when `reset`. Returns how many.
    int dropConnections(int rod, bool reset);

signals:
    void commandReceived(int rod, int command);

private:
    struct Connection
    {
        QByteArray buffer;
        QString guid; // empty until a good packet arrives
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    bool accept(const QByteArray& packet, Connection& connection);

    QTcpServer _server;
    const PondModel* _model;
    QHash<QTcpSocket*, Connection> _connections;
    QMap<int, QMap<int, int>> _counts;
    int _accepted = 0;
    int _ignored = 0;
    bool _closeEnded = true;
};
