#include "vessara_android.h"

#include "app/state/IState.h"
#include "app/state/LoginState.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "platform/power/ScreenAwake.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"

#include <QCoreApplication>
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

QString vessara_android::chosenLanguage(const QString& name)
{
    const QString code = name.trimmed().toLower();
    if (code == QLatin1String("uk"))
        return QStringLiteral("ua");
    if (code == QLatin1String("ru") || code == QLatin1String("ua") || code == QLatin1String("en"))
        return code;
    return {};
}

vessara_android::vessara_android(const QSize& surface, bool showWindow) : _surface(surface)
{
    const Geometry g = computeGeometry(surface);
    _stage = std::make_unique<Stage>(int(g.appWidth), int(g.appHeight));
    connect(_stage.get(), &Stage::stageKeyPress, this,
            [this](int key, Qt::KeyboardModifiers) { onStageKey(key); });
    // However the application ends, the screen is left as a switch leaves it.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &vessara_android::shutdown);
    if (showWindow) {
        _view.reset(_stage->createView());
        _view->setWindowTitle(WINDOW_TITLE);
        _view->setWindowIcon(Art::icon(WINDOW_ICON));
        connect(_view.get(), &StageView::closed, this, &vessara_android::shutdown);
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
        _currentState = nullptr;
    }
    _view.reset();
    _stage.reset();
}

void vessara_android::shutdown()
{
    IState* state = _currentState;
    _currentState = nullptr;
    if (!state)
        return;
    state->exit();
    // The close may come from inside one of the screen's own handlers.
    state->deleteLater();
}

void vessara_android::onStageKey(int key)
{
    if (key == Qt::Key_Escape) {
        // As a tap on the pop-up's cancel button would, or beside the pop-up
        // when it has none: nothing reaches either under an alert.
        if (Alert::isShown())
            return;
        if (PopUpView* popup = PopUpView::openPopUp())
            popup->cancel();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // An alert's OK is its default button; one without it stays.
        if (Alert* alert = Alert::current(); alert && alert->button())
            Alert::close();
    }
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
    AppConfig::lang = _lang.isEmpty() ? languageCode(QLocale::system().uiLanguages()) : _lang;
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
