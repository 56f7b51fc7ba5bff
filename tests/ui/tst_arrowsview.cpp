/*
 * Checks that the movement controls set and clear the static KeyState flags, whether a pointer, a
 * finger or a key holds them. init() gives each test a fresh stage with an active view on a fixed
 * geometry. Simple cases call the stage's pointer methods directly; those with several fingers
 * open a window through showStage() and send it touch events. control(), flag() and look()
 * translate one name into the control, its flag and its appearance, so that data tables can drive
 * the tests. The flags outlive the view, so they are cleared before and after each test.
 */
#include "app/layout/ArrowsLayout.h"
#include "app/state/CommandLoop.h"
#include "app/state/KeyState.h"
#include "app/view/ArrowsView.h"
#include "config/AppConfig.h"
#include "platform/art/Picture.h"
#include "platform/display/Stage.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointingDevice>
#include <QtTest>

#include <memory>

namespace {

// Writes the static layout values. They have to be in place before a view is made and activated,
// so callers set them first.
void setGeometry(double appWidth, double appHeight, double scale, unsigned startX,
                 unsigned videoWidth)
{
    AppConfig::appWidth = appWidth;
    AppConfig::appHeight = appHeight;
    AppConfig::scaleFactor = scale;
    AppConfig::startX = startX;
    AppConfig::videoWidth = videoWidth;
}

// The bounds after all scaling and moving, in the scene coordinates that the stage's pointer
// methods are given.
QRectF onStage(const DisplayObject* o)
{
    return o->mapRectToScene(o->localBounds());
}

bool anyFlag()
{
    return KeyState::isUp || KeyState::isDown || KeyState::isLeft || KeyState::isRight ||
           KeyState::isPull || KeyState::isRelease;
}

} // namespace

// The movement controls on a real stage, touched the way the stage routes a
// finger; the flags are what the fishing screen's command loop turns into packets.
class tst_arrowsview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void pressAndLift_data();
    void pressAndLift();
    void releaseAwayClears_data();
    void releaseAwayClears();
    void slidingOffClears_data();
    void slidingOffClears();
    void slidingToTheOtherButtonPressesNothing();
    void deactivationClearsAllFlags();
    void losingTheUserClearsAllFlags_data();
    void losingTheUserClearsAllFlags();
    void twoFingersMakeADiagonal_data();
    void twoFingersMakeADiagonal();
    void aFingerSlidingOffLetsGoOfItsControlOnly();
    void aTouchTakenBackLetsGoOfEverything();
    void hiddenControlsTakeNoTouches();
    void heldThroughALostLink_data();
    void heldThroughALostLink();
    void placement_data();
    void placement();
    void keys_data();
    void keys();
    void keysIgnoredWhileInactive();
    void keysLeftToAFocusedTextInput();
    void keysLeftToATextInputOnTheStage();

private:
    DisplayObject* control(const QString& name) const;
    // Returns the static flag itself and not a copy, so a test can also write to it.
    static bool& flag(const QString& name);
    // The look of a control: the arrow's opacity, or the pair's look number.
    double look(const QString& name) const;
    static QPointF centre(const DisplayObject* o) { return onStage(o).center(); }
    // A window showing the stage, for input that comes through Qt.
    QWidget* showStage();
    static QPoint at(const DisplayObject* o) { return centre(o).toPoint(); }

    std::unique_ptr<QGraphicsView> _window;
    // Made once and used by every case, as Qt's input layer keeps a list of
    // devices.
    std::unique_ptr<QPointingDevice> _touchScreenDevice;
    QPointingDevice* _touchScreen = nullptr;

    std::unique_ptr<Stage> _stage;
    std::unique_ptr<ArrowsView> _view;
};

void tst_arrowsview::init()
{
    // The video runs from x = 100 to 700 on a stage 800 wide, which leaves 100 free on both sides
    // for the controls.
    setGeometry(800, 480, 1, 100, 600);
    KeyState::clear();
    _stage = std::make_unique<Stage>(800, 480);
    _view = std::make_unique<ArrowsView>(_stage.get());
    // Until this call the view takes neither touches nor keys, as the tests of the inactive state
    // show.
    _view->activateVisualControls();
}

