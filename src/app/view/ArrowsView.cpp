/*
 * Turns touches and keys into the held state of six controls: four arrows on a cross, and pull and
 * release on a pair. Pointers and keys are recorded separately, in _pointerControls and _keyHeld,
 * and apply() joins them into the KeyState flag, the control's look and the controlPressed()
 * signal. A change to either record must therefore be followed by apply() for that control.
 * Building makes the controls, activating puts them on the screen and starts listening,
 * deactivating undoes both and lets everything go, and destroy() ends their use for good.
 */
#include "app/view/ArrowsView.h"

#include "app/view/dialog/Alert.h"
#include "ui/dialog/PopUpView.h"

#include "app/lang/LangObj.h"
#include "app/layout/ArrowsLayout.h"
#include "app/layout/DialogStyle.h"
#include "app/state/KeyState.h"
#include "app/view/ControlBuilder.h"
#include "app/view/ControlGlyph.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "ui/text/UILabel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace {

// One arrow of the cross: its artwork, the glyph drawn where that artwork is missing, and its
// direction from the middle. y grows downwards, so up is -1.
struct ArrowPlace
{
    const char* picture;
    ControlGlyph::Kind glyph;
    // Offset of the arrow's centre from the cross's centre, in halves of its extent.
    double dx;
    double dy;
};

// In the order of the Control enumeration: up, down, left, right.
const ArrowPlace arrowPlaces[] = {
    {"arrow_up", ControlGlyph::Kind::ArrowUp, 0, -1},
    {"arrow_down", ControlGlyph::Kind::ArrowDown, 0, 1},
    {"arrow_left", ControlGlyph::Kind::ArrowLeft, -1, 0},
    {"arrow_right", ControlGlyph::Kind::ArrowRight, 1, 0},
};

// Subclasses count too, such as every spin box and date field under QAbstractSpinBox. Null gives
// false, so callers may pass a missing focus widget.
bool isTextInput(const QWidget* w)
{
    return w &&
           (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w));
}

} // namespace

// The controls are built and placed but not yet on the screen; activateVisualControls() adds them.
ArrowsView::ArrowsView(DisplayObject* screen, QObject* parent) : QObject(parent), _screen(screen)
{
    buildCross();
    buildPair();
    placeControls();
}

ArrowsView::~ArrowsView()
{
    destroy();
}

void ArrowsView::buildCross()
{
    DisplayObject* cross = Art::create(QStringLiteral("cross_bg"));
    if (!cross) {
        const double s = ArrowsLayout::fallbackCrossSize;
        cross = new ControlGlyph(ControlGlyph::Kind::Cross, QSizeF(s, s));
    }
    _cross = cross;
    // Everything below is in the cross's own coordinates, so the scale set later in
    // placeControls() carries the arrows along.
    const QRectF base = cross->localBounds();
    const double extent = std::min(base.width(), base.height());
    const double box = ArrowsLayout::arrowBox * extent;
    // arrowCentre is measured from the cross's edge, reach from its middle. With 0.2 and a cross
    // 200 wide, reach is 0.3: the right arrow's centre lies 60 from the middle and 40 from the
    // edge.
    const double reach = 0.5 - ArrowsLayout::arrowCentre;
    for (int i = Up; i <= Right; ++i) {
        const ArrowPlace& place = arrowPlaces[i];
        DisplayObject* arrow = Art::create(QLatin1String(place.picture));
        if (!arrow)
            arrow = new ControlGlyph(place.glyph, QSizeF(box, box));
        // Sized to sit on its arm, whatever size it was drawn at.
        const QRectF own = arrow->localBounds();
        // An empty picture would divide by zero. The smaller ratio keeps the proportions: 80 × 40
        // in a box of 60 is scaled by 0.75 to 60 × 30.
        if (own.width() > 0 && own.height() > 0) {
            const double s = std::min(box / own.width(), box / own.height());
            arrow->setScaleXY(s);
        }
        cross->addChild(arrow);
        const QPointF centre = base.center() + QPointF(place.dx * reach * base.width(),
                                                       place.dy * reach * base.height());
        arrow->placeBoundsAt(centre.x() - arrow->width() / 2, centre.y() - arrow->height() / 2);
        arrow->setMouseChildren(false);
        arrow->setButtonMode(true);
        // The look before the first use only; after a press, apply() leaves the arrow at
        // ARROW_LIFTED_ALPHA.
        arrow->setAlpha(ARROW_IDLE_ALPHA);
        _controls[i] = arrow;
    }
}

