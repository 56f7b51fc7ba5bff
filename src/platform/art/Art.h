#pragma once

#include <QString>

#include <QPixmap>
#include <QRectF>
#include <QSize>

class Picture;
class QSvgRenderer;

// The client's art library: pictures by name, compiled in as resources.
// A picture NAME is art/NAME.svg, or, with numbered states, art/NAME/1.svg,
// art/NAME/2.svg, ...
class Art
{
public:
    static bool exists(const QString& name);
    // A new instance, or null when the library has no such picture.
    static Picture* create(const QString& name);
    static int stateCount(const QString& name);
    // The shared renderer of one state of a picture; null when missing.
    static QSvgRenderer* renderer(const QString& name, int state);
    // One state of a picture drawn into `target`, in device pixels of a pixmap
    // that starts at the whole pixel at or before it (for a display of that
    // pixel ratio), optionally mirrored: drawn there, the pixmap shows what the
    // SVG drawn straight onto the device would. Kept, so that a picture is drawn
    // from its SVG only once per size and place within a pixel; null when
    // missing or empty. `key`, when given, receives the name it is kept under.
    static QPixmap pixmap(const QString& name, int state, const QRectF& target,
                          double pixelRatio = 1, bool mirrorX = false, bool mirrorY = false,
                          QString* key = nullptr);
    // Pictures on show hold the pixmaps they draw from; one that nobody holds
    // any more is let go, so that a screen left behind keeps no memory.
    static void holdPixmap(const QString& key);
    static void releasePixmap(const QString& key);
};
