// Every picture the client names is in the art library, draws with the renderer
// the client uses, and stays within what that renderer can draw. With
// VESSARA_ART_SHEET=DIR the test also writes contact sheets and the login
// backdrop into DIR, to look at the art as a whole.

#include "platform/art/Art.h"
#include "platform/art/Picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

struct ArtName
{
    const char* name;
    int states;
};

// The names code refers to, with their number of states.
const ArtName kNames[] = {
    {"bg", 1},
    {"light", 1},
    {"logo", 1},
    {"fisherman", 1},
    {"leaf", 1},
    {"btn_blue", 1},
    {"btn_dialog_outline", 1},
    {"btn_dialog_fill", 1},
    {"dialog_bg", 1},
    {"notice_bg", 1},
    {"input_bg", 1},
    {"icon_vk", 1},
    {"icon_ok", 1},
    {"icon_fb", 1},
    {"preloader", 1},
    {"btn_close", 1},
    {"tool_lure", 1},
    {"tool_bait", 1},
    {"tool_deep", 1},
    {"tool_takeoff", 1},
    {"tool_operator", 1},
    {"tools_panel_bg", 1},
    {"panel_arrow", 1},
    {"userinfo_bg", 1},
    {"avatar_frame", 1},
    {"coin", 1},
    {"clock", 1},
    {"cross_bg", 1},
    {"arrow_up", 1},
    {"arrow_down", 1},
    {"arrow_left", 1},
    {"arrow_right", 1},
    {"pull_release", 3},
    {"checkbox", 2},
    {"radio_item_bg", 1},
    {"chat_bg", 1},
    {"chat_icon", 1},
    {"btn_send", 1},
    {"btn_tab", 1},
    {"scroll_track", 1},
    {"scroll_thumb", 1},
    {"toast_bg", 1},
    {"empty", 1},
};

QString sourcePath(const QString& name, int state, int states)
{
    return states == 1 ? QStringLiteral(":/art/%1.svg").arg(name)
                       : QStringLiteral(":/art/%1/%2.svg").arg(name).arg(state);
}

// Elements the client's renderer draws. Anything else (filters, masks, clip
// paths, text, style sheets, images) it drops silently, and the picture would
// look different on the phone from how it was drawn.
const QSet<QString>& drawableElements()
{
    static const QSet<QString> elements = {
        "svg",      "g",       "defs",   "title",          "desc",
        "path",     "rect",    "circle", "ellipse",        "line",
        "polyline", "polygon", "stop",   "linearGradient", "radialGradient",
    };
    return elements;
}

void paintPicture(QPainter& painter, QSvgRenderer* renderer, const QRectF& target)
{
    painter.save();
    const QRectF box = renderer->viewBoxF();
    painter.translate(target.topLeft());
    painter.scale(target.width() / box.width(), target.height() / box.height());
    painter.translate(-box.topLeft());
    renderer->render(&painter, box);
    painter.restore();
}

} // namespace

class TestArt : public QObject
{
    Q_OBJECT
private slots:
    void namedPicture_data();
    void namedPicture();
    void stayWithinRenderer_data();
    void stayWithinRenderer();
    void drawnAroundOrigin();
    void missingNameGivesNoPicture();
    void contactSheet();
    void loginBackdrop_data();
    void loginBackdrop();

private:
    static QString sheetDir();
};

void TestArt::namedPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("states");
    for (const ArtName& art : kNames)
        QTest::newRow(art.name) << QString::fromLatin1(art.name) << art.states;
}