void tst_arrowsview::cleanup()
{
    // The order follows use: the window shows the stage and the view was made on it, so both go
    // before the stage. The flags come last, after anything the view's destruction may still
    // change.
    _window.reset();
    _view.reset();
    _stage.reset();
    KeyState::clear();
}

QWidget* tst_arrowsview::showStage()
{
    if (!_touchScreen) {
        _touchScreenDevice.reset(QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen));
        _touchScreen = _touchScreenDevice.get();
    }
    // Replaces any earlier window. The test object owns it, so it stays open until cleanup().
    _window.reset(_stage->createView());
    _window->show();
    // Null tells the caller that the window did not appear in time; callers verify the result
    // before sending touches.
    if (!QTest::qWaitForWindowExposed(_window.get()))
        return nullptr;
    // A graphics view is a scroll area, which gets its touch events on the viewport and not on the
    // outer widget.
    return _window->viewport();
}

DisplayObject* tst_arrowsview::control(const QString& name) const
{
    if (name == QLatin1String("up"))
        return _view->upArrow();
    if (name == QLatin1String("down"))
        return _view->downArrow();
    if (name == QLatin1String("left"))
        return _view->leftArrow();
    if (name == QLatin1String("right"))
        return _view->rightArrow();
    if (name == QLatin1String("pull"))
        return _view->rollButton();
    // Any name not matched above ends here, so "release" needs no test of its own; flag() falls
    // through in the same way.
    return _view->releaseButton();
}

bool& tst_arrowsview::flag(const QString& name)
{
    if (name == QLatin1String("up"))
        return KeyState::isUp;
    if (name == QLatin1String("down"))
        return KeyState::isDown;
    if (name == QLatin1String("left"))
        return KeyState::isLeft;
    if (name == QLatin1String("right"))
        return KeyState::isRight;
    if (name == QLatin1String("pull"))
        return KeyState::isPull;
    return KeyState::isRelease;
}

double tst_arrowsview::look(const QString& name) const
{
    if (name == QLatin1String("pull") || name == QLatin1String("release")) {
        // With the art in place the picture itself must show the look too.
        if (auto* picture = qobject_cast<Picture*>(_view->pair()))
            if (picture->currentState() != _view->pairLook())
                return -1;
        return _view->pairLook();
    }
    return control(name)->alpha();
}

void tst_arrowsview::pressAndLift_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("idle");
    QTest::addColumn<double>("pressed");
    QTest::addColumn<double>("lifted");
    QTest::newRow("up arrow") << "up" << 0.4 << 1.0 << 0.5;
    QTest::newRow("down arrow") << "down" << 0.4 << 1.0 << 0.5;
    QTest::newRow("left arrow") << "left" << 0.4 << 1.0 << 0.5;
    QTest::newRow("right arrow") << "right" << 0.4 << 1.0 << 0.5;
    QTest::newRow("pull button") << "pull" << 1.0 << 2.0 << 1.0;
    QTest::newRow("release button") << "release" << 1.0 << 3.0 << 1.0;
}

void tst_arrowsview::pressAndLift()
{
    QFETCH(QString, name);
    QFETCH(double, idle);
    QFETCH(double, pressed);
    QFETCH(double, lifted);

    const QPointF at = centre(control(name));
    // Counts the signal from here on, so the checks below can tell one press from two.
    QSignalSpy presses(_view.get(), &ArrowsView::controlPressed);
    QCOMPARE(look(name), idle);
    _stage->pointerPress(at);
    QVERIFY(flag(name));
    QCOMPARE(look(name), pressed);
    // The command loop hears of the press as it happens.
    QCOMPARE(presses.size(), 1);
    // One control held, one flag: no stray diagonal or pull.
    flag(name) = false;
    QVERIFY(!anyFlag());
    // Put back to held, so the lift that follows has something to clear.
    flag(name) = true;
    _stage->pointerRelease(at);
    QVERIFY(!anyFlag());
    QCOMPARE(look(name), lifted);
    QCOMPARE(presses.size(), 1);
    // A second press and lift behaves the same.
    _stage->pointerPress(at);
    QVERIFY(flag(name));
    QCOMPARE(presses.size(), 2);
    _stage->pointerRelease(at);
    QVERIFY(!flag(name));
}

