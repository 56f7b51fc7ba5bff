#pragma once

#include <QGraphicsObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

class Stage;

// A node of the client's display tree, drawn by QGraphicsScene.
//
// Children are kept in an ordered list; the index is the drawing order (0 at the
// bottom). A parent owns its children: deleting it deletes them. removeChild()
// hands ownership back to the caller, who deletes or re-adds the object.
//
// Pointer input is routed by the Stage, not by Qt's item grabbing: a press, a
// release and a tap (press and release on the same target) are emitted by the
// target and then by each of its ancestors, all with the same target argument.
// An object with mouseEnabled false is not a target (what lies below it is hit),
// and one with mouseChildren false takes the hits of its whole subtree itself.
class DisplayObject : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit DisplayObject(DisplayObject* parent = nullptr);
    ~DisplayObject() override;

    // Children.
    DisplayObject* addChild(DisplayObject* child);
    DisplayObject* addChildAt(DisplayObject* child, int index);
    DisplayObject* removeChild(DisplayObject* child);
    DisplayObject* removeChildAt(int index);
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(DisplayObject* child, int index);
    void swapChildren(DisplayObject* a, DisplayObject* b);
    int numChildren() const { return int(_children.size()); }
    DisplayObject* getChildAt(int index) const;
    // True for the object itself and for every descendant.
    bool contains(const DisplayObject* other) const;
    DisplayObject* parentObject() const { return _parentObject; }
    // The stage this object is shown on, or null while it is off the display.
    Stage* stage() const;

    // Geometry, in the parent's coordinates. Controls that keep a laid-out size of
    // their own (buttons, text boxes) override the size and scale members, so that
    // whoever holds them as a plain display object still gets the control's rules.
    virtual void setScaleX(double s);
    virtual void setScaleY(double s);
    double scaleX() const { return _scaleX; }
    double scaleY() const { return _scaleY; }
    // Both scales at once.
    void setScaleXY(double s);
    // Moves the object so that its scaled bounds start at (x, y) of its parent,
    // wherever its own origin lies.
    void placeBoundsAt(double x, double y);
    double alpha() const { return opacity(); }
    void setAlpha(double a) { setOpacity(a); }
    // Bounds of the object and its visible children, scaled.
    virtual double width() const;
    virtual double height() const;
    // Sets the scale so that the scaled bounds get this size; nothing on empty bounds.
    virtual void setWidth(double w);
    virtual void setHeight(double h);
    // Own content plus visible children (what of them the clip leaves), in this
    // object's coordinates.
    QRectF localBounds() const;
    // Bounds in the coordinates of another object (its own when null).
    QRectF getBounds(const DisplayObject* space) const;

    // Pointer input.
    bool mouseEnabled() const { return _mouseEnabled; }
    void setMouseEnabled(bool on) { _mouseEnabled = on; }
    bool mouseChildren() const { return _mouseChildren; }
    void setMouseChildren(bool on) { _mouseChildren = on; }
    bool buttonMode() const { return _buttonMode; }
    void setButtonMode(bool on);
    // The object that takes a pointer at a point given in the parent's coordinates.
    DisplayObject* hitTarget(const QPointF& parentPoint);
    // Whether anything visible of the subtree lies under the point (parent coordinates).
    bool hitsAnything(const QPointF& parentPoint) const;
    // Objects that hold a native Qt widget (text inputs) let Qt have the pointer too.
    bool wantsNativePointer() const { return _nativePointer; }

    // Clipping: the object's children are drawn, and take pointers, only inside
    // rect (in this object's coordinates). A null rect lifts the clip.
    void setClipRect(const QRectF& rect);
    QRectF clipRect() const { return _clipRect; }

    // Emit on the target and then on each ancestor.
    void dispatchPressed(const QPointF& stagePos);
    void dispatchReleased(const QPointF& stagePos);
    void dispatchTapped(const QPointF& stagePos);
    void dispatchPointerOut(const QPointF& stagePos);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Whether the object's own content, when drawn, hides everything below it
    // within its bounds (an opaque backdrop, a video picture). What lies wholly
    // under such an object is not drawn at all.
    virtual bool coversOpaquely() const { return false; }

Q_SIGNALS:
    void pressed(DisplayObject* target, const QPointF& stagePos);
    void released(DisplayObject* target, const QPointF& stagePos);
    void tapped(DisplayObject* target, const QPointF& stagePos);
    // The pointer, held down, has left the target it was pressed on.
    void pointerOut(DisplayObject* target, const QPointF& stagePos);
    // Something was added to this object or anywhere below it.
    void descendantAdded(DisplayObject* child);

protected:
    // What the object itself draws, in its own coordinates; empty for a container.
    virtual QRectF contentBounds() const { return {}; }
    // Whether the object's own content lies under a point in its own coordinates.
    virtual bool hitTestLocal(const QPointF& local) const;
    void setWantsNativePointer(bool on) { _nativePointer = on; }
    void deleteChildren();
    // For an object whose picture changes at a video's pace and that covers
    // its bounds opaquely: repaints it under what lies over it (see
    // Stage::liveChanged) instead of updating it as any other object.
    void liveUpdate();
    // Called first in paint() by such an object: while a window draws what
    // lies over the object, its rectangle is cleared instead of drawn (true).
    bool paintedAsHole(QPainter* painter) const;

private:
    void restack();
    // A point (own coordinates) outside the clip, where no child shows.
    bool clippedAway(const QPointF& local) const;
    void detach(DisplayObject* child);
    template <typename Signal> void bubble(Signal signal, const QPointF& stagePos);

    std::vector<DisplayObject*> _children;
    DisplayObject* _parentObject = nullptr;
    double _scaleX = 1;
    double _scaleY = 1;
    bool _mouseEnabled = true;
    bool _mouseChildren = true;
    bool _buttonMode = false;
    bool _nativePointer = false;
    QRectF _clipRect;
};
