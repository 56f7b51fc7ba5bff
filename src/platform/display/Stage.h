#pragma once

#include "platform/display/DisplayObject.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPointer>
#include <QRegion>

#include <memory>

class QGraphicsView;
class QWidget;

// The whole device screen, in device pixels: the root of the display tree and the
// router of pointer input. Stage-wide move and release are emitted before the
// press/release/tap of any control, so a component can act on them first.
class Stage : public DisplayObject
{
    Q_OBJECT
public:
    Stage(int width, int height);
    ~Stage() override;

    int stageWidth() const { return _width; }
    int stageHeight() const { return _height; }
    QGraphicsScene* scene() const { return _scene.get(); }

    // A window that shows the stage at its size, for desktop builds.
    QGraphicsView* createView(QWidget* parent = nullptr);
    // Draws the whole stage into an image of the stage's size.
    QImage render() const;

    // Pointer routing, called by the scene; tests may call these to simulate touches.
    void pointerPress(const QPointF& pos);
    void pointerMove(const QPointF& pos);
    void pointerRelease(const QPointF& pos);
    // Simulates a press and release at one point.
    void tapAt(const QPointF& pos);

    // The parts of a device rectangle that `object` draws and that no opaque
    // object painted after it hides; all of it when object is null and nothing
    // hides it. Drawing only these parts keeps a video picture from repainting
    // the backdrop under it at every frame.
    QRegion visibleParts(const DisplayObject* object, const QRect& device) const;

    // Keyboard focus: an object that holds a native input takes it; null clears it.
    // A press on anything that is not a native input takes the focus away.
    void setKeyboardFocus(DisplayObject* object);
    bool hasKeyboardFocus(const DisplayObject* object) const;

Q_SIGNALS:
    void stagePress(const QPointF& pos);
    void stageMove(const QPointF& pos);
    void stageRelease(const QPointF& pos);

protected:
    QRectF contentBounds() const override;

private:
    friend class StageScene;
    DisplayObject* targetAt(const QPointF& pos);

    int _width;
    int _height;
    std::unique_ptr<QGraphicsScene> _scene;
    QPointer<DisplayObject> _pressTarget;
    bool _pressed = false;
};
