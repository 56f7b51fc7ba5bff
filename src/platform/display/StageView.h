#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTransform>

#include <vector>

class DisplayObject;
class Stage;

// The desktop window that shows the stage. The stage keeps the layout it was
// made with; the window may be resized or maximised, and the stage is then
// shown scaled to fit it, its aspect kept, with black bars on the sides or at
// the top and bottom. The view's own transform does the scaling, so pointer
// and touch positions reach the stage in its coordinates, and each picture is
// drawn (and kept) at the size it has in the window.
//
// A live object (the video, see Stage::liveChanged) is repainted through a
// layer that spans the window's whole rows beside it: over the object, what
// the stage draws over it; beside it, the stage drawn whole. The layer is kept
// at the size it has in the window and redrawn only where the scene reports a
// change. A new picture then repaints those rows as one copy of the picture,
// one blend of the layer's non-empty parts over it and a copy of the layer
// beside it, instead of drawing every object there again; and whole rows reach
// the window system as one block (an X server copies a shared image's full
// rows straight, a part of them through its general copy). Everything else,
// and the live object whenever it is turned, clipped, see-through or off the
// device's pixel grid, is painted as the scene draws it.
//
// closed() is reported when the window is closed, before it goes.
class StageView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit StageView(Stage* stage, QWidget* parent = nullptr);

    // Device pixels per stage pixel.
    double scale() const;
    // Where a point of the stage is in the window, and back.
    QPoint windowPoint(const QPointF& stagePoint) const;

    // How often the layer over the live object was drawn (in part or whole),
    // and repaints that went through it; for tests and benchmarks.
    int layerBuilds() const { return _layerBuilds; }
    int layerRepaints() const { return _layerRepaints; }

Q_SIGNALS:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class Stage;
    void fit();
    // Called by the stage for a new picture of a live object.
    void liveChanged(DisplayObject* object);
    void sceneChanged(const QList<QRectF>& rects);
    // The live object's rectangle in the viewport when it can be repainted
    // through the layer; null when not.
    QRect layerRect() const;
    // The viewport's whole rows that a live rectangle spans.
    QRect bandOf(const QRect& live) const;
    void buildLayer(const QRect& rect);
    void paintThroughLayer(const QRegion& region, const QRect& live);

    Stage* _stage;
    QPointer<DisplayObject> _live;
    // The layer, with the viewport rows, live rectangle and view transform it
    // was drawn for; premultiplied, transparent over the live object where
    // nothing lies over it.
    QImage _layer;
    QImage _layerOpaque;
    QRect _band;
    QRect _liveAt;
    QTransform _layerTransform;
    // Viewport parts the scene reported changed since the layer was drawn there.
    QRegion _changed;
    // Which tiles of the layer over the live object hold anything (row by
    // row), and the viewport parts they make up: only these are blended.
    std::vector<bool> _tiles;
    QRegion _drawn;
    int _layerBuilds = 0;
    int _layerRepaints = 0;
};
