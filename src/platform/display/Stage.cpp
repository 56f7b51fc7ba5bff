#include "platform/display/Stage.h"

#include "platform/display/StageView.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QTransform>

#include <algorithm>
#include <cmath>

// Hands pointer events to the stage; Qt's own delivery is used only for native
// widgets (text inputs) under the pointer.
class StageScene : public QGraphicsScene
{
public:
    explicit StageScene(Stage* stage) : _stage(stage) {}

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        DisplayObject* target = _stage->targetAt(event->scenePos());
        if (target && target->wantsNativePointer())
            QGraphicsScene::mousePressEvent(event);
        _native = target && target->wantsNativePointer();
        _stage->pointerPress(event->scenePos());
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (_native)
            QGraphicsScene::mouseMoveEvent(event);
        _stage->pointerMove(event->scenePos());
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        if (_native)
            QGraphicsScene::mouseReleaseEvent(event);
        _native = false;
        _stage->pointerRelease(event->scenePos());
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override
    {
        // A second quick tap is a tap like any other.
        mousePressEvent(event);
    }

    bool event(QEvent* event) override
    {
        // With no input focused (nothing, or a button), Tab is the stage's like
        // any other key, not a step through Qt's own chain of every input on
        // the scene; a focused button passes it on to the stage.
        if (event->type() == QEvent::KeyPress && (!focusItem() || !focusItem()->isWidget())) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                return true;
            }
        }
        return QGraphicsScene::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // The input with the focus first, then each of its parents up to the stage.
        QGraphicsScene::keyPressEvent(event);
        if (!event->isAccepted())
            _stage->keyNotTaken(event);
    }

    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        // Only where nothing opaque will be drawn over it; the bars beside a
        // scaled stage are background too.
        const QTransform& world = painter->worldTransform();
        const QRect device = world.mapRect(rect).toAlignedRect();
        _stage->beginPaint(world);
        const QRegion visible = _stage->visibleParts(nullptr, device, world);
        painter->save();
        painter->setWorldTransform(QTransform());
        for (const QRect& part : visible)
            painter->fillRect(part, backgroundBrush());
        painter->restore();
    }

    void drawForeground(QPainter*, const QRectF&) override { _stage->endPaint(); }

private:
    Stage* _stage;
    bool _native = false;
};

Stage::Stage(int width, int height)
    : _width(width), _height(height), _scene(std::make_unique<StageScene>(this))
{
    _scene->setSceneRect(0, 0, width, height);
    _scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    _scene->setBackgroundBrush(Qt::black);
    // Each finger is a pointer of its own: two arrows can be held together.
    setAcceptTouchEvents(true);
    _scene->addItem(this);
    // A stage is the one screen of the application, so its scene is active from
    // the start: keyboard focus works before (and without) a window showing it.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(_scene.get(), &activate);
}

Stage::~Stage()
{
    deleteChildren();
    _scene->removeItem(this);
}

QRectF Stage::contentBounds() const
{
    return QRectF(0, 0, _width, _height);
}

StageView* Stage::createView(QWidget* parent)
{
    auto* view = new StageView(this, parent);
    // The view does not hand a touch taken back by the system to the scene.
    view->viewport()->installEventFilter(this);
    return view;
}

void Stage::setViewScale(double scale)
{
    if (scale <= 0 || scale == _viewScale)
        return;
    _viewScale = scale;
    Q_EMIT viewScaleChanged(scale);
}

void Stage::keyNotTaken(QKeyEvent* event)
{
    // Taken here, so that the window does not act on it as well (a scroll area
    // would scroll by the arrow keys).
    event->accept();
    Q_EMIT stageKeyPress(event->key(), event->modifiers());
}

bool Stage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::TouchCancel) {
        for (const int pointer : _pointers.keys())
            if (pointer != MOUSE_POINTER)
                pointerCancel(pointer);
    }
    return DisplayObject::eventFilter(watched, event);
}

