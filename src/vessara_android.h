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
class QGraphicsView;

// The application root: the stage, the start-up geometry and language, and the
// one current screen state.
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

    // surface: the device screen as the platform reports it, in device pixels.
    explicit vessara_android(const QSize& surface, bool showWindow = true);
    ~vessara_android() override;

    Stage* stage() const { return _stage.get(); }
    IState* currentState() const { return _currentState; }

    void setDataRef(const QVariant& record) override;
    void setCurrentState(IState* state) override;

    // Runs once the event loop has started: configuration, then the first screen.
    void init();
    void initConfig();

private:
    void keepScreenAwake();

    QSize _surface;
    std::unique_ptr<Stage> _stage;
    std::unique_ptr<QGraphicsView> _view;
    IState* _currentState = nullptr;
    QVariant _dataRef;
    ScreenAwake* _awake = nullptr;
};
