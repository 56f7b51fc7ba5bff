// Sheets of the art library for a person to look at: every picture on a dark
// and a light ground at 1x and 2x, every picture alone and large, and the
// screens put together from the pictures at both screen sizes.
//
//   review_sheets DIR
//
// writes them as PNG files into DIR (made when missing). Nothing is checked
// here: tst_art checks the pictures.

#include "platform/art/Art.h"
#include "support/ArtNames.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>

namespace {

// Maps the picture's view box onto target by changing the painter's transform, with the old state
// put back at the end. Width and height are scaled separately, so a target of another shape
// stretches the picture. The renderer is used at once and has to be non-null, and its view box
// must not be empty, since both sides are divisors.
void paintPicture(QPainter& painter, QSvgRenderer* renderer, const QRectF& target,
                  bool mirrored = false)
{
    painter.save();
    const QRectF box = renderer->viewBoxF();
    painter.translate(target.topLeft());
    // Moving to the right edge before flipping x keeps the mirrored picture inside the same
    // target: with a target 120 wide, x = 0 lands at 120 and x = 120 lands at 0.
    if (mirrored) {
        painter.translate(target.width(), 0);
        painter.scale(-1, 1);
    }
    // A point passes through these steps in the reverse of the order they are called: first the
    // view box corner is moved to zero, then the scale, then the flip, then the move to target.
    // Swapping two calls would shift the picture. A 600 by 180 box going to a 90 by 27 target gets
    // 0.15 both ways.
    painter.scale(target.width() / box.width(), target.height() / box.height());
    painter.translate(-box.topLeft());
    // The bounds equal the view box, so the renderer adds no scaling of its own to the transform
    // set above.
    renderer->render(&painter, box);
    painter.restore();
}

// A picture at its own size times scale, its top left at (x, y).
QRectF placeArt(QPainter& painter, const char* name, double x, double y, double scale,
                double opacity = 1.0, int state = 1, bool mirrored = false)
{
    QSvgRenderer* renderer = Art::renderer(name, state);
    const QRectF box = renderer->viewBoxF();
    const QRectF target(x, y, box.width() * scale, box.height() * scale);
    // Opacity goes back to 1.0 afterwards, not to the value the caller had, so an opacity set on
    // the painter before the call is lost.
    painter.setOpacity(opacity);
    paintPicture(painter, renderer, target, mirrored);
    painter.setOpacity(1.0);
    // Callers can hang other things on the returned rectangle, as the tools panel does with its
    // captions.
    return target;
}

// Leaves its font and pen set on the painter. Later text or outlines have to set their own.
void drawCaption(QPainter& painter, const QRectF& box, const QString& text, double size,
                 const QColor& color, Qt::Alignment align = Qt::AlignCenter, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Sized in pixels, so text grows with the layout and not with the device's resolution. The
    // fraction is cut off, 9.9 becoming 9, and the floor of 1 is there because QFont takes no
    // pixel size below that.
    font.setPixelSize(std::max(1, int(size)));
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, align | Qt::TextWordWrap, text);
}