void tst_arrowsview::releaseAwayClears_data()
{
    // The same six controls serve here; the idle and pressed columns are simply not fetched.
    pressAndLift_data();
}

void tst_arrowsview::releaseAwayClears()
{
    QFETCH(QString, name);
    QFETCH(double, lifted);
    _stage->pointerPress(centre(control(name)));
    QVERIFY(flag(name));
    // The finger ends on the video, far from every control, without a move
    // report in between (a fast flick).
    _stage->pointerRelease(QPointF(400, 40));
    QVERIFY(!anyFlag());
    QCOMPARE(look(name), lifted);
}

void tst_arrowsview::slidingOffClears_data()
{
    pressAndLift_data();
}

void tst_arrowsview::slidingOffClears()
{
    QFETCH(QString, name);
    QFETCH(double, lifted);
    const QPointF at = centre(control(name));
    _stage->pointerPress(at);
    // One pixel away from the middle is still on the control, so this move must change nothing.
    _stage->pointerMove(at + QPointF(1, 1));
    QVERIFY2(flag(name), "a small move on the control keeps it held");
    // A point on the video, outside every control: leaving the control counts as letting go even
    // though the pointer is still down.
    _stage->pointerMove(QPointF(400, 40));
    QVERIFY(!anyFlag());
    QCOMPARE(look(name), lifted);
    // Coming back without a new press does not hold it again.
    _stage->pointerMove(at);
    QVERIFY(!anyFlag());
    _stage->pointerRelease(at);
    QVERIFY(!anyFlag());
}

// The two buttons belong to one pair, so sliding from one to the other stays within the same
// object. The pull must end, and the release must not begin without a press of its own.
void tst_arrowsview::slidingToTheOtherButtonPressesNothing()
{
    _stage->pointerPress(centre(_view->rollButton()));
    QVERIFY(KeyState::isPull);
    _stage->pointerMove(centre(_view->releaseButton()));
    QVERIFY(!anyFlag());
    QCOMPARE(_view->pairLook(), ArrowsView::LOOK_IDLE);
    _stage->pointerRelease(centre(_view->releaseButton()));
    QVERIFY(!anyFlag());
}

void tst_arrowsview::deactivationClearsAllFlags()
{
    // The keys go to a widget that has nothing to do with the stage, so the flags can change only
    // if the view watches keys beyond its own window.
    QWidget focus;
    _stage->pointerPress(centre(_view->upArrow()));
    QTest::keyPress(&focus, Qt::Key_Left);
    QTest::keyPress(&focus, ArrowsView::PULL_KEY);
    QTest::keyPress(&focus, ArrowsView::RELEASE_KEY);
    QTest::keyPress(&focus, Qt::Key_Down);
    QTest::keyPress(&focus, Qt::Key_Right);
    // All six are held at once, one by pointer and five by key, so the single call below has to
    // clear both kinds.
    QVERIFY(KeyState::isUp && KeyState::isLeft && KeyState::isPull && KeyState::isRelease &&
            KeyState::isDown && KeyState::isRight);

    _view->deactivateVisualControls();
    QVERIFY(!anyFlag());
    // Without a parent the cross and the pair are off the stage, not just invisible on it.
    QVERIFY(!_view->cross()->parentObject());
    QVERIFY(!_view->pair()->parentObject());
    // Neither the finger nor the keys lifting later bring anything back.
    _stage->pointerRelease(QPointF(400, 40));
    QTest::keyRelease(&focus, Qt::Key_Left);
    QVERIFY(!anyFlag());

    // The next fishing period starts with nothing held and the lifted looks.
    _view->activateVisualControls();
    QVERIFY(!anyFlag());
    // The arrow was pressed in the earlier period, so it comes back at the lifted opacity of 0.5
    // and not at the 0.4 of an untouched one.
    QCOMPARE(_view->upArrow()->alpha(), ArrowsView::ARROW_LIFTED_ALPHA);
    QCOMPARE(_view->pairLook(), ArrowsView::LOOK_IDLE);
    // This key went down before the deactivation. Its late release must do no harm in the new
    // period.
    QTest::keyRelease(&focus, ArrowsView::PULL_KEY);
    QVERIFY(!anyFlag());
}