void TestArt::namedPicture()
{
    QFETCH(QString, name);
    QFETCH(int, states);

    QVERIFY(Art::exists(name));
    QCOMPARE(Art::stateCount(name), states);
    std::unique_ptr<Picture> picture(Art::create(name));
    QVERIFY(picture);
    QCOMPARE(picture->totalStates(), states);

    for (int state = 1; state <= states; ++state) {
        QSvgRenderer* renderer = Art::renderer(name, state);
        QVERIFY2(renderer, qPrintable(QStringLiteral("state %1").arg(state)));
        QVERIFY(renderer->isValid());
        const QRectF box = renderer->viewBoxF();
        if (name != QLatin1String("empty"))
            QVERIFY2(box.width() > 0 && box.height() > 0, qPrintable(name));
        // Every state keeps the bounds of the first, or a button would jump
        // when its look changes.
        QCOMPARE(box, Art::renderer(name, 1)->viewBoxF());
        picture->gotoState(state);
        QCOMPARE(picture->localBounds(), box);
    }
}

void TestArt::stayWithinRenderer_data()
{
    QTest::addColumn<QString>("path");
    for (const ArtName& art : kNames)
        for (int state = 1; state <= art.states; ++state) {
            const QString path = sourcePath(QString::fromLatin1(art.name), state, art.states);
            QTest::newRow(qPrintable(path)) << path;
        }
}

void TestArt::stayWithinRenderer()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        QVERIFY2(drawableElements().contains(element), qPrintable(element));
        if (!sawRoot) {
            QCOMPARE(element, QStringLiteral("svg"));
            QVERIFY2(xml.attributes().hasAttribute("viewBox"), "no viewBox");
            sawRoot = true;
        }
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            const QString value = attribute.value().toString();
            QVERIFY2(attribute.name() != QLatin1String("href"), "no references");
            QVERIFY2(attribute.name() != QLatin1String("style"), "no style sheets");
            // A paint server may only name a gradient of the same file.
            if (value.startsWith(QLatin1String("url(")))
                QVERIFY2(value.startsWith(QLatin1String("url(#")), qPrintable(value));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(sawRoot);
}

void TestArt::drawnAroundOrigin()
{
    // The spinner turns about its origin, so its bounds sit around it.
    const QRectF box = Art::renderer("preloader", 1)->viewBoxF();
    QVERIFY(box.left() < -1 && box.top() < -1);
    QCOMPARE(box.center(), QPointF(0, 0));
}

void TestArt::missingNameGivesNoPicture()
{
    QVERIFY(!Art::exists("no_such_picture"));
    QVERIFY(!Art::create("no_such_picture"));
    QVERIFY(!Art::exists("../bg"));
}

QString TestArt::sheetDir()
{
    return qEnvironmentVariable("VESSARA_ART_SHEET");
}

void TestArt::contactSheet()
{
    if (sheetDir().isEmpty())
        QSKIP("VESSARA_ART_SHEET is not set");
    QDir().mkpath(sheetDir());

    struct Cell
    {
        QString name;
        int state;
    };
    QList<Cell> cells;
    for (const ArtName& art : kNames)
        for (int state = 1; state <= art.states; ++state)
            cells.append({QString::fromLatin1(art.name), state});

    const QColor backgrounds[] = {QColor(0x14, 0x1c, 0x26), QColor(0xe8, 0xe6, 0xe0)};
    const char* tones[] = {"dark", "light"};
    for (int zoom = 1; zoom <= 2; ++zoom) {
        for (int tone = 0; tone < 2; ++tone) {
            const int cellSide = 170;
            const int columns = 8;
            const int rows = (int(cells.size()) + columns - 1) / columns;
            QImage sheet(columns * cellSide * zoom, rows * cellSide * zoom,
                         QImage::Format_ARGB32_Premultiplied);
            sheet.fill(backgrounds[tone]);
            QPainter painter(&sheet);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(zoom, zoom);
            for (int i = 0; i < cells.size(); ++i) {
                const QRectF cell((i % columns) * cellSide, (i / columns) * cellSide, cellSide,
                                  cellSide);
                painter.setPen(QColor(128, 128, 128, 90));
                painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
                painter.setPen(tone == 0 ? Qt::white : Qt::black);
                painter.setFont(QFont(QStringLiteral("Sans"), 8));
                const QString label =
                    Art::stateCount(cells[i].name) > 1
                        ? QStringLiteral("%1/%2").arg(cells[i].name).arg(cells[i].state)
                        : cells[i].name;
                painter.drawText(cell.adjusted(4, 0, -4, -3), Qt::AlignBottom | Qt::AlignLeft,
                                 label);
                QSvgRenderer* renderer = Art::renderer(cells[i].name, cells[i].state);
                QVERIFY(renderer);
                const QRectF box = renderer->viewBoxF();
                const QRectF area = cell.adjusted(8, 8, -8, -20);
                // Small pictures at their own size, big ones fitted.
                const double fit =
                    std::min(area.width() / box.width(), area.height() / box.height());
                const double scale = std::min(1.0, fit);
                const QSizeF size(box.width() * scale, box.height() * scale);
                const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2),
                                    size);
                paintPicture(painter, renderer, target);
            }
            painter.end();
            const QString file = QStringLiteral("%1/art_%2_%3x.png")
                                     .arg(sheetDir(), QString::fromLatin1(tones[tone]))
                                     .arg(zoom);
            QVERIFY(sheet.save(file));
        }
    }
}

