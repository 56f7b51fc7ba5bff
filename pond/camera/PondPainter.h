#pragma once

#include "DayLight.h"
#include "SceneMotion.h"

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>
#include <optional>

class QPainter;

// Draws a rod's camera picture, 640 × 480: over the still backdrop of the hour
// (PondBackdrop), what moves: the water's shimmer, rings, the line, the float,
// a hooked fish, the rod, ground-bait drops and the camera's caption with its
// clock. A picture is drawn over the one before it, and only where a part
// changed or stood before: the rest of the frame is left as it is, and paint
// says where it drew, so that only that much needs converting for the encoder.
class PondPainter
{
public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    // The caption's row, below the band along the top that the fishing screen's
    // frame and panels cover.
    static constexpr int CAPTION_TOP = 112;
    // Where the caption (left) and its clock (right) are drawn, margins included.
    static constexpr QRect CAPTION_LEFT_BOX{0, CAPTION_TOP - 8, 240, 36};
    static constexpr QRect CAPTION_RIGHT_BOX{WIDTH - 220, CAPTION_TOP - 8, 220, 36};

    PondPainter();

    // The next picture is drawn whole.
    void setLight(const DayLight& light);
    // frame: WIDTH × HEIGHT, QImage::Format_RGB32, holding the last picture this
    // painter drew (anything at all before the first). Returns where it drew.
    QRegion paint(QImage& frame, const Pose& pose, const QString& caption, const QString& clock);

private:
    enum Part
    {
        SHIMMER,
        RINGS,
        LINE,
        FLOAT,
        FISH,
        ROD,
        DROPS,
        CAPTION,
        PART_COUNT
    };
    // Where a part covers the picture, and a text that changes when its look does.
    struct PartState
    {
        QRegion area;
        QByteArray state;
    };
    using Parts = std::array<PartState, PART_COUNT>;
    struct Stroke
    {
        QRectF rect;
        double alpha;
    };
    struct RodShape
    {
        static constexpr int STEPS = 28;
        QPointF points[STEPS + 1];
        QPointF normals[STEPS + 1];
        double halfWidths[STEPS + 1];
        QPainterPath outline;
    };

    Parts partsOf(const Pose& pose, const QString& caption, const QString& clock) const;
    Stroke shimmerStroke(int i, double time) const;
    static QRectF ringRect(const Pose::Ring& ring);
    static QPainterPath linePath(const Pose& pose);
    static double floatScale(const Pose& pose);
    static RodShape rodShape(const Pose& pose);

    void drawShimmer(QPainter& p, double time) const;
    void drawRings(QPainter& p, const Pose& pose) const;
    void drawLine(QPainter& p, const Pose& pose) const;
    void drawFloat(QPainter& p, const Pose& pose) const;
    void drawRod(QPainter& p, const Pose& pose) const;
    void drawFish(QPainter& p, const Pose& pose) const;
    void drawDrops(QPainter& p, const Pose& pose) const;
    void drawCaption(QPainter& p, const QString& caption, const QString& clock) const;
    QColor lit(const QColor& color) const;

    DayLight _light;
    QImage _backdrop;
    QRegion _shimmerArea;
    std::optional<Parts> _drawn; // empty: draw the whole picture next
};