void tst_arrowsview::losingTheUserClearsAllFlags_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("state");
    // The deactivate event carries no state, so the 0 in this row is only a filler.
    QTest::newRow("application deactivated") << int(QEvent::ApplicationDeactivate) << 0;
    QTest::newRow("application inactive (a call)")
        << int(QEvent::ApplicationStateChange) << int(Qt::ApplicationInactive);
    QTest::newRow("application suspended")
        << int(QEvent::ApplicationStateChange) << int(Qt::ApplicationSuspended);
}

void tst_arrowsview::losingTheUserClearsAllFlags()
{
    QFETCH(int, event);
    QFETCH(int, state);
    QWidget* screen = showStage();
    QVERIFY(screen);
    QWidget focus;
    // Two fingers and two keys hold four controls.
    QTest::touchEvent(screen, _touchScreen)
        .press(0, at(_view->upArrow()))
        .press(1, at(_view->rollButton()));
    QTest::keyPress(&focus, Qt::Key_Left);
    QTest::keyPress(&focus, ArrowsView::RELEASE_KEY);
    QVERIFY(KeyState::isUp && KeyState::isPull && KeyState::isLeft && KeyState::isRelease);

    // The two kinds are separate event classes: a plain event for the deactivation, and one that
    // carries the new state for the other rows.
    if (event == QEvent::ApplicationDeactivate) {
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivate);
    } else {
        QApplicationStateChangeEvent change{Qt::ApplicationState(state)};
        QCoreApplication::sendEvent(qApp, &change);
    }
    QVERIFY(!anyFlag());
    QCOMPARE(_view->upArrow()->alpha(), ArrowsView::ARROW_LIFTED_ALPHA);
    QCOMPARE(_view->pairLook(), ArrowsView::LOOK_IDLE);
    // The fingers moving on and lifting later hold nothing again.
    QTest::touchEvent(screen, _touchScreen)
        .move(0, at(_view->upArrow()) + QPoint(1, 0))
        .move(1, at(_view->rollButton()) + QPoint(1, 0));
    QTest::touchEvent(screen, _touchScreen)
        .release(0, at(_view->upArrow()))
        .release(1, at(_view->rollButton()));
    QTest::keyRelease(&focus, Qt::Key_Left);
    QVERIFY(!anyFlag());
    // The controls still work once the user is back.
    QTest::touchEvent(screen, _touchScreen).press(2, at(_view->downArrow()));
    QVERIFY(KeyState::isDown);
    QTest::touchEvent(screen, _touchScreen).release(2, at(_view->downArrow()));
    QVERIFY(!anyFlag());
}

// Each row gives the command while both controls are held and the one left when the first lifts.
// Up and left make MOVE_NW, then MOVE_W. The last row fixes the priority: left and pull together
// still give MOVE_W, and PULL comes through only once left is released.
void tst_arrowsview::twoFingersMakeADiagonal_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("together");
    QTest::addColumn<int>("secondAlone");
    QTest::newRow("up, then left") << "up"
                                   << "left" << AppConfig::MOVE_NW << AppConfig::MOVE_W;
    QTest::newRow("up, then right") << "up"
                                    << "right" << AppConfig::MOVE_NE << AppConfig::MOVE_E;
    QTest::newRow("down, then left") << "down"
                                     << "left" << AppConfig::MOVE_SW << AppConfig::MOVE_W;
    QTest::newRow("right, then down") << "right"
                                      << "down" << AppConfig::MOVE_SE << AppConfig::MOVE_S;
    QTest::newRow("left, then pull") << "left"
                                     << "pull" << AppConfig::MOVE_W << AppConfig::PULL;
}

