#pragma once

#include "platform/art/Picture.h"
#include "platform/art/Preloader.h"
#include "platform/display/Shape.h"

#include <QObject>
#include <QPointer>

class DisplayObject;

// The fishing screen's own pictures around the live video. Made with the screen:
// the backdrop at the bottom, the logo in the middle and the spinning preloader
// while the video connects. build(), once the picture stands: the preloader
// goes, a white frame stands behind the video, the logo moves into the video's
// top-right corner and two leaves overhang its top corners. The logo belongs to
// the sign-in screens and stays on the screen after destroy().
class GameBackdrop : public QObject
{
    Q_OBJECT
public:
    GameBackdrop(DisplayObject* screen, DisplayObject* logo, QObject* parent = nullptr);
    ~GameBackdrop() override;

    // video: the video's view, which the frame goes behind.
    void build(const DisplayObject* video);
    // Takes every picture but the logo off the screen. Safe to call twice.
    void destroy();

private:
    QPointer<DisplayObject> _screen;
    QPointer<DisplayObject> _logo;
    QPointer<Picture> _background;
    QPointer<Preloader> _preloader;
    QPointer<Shape> _frame;
    QPointer<Picture> _leafLeft;
    QPointer<Picture> _leafRight;
};
