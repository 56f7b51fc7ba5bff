// Every picture the client names is in the art library, draws with the renderer
// the client uses, and stays within what that renderer can draw. The sheets to
// look at the art as a whole are drawn by review_sheets (tests/review).

#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Stage.h"
#include "support/ArtNames.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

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

} // namespace

class TestArt : public QObject
{
    Q_OBJECT
private slots:
    void namedPicture_data();
    void namedPicture();
    void stayWithinRenderer_data();
    void stayWithinRenderer();
    void drawsWithinBounds_data();
    void drawsWithinBounds();
    void drawnAroundOrigin();
    void missingNameGivesNoPicture();
    void keptPictureFollowsStateScaleAndMirror();
};

void TestArt::namedPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("states");
    for (const ArtName& art : kArtNames)
        QTest::newRow(art.name) << QString::fromLatin1(art.name) << art.states;
}

void TestArt::namedPicture()
{
    QFETCH(QString, name);
    QFETCH(int, states);

    // The renderer reports what it cannot read only as a warning; here that fails.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".+")));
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
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer->render(&painter);
    }
}

void TestArt::stayWithinRenderer_data()
{
    QTest::addColumn<QString>("path");
    for (const ArtName& art : kArtNames)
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

void TestArt::drawsWithinBounds_data()
{
    stayWithinRenderer_data();
}

// A display node repaints only its bounds, so paint that falls outside the view
// box would stay behind as a smear when the picture moves or changes state.
void TestArt::drawsWithinBounds()
{
    QFETCH(QString, path);
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    const QRectF box = renderer.viewBoxF();
    if (box.width() <= 1 && box.height() <= 1)
        return;
    const double scale = 400.0 / std::max(box.width(), box.height());
    const int margin = 40;
    const QRect inside(margin, margin, qCeil(box.width() * scale), qCeil(box.height() * scale));
    QImage image(inside.size() + QSize(2 * margin, 2 * margin),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(inside));
    painter.end();
    // One pixel of antialiasing may spill over the edge.
    const QRect allowed = inside.adjusted(-1, -1, 1, 1);
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!allowed.contains(x, y) && qAlpha(image.pixel(x, y)) > 8)
                ++outside;
    QCOMPARE(outside, 0);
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

// A picture is drawn once per state and size and then copied: what shows must
// stay what its SVG draws there, after a change of state, of scale, or mirrored.
void TestArt::keptPictureFollowsStateScaleAndMirror()
{
    Stage stage(200, 160);
    std::unique_ptr<Picture> picture(Art::create("pull_release"));
    QVERIFY(picture);
    stage.addChild(picture.get());
    picture->setPos(100, 80);
    auto direct = [&] {
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        painter.setTransform(picture->sceneTransform());
        QSvgRenderer* renderer = Art::renderer("pull_release", picture->currentState());
        renderer->render(&painter, renderer->viewBoxF());
        return image;
    };
    auto differing = [](const QImage& a, const QImage& b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                    std::abs(qBlue(p) - qBlue(q)) > 24)
                    ++count;
            }
        return count;
    };
    const QImage first = stage.render();
    // Edges may fall half a pixel apart; a stale or misplaced picture differs
    // over whole areas.
    const int tolerated = 60;
    QVERIFY2(differing(first, direct()) < tolerated, "state 1");
    picture->gotoState(2);
    const QImage second = stage.render();
    QVERIFY(differing(second, first) > tolerated);
    QVERIFY2(differing(second, direct()) < tolerated, "state 2");
    picture->setScaleXY(1.5);
    QVERIFY2(differing(stage.render(), direct()) < tolerated, "state 2, scaled");
    picture->setScaleX(-1.5);
    const QImage mirrored = stage.render();
    QVERIFY2(differing(mirrored, direct()) < tolerated, "state 2, mirrored");
    picture->setScaleX(1.5);
    QVERIFY(differing(stage.render(), mirrored) > tolerated);
    stage.removeChild(picture.get());
}

QTEST_MAIN(TestArt)
#include "tst_art.moc"
