#pragma once

#include <QGraphicsView>

class Stage;

// The desktop window that shows the stage. The stage keeps the layout it was
// made with; the window may be resized or maximised, and the stage is then
// shown scaled to fit it, its aspect kept, with black bars on the sides or at
// the top and bottom. The view's own transform does the scaling, so pointer
// and touch positions reach the stage in its coordinates, and each picture is
// drawn (and kept) at the size it has in the window.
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

Q_SIGNALS:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fit();

    Stage* _stage;
};