void tst_arrowsview::twoFingersMakeADiagonal()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, together);
    QFETCH(int, secondAlone);
    QWidget* screen = showStage();
    QVERIFY(screen);
    QSignalSpy presses(_view.get(), &ArrowsView::controlPressed);
    QTest::touchEvent(screen, _touchScreen).press(0, at(control(first)));
    QVERIFY(flag(first));
    QCOMPARE(presses.size(), 1);
    // A touch event lists every finger on the screen, so the one that has not moved is named as
    // stationary; left out, it would no longer count as down.
    QTest::touchEvent(screen, _touchScreen).stationary(0).press(1, at(control(second)));
    QVERIFY(flag(first) && flag(second));
    // The second finger changes the command: the loop hears of it too.
    QCOMPARE(presses.size(), 2);
    // Asked directly, without a running loop: the command is chosen from the flags as they are at
    // this moment.
    QCOMPARE(CommandLoop::chooseCommand(), together);
    QCOMPARE(look(first), first == QLatin1String("pull") ? 2.0 : 1.0);
    // The first finger lifts: only the second control stays held.
    QTest::touchEvent(screen, _touchScreen).release(0, at(control(first))).stationary(1);
    QVERIFY(!flag(first));
    QVERIFY(flag(second));
    QCOMPARE(CommandLoop::chooseCommand(), secondAlone);
    QTest::touchEvent(screen, _touchScreen).release(1, at(control(second)));
    QVERIFY(!anyFlag());
    // The stage must have forgotten both fingers too, or a later touch would start with one still
    // counted as down.
    QCOMPARE(_stage->pointersDown(), 0);
}

void tst_arrowsview::aFingerSlidingOffLetsGoOfItsControlOnly()
{
    QWidget* screen = showStage();
    QVERIFY(screen);
    QTest::touchEvent(screen, _touchScreen)
        .press(0, at(_view->upArrow()))
        .press(1, at(_view->leftArrow()));
    QVERIFY(KeyState::isUp && KeyState::isLeft);
    // Finger 1 goes to the video while finger 0 rests, so only the left arrow may let go.
    QTest::touchEvent(screen, _touchScreen).stationary(0).move(1, QPoint(400, 40));
    QVERIFY(KeyState::isUp);
    QVERIFY(!KeyState::isLeft);
    // Sliding back does not hold it again; the other finger still holds its own.
    QTest::touchEvent(screen, _touchScreen).stationary(0).move(1, at(_view->leftArrow()));
    QVERIFY(!KeyState::isLeft);
    QVERIFY(KeyState::isUp);
    // Finger 1 is over its arrow again but holds nothing; lifting it must be harmless, while
    // finger 0 still clears the up flag.
    QTest::touchEvent(screen, _touchScreen)
        .release(0, at(_view->upArrow()))
        .release(1, at(_view->leftArrow()));
    QVERIFY(!anyFlag());
}

void tst_arrowsview::aTouchTakenBackLetsGoOfEverything()
{
    QWidget* screen = showStage();
    QVERIFY(screen);
    QTest::touchEvent(screen, _touchScreen)
        .press(0, at(_view->downArrow()))
        .press(1, at(_view->releaseButton()));
    QVERIFY(KeyState::isDown && KeyState::isRelease);
    // The system takes the touch back (a gesture of its own, a call).
    QTouchEvent cancel(QEvent::TouchCancel, _touchScreen);
    QCoreApplication::sendEvent(_window->viewport(), &cancel);
    QVERIFY(!anyFlag());
    QCOMPARE(_stage->pointersDown(), 0);
}

void tst_arrowsview::hiddenControlsTakeNoTouches()
{
    // Taken while the arrow is on the stage; after the deactivation it has no parent, and its
    // place in the scene would be a different one.
    const QPointF up = centre(_view->upArrow());
    _view->deactivateVisualControls();
    _stage->pointerPress(up);
    QVERIFY(!anyFlag());
    _stage->pointerRelease(up);
    // Destroying an active view lifts everything too.
    _view->activateVisualControls();
    _stage->pointerPress(up);
    QVERIFY(KeyState::isUp);
    // The pointer is still down here, so the flag can only be cleared by destroy() itself.
    _view->destroy();
    QVERIFY(!anyFlag());
    QCOMPARE(_stage->numChildren(), 0);
    // Lifts the pointer after its control is gone, which must be harmless as well.
    _stage->pointerRelease(up);
}

void tst_arrowsview::heldThroughALostLink_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("an arrow key") << true;
    QTest::newRow("the pointer") << false;
}

