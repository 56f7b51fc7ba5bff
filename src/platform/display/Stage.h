#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/StageView.h"

#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTransform>

#include <memory>
#include <utility>
#include <vector>

class QKeyEvent;
class QTouchEvent;
class QWidget;

// The whole device screen, in device pixels: the root of the display tree and the
// router of pointer input. Stage-wide move and release are emitted before the
// press/release/tap of any control, so a component can act on them first.
//
// Pointers: the mouse, and each finger on a touch screen, is a pointer of its
// own with its own press target, so several controls can be held at once. While
// a press, move or release is being handed out, currentPointer() names the
// pointer it belongs to. A touch sequence that begins on a native input is left
// to Qt, which makes mouse events of it for the input.
//
// The stage keeps the size it was laid out for. A window may show it larger or
// smaller (viewScale() device pixels per stage pixel); pointer and touch
// positions arrive in the stage's own coordinates whatever the scale.
class Stage : public DisplayObject
{
    Q_OBJECT
public:
    static constexpr int MOUSE_POINTER = -1;

    Stage(int width, int height);
    ~Stage() override;

    int stageWidth() const { return _width; }
    int stageHeight() const { return _height; }
    QGraphicsScene* scene() const { return _scene.get(); }

    // A window that shows the stage, for desktop builds: at the stage's size at
    // first, scaled to fit when it is resized.
    StageView* createView(QWidget* parent = nullptr);
    // Device pixels per stage pixel in the window that shows the stage; 1 without one.
    double viewScale() const { return _viewScale; }
    void setViewScale(double scale);
    // Draws the whole stage into an image of the stage's size.
    QImage render() const;

    // Pointer routing, called by the scene; tests may call these to simulate touches.
    void pointerPress(const QPointF& pos, int pointer = MOUSE_POINTER);
    void pointerMove(const QPointF& pos, int pointer = MOUSE_POINTER);
    void pointerRelease(const QPointF& pos, int pointer = MOUSE_POINTER);
    // The pointer is gone without a release (a touch the system took back):
    // stage-wide release, but no release or tap on a control.
    void pointerCancel(int pointer);
    // Simulates a press and release at one point.
    void tapAt(const QPointF& pos);
    int currentPointer() const { return _currentPointer; }
    // Pointers held down now.
    int pointersDown() const { return int(_pointers.size()); }

    // The parts of a device rectangle that `object` draws and that no opaque
    // object painted after it hides; all of it when object is null and nothing
    // hides it. `sceneToDevice` maps stage coordinates to the device painted on
    // (a scaled window's, or none for a picture of the stage at its own size).
    // Drawing only these parts keeps a video picture from repainting the
    // backdrop under it at every frame.
    QRegion visibleParts(const DisplayObject* object, const QRect& device,
                         const QTransform& sceneToDevice = QTransform()) const;
    // The device transform of `object` as a painter shows it: the stage's part
    // of it (the window's scale and place), for visibleParts().
    static QTransform sceneToDevice(const DisplayObject* object, const QTransform& world);

    // A live object (the video) has a new picture. The stage's windows repaint
    // it themselves, without the scene hearing of a change, so that every
    // change the scene does hear of is one of what lies over or under it: a
    // window keeps what is drawn over the live object as a layer of its own,
    // rebuilt only where such a change falls, and a new picture costs one copy
    // and one blend of that layer. False when a view of another kind shows the
    // scene: the object then updates itself as any other does.
    bool liveChanged(DisplayObject* object);
    // While a window draws the layer over a live object, the object draws a
    // hole (clears its own rectangle): its picture goes under the layer later,
    // and what lies below the object must not show through the layer.
    bool drawsHole(const DisplayObject* object) const { return object && object == _hole; }

    // Keyboard focus: an object that holds a native input, or one made
    // focusable (a button that is a Tab stop), takes it; null clears it.
    // A press on anything that is not a native input takes the focus away.
    void setKeyboardFocus(DisplayObject* object);
    bool hasKeyboardFocus(const DisplayObject* object) const;

Q_SIGNALS:
    void stagePress(const QPointF& pos);
    void stageMove(const QPointF& pos);
    void stageRelease(const QPointF& pos);
    // A key press that nothing on the stage took: no input with the focus used it.
    void stageKeyPress(int key, Qt::KeyboardModifiers modifiers);
    void viewScaleChanged(double scale);

protected:
    QRectF contentBounds() const override;
    bool sceneEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class StageScene;
    friend class StageView;
    struct Pointer
    {
        QPointer<DisplayObject> target;
        QPointF pos;
    };

    DisplayObject* targetAt(const QPointF& pos);
    bool touchEvent(QTouchEvent* event);
    // What hides what for the length of one paint: every object a paint may
    // ask about is drawn in the same order under the same transform, so the
    // tree is walked once rather than for each object drawn.
    void beginPaint(const QTransform& sceneToDevice);
    void endPaint();
    void keyNotTaken(QKeyEvent* event);

    int _width;
    int _height;
    double _viewScale = 1;
    std::unique_ptr<QGraphicsScene> _scene;
    // Pointers held down, with what each pressed (null once it slid off).
    QHash<int, Pointer> _pointers;
    int _currentPointer = MOUSE_POINTER;
    struct Covers
    {
        bool valid = false;
        QTransform sceneToDevice;
        // Every object that may be drawn, in drawing order.
        std::vector<const DisplayObject*> order;
        // Opaque objects, in drawing order, with what each surely hides.
        std::vector<std::pair<int, QRect>> hidden;
    };
    Covers _covers;
    // The live object drawn as a hole, while a window draws the layer over it.
    const DisplayObject* _hole = nullptr;
};
