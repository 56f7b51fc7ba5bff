#include "vessara_android.h"

#include "app/state/IState.h"
#include "app/state/LoginState.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/power/ScreenAwake.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

vessara_android::Geometry vessara_android::computeGeometry(const QSize& surface)
{
    const double w = std::max(surface.width(), surface.height());
    const double h = std::min(surface.width(), surface.height());
    return {w, h, std::min(w / AppConfig::applicationWidth, h / AppConfig::applicationHeight)};
}

QString vessara_android::languageCode(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return {};
    const QString first = uiLanguages.first();
    return first.left(first.indexOf(QRegularExpression(QStringLiteral("[-_]")))).toLower();
}

vessara_android::vessara_android(const QSize& surface, bool showWindow) : _surface(surface)
{
    const Geometry g = computeGeometry(surface);
    _stage = std::make_unique<Stage>(int(g.appWidth), int(g.appHeight));
    if (showWindow) {
        _view.reset(_stage->createView());
        _view->setWindowTitle(QStringLiteral("Vessara"));
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("android") || platform == QLatin1String("ios"))
            _view->showFullScreen();
        else
            _view->show();
    }
    keepScreenAwake();
}

vessara_android::~vessara_android()
{
    if (_currentState) {
        _currentState->exit();
        delete _currentState;
    }
    _view.reset();
    _stage.reset();
}

void vessara_android::keepScreenAwake()
{
    // A phone keeps its screen on for the whole run. On a desktop the screen
    // saver is the user's own choice, set aside only while a paid period runs
    // (the fishing screen holds it then).
    if (!ScreenAwake::forWholeRun())
        return;
    _awake = new ScreenAwake(this);
    _awake->hold(QCoreApplication::applicationName());
}

void vessara_android::init()
{
    initConfig();
    setCurrentState(new LoginState(this, _stage.get()));
}

void vessara_android::initConfig()
{
    AppConfig::lang = languageCode(QLocale::system().uiLanguages());
    const Geometry g = computeGeometry(_surface);
    AppConfig::appWidth = g.appWidth;
    AppConfig::appHeight = g.appHeight;
    AppConfig::scaleFactor = g.scaleFactor;
}

void vessara_android::setDataRef(const QVariant& record)
{
    _dataRef = record;
}

void vessara_android::setCurrentState(IState* state)
{
    if (!state)
        return;
    IState* old = _currentState;
    if (old)
        old->exit();
    _currentState = state;
    const QVariant data = _dataRef;
    _dataRef = QVariant();
    state->enter(data);
    // The old state may still be running the handler that made this switch.
    if (old)
        old->deleteLater();
}