QImage Stage::render() const
{
    QImage image(_width, _height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    _scene->render(&painter, QRectF(0, 0, _width, _height), QRectF(0, 0, _width, _height));
    return image;
}

DisplayObject* Stage::targetAt(const QPointF& pos)
{
    DisplayObject* target = hitTarget(pos);
    return target ? target : this;
}

namespace {

// Names the pointer being handed out while it lives.
class CurrentPointer
{
public:
    CurrentPointer(int& current, int pointer) : _current(current), _previous(current)
    {
        _current = pointer;
    }
    ~CurrentPointer() { _current = _previous; }

private:
    int& _current;
    int _previous;
};

} // namespace

void Stage::pointerPress(const QPointF& pos, int pointer)
{
    const CurrentPointer scope(_currentPointer, pointer);
    _pointers.insert(pointer, Pointer{nullptr, pos});
    Q_EMIT stagePress(pos);
    DisplayObject* target = targetAt(pos);
    if (!target->wantsNativePointer() && _scene->focusItem())
        _scene->clearFocus();
    if (_pointers.contains(pointer))
        _pointers[pointer].target = target;
    target->dispatchPressed(pos);
}

void Stage::pointerMove(const QPointF& pos, int pointer)
{
    const CurrentPointer scope(_currentPointer, pointer);
    Q_EMIT stageMove(pos);
    auto it = _pointers.find(pointer);
    if (it == _pointers.end())
        return;
    it->pos = pos;
    QPointer<DisplayObject> pressed = it->target;
    if (!pressed || pressed == this)
        return;
    // A finger that slides off the control it pressed leaves it.
    DisplayObject* under = targetAt(pos);
    if (!pressed->contains(under)) {
        it->target = nullptr;
        pressed->dispatchPointerOut(pos);
    }
}

void Stage::pointerRelease(const QPointF& pos, int pointer)
{
    const CurrentPointer scope(_currentPointer, pointer);
    QPointer<DisplayObject> pressTarget = _pointers.take(pointer).target;
    Q_EMIT stageRelease(pos);
    DisplayObject* target = targetAt(pos);
    QPointer<DisplayObject> guard(target);
    target->dispatchReleased(pos);
    if (guard && pressTarget == target)
        target->dispatchTapped(pos);
}

void Stage::pointerCancel(int pointer)
{
    if (!_pointers.contains(pointer))
        return;
    const CurrentPointer scope(_currentPointer, pointer);
    const QPointF pos = _pointers.take(pointer).pos;
    Q_EMIT stageRelease(pos);
}

bool Stage::sceneEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return touchEvent(static_cast<QTouchEvent*>(event));
    default:
        return DisplayObject::sceneEvent(event);
    }
}

bool Stage::touchEvent(QTouchEvent* event)
{
    if (event->type() == QEvent::TouchBegin) {
        // Text inputs take their taps as mouse events, which Qt makes of a
        // touch that nobody took.
        for (const QEventPoint& point : event->points()) {
            if (targetAt(point.scenePosition())->wantsNativePointer()) {
                event->ignore();
                return false;
            }
        }
    }
    const QPointer<Stage> self(this);
    for (const QEventPoint& point : event->points()) {
        if (!self)
            return true;
        const QPointF pos = point.scenePosition();
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            pointerPress(pos, point.id());
            break;
        case QEventPoint::State::Updated:
            pointerMove(pos, point.id());
            break;
        case QEventPoint::State::Released:
            pointerRelease(pos, point.id());
            break;
        default:
            break;
        }
    }
    event->accept();
    return true;
}

