#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

// A session bus of the test's own (dbus-daemon on a socket in a temporary
// place) with a desktop screen saver on it: org.freedesktop.ScreenSaver at
// /org/freedesktop/ScreenSaver, keeping the inhibitions it was given. start()
// points this process's session bus at it, so call it before anything in the
// process has used the session bus. Stopped when the object goes.
class ScreenSaverBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Inhibition
    {
        uint cookie;
        QString application;
        QString reason;
    };

    ScreenSaverBus();
    ~ScreenSaverBus() override;

    // withService false: the bus alone, as on a desktop without a screen saver.
    bool start(bool withService = true);
    void stop();
    // Offers or withdraws the screen saver on the running bus.
    bool offerService();
    void withdrawService();
    const QString& errorString() const { return _error; }

    // Inhibitions in force, oldest first.
    const QList<Inhibition>& inhibitions() const { return _inhibitions; }
    // Cookies given back, in order.
    const QList<uint>& released() const { return _released; }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    std::unique_ptr<QProcess> _daemon;
    QString _address;
    QString _error;
    QList<Inhibition> _inhibitions;
    QList<uint> _released;
    uint _nextCookie = 100;
    bool _offered = false;
};
