#pragma once

#include "platform/web/WebMessages.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class QWindow;

// The browser of the client's social sign-in, in a process of its own so that
// the web engine (and the graphics stack it pulls in) is never in the
// client's: the client starts this program when a sign-in needs a page and
// ends it by closing its input.
//
// It reads commands from its standard input and writes reports to `reports`
// (see WebMessages), all on the one UI thread. Its window is a frameless one,
// hidden until the client places it over the rectangle its stage keeps for
// the page: inside the client's own window when both speak to the same X
// server. On Wayland, where neither can a window of another process hold ours
// nor can a window be put at a place, it is an ordinary window of its own,
// titled with the network's name, which closing asks the client to close the
// page (as Escape does). Elsewhere (offscreen) a frameless window at the same
// place on the screen.
// The profile is off the record: nothing of a sign-in outlives the program.
class WebProgram : public QObject
{
    Q_OBJECT
public:
    explicit WebProgram(int reports, QObject* parent = nullptr);
    ~WebProgram() override;

    // Reads commands until the input ends, then quits the application.
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onInput();
    void handle(const QJsonObject& command);
    void place(const QJsonObject& command);
    void focus();
    void type(const QString& text);
    void report(const QJsonObject& message);
    void reportFocus();

    int _reports;
    std::unique_ptr<QSocketNotifier> _input;
    WebMessages _commands;
    std::unique_ptr<QWebEngineProfile> _profile;
    std::unique_ptr<QWebEngineView> _view;
    QWebEnginePage* _page = nullptr;
    std::unique_ptr<QWindow> _host;
    qulonglong _hostId = 0;
    bool _ownWindow = false;
    bool _focused = false;
};