// The rod cannot be reached for a while: the controls say so, and what is held
// stays held, so the rod moves again as soon as it can without a new press.
void tst_arrowsview::heldThroughALostLink()
{
    QFETCH(bool, byKey);
    QWidget focus;
    const QPointF up = centre(_view->upArrow());
    // The hold comes from a key or a pointer depending on the row; what follows must be the same
    // for both.
    if (byKey)
        QTest::keyPress(&focus, Qt::Key_Up);
    else
        _stage->pointerPress(up);
    QVERIFY(KeyState::isUp);
    QVERIFY(!_view->linkLostMark());

    _view->showLinkLost(true);
    // The mark exists only while the link is shown as lost: it is null before this and null again
    // after showLinkLost(false).
    DisplayObject* mark = _view->linkLostMark();
    QVERIFY(mark);
    QVERIFY(_stage->contains(mark));
    QVERIFY(onStage(_view->cross()).contains(onStage(mark).center()));
    QVERIFY(KeyState::isUp);
    // A control under the mark still takes a finger.
    const QPointF left = centre(_view->leftArrow());
    // Makes sure the arrow really lies under the mark; otherwise the press below would prove
    // nothing.
    QVERIFY(onStage(mark).contains(left));
    // A pointer number of its own, so that in the pointer row the finger on the up arrow stays
    // down.
    _stage->pointerPress(left, 1);
    QVERIFY(KeyState::isLeft);
    _stage->pointerRelease(left, 1);
    QVERIFY(!KeyState::isLeft);

    _view->showLinkLost(false);
    QVERIFY(!_view->linkLostMark());
    QVERIFY(KeyState::isUp);
    if (byKey)
        QTest::keyRelease(&focus, Qt::Key_Up);
    else
        _stage->pointerRelease(up);
    QVERIFY(!anyFlag());
}

// The cross is centred on the video's right edge and the pair on its left, unless half of it would
// then pass the screen's edge. With startX 120 and a width of 660 the video ends at 780, which
// leaves the cross only 20 but the pair 120, so just the cross moves in. With 20 and 600 it ends
// at 620, and just the pair has to move.
void tst_arrowsview::placement_data()
{
    QTest::addColumn<double>("appWidth");
    QTest::addColumn<double>("appHeight");
    QTest::addColumn<double>("scale");
    QTest::addColumn<unsigned>("startX");
    QTest::addColumn<unsigned>("videoWidth");
    QTest::addColumn<bool>("crossMovedIn");
    QTest::addColumn<bool>("pairMovedIn");
    QTest::newRow("both centred on the video's edges")
        << 800.0 << 480.0 << 1.0 << 100u << 600u << false << false;
    QTest::newRow("full-width video: both moved in")
        << 800.0 << 480.0 << 1.0 << 0u << 800u << true << true;
    QTest::newRow("cross would pass the right edge only")
        << 800.0 << 480.0 << 1.0 << 120u << 660u << true << false;
    QTest::newRow("960x540, full-width video")
        << 960.0 << 540.0 << 1.125 << 0u << 960u << true << true;
    QTest::newRow("960x540, pillarboxed video")
        << 960.0 << 540.0 << 1.125 << 120u << 720u << false << false;
    QTest::newRow("pair would start left of 0 only")
        << 800.0 << 480.0 << 1.0 << 20u << 600u << false << true;
}

