#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class SoketiProcess;

// The pond (the local stand-in for the service) on free loopback ports, pushing
// through the given soketi, with a fresh signing secret and admin token.
// Stopped when the object goes.
class PondProcess
{
public:
    PondProcess();
    ~PondProcess();

    // extraConfig: more lines of the pond's settings file (secrets stay off
    // the command line), e.g. SocialApps::pondConfig().
    bool start(const SoketiProcess& soketi, const QStringList& extra = {},
               const QString& extraConfig = {});
    void stop();
    // Asks the pond to end (SIGTERM): true when it ended by itself within
    // graceMs; it is killed otherwise.
    bool endsWhenAsked(int graceMs);

    quint16 httpPort() const { return _http; }
    quint16 rodPort() const { return _rod; }
    // The stand-in social networks.
    quint16 socialPort() const { return _social; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_http); }
    const QString& secret() const { return _secret; }
    const QString& adminToken() const { return _adminToken; }
    const QString& errorString() const { return _error; }
    qint64 processId() const { return _process ? _process->processId() : 0; }

    // An admin call; the answer, or an object with "error" when there is none.
    QJsonObject admin(const QString& path, const QList<QPair<QString, QString>>& params = {}) const;
    // What the rod server tells of its packets and connections (/admin/rod_commands).
    QJsonObject rodCommands() const { return admin(QStringLiteral("/admin/rod_commands")); }
    // How many packets with `command` the rod server accepted for `rod`.
    int accepted(int rod, int command) const;
    // The rod server's connections open now; -1 when the pond does not answer.
    int rodConnections() const;

private:
    std::unique_ptr<QProcess> _process;
    QTemporaryDir _dir;
    quint16 _http = 0;
    quint16 _rod = 0;
    quint16 _social = 0;
    QString _secret;
    QString _adminToken;
    QString _error;
};
