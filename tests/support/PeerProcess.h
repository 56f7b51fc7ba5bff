#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Helpers for starting real peers on loopback in tests.
namespace peers {

// A TCP port on 127.0.0.1 that nobody listens on right now, and that no other
// test process or demo launcher is given while this process runs.
quint16 freePort();
// Waits until something accepts TCP connections on 127.0.0.1:port.
bool waitForPort(quint16 port, int timeoutMs);
// Absolute path inside the source tree.
QString sourcePath(const QString& relative);
QString binaryPath(const QString& relative);
// A random lower-case hexadecimal text of n characters.
QString randomHex(int n);
// Asks a peer to end (SIGTERM), then kills it if it has not ended in time.
void stopProcess(QProcess& process, int graceMs = 3000);
// Makes the process get SIGTERM when this test process ends, however it ends:
// a peer must not outlive a test run that crashed or was killed. Call before
// start().
void dieWithParent(QProcess& process);

} // namespace peers

// soketi, the realtime service, with one application whose id, key and secret
// are made fresh for each start. Stopped when the object goes.
class SoketiProcess
{
public:
    SoketiProcess();
    ~SoketiProcess();

    // Starts soketi and waits until it answers; false (and a reason in
    // errorString) when it cannot.
    bool start(int timeoutMs = 30000);
    // Stops soketi and starts it again on the same port with the same
    // application, as a service restart looks to its clients.
    bool restart(int timeoutMs = 30000);
    void stop();
    bool isRunning() const;

    quint16 port() const { return _port; }
    const QString& appId() const { return _appId; }
    const QString& key() const { return _key; }
    const QString& secret() const { return _secret; }
    const QString& errorString() const { return _error; }
    qint64 processId() const { return _process ? _process->processId() : 0; }

    // Publishes an event through soketi's HTTP events API, signed as it expects.
    // data is sent as the event's data text. Returns the HTTP status (0 on failure;
    // soketi refuses an empty data text).
    int trigger(const QString& channel, const QString& event, const QString& data);
    // The channels someone is subscribed to now, as soketi's HTTP API lists them;
    // false when it does not answer.
    bool occupiedChannels(QStringList* channels);

private:
    bool launch(int timeoutMs);
    // A signed call of soketi's HTTP API: the answer's body and HTTP status (0
    // when there was no answer).
    QByteArray apiCall(const QByteArray& method, const QString& path, const QByteArray& payload,
                       int* status);

    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    QString _appId;
    QString _key;
    QString _secret;
    QString _error;
};