void tst_arrowsview::placement()
{
    QFETCH(double, appWidth);
    QFETCH(double, appHeight);
    QFETCH(double, scale);
    QFETCH(unsigned, startX);
    QFETCH(unsigned, videoWidth);
    QFETCH(bool, crossMovedIn);
    QFETCH(bool, pairMovedIn);

    setGeometry(appWidth, appHeight, scale, startX, videoWidth);
    // A stage and view of this test's own, because those from init() were laid out for the default
    // geometry.
    Stage stage{int(appWidth), int(appHeight)};
    ArrowsView view(&stage);
    view.activateVisualControls();

    const QRectF cross = onStage(view.cross());
    const QRectF pair = onStage(view.pair());
    // The cross has a fixed factor of 0.51 on top of the screen's scale; the pair takes the scale
    // as it is.
    QCOMPARE(view.cross()->scaleX(), 0.51 * scale);
    QCOMPARE(view.pair()->scaleX(), scale);
    QCOMPARE(cross.width(), view.cross()->localBounds().width() * 0.51 * scale);

    const double margin = ArrowsLayout::paddingBorder * scale;
    // The margin grows with the scale: 22 at 1, and 24.75 at the 1.125 of the 960x540 rows.
    QCOMPARE(margin, 22 * scale);
    // In the first row the cross is centred at 100 + 600 = 700 and the pair at 100. With the
    // full-width video at 800 the cross ends at 778 and the pair starts at 22.
    const double crossLeft =
        crossMovedIn ? appWidth - cross.width() - margin : startX + videoWidth - cross.width() / 2;
    const double pairLeft = pairMovedIn ? margin : startX - pair.width() / 2;
    QCOMPARE(cross.left(), crossLeft);
    QCOMPARE(pair.left(), pairLeft);
    QCOMPARE(cross.top(), (appHeight - cross.height()) / 2);
    QCOMPARE(pair.top(), (appHeight - pair.height()) / 2);
    QVERIFY(cross.right() <= appWidth);
    QVERIFY(pair.left() >= 0);

    // The arrows sit on the cross, each on its own side, and are hit there.
    const QPointF c = cross.center();
    QVERIFY(centre(view.upArrow()).y() < c.y());
    QVERIFY(centre(view.downArrow()).y() > c.y());
    QVERIFY(centre(view.leftArrow()).x() < c.x());
    QVERIFY(centre(view.rightArrow()).x() > c.x());
    for (DisplayObject* arrow :
         {view.upArrow(), view.downArrow(), view.leftArrow(), view.rightArrow()})
        QVERIFY(cross.contains(onStage(arrow)));
    // The pull button over the upper half, release over the lower.
    QVERIFY(centre(view.rollButton()).y() < pair.center().y());
    QVERIFY(centre(view.releaseButton()).y() > pair.center().y());

    for (DisplayObject* o : {view.upArrow(), view.downArrow(), view.leftArrow(), view.rightArrow(),
                             view.rollButton(), view.releaseButton()}) {
        stage.pointerPress(centre(o));
        // Adding the flags as numbers counts what is held. Exactly one shows that no neighbour
        // also takes a press on the middle of this control.
        const int held = KeyState::isUp + KeyState::isDown + KeyState::isLeft + KeyState::isRight +
                         KeyState::isPull + KeyState::isRelease;
        QCOMPARE(held, 1);
        stage.pointerRelease(centre(o));
        QVERIFY(!anyFlag());
    }
}

// The looks match those of the touch table, so a key must leave a control looking just as a finger
// would.
void tst_arrowsview::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("pressed");
    QTest::addColumn<double>("lifted");
    QTest::newRow("up") << int(Qt::Key_Up) << "up" << 1.0 << 0.5;
    QTest::newRow("down") << int(Qt::Key_Down) << "down" << 1.0 << 0.5;
    QTest::newRow("left") << int(Qt::Key_Left) << "left" << 1.0 << 0.5;
    QTest::newRow("right") << int(Qt::Key_Right) << "right" << 1.0 << 0.5;
    QTest::newRow("PageUp pulls") << int(Qt::Key_PageUp) << "pull" << 2.0 << 1.0;
    QTest::newRow("PageDown releases") << int(Qt::Key_PageDown) << "release" << 3.0 << 1.0;
}

void tst_arrowsview::keys()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(double, pressed);
    QFETCH(double, lifted);
    QWidget focus;
    QSignalSpy presses(_view.get(), &ArrowsView::controlPressed);
    QTest::keyPress(&focus, Qt::Key(key));
    QVERIFY(flag(name));
    QCOMPARE(look(name), pressed);
    QCOMPARE(presses.size(), 1);
    // Auto-repeat sends release and press pairs while the key stays down.
    QKeyEvent repeatRelease(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&focus, &repeatRelease);
    QVERIFY(flag(name));
    QKeyEvent repeatPress(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&focus, &repeatPress);
    QVERIFY(flag(name));
    // Still the one press: a repeat is no new command.
    QCOMPARE(presses.size(), 1);
    // A touch somewhere else does not lift a key.
    _stage->tapAt(QPointF(400, 40));
    QVERIFY(flag(name));
    QTest::keyRelease(&focus, Qt::Key(key));
    QVERIFY(!anyFlag());
    QCOMPARE(look(name), lifted);
}

