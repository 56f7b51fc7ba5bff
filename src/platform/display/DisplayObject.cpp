/*
 * Keeps an ordered tree of display objects in step with Qt's own item tree, and answers questions
 * of bounds, hits and clipping by walking it. The child list decides the order, and restack()
 * copies it into Qt's z values after a change. Adding and removing go through addChildAt() and
 * detach(), which update the list, the parent pointer and the Qt parent together. Hit tests
 * descend from the topmost child, while signals climb from the target to the root.
 */
#include "platform/display/DisplayObject.h"

#include "platform/display/Stage.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QPainter>
#include <QPointer>
#include <QTransform>

#include <algorithm>

DisplayObject::DisplayObject(DisplayObject* parent)
{
    setFlag(ItemHasNoContents, false);
    // The object joins the tree before any derived constructor has run, so descendantAdded
    // handlers see it as a plain DisplayObject here.
    if (parent)
        parent->addChild(this);
}

DisplayObject::~DisplayObject()
{
    // Children go first, then the parent forgets this object, so its list keeps no dangling
    // pointer.
    deleteChildren();
    if (_parentObject)
        _parentObject->detach(this);
}

void DisplayObject::deleteChildren()
{
    std::vector<DisplayObject*> children;
    // The list is emptied and each parent pointer cleared before the deletes, so a child's
    // destructor does not call detach() on a list being walked.
    children.swap(_children);
    for (DisplayObject* child : children) {
        child->_parentObject = nullptr;
        delete child;
    }
}

DisplayObject* DisplayObject::addChild(DisplayObject* child)
{
    // A child already here is taken out before it is put back, so the end then lies one place
    // lower.
    return addChildAt(child, numChildren() - (child && child->_parentObject == this ? 1 : 0));
}

DisplayObject* DisplayObject::addChildAt(DisplayObject* child, int index)
{
    // Adding an object to itself or to one of its descendants would close a loop and make the
    // walks up the tree endless.
    if (!child || child == this || child->contains(this))
        return child;
    if (child->_parentObject)
        child->_parentObject->detach(child);
    // The index counts places after the child has left its old parent: with A, B, C, moving A to 2
    // gives B, C, A.
    index = std::clamp(index, 0, numChildren());
    _children.insert(_children.begin() + index, child);
    child->_parentObject = this;
    child->setParentItem(this);
    restack();
    // Every ancestor learns of it, so that overlays can keep themselves on top.
    QPointer<DisplayObject> added(child);
    // A handler may delete the child; the guarded pointer then turns null and ends the climb.
    for (DisplayObject* o = this; o && added; o = o->_parentObject)
        Q_EMIT o->descendantAdded(child);
    return child;
}

void DisplayObject::detach(DisplayObject* child)
{
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end())
        return;
    _children.erase(it);
    child->_parentObject = nullptr;
    child->setParentItem(nullptr);
    // Without a parent the item would stay in the scene as a top-level item and still be drawn.
    if (QGraphicsScene* s = child->scene())
        s->removeItem(child);
    restack();
}

DisplayObject* DisplayObject::removeChild(DisplayObject* child)
{
    if (child && child->_parentObject == this)
        detach(child);
    // A child of another parent is handed back untouched.
    return child;
}

DisplayObject* DisplayObject::removeChildAt(int index)
{
    DisplayObject* child = getChildAt(index);
    return child ? removeChild(child) : nullptr;
}

int DisplayObject::getChildIndex(const DisplayObject* child) const
{
    auto it = std::find(_children.begin(), _children.end(), child);
    return it == _children.end() ? -1 : int(it - _children.begin());
}

void DisplayObject::setChildIndex(DisplayObject* child, int index)
{
    const int from = getChildIndex(child);
    if (from < 0)
        return;
    _children.erase(_children.begin() + from);
    // The index applies to the list without the child: A moved to 1 in A, B, C gives B, A, C. The
    // object never leaves the scene, and no descendantAdded is sent.
    index = std::clamp(index, 0, numChildren());
    _children.insert(_children.begin() + index, child);
    restack();
}