namespace {

// The rectangle an opaque object surely hides, in device coordinates: its own
// bounds less a pixel on each side for rounding; empty when it is turned or
// anything may keep it from being drawn whole.
QRect coveredRect(const DisplayObject* o, const QTransform& sceneToDevice)
{
    // Few objects are opaque: asked first, it spares the walks up the tree.
    if (!o->coversOpaquely() || !o->isVisible() || o->effectiveOpacity() < 1.0)
        return {};
    for (const QGraphicsItem* up = o; up; up = up->parentItem())
        if (up->flags() & QGraphicsItem::ItemClipsChildrenToShape)
            return {};
    const QTransform t = o->sceneTransform() * sceneToDevice;
    if (t.type() > QTransform::TxScale)
        return {};
    const QRectF r = t.mapRect(o->boundingRect());
    const QRect inner(QPoint(int(std::ceil(r.left())) + 1, int(std::ceil(r.top())) + 1),
                      QPoint(int(std::floor(r.right())) - 2, int(std::floor(r.bottom())) - 2));
    return inner.isValid() ? inner : QRect();
}

// Lists the tree in drawing order (a parent before its children, children by
// index) with what each opaque object hides. A hidden object keeps its place,
// but what it holds is neither drawn nor hides anything.
void listCovers(const DisplayObject* node, const QTransform& sceneToDevice,
                std::vector<const DisplayObject*>& order,
                std::vector<std::pair<int, QRect>>& hidden)
{
    const int place = int(order.size());
    order.push_back(node);
    if (!node->isVisible())
        return;
    const QRect covered = coveredRect(node, sceneToDevice);
    if (!covered.isEmpty())
        hidden.emplace_back(place, covered);
    for (int i = 0; i < node->numChildren(); ++i)
        listCovers(node->getChildAt(i), sceneToDevice, order, hidden);
}

// The same mapping to the device, but for the rounding of an inverted item
// transform (which qFuzzyCompare takes for a change where an entry is zero).
bool sameMapping(const QTransform& a, const QTransform& b)
{
    const double tolerance = 1e-6;
    const auto near = [tolerance](double x, double y) { return std::abs(x - y) <= tolerance; };
    return near(a.m11(), b.m11()) && near(a.m12(), b.m12()) && near(a.m13(), b.m13()) &&
           near(a.m21(), b.m21()) && near(a.m22(), b.m22()) && near(a.m23(), b.m23()) &&
           near(a.m31(), b.m31()) && near(a.m32(), b.m32()) && near(a.m33(), b.m33());
}

} // namespace

void Stage::beginPaint(const QTransform& sceneToDevice)
{
    _covers.order.clear();
    _covers.hidden.clear();
    _covers.sceneToDevice = sceneToDevice;
    listCovers(this, sceneToDevice, _covers.order, _covers.hidden);
    _covers.valid = true;
}

void Stage::endPaint()
{
    _covers.valid = false;
}

QRegion Stage::visibleParts(const DisplayObject* object, const QRect& device,
                            const QTransform& sceneToDevice) const
{
    Covers listed;
    const bool painting = _covers.valid && sameMapping(sceneToDevice, _covers.sceneToDevice);
    if (!painting)
        listCovers(this, sceneToDevice, listed.order, listed.hidden);
    const Covers& covers = painting ? _covers : listed;
    QRegion region(device);
    // No object: the background, which all that is opaque hides, the stage too.
    int from = -1;
    if (object) {
        const auto it = std::find(covers.order.begin(), covers.order.end(), object);
        // Inside something hidden, it is not drawn and nothing hides it.
        if (it == covers.order.end())
            return region;
        from = int(it - covers.order.begin());
    }
    for (const auto& [place, covered] : covers.hidden) {
        if (place > from)
            region -= covered;
        if (region.isEmpty())
            break;
    }
    return region;
}

QTransform Stage::sceneToDevice(const DisplayObject* object, const QTransform& world)
{
    bool invertible = false;
    const QTransform fromScene = object->sceneTransform().inverted(&invertible);
    return invertible ? fromScene * world : world;
}

bool Stage::liveChanged(DisplayObject* object)
{
    const QList<QGraphicsView*> views = _scene->views();
    if (views.isEmpty())
        return false;
    for (QGraphicsView* view : views)
        if (!qobject_cast<StageView*>(view))
            return false;
    for (QGraphicsView* view : views)
        static_cast<StageView*>(view)->liveChanged(object);
    return true;
}

void Stage::setKeyboardFocus(DisplayObject* object)
{
    if (!object || !contains(object)) {
        _scene->clearFocus();
        return;
    }
    object->setFocus(Qt::OtherFocusReason);
}

bool Stage::hasKeyboardFocus(const DisplayObject* object) const
{
    const QGraphicsItem* focus = _scene->focusItem();
    return object && focus && (focus == object || object->isAncestorOf(focus));
}

void Stage::tapAt(const QPointF& pos)
{
    pointerPress(pos);
    pointerRelease(pos);
}