void ArrowsView::buildPair()
{
    Picture* picture = Art::create(QStringLiteral("pull_release"));
    DisplayObject* pair = picture;
    if (!picture) {
        _pairGlyph =
            new ControlGlyph(ControlGlyph::Kind::Pair, QSizeF(ArrowsLayout::fallbackPairWidth,
                                                              ArrowsLayout::fallbackPairHeight));
        pair = _pairGlyph;
    }
    // Exactly one of _pairPicture and _pairGlyph is set, and showPairLook() drives whichever it
    // is.
    _pairPicture = picture;
    _pair = pair;
    // Only the two buttons take the pointer, not the picture under them.
    pair->setMouseEnabled(false);
    const QRectF b = pair->localBounds();
    // The upper half pulls, the lower half releases; the loop below relies on this order.
    const QRectF halves[] = {QRectF(b.left(), b.top(), b.width(), b.height() / 2),
                             QRectF(b.left(), b.center().y(), b.width(), b.height() / 2)};
    for (int i = 0; i < 2; ++i) {
        // Invisible, yet it takes the pointer: a fill of opacity 0.
        auto* area = new Shape(pair);
        area->fillRect(halves[i], Qt::black, 0.0);
        area->setMouseChildren(false);
        area->setButtonMode(true);
        _controls[i == 0 ? Pull : Release] = area;
    }
}

// Reads the video's place from AppConfig, so it has to run again whenever startX, videoWidth or
// the scale changes.
void ArrowsView::placeControls()
{
    if (!_cross || !_pair)
        return;
    const double scale = AppConfig::scaleFactor;
    const double margin = ArrowsLayout::paddingBorder * scale;
    const double videoLeft = AppConfig::startX;
    // Converted before adding, so that the sum is not made in the configuration's own integer
    // type.
    const double videoRight = double(AppConfig::startX) + double(AppConfig::videoWidth);

    _cross->setScaleXY(ArrowsLayout::crossScale * scale);
    const double crossWidth = _cross->width();
    // Centred on the video's right edge, and moved inside when it would leave the screen. At 1280
    // wide with a margin of 10, a cross of 200 on an edge at 1120 starts at 1020; on an edge at
    // 1280 it would end at 1380, so it starts at 1070.
    double crossLeft = videoRight - crossWidth / 2;
    if (crossLeft + crossWidth > AppConfig::appWidth)
        crossLeft = AppConfig::appWidth - crossWidth - margin;
    _cross->placeBoundsAt(crossLeft, (AppConfig::appHeight - _cross->height()) / 2);

    _pair->setScaleXY(scale);
    // The same on the left edge: a video that starts at 0 would put half the pair off the screen,
    // so it starts at the margin instead.
    double pairLeft = videoLeft - _pair->width() / 2;
    if (pairLeft < 0)
        pairLeft = margin;
    _pair->placeBoundsAt(pairLeft, (AppConfig::appHeight - _pair->height()) / 2);
}