void tst_arrowsview::keysIgnoredWhileInactive()
{
    QWidget focus;
    _view->deactivateVisualControls();
    QTest::keyPress(&focus, Qt::Key_Up);
    QTest::keyPress(&focus, ArrowsView::PULL_KEY);
    QVERIFY(!anyFlag());
    // Both keys are released before the view is active again, so the next press starts from a
    // clean state.
    QTest::keyRelease(&focus, Qt::Key_Up);
    QTest::keyRelease(&focus, ArrowsView::PULL_KEY);
    _view->activateVisualControls();
    QTest::keyPress(&focus, Qt::Key_Up);
    QVERIFY(KeyState::isUp);
    QTest::keyRelease(&focus, Qt::Key_Up);
    QVERIFY(!anyFlag());
    // Gone with its view: a later key moves nothing.
    _view.reset();
    QTest::keyPress(&focus, Qt::Key_Up);
    QVERIFY(!anyFlag());
}

void tst_arrowsview::keysLeftToAFocusedTextInput()
{
    QLineEdit input(QStringLiteral("abc"));
    input.show();
    QApplication::setActiveWindow(&input);
    input.setFocus();
    // The application has a focus widget only while one of its windows is active, so the test
    // waits for that before relying on it.
    QVERIFY(QTest::qWaitForWindowActive(&input));
    QCOMPARE(QApplication::focusWidget(), &input);
    // Behind the last letter of "abc", so that one step to the left gives 2 and proves that the
    // input got the key.
    input.setCursorPosition(3);

    QTest::keyClick(&input, Qt::Key_Left);
    QVERIFY(!anyFlag());
    QCOMPARE(input.cursorPosition(), 2);
    QTest::keyPress(&input, Qt::Key_Up);
    QVERIFY(!anyFlag());
    QTest::keyRelease(&input, Qt::Key_Up);

    // A key held before the focus moved to the input still lets go.
    input.clearFocus();
    QWidget other;
    QTest::keyPress(&other, Qt::Key_Right);
    QVERIFY(KeyState::isRight);
    input.setFocus();
    // A press is left to the input, but a release has to be seen even then: the right key went
    // down elsewhere, and its flag would otherwise stay set.
    QTest::keyRelease(&input, Qt::Key_Right);
    QVERIFY(!anyFlag());
}

void tst_arrowsview::keysLeftToATextInputOnTheStage()
{
    // The client's text inputs are line edits drawn in the stage's scene: the
    // application's focus is then on the view, the input's inside it.
    std::unique_ptr<QGraphicsView> view(_stage->createView());
    auto* input = new QLineEdit(QStringLiteral("abc"));
    // The scene owns the proxy and the proxy owns the line edit, so neither is deleted here.
    QGraphicsProxyWidget* proxy = _stage->scene()->addWidget(input);
    proxy->setPos(300, 200);
    view->show();
    QApplication::setActiveWindow(view.get());
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    proxy->setFocus();
    input->setCursorPosition(3);
    // The focus widget is the view in both halves of this test, so it alone cannot tell typing
    // from steering; the focus inside the scene decides.
    QCOMPARE(QApplication::focusWidget(), view.get());

    QTest::keyClick(view.get(), Qt::Key_Left);
    QVERIFY(!anyFlag());
    QCOMPARE(input->cursorPosition(), 2);

    // Focus back on the stage itself: the keys drive the rod again.
    _stage->scene()->clearFocus();
    QTest::keyPress(view.get(), Qt::Key_Left);
    QVERIFY(KeyState::isLeft);
    QTest::keyRelease(view.get(), Qt::Key_Left);
    QVERIFY(!anyFlag());
    // Still 2 from the first half: this time the key went to the rod and not to the text.
    QCOMPARE(input->cursorPosition(), 2);
}

QTEST_MAIN(tst_arrowsview)
#include "tst_arrowsview.moc"