// Writes four files, one for each pair of zoom and ground, and gives up with false at the first
// missing renderer or failed save. Files saved before that stay on disk.
bool contactSheet(const QString& sheetDir)
{

    // One square of the sheet: a picture in one of its states, counted from 1.
    struct Cell
    {
        QString name;
        int state;
    };
    // Flattened so that a single index gives the place in the grid. The states of one picture end
    // up side by side, in the order of kArtNames.
    QList<Cell> cells;
    for (const ArtName& art : kArtNames)
        for (int state = 1; state <= art.states; ++state)
            cells.append({QString::fromLatin1(art.name), state});

    const QColor backgrounds[] = {QColor(0x14, 0x1c, 0x26), QColor(0xe8, 0xe6, 0xe0)};
    // Runs parallel to backgrounds: tone indexes both, and the label colour below counts on 0
    // being the dark one.
    const char* tones[] = {"dark", "light"};
    for (int zoom = 1; zoom <= 2; ++zoom) {
        for (int tone = 0; tone < 2; ++tone) {
            const int cellSide = 170;
            const int columns = 8;
            // Rounds up so that a last, partly filled row still gets its space: 17 cells give (17
            // + 7) / 8 = 3 rows.
            const int rows = (int(cells.size()) + columns - 1) / columns;
            QImage sheet(columns * cellSide * zoom, rows * cellSide * zoom,
                         QImage::Format_ARGB32_Premultiplied);
            sheet.fill(backgrounds[tone]);
            QPainter painter(&sheet);
            painter.setRenderHint(QPainter::Antialiasing);
            // Everything below is laid out in 1x units, and the painter's scale fills the larger
            // image. At 2x the pictures are therefore drawn again from their vectors, not enlarged
            // from pixels.
            painter.scale(zoom, zoom);
            for (int i = 0; i < cells.size(); ++i) {
                // Whole-number division picks the row: cell 10 is in column 2 of row 1, so its
                // corner is at (340, 170).
                const QRectF cell((i % columns) * cellSide, (i / columns) * cellSide, cellSide,
                                  cellSide);
                painter.setPen(QColor(128, 128, 128, 90));
                // The half-unit inset puts the one-unit line wholly inside the cell and on pixel
                // borders, which keeps it sharp.
                painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
                painter.setPen(tone == 0 ? Qt::white : Qt::black);
                painter.setFont(QFont(QStringLiteral("Sans"), 8));
                // The state is added only for pictures that have more than one, as name/state.
                const QString label =
                    Art::stateCount(cells[i].name) > 1
                        ? QStringLiteral("%1/%2").arg(cells[i].name).arg(cells[i].state)
                        : cells[i].name;
                painter.drawText(cell.adjusted(4, 0, -4, -3), Qt::AlignBottom | Qt::AlignLeft,
                                 label);
                QSvgRenderer* renderer = Art::renderer(cells[i].name, cells[i].state);
                if (!(renderer))
                    return false;
                const QRectF box = renderer->viewBoxF();
                // The deeper margin at the bottom keeps the picture off the label. What is left is
                // 154 by 142.
                const QRectF area = cell.adjusted(8, 8, -8, -20);
                // Small pictures at their own size, big ones fitted.
                const double fit =
                    std::min(area.width() / box.width(), area.height() / box.height());
                // Never enlarges. A 600 by 180 picture gets min(154 / 600, 142 / 180), about
                // 0.257, and is drawn about 154 by 46. A 40 by 40 one would fit at 3.55 but stays
                // at 1.
                const double scale = std::min(1.0, fit);
                const QSizeF size(box.width() * scale, box.height() * scale);
                const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2),
                                    size);
                paintPicture(painter, renderer, target);
            }
            // The painter lets go of the image before it is saved, and before the image goes out
            // of scope.
            painter.end();
            const QString file = QStringLiteral("%1/art_%2_%3x.png")
                                     .arg(sheetDir, QString::fromLatin1(tones[tone]))
                                     .arg(zoom);
            if (!(sheet.save(file)))
                return false;
        }
    }
    return true;
}