void ArrowsView::placeLinkLostMark()
{
    if (!_linkLostMark || !_cross)
        return;
    _linkLostMark->setScaleXY(AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1);
    // Across the cross's middle, inside the screen.
    const QRectF cross = _cross->mapRectToScene(_cross->localBounds());
    double x = cross.center().x() - _linkLostMark->width() / 2;
    const double margin = ArrowsLayout::paddingBorder * AppConfig::scaleFactor;
    // The right limit is applied first and the left one last, so a mark too wide for the screen
    // still begins at the margin. Centred on 1220, a mark of 200 would start at 1120; on a screen
    // of 1280 with a margin of 10 it starts at 1070.
    x = std::min(x, AppConfig::appWidth - _linkLostMark->width() - margin);
    _linkLostMark->setPos(std::max(x, margin), cross.center().y() - _linkLostMark->height() / 2);
}

void ArrowsView::showLinkLost(bool lost)
{
    // Remembered so that activateVisualControls() can raise the mark again above the controls it
    // adds. The controls are only dimmed: presses still reach apply().
    _linkLost = lost;
    for (DisplayObject* o : {_cross.data(), _pair.data()})
        if (o)
            o->setAlpha(lost ? LINK_LOST_ALPHA : 1.0);
    if (!lost) {
        if (_linkLostMark)
            _linkLostMark->setVisible(false);
        return;
    }
    if (!_screen || !_cross)
        return;
    if (!_linkLostMark) {
        // The cross stays visible round it; a tap goes through to the arrow under it.
        auto* mark = new DisplayObject;
        auto* plate = new Shape(mark);
        UILabel* text = ControlBuilder::label(QString(), DialogStyle::WHITE,
                                              ArrowsLayout::linkLostTextSize, true, mark);
        text->setMultiline(true);
        text->setAlign(UILabel::CENTER);
        // The width is fixed before the text is set, so that the text wraps and the height read
        // for the plate covers all its lines.
        text->setWidth(ArrowsLayout::linkLostWidth);
        text->setText(LangObj::get(LINK_LOST_KEY));
        const double padding = ArrowsLayout::linkLostPadding;
        plate->fillRect(
            QRectF(0, 0, ArrowsLayout::linkLostWidth + 2 * padding, text->height() + 2 * padding),
            Qt::black, 0.65, padding);
        text->setPos(padding, padding);
        mark->setMouseEnabled(false);
        mark->setMouseChildren(false);
        _linkLostMark = mark;
    }
    // Above the controls, which may have come on the screen since.
    _screen->addChild(_linkLostMark);
    _linkLostMark->setVisible(true);
    placeLinkLostMark();
}

DisplayObject* ArrowsView::linkLostMark() const
{
    return _linkLost && _linkLostMark && _linkLostMark->isVisible() ? _linkLostMark.data()
                                                                    : nullptr;
}

void ArrowsView::activateVisualControls()
{
    // A second call changes nothing, and after destroy() there is nothing left to activate.
    if (_active || !_screen || !_cross || !_pair)
        return;
    _active = true;
    // Nothing can be held at this moment, whatever an earlier period left.
    KeyState::clear();
    // The picture may have been fitted anew since the controls were built.
    placeControls();
    _screen->addChild(_cross);
    _screen->addChild(_pair);
    if (_linkLost)
        showLinkLost(true);

    // Lifting and sliding off both end in onControlLeft(), so a finger dragged off a control lets
    // it go. The connections are kept in a list for deactivateVisualControls() to cut.
    for (const QPointer<DisplayObject>& control : _controls) {
        _connections << QObject::connect(
            control, &DisplayObject::pressed, this,
            [this](DisplayObject* target, const QPointF&) { onControlPressed(target); });
        _connections << QObject::connect(
            control, &DisplayObject::released, this,
            [this](DisplayObject* target, const QPointF&) { onControlLeft(target); });
        _connections << QObject::connect(
            control, &DisplayObject::pointerOut, this,
            [this](DisplayObject* target, const QPointF&) { onControlLeft(target); });
    }
    // The stage also reports lifts that happen away from the controls, which their own signals
    // would miss.
    _stage = _screen->stage();
    if (_stage)
        _connections << QObject::connect(_stage, &Stage::stageRelease, this,
                                         [this](const QPointF&) { onStageRelease(); });
    // On the application, so that keys are seen whichever widget has the focus.
    if (qApp)
        qApp->installEventFilter(this);
}