void TestArt::loginBackdrop_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800x480") << QSize(800, 480);
    QTest::newRow("960x540") << QSize(960, 540);
}

void TestArt::loginBackdrop()
{
    if (sheetDir().isEmpty())
        QSKIP("VESSARA_ART_SHEET is not set");
    QFETCH(QSize, screen);
    QDir().mkpath(sheetDir());
    const double scale = std::min(screen.width() / 800.0, screen.height() / 480.0);

    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    auto sized = [&](const char* name, double factor) {
        const QRectF box = Art::renderer(name, 1)->viewBoxF();
        return QSizeF(box.width() * factor, box.height() * factor);
    };

    paintPicture(painter, Art::renderer("bg", 1), QRectF(QPointF(0, 0), QSizeF(screen)));
    const QSizeF light = sized("light", scale);
    paintPicture(
        painter, Art::renderer("light", 1),
        QRectF(QPointF(120 * scale, screen.height() - 50 * scale - light.height()), light));
    const QSizeF fisher = sized("fisherman", 0.38 * scale);
    paintPicture(painter, Art::renderer("fisherman", 1), QRectF(QPointF(0, -102 * scale), fisher));

    // The form column: login, password, sign-in button, then the link row.
    const double column = (34 + 4 + 34 + 12 + 34 + 30 + 38) * scale;
    const QSizeF logo = sized("logo", 0.3 * scale);
    const double logoX = screen.width() - 76 * scale - logo.width();
    const double columnTop = (screen.height() - column) / 2;
    paintPicture(painter, Art::renderer("logo", 1),
                 QRectF(QPointF(logoX, columnTop - 46 * scale - logo.height()), logo));
    const double fieldX = logoX + logo.width() / 2 - 132 * scale;
    const QSizeF field(264 * scale, 34 * scale);
    double y = columnTop;
    paintPicture(painter, Art::renderer("input_bg", 1), QRectF(QPointF(fieldX, y), field));
    y += (34 + 4) * scale;
    paintPicture(painter, Art::renderer("input_bg", 1), QRectF(QPointF(fieldX, y), field));
    y += (34 + 12) * scale;
    paintPicture(painter, Art::renderer("btn_blue", 1), QRectF(QPointF(fieldX, y), field));
    y += (34 + 30) * scale;
    const double side = 38 * scale;
    const char* social[] = {"icon_vk", "icon_ok", "icon_fb"};
    for (int i = 0; i < 3; ++i)
        paintPicture(
            painter, Art::renderer(social[i], 1),
            QRectF(QPointF(fieldX + field.width() - (3 - i) * side - (2 - i) * 10 * scale, y),
                   QSizeF(side, side)));
    painter.end();
    QVERIFY(image.save(QStringLiteral("%1/login_%2x%3.png")
                           .arg(sheetDir())
                           .arg(screen.width())
                           .arg(screen.height())));
}

QTEST_MAIN(TestArt)
#include "tst_art.moc"