// Builds two files from one ground. The background and the light are painted first, then a copy is
// taken for the loading picture, and only after that is the login form painted. Anything meant for
// both has to come before the copy.
bool loginBackdrop(const QString& sheetDir, const QSize& screen)
{
    // The layout is written for 800 by 480, and the smaller ratio keeps it inside the screen: 960
    // by 540 gives min(1.2, 1.125) = 1.125. The spare width goes to the margins.
    const double scale = std::min(screen.width() / 800.0, screen.height() / 480.0);

    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    auto sized = [&](const char* name, double factor) {
        const QRectF box = Art::renderer(name, 1)->viewBoxF();
        return QSizeF(box.width() * factor, box.height() * factor);
    };

    // Stretched over the whole screen, whatever the picture's own proportions are.
    paintPicture(painter, Art::renderer("bg", 1), QRectF(QPointF(0, 0), QSizeF(screen)));
    const QSizeF light = sized("light", scale);
    // Placed by its bottom edge, 50 units above the screen's bottom, so a taller picture grows
    // upwards.
    paintPicture(
        painter, Art::renderer("light", 1),
        QRectF(QPointF(120 * scale, screen.height() - 50 * scale - light.height()), light));
    // While loading: the logo at full size in the middle, the spinner over it.
    QImage loading = image.copy();
    {
        // A second painter, because the first is still open on the login image. The block ends
        // this one, so loading is finished by the time it is saved.
        QPainter over(&loading);
        over.setRenderHint(QPainter::Antialiasing);
        const QSizeF big = sized("logo", scale);
        paintPicture(over, Art::renderer("logo", 1),
                     QRectF(QPointF((screen.width() - big.width()) / 2,
                                    (screen.height() - big.height()) / 2),
                            big));
        const QSizeF spinner = sized("preloader", scale);
        paintPicture(over, Art::renderer("preloader", 1),
                     QRectF(QPointF((screen.width() - spinner.width()) / 2,
                                    (screen.height() - spinner.height()) / 2),
                            spinner));
    }
    const QSizeF fisher = sized("fisherman", 0.38 * scale);
    // The negative y puts the top 102 units of the figure above the screen's edge, where they are
    // cut off.
    paintPicture(painter, Art::renderer("fisherman", 1), QRectF(QPointF(0, -102 * scale), fisher));

    // The form column: login, password, sign-in button, then the link row.
    const double column = (34 + 4 + 34 + 12 + 34 + 30 + 38) * scale;
    const QSizeF logo = sized("logo", 0.3 * scale);
    const double logoX = screen.width() - 76 * scale - logo.width();
    // The column adds up to 186 units, so at 800 by 480 it starts at (480 - 186) / 2 = 147. The
    // steps added to y below use the same heights and gaps. If one is changed here alone, the form
    // is no longer centred.
    const double columnTop = (screen.height() - column) / 2;
    paintPicture(painter, Art::renderer("logo", 1),
                 QRectF(QPointF(logoX, columnTop - 46 * scale - logo.height()), logo));
    // 132 is half the field width of 264, which centres the fields under the logo.
    const double fieldX = logoX + logo.width() / 2 - 132 * scale;
    const QSizeF field(264 * scale, 34 * scale);
    double y = columnTop;
    paintPicture(painter, Art::renderer("input_bg", 1), QRectF(QPointF(fieldX, y), field));
    // Each step is the height of the item just drawn plus the gap below it.
    y += (34 + 4) * scale;
    paintPicture(painter, Art::renderer("input_bg", 1), QRectF(QPointF(fieldX, y), field));
    y += (34 + 12) * scale;
    paintPicture(painter, Art::renderer("btn_blue", 1), QRectF(QPointF(fieldX, y), field));
    y += (34 + 30) * scale;
    const double side = 38 * scale;
    const char* social[] = {"icon_vk", "icon_ok", "icon_fb"};
    // Counted back from the field's right edge, so that the last icon ends flush with it: the left
    // edges are 134, 86 and 38 units before that edge, 38 for each icon and 10 between them.
    for (int i = 0; i < 3; ++i)
        paintPicture(
            painter, Art::renderer(social[i], 1),
            QRectF(QPointF(fieldX + field.width() - (3 - i) * side - (2 - i) * 10 * scale, y),
                   QSizeF(side, side)));
    painter.end();
    if (!(loading.save(QStringLiteral("%1/loading_%2x%3.png")
                           .arg(sheetDir)
                           .arg(screen.width())
                           .arg(screen.height()))))
        return false;
    if (!(image.save(QStringLiteral("%1/login_%2x%3.png")
                         .arg(sheetDir)
                         .arg(screen.width())
                         .arg(screen.height()))))
        return false;
    return true;
}