void DisplayObject::swapChildren(DisplayObject* a, DisplayObject* b)
{
    const int ia = getChildIndex(a);
    const int ib = getChildIndex(b);
    if (ia < 0 || ib < 0)
        return;
    std::swap(_children[size_t(ia)], _children[size_t(ib)]);
    restack();
}

DisplayObject* DisplayObject::getChildAt(int index) const
{
    return index >= 0 && index < numChildren() ? _children[size_t(index)] : nullptr;
}

bool DisplayObject::contains(const DisplayObject* other) const
{
    for (const DisplayObject* o = other; o; o = o->_parentObject)
        if (o == this)
            return true;
    return false;
}

Stage* DisplayObject::stage() const
{
    const DisplayObject* top = this;
    while (top->_parentObject)
        top = top->_parentObject;
    // The cast gives null when the topmost object is no Stage, which is how an object off the
    // display is told.
    return qobject_cast<Stage*>(const_cast<DisplayObject*>(top));
}

void DisplayObject::restack()
{
    // Qt stacks siblings by z value first, so equal list and z order make the last child the
    // topmost.
    for (size_t i = 0; i < _children.size(); ++i)
        _children[i]->setZValue(double(i));
}

void DisplayObject::setScaleXY(double s)
{
    // Goes through the virtual setters, so a control's own scaling rules hold.
    setScaleX(s);
    setScaleY(s);
}

void DisplayObject::placeBoundsAt(double x, double y)
{
    const QRectF own = localBounds();
    // With bounds starting at -10, scale 2 and x = 100, the position becomes 120, and the left
    // edge falls on 120 - 20 = 100.
    setPos(x - own.left() * scaleX(), y - own.top() * scaleY());
}

void DisplayObject::setScaleX(double s)
{
    prepareGeometryChange();
    _scaleX = s;
    // The transform is replaced whole, so the other axis's factor must be given again. Qt keeps a
    // rotation set by setRotation() apart from it.
    setTransform(QTransform::fromScale(_scaleX, _scaleY));
}

void DisplayObject::setScaleY(double s)
{
    prepareGeometryChange();
    _scaleY = s;
    setTransform(QTransform::fromScale(_scaleX, _scaleY));
}

QRectF DisplayObject::localBounds() const
{
    QRectF r = contentBounds();
    for (const DisplayObject* child : _children) {
        if (!child->isVisible())
            continue;
        const QRectF lb = child->localBounds();
        // An empty container has no extent and must not stretch the bounds to its origin.
        if (lb.isNull())
            continue;
        QRectF mapped = child->mapRectToParent(lb);
        if (!_clipRect.isNull()) {
            // Only children are cut: one 300 wide under a clip 100 wide counts as 100, while the
            // object's own content counts in full.
            mapped = mapped.intersected(_clipRect);
            if (mapped.isEmpty())
                continue;
        }
        r = r.isNull() ? mapped : r.united(mapped);
    }
    return r;
}

QRectF DisplayObject::getBounds(const DisplayObject* space) const
{
    const QRectF lb = localBounds();
    if (!space || space == this)
        return lb;
    return mapRectToItem(space, lb);
}

double DisplayObject::width() const
{
    // Mapping to the parent takes in rotation as well as scale, so a quarter turn swaps width and
    // height.
    return mapRectToParent(localBounds()).width();
}

double DisplayObject::height() const
{
    return mapRectToParent(localBounds()).height();
}

void DisplayObject::setWidth(double w)
{
    const double own = localBounds().width();
    // The sign is kept, so a mirrored object stays mirrored: 50 wide at scale -1, set to 100, gets
    // scale -2.
    if (own > 0)
        setScaleX((_scaleX < 0 ? -w : w) / own);
}

void DisplayObject::setHeight(double h)
{
    const double own = localBounds().height();
    if (own > 0)
        setScaleY((_scaleY < 0 ? -h : h) / own);
}

