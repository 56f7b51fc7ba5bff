#include "platform/display/StageView.h"

#include "platform/display/Stage.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include <algorithm>

StageView::StageView(Stage* stage, QWidget* parent)
    : QGraphicsView(stage->scene(), parent), _stage(stage)
{
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                   QPainter::TextAntialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A stage smaller than the window sits in its middle.
    setAlignment(Qt::AlignCenter);
    // A change repaints its own rectangle only: a new video picture must not
    // redraw the whole screen around it.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The stage paints every pixel (its black background where nothing else
    // is, the bars included): the viewport need not be cleared before each paint.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setSceneRect(0, 0, stage->stageWidth(), stage->stageHeight());
    setMinimumSize(std::max(1, stage->stageWidth() / 4), std::max(1, stage->stageHeight() / 4));
    resize(stage->stageWidth(), stage->stageHeight());
}

double StageView::scale() const
{
    return transform().m11();
}

QPoint StageView::windowPoint(const QPointF& stagePoint) const
{
    return mapFromScene(stagePoint);
}

void StageView::fit()
{
    const QSize room = viewport()->size();
    if (room.isEmpty() || _stage->stageWidth() <= 0 || _stage->stageHeight() <= 0)
        return;
    const double s = std::min(double(room.width()) / _stage->stageWidth(),
                              double(room.height()) / _stage->stageHeight());
    if (s <= 0)
        return;
    if (s != scale())
        setTransform(QTransform::fromScale(s, s));
    _stage->setViewScale(s);
}

void StageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fit();
}

void StageView::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    QGraphicsView::closeEvent(event);
}