// The fishing screen's pictures where its parts put them, over a stand-in for
// the video, with a tool dialog, a toast and the closed notice on a second sheet.
bool fishingScreen(const QString& sheetDir, const QSize& screen)
{
    const double sf = std::min(screen.width() / 800.0, screen.height() / 480.0);
    const int w = screen.width();
    const int h = screen.height();
    // The video takes the full height at 4:3 and is centred: 640 wide from x = 80 on an 800 by 480
    // screen, 720 wide from x = 120 on 960 by 540.
    const double videoWidth = h * 4.0 / 3.0;
    const double startX = (w - videoWidth) / 2;

    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPicture(painter, Art::renderer("bg", 1), QRectF(0, 0, w, h));
    // Wider than the video by 4 units on each side. The video is painted over it next, which
    // leaves a white stripe at its left and right.
    painter.fillRect(QRectF(startX - 4 * sf, 0, videoWidth + 8 * sf, h), Qt::white);
    // A camera looking at water: greyish green with a bright bank line.
    QLinearGradient water(0, 0, 0, h);
    water.setColorAt(0, QColor(0x6d, 0x7f, 0x74));
    water.setColorAt(0.35, QColor(0x4f, 0x66, 0x5e));
    water.setColorAt(1, QColor(0x2c, 0x3e, 0x3a));
    painter.fillRect(QRectF(startX, 0, videoWidth, h), water);
    painter.fillRect(QRectF(startX, h * 0.3, videoWidth, 6 * sf), QColor(0x9a, 0xa8, 0x8a));

    const double pad = 22 * sf;
    // Used only to find the left edge. placeArt takes the drawn size from the picture itself, so
    // 600 by 180 has to agree with the logo's view box for the right margin to come out as pad.
    const QSizeF logo(600 * 0.15 * sf, 180 * 0.15 * sf);
    placeArt(painter, "logo", startX + videoWidth - pad - logo.width(), pad, 0.15 * sf);
    placeArt(painter, "leaf", startX - 8 * sf, -4 * sf, sf);
    // The mirror image of the left leaf: 120 is the leaf's width, so its right edge lies 8 units
    // past the video, as the left one starts 8 units before it.
    placeArt(painter, "leaf", startX + videoWidth + 8 * sf - 120 * sf, -4 * sf, sf, 1.0, 1, true);

    // User info panel, drawn at 0.45.
    const double ui = 0.45 * sf;
    const QPointF panel(startX + pad, pad);
    // Offsets inside the panel are in its own 900 by 190 units and are multiplied by ui. At 800 by
    // 480 the panel is 405 by 85.5 pixels.
    const QRectF info(panel, QSizeF(900 * ui, 190 * ui));
    paintPicture(painter, Art::renderer("userinfo_bg", 1), info);
    placeArt(painter, "avatar_frame", panel.x() + 20 * ui, panel.y() + 20 * ui, ui);
    const double textX = panel.x() + 190 * ui;
    drawCaption(painter, QRectF(textX, panel.y() + 14 * ui, 300 * ui, 50 * ui), "rybak_ivan",
                38 * ui, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    placeArt(painter, "clock", textX, panel.y() + 70 * ui, ui);
    drawCaption(painter, QRectF(textX + 50 * ui, panel.y() + 64 * ui, 250 * ui, 50 * ui),
                "00:04:59", 38 * ui, QColor(0xff, 0, 0), Qt::AlignLeft | Qt::AlignVCenter);
    placeArt(painter, "coin", textX, panel.y() + 126 * ui, ui);
    drawCaption(painter, QRectF(textX + 50 * ui, panel.y() + 120 * ui, 250 * ui, 50 * ui), "120VSC",
                38 * ui, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    const char* figures[] = {"Место рыбалки: 3", "Свободных удочек: 2", "Рыбаков в сети: 14",
                             "Рыбаков в клубе: 512"};
    for (int i = 0; i < 4; ++i)
        drawCaption(
            painter, QRectF(textX + 260 * ui, panel.y() + (16 + 40 * i) * ui, 380 * ui, 40 * ui),
            QString::fromUtf8(figures[i]), 28 * ui, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    placeArt(painter, "panel_arrow", info.right() - 40 * ui, panel.y() + 71 * ui, ui);

    // Movement cross on the video's right edge, pull and release on its left.
    const double cross = 0.51 * sf;
    // Half of the 300-unit cross goes on each side of the video's edge. At 800 by 480 it is 153
    // wide and runs from 643.5 to 796.5, so it just fits. Where the margin is narrower, the test
    // below moves it back inside the screen by pad.
    double crossX = startX + videoWidth - 150 * cross;
    if (crossX + 300 * cross > w)
        crossX = w - 300 * cross - pad;
    const double crossY = (h - 300 * cross) / 2;
    placeArt(painter, "cross_bg", crossX, crossY, cross);
    // The cross is a grid of three by three cells of 100 units, and the arrows take the middle
    // cell of each side. Their opacities differ, so the sheet shows them both full and dimmed.
    placeArt(painter, "arrow_up", crossX + 100 * cross, crossY, cross, 1.0);
    placeArt(painter, "arrow_down", crossX + 100 * cross, crossY + 200 * cross, cross, 0.5);
    placeArt(painter, "arrow_left", crossX, crossY + 100 * cross, cross, 0.4);
    placeArt(painter, "arrow_right", crossX + 200 * cross, crossY + 100 * cross, cross, 0.4);
    // Reaches 36 units out from the video's left edge but never comes closer to the screen's edge
    // than pad: at 800 by 480 it is max(22, 44) = 44.
    const double pairX = std::max(pad, startX - 36 * sf);
    placeArt(painter, "pull_release", pairX, (h - 160 * sf) / 2, sf, 1.0, 2);

    // Tools panel, open, against the video's right edge.
    const double tp = 0.9 * sf;
    // Five icons of 62 with four gaps of 20, plus the arrow's 40 and 24 at each end, make 478
    // units. The icon loop below repeats these numbers as a pitch of 82.
    const double panelWidth = (24 + 40 + 5 * 62 + 4 * 20 + 24) * tp;
    const QRectF tools(startX + videoWidth - panelWidth, h - pad - 96 * tp, panelWidth, 96 * tp);
    paintPicture(painter, Art::renderer("tools_panel_bg", 1), tools);
    // Draws a picture 48 wide at 40. The factor must start with tp: the product is then a double,
    // while 40 / 48 on its own is whole-number division and gives 0.
    placeArt(painter, "panel_arrow", tools.x() + 8 * tp, tools.y() + 28 * tp, tp * 40 / 48, 1.0, 1,
             true);
    const char* tools_[] = {"tool_lure", "tool_bait", "tool_deep", "tool_takeoff", "tool_operator"};
    const char* captions[] = {"прикормить", "наживка", "глубина", "снять рыбу", "оператор"};
    for (int i = 0; i < 5; ++i) {
        // The first icon starts at 72 units and the last ends at 72 + 4 * 82 + 62 = 462, inside
        // the panel's 478.
        const double x = tools.x() + (8 + 24 + 40 + i * 82) * tp;
        const QRectF icon = placeArt(painter, tools_[i], x, tools.y() + 8 * tp, tp * 62 / 56);
        // Centred under the icon and wider than it, yet at 80 still under the pitch of 82, so
        // neighbouring captions do not overlap.
        drawCaption(painter,
                    QRectF(icon.center().x() - 40 * tp, icon.bottom() + 1 * tp, 80 * tp, 16 * tp),
                    QString::fromUtf8(captions[i]), 11 * tp, Qt::white);
    }

    // Chat button at the video's lower left.
    const double chat = 62 * 0.9 * sf;
    // Its bottom stays 40 units above the screen's edge, which leaves room for the 16-unit caption
    // below.
    const QRectF chatButton(startX + 30 * sf, h - 40 * sf - chat, chat, chat);
    paintPicture(painter, Art::renderer("chat_icon", 1), chatButton);
    drawCaption(painter, QRectF(chatButton.x() - 10, chatButton.bottom(), chat + 20, 16 * sf),
                QString::fromUtf8("чат"), 12 * sf, Qt::white);
    painter.end();
    if (!(image.save(QStringLiteral("%1/fishing_%2x%3.png").arg(sheetDir).arg(w).arg(h))))
        return false;

    // Overlays over the same screen: the tool dialog, a toast, then the notice.
    QImage dialogs = image.copy();
    // The same painter is used for each sheet, so it has to be ended before every begin. Since
    // begin resets its settings, the antialiasing hint is set again each time.
    painter.begin(&dialogs);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(dialogs.rect(), QColor(0, 0, 0, 178));
    const QSizeF dialog(562 * sf, (28 + 3 * 44 + 20 + 40 + 28) * sf);
    // Lifted 30 units above the middle to make room for the toast. At 800 by 480 the dialog is 248
    // high and spans 86 to 334, and the toast spans 350 to 394.
    const QRectF box(QPointF((w - dialog.width()) / 2, (h - dialog.height()) / 2 - 30 * sf),
                     dialog);
    paintPicture(painter, Art::renderer("dialog_bg", 1), box);
    const char* baits[] = {"Червь", "Мотыль", "Кукуруза"};
    for (int i = 0; i < 3; ++i) {
        const QRectF row(box.x() + 28 * sf, box.y() + (28 + 44 * i) * sf, 506 * sf, 44 * sf);
        paintPicture(painter, Art::renderer("radio_item_bg", 1), row);
        // State 2 for the first row and 1 for the others, so both states are seen in one dialog.
        paintPicture(painter, Art::renderer("checkbox", i == 0 ? 2 : 1),
                     QRectF(row.x(), row.y() + 6 * sf, 32 * sf, 32 * sf));
        drawCaption(painter, row.adjusted(42 * sf, 0, 0, 0), QString::fromUtf8(baits[i]), 16 * sf,
                    QColor(0x22, 0x2a, 0x33), Qt::AlignLeft | Qt::AlignVCenter);
        drawCaption(painter, row.adjusted(0, 0, -6 * sf, 0),
                    QStringLiteral("%1 VSC").arg(5 * (i + 1)), 16 * sf, QColor(0x22, 0x2a, 0x33),
                    Qt::AlignRight | Qt::AlignVCenter);
    }
    // Repeats the top margin, three rows and gap from the dialog's height, and has to change with
    // them.
    const double buttonsY = box.y() + (28 + 3 * 44 + 20) * sf;
    const QRectF cancel(box.x() + 28 * sf, buttonsY, 250 * sf, 40 * sf);
    // Placed from the right edge. Two buttons of 250 in the inner width of 506 leave 6 units
    // between them.
    const QRectF confirm(box.right() - 28 * sf - 250 * sf, buttonsY, 250 * sf, 40 * sf);
    paintPicture(painter, Art::renderer("btn_dialog_outline", 1), cancel);
    paintPicture(painter, Art::renderer("btn_dialog_fill", 1), confirm);
    drawCaption(painter, cancel, QString::fromUtf8("Отменить"), 17 * sf, QColor(0x1f, 0x5f, 0x9c));
    drawCaption(painter, confirm, QString::fromUtf8("Насадить"), 17 * sf, Qt::white);
    const QRectF toast(QPointF((w - 260 * sf) / 2, box.bottom() + 16 * sf),
                       QSizeF(260 * sf, 44 * sf));
    paintPicture(painter, Art::renderer("toast_bg", 1), toast);
    drawCaption(painter, toast, QString::fromUtf8("Наживка заказана."), 16 * sf,
                QColor(0x22, 0x2a, 0x33));
    painter.end();
    if (!(dialogs.save(QStringLiteral("%1/dialog_%2x%3.png").arg(sheetDir).arg(w).arg(h))))
        return false;

    // The chat panel open at the video's lower left, and an alert in the middle.
    QImage chatOpen = image.copy();
    // Painted on a copy of the plain fishing screen, so neither the dialog nor the toast shows
    // here.
    painter.begin(&chatOpen);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cp = 0.9 * sf;
    // Its height equals its distance from the screen's bottom, so the panel stands on that edge.
    const QRectF chatPanel(startX + pad, h - 260 * cp, 340 * cp, 260 * cp);
    paintPicture(painter, Art::renderer("chat_bg", 1), chatPanel);
    const QPointF c0 = chatPanel.topLeft();
    placeArt(painter, "chat_icon", c0.x() + 8 * cp, c0.y() + 6 * cp, cp * 28 / 40);
    const QRectF common(c0.x() + 44 * cp, c0.y() + 6 * cp, 120 * cp, 30 * cp);
    const QRectF operatorTab(c0.x() + 168 * cp, c0.y() + 6 * cp, 120 * cp, 30 * cp);
    // Only the first tab gets a plate and the bright text. The other is a grey caption alone.
    paintPicture(painter, Art::renderer("btn_tab", 1), common);
    drawCaption(painter, common, QString::fromUtf8("ОБЩИЙ ЧАТ"), 14 * cp, QColor(0x4f, 0xc9, 0xf1));
    drawCaption(painter, operatorTab, QString::fromUtf8("ОПЕРАТОР"), 14 * cp,
                QColor(0x80, 0x82, 0x84));
    placeArt(painter, "btn_close", chatPanel.right() - 38 * cp, c0.y() + 4 * cp, cp * 32 / 40);
    // The parts stack up to 42 + 164 + 8 + 30 = 244 of the panel's 260 units. Across, the text
    // area and the scroll bar end at 327 of 340.
    const QRectF area(c0.x() + 10 * cp, c0.y() + 42 * cp, 306 * cp, 164 * cp);
    paintPicture(painter, Art::renderer("input_bg", 1), area);
    drawCaption(painter, area.adjusted(6 * cp, 4 * cp, -6 * cp, 0),
                QString::fromUtf8("[18:02] ivan: клюёт!\n[18:01] oper: леска распутана\n"
                                  "[17:58] petr: на кукурузу лучше\n[17:55] ivan: привет всем"),
                13 * cp, QColor(0x22, 0x2a, 0x33), Qt::AlignLeft | Qt::AlignTop);
    paintPicture(painter, Art::renderer("scroll_track", 1),
                 QRectF(area.right() + 1 * cp, area.y(), 10 * cp, area.height()));
    paintPicture(painter, Art::renderer("scroll_thumb", 1),
                 QRectF(area.right() + 1 * cp, area.y() + 30 * cp, 10 * cp, 70 * cp));
    const QRectF input(c0.x() + 10 * cp, area.bottom() + 8 * cp, 210 * cp, 30 * cp);
    paintPicture(painter, Art::renderer("input_bg", 1), input);
    const QRectF send(input.right() + 8 * cp, input.y(), 100 * cp, 30 * cp);
    paintPicture(painter, Art::renderer("btn_send", 1), send);
    drawCaption(painter, send, QString::fromUtf8("Отправить"), 13 * cp, Qt::white);

    // Comes after the chat panel and before the alert, so the panel is dimmed with the screen and
    // the alert stays bright.
    painter.fillRect(chatOpen.rect(), QColor(0, 0, 0, 153));
    const QSizeF alert(400 * sf, 150 * sf);
    const QRectF alertBox(QPointF((w - alert.width()) / 2, (h - alert.height()) / 2), alert);
    paintPicture(painter, Art::renderer("dialog_bg", 1), alertBox);
    // The 70 units kept free at the bottom hold the button, which takes 20 + 34 = 54 of them, and
    // a gap of 16.
    drawCaption(painter, alertBox.adjusted(18 * sf, 20 * sf, -18 * sf, -70 * sf),
                QString::fromUtf8("Недостаточно средств на балансе: нужно 30 VSC"), 19 * sf,
                Qt::black);
    const QRectF ok(alertBox.center().x() - 90 * sf, alertBox.bottom() - 20 * sf - 34 * sf,
                    180 * sf, 34 * sf);
    paintPicture(painter, Art::renderer("btn_blue", 1), ok);
    drawCaption(painter, ok, QStringLiteral("OK"), 17 * sf, Qt::white);
    painter.end();
    if (!(chatOpen.save(QStringLiteral("%1/chat_%2x%3.png").arg(sheetDir).arg(w).arg(h))))
        return false;

    // Starts from a new image and not from the fishing screen: the ground is the background, light
    // and logo, dimmed before the notice goes on top.
    QImage notice(screen, QImage::Format_ARGB32_Premultiplied);
    painter.begin(&notice);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPicture(painter, Art::renderer("bg", 1), QRectF(0, 0, w, h));
    placeArt(painter, "light", 120 * sf, h - 50 * sf - 200 * sf, sf);
    // Centred with the written size of 600 by 180, while placeArt draws at the size of the view
    // box. The two have to agree.
    placeArt(painter, "logo", (w - 600 * sf) / 2, (h - 180 * sf) / 2, sf);
    painter.fillRect(notice.rect(), QColor(0, 0, 0, 178));
    const QSizeF noticeSize(520 * sf, 230 * sf);
    const QRectF noticeBox(QPointF((w - noticeSize.width()) / 2, (h - noticeSize.height()) / 2),
                           noticeSize);
    paintPicture(painter, Art::renderer("notice_bg", 1), noticeBox);
    placeArt(painter, "fisherman", noticeBox.x() + 16 * sf, noticeBox.y() + 12 * sf, 0.23 * sf);
    // The wide left margin keeps the text clear of the figure. The four lines below end at 146 +
    // 40 = 186 of the 198 units left in height.
    const QRectF texts = noticeBox.adjusted(170 * sf, 16 * sf, -20 * sf, -16 * sf);
    drawCaption(painter, QRectF(texts.x(), texts.y(), texts.width(), 50 * sf),
                QString::fromUtf8("Закрыто"), 34 * sf, Qt::white, Qt::AlignCenter, true);
    drawCaption(painter, QRectF(texts.x(), texts.y() + 56 * sf, texts.width(), 50 * sf),
                QString::fromUtf8("Мы работаем с 11:00 по 22:00\nпо московскому времени"), 16 * sf,
                Qt::black);
    drawCaption(painter, QRectF(texts.x(), texts.y() + 116 * sf, texts.width(), 30 * sf),
                QString::fromUtf8("До открытия осталось: "), 17 * sf, Qt::white);
    drawCaption(painter, QRectF(texts.x(), texts.y() + 146 * sf, texts.width(), 40 * sf),
                QStringLiteral("09:05:07"), 28 * sf, Qt::white, Qt::AlignCenter, true);
    painter.end();
    if (!(notice.save(QStringLiteral("%1/notice_%2x%3.png").arg(sheetDir).arg(w).arg(h))))
        return false;
    return true;
}

// Each picture alone, large, to judge its detail.
bool eachPicture(const QString& sheetDir)
{
    const QString dir = sheetDir + QStringLiteral("/each");
    // The result is not looked at here. If the folder cannot be made, the first save into it fails
    // and the function returns false.
    QDir().mkpath(dir);
    for (const ArtName& art : kArtNames) {
        for (int state = 1; state <= art.states; ++state) {
            QSvgRenderer* renderer = Art::renderer(art.name, state);
            const QRectF box = renderer->viewBoxF();
            // An empty box would make the divisions below and in paintPicture divide by zero. Such
            // a picture is passed over without a file and does not count as a failure.
            if (box.isEmpty())
                continue;
            // Four times its size, but with the longer side held to 1600 pixels. The limit takes
            // over above 400 units: a 40 by 40 picture becomes 160 by 160, a 600 by 180 one about
            // 1600 by 480.
            const double scale = std::min(4.0, 1600.0 / std::max(box.width(), box.height()));
            QImage image(QSize(int(box.width() * scale), int(box.height() * scale)),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x5a, 0x60, 0x66));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The target is the image's size in whole pixels, not the exact product, so the
            // picture reaches all four edges even after the fractions were cut off.
            paintPicture(painter, renderer, QRectF(QPointF(0, 0), image.size()));
            painter.end();
            if (!(image.save(QStringLiteral("%1/%2_%3.png").arg(dir, art.name).arg(state))))
                return false;
        }
    }
    return true;
}

} // namespace

// Returns 0 when all sheets are written, 1 when the folder or a sheet fails, and 2 for a wrong
// call.
int main(int argc, char** argv)
{
    // Drawn into pictures only: no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it. A
    // value already given by the caller is kept.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // Taken from the application and not from argv, since Qt removes the options it handles
    // itself, such as -platform. The program name and DIR remain, hence the count of 2.
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: review_sheets DIR\n";
        return 2;
    }
    const QString dir = QDir(args.at(1)).absolutePath();
    if (!QDir().mkpath(dir)) {
        err << "cannot make " << dir << "\n";
        return 1;
    }
    // The order matters: contactSheet tests the renderer of every picture and state in kArtNames,
    // and eachPicture, which uses the same ones without a test, runs only if that went well. After
    // a failure the loop below draws nothing more.
    bool ok = contactSheet(dir) && eachPicture(dir);
    for (const QSize& screen : {QSize(800, 480), QSize(960, 540)})
        ok = ok && loginBackdrop(dir, screen) && fishingScreen(dir, screen);
    if (!ok) {
        err << "a sheet could not be drawn or written into " << dir << "\n";
        return 1;
    }
    QTextStream(stdout) << "sheets written into " << dir << "\n";
    return 0;
}
