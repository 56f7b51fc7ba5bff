#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The movement command loop of a fishing period: every PASS_DELAY ms it turns the
// held controls (KeyState) into at most one command and hands it to `send`.
// Nothing is sent on a tick with nothing held.
class CommandLoop : public QObject
{
    Q_OBJECT
public:
    using Send = std::function<void(int command)>;

    explicit CommandLoop(Send send, QObject* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const;

    // The command for the held controls, or -1 when none applies. Diagonals win
    // over single directions, directions over release and pull.
    static int chooseCommand();

private:
    void onTick();

    Send _send;
    QTimer* _timer;
};
