#pragma once

#include "app/state/IFacade.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class IState;
class ScreenAwake;
class Stage;
class StageView;

// The application root: the stage, the start-up geometry and language, and the
// one current screen state.
//
// On a desktop it also keeps the habits a window brings: the window has a
// title and an icon; Escape closes a pop-up that a tap on its shade would
// close, and Enter presses the OK of an alert; closing the window (or quitting)
// leaves the current screen as a switch would, so its connections, channels
// and video end with it.
class vessara_android : public QObject, public IFacade
{
    Q_OBJECT
public:
    struct Geometry
    {
        double appWidth;
        double appHeight;
        double scaleFactor;
    };
    // Landscape always: the larger side is the width.
    static Geometry computeGeometry(const QSize& surface);
    // The two-letter code of the first of the system's user-interface languages
    // ("uk-UA" gives "uk"); empty when the system names none.
    static QString languageCode(const QStringList& uiLanguages);
    // A language asked for by name ("ru", "ua", "uk" for "ua", "en"); empty
    // for one the texts do not come in.
    static QString chosenLanguage(const QString& name);
    // The screens speak this language rather than the system's; empty for the
    // system's.
    void chooseLanguage(const QString& code) { _lang = code; }

    // surface: the device screen as the platform reports it, in device pixels.
    explicit vessara_android(const QSize& surface, bool showWindow = true);
    ~vessara_android() override;

    Stage* stage() const { return _stage.get(); }
    // The desktop window, or null when none is shown.
    StageView* view() const { return _view.get(); }
    IState* currentState() const { return _currentState; }

    void setDataRef(const QVariant& record) override;
    void setCurrentState(IState* state) override;

    // Runs once the event loop has started: configuration, then the first screen.
    void init();
    void initConfig();
    // Leaves the current screen for good: its exit() runs and none follows.
    void shutdown();

    static inline const QString WINDOW_TITLE = QStringLiteral("Vessara");
    static inline const QString WINDOW_ICON = QStringLiteral("app_icon");

private:
    void keepScreenAwake();
    void onStageKey(int key);

    QSize _surface;

    QString _lang;
    std::unique_ptr<Stage> _stage;
    std::unique_ptr<StageView> _view;
    IState* _currentState = nullptr;
    QVariant _dataRef;
    ScreenAwake* _awake = nullptr;
};
