#pragma once

#include <QSize>
#include <QString>

class QImage;
class Stage;
class QWidget;

// Pictures of screens for review by eye, at the sizes every screen must look
// finished at. They are written only when VESSARA_SCREENS names a folder; a
// test that only renders for review skips itself otherwise:
//
//   void screens_data() { ReviewScreens::sizes(); }
//   void screens()
//   {
//       VESSARA_REVIEW_OR_SKIP();
//       QFETCH(QSize, size);
//       ...
//       QVERIFY(ReviewScreens::save(stage, "login", size));
//   }
namespace ReviewScreens {

// The "size" column and a row for each screen size.
void sizes();
// The folder named by VESSARA_SCREENS; empty when no pictures are asked for.
QString folder();
// Lets what was put off run and what is on its way be drawn: posted events are
// delivered, then timers and pictures get settleMs to show (a spinner turns, a
// video picture arrives, a web page paints in its own process). The picture is
// for the eye and nothing is asserted on it, so its time costs no test its meaning.
void settle(int settleMs);
// Settles, then writes the stage as <folder>/<name>_<W>x<H>.png.
bool save(const Stage& stage, const QString& name, const QSize& size, int settleMs = 150);
// The same for what a window shows, bars and all, at the window's size.
bool saveWindow(QWidget& window, const QString& name, int settleMs = 150);
// A picture taken otherwise (a window as the window system shows it), as
// <folder>/<name>_<W>x<H>.png at its own size.
bool saveImage(const QImage& picture, const QString& name);

} // namespace ReviewScreens

#define VESSARA_REVIEW_OR_SKIP()                                                                   \
    do {                                                                                           \
        if (ReviewScreens::folder().isEmpty())                                                     \
            QSKIP("set VESSARA_SCREENS to a folder to render the screens for review");             \
    } while (false)