void ArrowsView::deactivateVisualControls()
{
    if (!_active)
        return;
    _active = false;
    // The filter and the connections go before releaseAll(), so that no new press can come in
    // after it.
    if (qApp)
        qApp->removeEventFilter(this);
    for (const QMetaObject::Connection& c : std::as_const(_connections))
        QObject::disconnect(c);
    _connections.clear();
    _stage = nullptr;

    // The controls are going: nothing holds them any more.
    releaseAll();
    KeyState::clear();

    // Taken off the screen but not deleted: the next activation adds the same objects again.
    for (DisplayObject* o : {_cross.data(), _pair.data(), _linkLostMark.data()})
        if (o && o->parentObject())
            o->parentObject()->removeChild(o);
}

void ArrowsView::destroy()
{
    // First, while the controls still exist: releasing them goes through apply(), which sets their
    // looks.
    deactivateVisualControls();
    takeDown(_linkLostMark);
    _linkLost = false;
    takeDown(_cross);
    takeDown(_pair);
    _pairPicture = nullptr;
    _pairGlyph = nullptr;
    // The entries are parts of the cross and the pair, so they are not taken down on their own.
    _controls.fill(nullptr);
    _screen = nullptr;
}

// The target may be a part inside a control. -1 means it belongs to none.
int ArrowsView::controlOf(const DisplayObject* target) const
{
    for (int c = 0; c < ControlCount; ++c)
        if (_controls[c] && _controls[c]->contains(target))
            return c;
    return -1;
}

int ArrowsView::currentPointer() const
{
    return _stage ? _stage->currentPointer() : Stage::MOUSE_POINTER;
}

void ArrowsView::onControlPressed(DisplayObject* target)
{
    const int c = controlOf(target);
    if (c < 0)
        return;
    const int pointer = currentPointer();
    // A pointer holds at most one control. Without this, a second press whose lift was missed
    // would overwrite the entry, and the first control would stay held with nobody to run apply()
    // for it.
    liftPointer(pointer);
    _pointerControls.insert(pointer, c);
    apply(c);
}

void ArrowsView::onControlLeft(DisplayObject* target)
{
    const int pointer = currentPointer();
    // Leaving a control that this pointer does not hold changes nothing. If neither side names a
    // control, both are -1 and liftPointer() finds no entry.
    if (controlOf(target) == _pointerControls.value(pointer, -1))
        liftPointer(pointer);
}

void ArrowsView::onStageRelease()
{
    // The finger is off the screen, wherever it ended up.
    liftPointer(currentPointer());
}

void ArrowsView::liftPointer(int pointer)
{
    const auto it = _pointerControls.find(pointer);
    if (it == _pointerControls.end())
        return;
    // Copied because erasing ends the iterator. apply() comes after the erase, or it would still
    // count this pointer.
    const int c = it.value();
    _pointerControls.erase(it);
    apply(c);
}

void ArrowsView::releaseAll()
{
    // Both records are emptied before any apply(), so that each control is found free at once.
    _pointerControls.clear();
    _keyHeld.fill(false);
    for (int c = 0; c < ControlCount; ++c)
        apply(c);
}

// control indexes the array directly, so it must be a valid control; a -1 from controlForKey() has
// to be sorted out before.
void ArrowsView::setKeyHeld(int control, bool down)
{
    if (_keyHeld[control] == down)
        return;
    _keyHeld[control] = down;
    apply(control);
}

bool& ArrowsView::flagOf(int control)
{
    switch (control) {
    case Up:
        return KeyState::isUp;
    case Down:
        return KeyState::isDown;
    case Left:
        return KeyState::isLeft;
    case Right:
        return KeyState::isRight;
    case Pull:
        return KeyState::isPull;
    // Release shares the default branch so that every path returns a reference.
    default:
        return KeyState::isRelease;
    }
}