void DisplayObject::setButtonMode(bool on)
{
    _buttonMode = on;
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

bool DisplayObject::hitTestLocal(const QPointF& local) const
{
    // A plain container has empty content bounds, so it is hit only through its children.
    return contentBounds().contains(local);
}

void DisplayObject::setClipRect(const QRectF& rect)
{
    // boundingRect() depends on the clip, so the scene must be told before it changes.
    prepareGeometryChange();
    _clipRect = rect;
    setFlag(ItemClipsChildrenToShape, !rect.isNull());
    update();
}

bool DisplayObject::clippedAway(const QPointF& local) const
{
    return !_clipRect.isNull() && !_clipRect.contains(local);
}

bool DisplayObject::hitsAnything(const QPointF& parentPoint) const
{
    if (!isVisible())
        return false;
    const QPointF local = mapFromParent(parentPoint);
    // Own content is tested before the clip, which limits children only. The mouse flags play no
    // part here.
    if (hitTestLocal(local))
        return true;
    if (clippedAway(local))
        return false;
    for (auto it = _children.rbegin(); it != _children.rend(); ++it)
        if ((*it)->hitsAnything(local))
            return true;
    return false;
}

DisplayObject* DisplayObject::hitTarget(const QPointF& parentPoint)
{
    if (!isVisible())
        return nullptr;
    // The subtree answers as one object, so children's own mouse flags are ignored. With
    // mouseEnabled off as well, nothing in it can be hit.
    if (!_mouseChildren)
        return _mouseEnabled && hitsAnything(parentPoint) ? this : nullptr;
    const QPointF local = mapFromParent(parentPoint);
    if (!clippedAway(local))
        for (auto it = _children.rbegin(); it != _children.rend(); ++it)
            if (DisplayObject* t = (*it)->hitTarget(local))
                return t;
    // Own content lies below the children, so it is tried last. With mouseEnabled off the search
    // goes on to whatever lies beneath.
    return _mouseEnabled && hitTestLocal(local) ? this : nullptr;
}

template <typename Signal> void DisplayObject::bubble(Signal signal, const QPointF& stagePos)
{
    // Handlers may take objects off the display or delete them on the way up.
    std::vector<QPointer<DisplayObject>> chain;
    // The path is fixed before the first signal, so an ancestor still hears of it when a handler
    // has moved the target elsewhere.
    for (DisplayObject* o = this; o; o = o->_parentObject)
        chain.emplace_back(o);
    QPointer<DisplayObject> target(this);
    for (const QPointer<DisplayObject>& o : chain) {
        // Handlers receive the target itself, so the climb ends once it is deleted. A deleted
        // ancestor is merely skipped.
        if (!target)
            return;
        if (o)
            Q_EMIT(o->*signal)(target, stagePos);
    }
}

void DisplayObject::dispatchPressed(const QPointF& p)
{
    bubble(&DisplayObject::pressed, p);
}
void DisplayObject::dispatchReleased(const QPointF& p)
{
    bubble(&DisplayObject::released, p);
}
void DisplayObject::dispatchTapped(const QPointF& p)
{
    bubble(&DisplayObject::tapped, p);
}
void DisplayObject::dispatchPointerOut(const QPointF& p)
{
    bubble(&DisplayObject::pointerOut, p);
}

QRectF DisplayObject::boundingRect() const
{
    // A part that clips its children covers all they may draw: a window that
    // repaints only what changed skips the children of a clipping part whose
    // bounds miss that area, however much of them shows there.
    const QRectF own = contentBounds();
    return _clipRect.isNull() ? own : own.united(_clipRect);
}

QPainterPath DisplayObject::shape() const
{
    // Children are clipped to the shape.
    QPainterPath path;
    // With a clip, the shape is the clip alone, even where boundingRect() is larger: content 200
    // wide with a clip of 100 gives a shape of 100.
    path.addRect(_clipRect.isNull() ? boundingRect() : _clipRect);
    return path;
}

void DisplayObject::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void DisplayObject::liveUpdate()
{
    Stage* shown = stage();
    // An ordinary update is asked for when there is no stage or the stage does not take the change
    // on itself.
    if (!shown || !shown->liveChanged(this))
        update();
}

bool DisplayObject::paintedAsHole(QPainter* painter) const
{
    const Stage* shown = stage();
    if (!shown || !shown->drawsHole(this))
        return false;
    painter->save();
    // Soft edges would leave border pixels only partly cleared.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Clear makes the pixels fully transparent whatever the fill colour; painting transparent in
    // the usual mode would change nothing.
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    painter->fillRect(contentBounds(), Qt::transparent);
    painter->restore();
    return true;
}