void ArrowsView::apply(int control)
{
    // Held by a key or by any pointer: with the Up key and a finger both on Up, letting go of the
    // key alone keeps it held.
    const bool held = _keyHeld[control] ||
                      std::find(_pointerControls.cbegin(), _pointerControls.cend(), control) !=
                          _pointerControls.cend();
    bool& flag = flagOf(control);
    // Judged by the shared flag, not by _shownHeld: KeyState can be cleared apart from the looks,
    // and a control still held then counts as pressed anew.
    const bool newlyHeld = held && !flag;
    flag = held;
    if (held != _shownHeld[control]) {
        _shownHeld[control] = held;
        if (control == Pull || control == Release) {
            // Pull wins while both are held; when it is let go, the look falls back to release if
            // that is still held.
            showPairLook(_shownHeld[Pull]      ? LOOK_PULL
                         : _shownHeld[Release] ? LOOK_RELEASE
                                               : LOOK_IDLE);
        } else if (_controls[control]) {
            _controls[control]->setAlpha(held ? ARROW_PRESSED_ALPHA : ARROW_LIFTED_ALPHA);
        }
    }
    // Sent last, so that a handler reads a flag and a look that are already up to date.
    if (newlyHeld)
        Q_EMIT controlPressed();
}

void ArrowsView::showPairLook(int look)
{
    _pairLook = look;
    if (_pairPicture)
        _pairPicture->gotoState(look);
    if (_pairGlyph)
        _pairGlyph->setLook(look);
}

int ArrowsView::controlForKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Right:
        return Right;
    case PULL_KEY:
        return Pull;
    case RELEASE_KEY:
        return Release;
    default:
        return -1;
    }
}

bool ArrowsView::textInputHasFocus()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return false;
    // The attribute also catches widgets that take typed text without deriving from the listed
    // classes.
    if (isTextInput(w) || w->testAttribute(Qt::WA_InputMethodEnabled))
        return true;
    // Inputs shown on the stage live in the scene, behind the view's focus.
    if (auto* view = qobject_cast<QGraphicsView*>(w)) {
        QGraphicsItem* item = view->scene() ? view->scene()->focusItem() : nullptr;
        if (!item)
            return false;
        if (auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item)) {
            QWidget* inner = proxy->widget();
            // The proxy may hold a whole form, in which case the field with the focus is a child
            // of the inner widget.
            return inner && (isTextInput(inner) || isTextInput(inner->focusWidget()));
        }
        // Text that can only be selected does not count as an input, so the arrow keys keep
        // working over it.
        if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item))
            return text->textInteractionFlags() & Qt::TextEditable;
    }
    return false;
}

bool ArrowsView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // releaseAll() forgets the pointers too: a finger still down holds nothing until it presses
    // again, and its late lift finds no entry.
    if (type == QEvent::ApplicationDeactivate ||
        (type == QEvent::ApplicationStateChange &&
         static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
             Qt::ApplicationActive)) {
        // Lifts and key releases will go elsewhere now (a call came in, another
        // application is in front): nothing may stay held.
        releaseAll();
        return QObject::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int control = controlForKey(key->key());
    if (control < 0)
        return QObject::eventFilter(watched, event);
    // A key held down can send repeated releases; only the real one lets go. The same event may
    // pass through here for several objects, which setKeyHeld() ignores after the first.
    if (type == QEvent::KeyRelease && !key->isAutoRepeat()) {
        // Always honoured: a key pressed before the focus moved must still let go.
        setKeyHeld(control, false);
    }
    // Not while a dialog or an alert covers the controls: a tap could not
    // reach them, and the dialog's choice takes the arrow keys.
    if (textInputHasFocus() || PopUpView::openPopUp() || Alert::isShown())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
        setKeyHeld(control, true);
    // Control keys stop here, repeats included, so that the focused view does not scroll or move
    // its focus with the arrows.
    return true;
}
