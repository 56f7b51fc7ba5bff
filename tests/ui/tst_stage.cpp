#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"

#include <QGraphicsView>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

// A picture that changes at a video's pace, as the video view's does.
class LivePicture : public DisplayObject
{
public:
    explicit LivePicture(const QSize& size) : _picture(size, QImage::Format_RGB32)
    {
        _picture.fill(Qt::black);
    }
    void show(const QColor& color)
    {
        _picture.fill(color);
        liveUpdate();
    }
    bool coversOpaquely() const override { return true; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        if (!paintedAsHole(painter))
            painter->drawImage(contentBounds(), _picture);
    }

protected:
    QRectF contentBounds() const override { return QRectF(QPointF(), _picture.size()); }

private:
    QImage _picture;
};

// What the window holds now, as it went to the screen (not painted afresh).
QImage shownIn(QGraphicsView& view)
{
    const QPoint at = view.viewport()->mapTo(&view, QPoint());
    return view.screen()
        ->grabWindow(view.winId())
        .toImage()
        .copy(QRect(at, view.viewport()->size()))
        .convertToFormat(QImage::Format_RGB32);
}

// The largest difference of a channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

// What lies under an opaque object is not drawn; everything else still is.
class tst_stage : public QObject
{
    Q_OBJECT

    static Shape* redBackground(Stage& stage)
    {
        auto* below = new Shape;
        below->fillRect(QRectF(0, 0, stage.stageWidth(), stage.stageHeight()), Qt::red);
        stage.addChild(below);
        return below;
    }
    // Over the left half of it.
    static Shape* blueCover(Stage& stage)
    {
        auto* cover = new Shape;
        cover->fillRect(QRectF(0, 0, stage.stageWidth() / 2, stage.stageHeight()), Qt::blue);
        stage.addChild(cover);
        return cover;
    }

private Q_SLOTS:
    void opaqueObjectsHideWhatIsBelowThem_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<bool>("hides");
        QTest::newRow("opaque fill") << "opaque" << true;
        QTest::newRow("half transparent fill") << "translucent" << false;
        QTest::newRow("opaque fill at half opacity") << "faded" << false;
        QTest::newRow("hidden") << "hidden" << false;
        QTest::newRow("turned") << "turned" << false;
        QTest::newRow("rounded corners") << "rounded" << false;
        QTest::newRow("under a hidden parent") << "hiddenParent" << false;
    }
    void opaqueObjectsHideWhatIsBelowThem()
    {
        QFETCH(QString, cover);
        QFETCH(bool, hides);
        Stage stage(200, 100);
        Shape* below = redBackground(stage);
        auto* parent = new DisplayObject;
        stage.addChild(parent);
        auto* top = new Shape;
        parent->addChild(top);
        const QColor blue =
            cover == QLatin1String("translucent") ? QColor(0, 0, 255, 128) : QColor(Qt::blue);
        top->fillRect(QRectF(0, 0, 100, 100), blue, blue.alphaF(),
                      cover == QLatin1String("rounded") ? 8 : 0);
        if (cover == QLatin1String("faded"))
            top->setAlpha(0.5);
        if (cover == QLatin1String("hidden"))
            top->setVisible(false);
        if (cover == QLatin1String("turned"))
            top->setRotation(10);
        if (cover == QLatin1String("hiddenParent"))
            parent->setVisible(false);

        const QRegion visible = stage.visibleParts(below, QRect(0, 0, 200, 100));
        // The cover's own edge pixels are always drawn again, for rounding.
        QCOMPARE(visible.contains(QPoint(50, 50)), !hides);
        QVERIFY(visible.contains(QPoint(150, 50)));
        // Nothing is drawn after the top one: all of it shows.
        QCOMPARE(stage.visibleParts(top, QRect(0, 0, 200, 100)), QRegion(0, 0, 200, 100));

        // And what shows is what the objects draw.
        const QImage shot = stage.render();
        QCOMPARE(shot.pixelColor(150, 50), QColor(Qt::red));
        if (hides)
            QCOMPARE(shot.pixelColor(50, 50), QColor(Qt::blue));
    }

    // What hides what is learnt afresh for each paint: a cover taken away or
    // made see-through since the last one shows what is under it.
    void aCoverChangedBetweenPaintsShowsWhatIsUnder_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("made half transparent") << "translucent";
        QTest::newRow("moved away") << "moved";
    }
    void aCoverChangedBetweenPaintsShowsWhatIsUnder()
    {
        QFETCH(QString, change);
        Stage stage(200, 100);
        Shape* below = redBackground(stage);
        Shape* top = blueCover(stage);
        QCOMPARE(stage.render().pixelColor(50, 50), QColor(Qt::blue));

        if (change == QLatin1String("hidden"))
            top->setVisible(false);
        if (change == QLatin1String("translucent"))
            top->fillRect(QRectF(0, 0, 100, 100), QColor(0, 0, 255, 128), 0.5);
        if (change == QLatin1String("moved"))
            top->setPos(100, 0);

        QVERIFY(stage.visibleParts(below, QRect(0, 0, 200, 100)).contains(QPoint(50, 50)));
        QVERIFY(stage.render().pixelColor(50, 50).red() > 0);
    }

    // A window of another size shows the stage scaled, bars beside it: every
    // pixel is the stage's (or the bar's black) as a painter would draw it
    // whole, with nothing left undrawn where a cover was thought to be.
    void aScaledWindowShowsWhatTheStageDraws_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("twice the size") << QSize(400, 200);
        QTest::newRow("half the size") << QSize(100, 50);
        QTest::newRow("bars on the sides") << QSize(400, 100);
        QTest::newRow("bars at the top and bottom") << QSize(200, 300);
        QTest::newRow("smaller, with bars") << QSize(150, 300);
    }
    void aScaledWindowShowsWhatTheStageDraws()
    {
        QFETCH(QSize, window);
        Stage stage(200, 100);
        redBackground(stage);
        blueCover(stage);
        std::unique_ptr<StageView> view(stage.createView());
        view->resize(window);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_COMPARE(view->viewport()->size(), window);
        const double s = std::min(window.width() / 200.0, window.height() / 100.0);
        QCOMPARE(view->scale(), s);
        QCOMPARE(stage.viewScale(), s);

        const QImage shown = view->grab().toImage();
        const QPoint origin = view->windowPoint(QPointF(0, 0));
        for (int y = 0; y < window.height(); y += 3) {
            for (int x = 0; x < window.width(); x += 3) {
                const QPointF at((x + 0.5 - origin.x()) / s, (y + 0.5 - origin.y()) / s);
                // Edges are shared between neighbours by antialiasing.
                const double margin = 1.5 / s;
                auto near = [margin](double v, double edge) { return std::abs(v - edge) < margin; };
                if (near(at.x(), 0) || near(at.x(), 100) || near(at.x(), 200) || near(at.y(), 0) ||
                    near(at.y(), 100))
                    continue;
                const bool onStage = at.x() > 0 && at.x() < 200 && at.y() > 0 && at.y() < 100;
                const QColor expected = !onStage       ? QColor(Qt::black)
                                        : at.x() < 100 ? QColor(Qt::blue)
                                                       : QColor(Qt::red);
                QVERIFY2(shown.pixelColor(x, y) == expected,
                         qPrintable(QStringLiteral("%1,%2 is %3")
                                        .arg(x)
                                        .arg(y)
                                        .arg(shown.pixelColor(x, y).name())));
            }
        }
    }

    void movingTheCoverShowsWhatWasUnderIt()
    {
        Stage stage(200, 100);
        redBackground(stage);
        Shape* top = blueCover(stage);
        QCOMPARE(stage.render().pixelColor(50, 50), QColor(Qt::blue));
        top->setPos(100, 0);
        const QImage shot = stage.render();
        QCOMPARE(shot.pixelColor(50, 50), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(150, 50), QColor(Qt::blue));
    }

    // A window repaints only what changed. A part that clips its children
    // draws them there too, also where it draws nothing of its own.
    void clippedChildrenShowWhereTheWindowRepaints()
    {
        Stage stage(200, 100);
        redBackground(stage);
        auto* clip = new DisplayObject;
        clip->setClipRect(QRectF(0, 0, 150, 100));
        stage.addChild(clip);
        auto* child = new Shape;
        child->fillRect(QRectF(0, 0, 40, 40), Qt::blue);
        child->setPos(120, 50);
        clip->addChild(child);
        std::unique_ptr<QGraphicsView> view(stage.createView());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        QImage shown(view->viewport()->size(), QImage::Format_ARGB32);
        shown.fill(Qt::green);
        const QRect repainted(100, 40, 80, 60);
        view->viewport()->render(&shown, repainted.topLeft(), repainted);
        QCOMPARE(shown.pixelColor(130, 70), QColor(Qt::blue));
        // Beyond the clip, only what is below.
        QCOMPARE(shown.pixelColor(155, 70), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(110, 45), QColor(Qt::red));
        // Outside the part repainted, nothing.
        QCOMPARE(shown.pixelColor(20, 20), QColor(Qt::green));
    }

    // A window keeps what lies over a live picture as a layer of its own. Any
    // change to it, by whichever object, shows with the very next picture:
    // never the controls as they were before.
    void aChangeOverALivePictureShowsWithTheNextPicture_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QPoint>("where");
        QTest::newRow("a control drawn anew (pressed)") << "recoloured" << QPoint(70, 20);
        QTest::newRow("a toast shown") << "shown" << QPoint(120, 70);
        QTest::newRow("a control hidden") << "hidden" << QPoint(70, 20);
        QTest::newRow("a control moved") << "moved" << QPoint(120, 20);
        QTest::newRow("a ring added over a control") << "added" << QPoint(62, 12);
        QTest::newRow("a control taken off") << "removed" << QPoint(70, 20);
        QTest::newRow("a control made see-through") << "faded" << QPoint(70, 20);
        QTest::newRow("a control reaching past the picture") << "straddling" << QPoint(55, 90);
        QTest::newRow("under the picture, which hides it") << "under" << QPoint(100, 50);
        QTest::newRow("a control beside the picture") << "beside" << QPoint(170, 50);
    }
    void aChangeOverALivePictureShowsWithTheNextPicture()
    {
        QFETCH(QString, change);
        QFETCH(QPoint, where);
        Stage stage(200, 100);
        Shape* below = redBackground(stage);
        auto* live = new LivePicture(QSize(100, 100));
        live->setPos(50, 0);
        stage.addChild(live);
        auto* control = new Shape;
        control->fillRect(QRectF(0, 0, 30, 30), QColor(0, 0, 255, 160), 160 / 255.0, 6);
        control->setPos(60, 10);
        stage.addChild(control);
        auto* toast = new Shape;
        toast->fillRect(QRectF(0, 0, 40, 20), QColor(255, 255, 255, 200), 200 / 255.0);
        toast->setPos(100, 60);
        toast->setVisible(false);
        stage.addChild(toast);
        auto* edge = new Shape;
        edge->fillRect(QRectF(0, 0, 20, 20), QColor(255, 255, 0, 128), 0.5);
        edge->setPos(40, 80);
        stage.addChild(edge);
        auto* beside = new Shape;
        beside->fillRect(QRectF(0, 0, 30, 30), QColor(0, 255, 0, 100), 100 / 255.0);
        beside->setPos(160, 40);
        stage.addChild(beside);
        std::unique_ptr<StageView> view(stage.createView());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));

        // Pictures come and go with the layer drawn once, not once a picture.
        live->show(Qt::darkGreen);
        QTRY_VERIFY(view->layerRepaints() > 0);
        const int builds = view->layerBuilds();
        for (const QColor color : {Qt::darkCyan, Qt::darkMagenta, Qt::darkGreen}) {
            const int repaints = view->layerRepaints();
            live->show(color);
            QTRY_VERIFY(view->layerRepaints() > repaints);
            QCOMPARE(shownIn(*view).pixelColor(145, 5), QColor(color));
        }
        QCOMPARE(view->layerBuilds(), builds);
        QVERIFY(largestDifference(shownIn(*view), stage.render()) <= 2);

        if (change == QLatin1String("recoloured"))
            control->fillRect(QRectF(0, 0, 30, 30), QColor(255, 128, 0), 1.0, 6);
        if (change == QLatin1String("shown"))
            toast->setVisible(true);
        if (change == QLatin1String("hidden"))
            control->setVisible(false);
        if (change == QLatin1String("moved"))
            control->setPos(110, 10);
        if (change == QLatin1String("added")) {
            auto* ring = new Shape;
            ring->fillRect(QRectF(0, 0, 34, 34), QColor(255, 255, 255, 0), 0);
            ring->setOutline(Qt::white, 3);
            ring->setPos(58, 8);
            stage.addChild(ring);
        }
        if (change == QLatin1String("removed"))
            delete stage.removeChild(control);
        if (change == QLatin1String("faded"))
            control->setAlpha(0.2);
        if (change == QLatin1String("straddling"))
            edge->fillRect(QRectF(0, 0, 20, 20), QColor(255, 0, 255), 1.0);
        if (change == QLatin1String("beside"))
            beside->fillRect(QRectF(0, 0, 30, 30), Qt::white);
        if (change == QLatin1String("under"))
            below->fillRect(QRectF(0, 0, 200, 100), Qt::yellow);
        // The next picture comes at once, before the change has been painted;
        // then one more, which finds the change drawn however the one before
        // it was painted.
        for (const QColor color : {Qt::darkBlue, Qt::darkGray}) {
            live->show(color);
            QTRY_COMPARE(shownIn(*view).pixelColor(145, 5), QColor(color));
            const QImage expected = stage.render().convertToFormat(QImage::Format_RGB32);
            const QImage shown = shownIn(*view);
            QVERIFY2(largestDifference(shown, expected) <= 2,
                     qPrintable(QStringLiteral("at %1,%2: shown %3, drawn afresh %4")
                                    .arg(where.x())
                                    .arg(where.y())
                                    .arg(shown.pixelColor(where).name(),
                                         expected.pixelColor(where).name())));
            // And it is the change that shows, over the new picture.
            QCOMPARE(shown.pixelColor(where), expected.pixelColor(where));
        }
    }

    // In a window of another size the picture and the layer over it are drawn
    // at the window's scale, the bars beside the stage included.
    void aScaledWindowShowsALivePictureAsItDrawsTheStage_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("twice the size, bars above and below") << QSize(400, 300);
        QTest::newRow("twice the size, bars beside") << QSize(500, 200);
    }
    void aScaledWindowShowsALivePictureAsItDrawsTheStage()
    {
        QFETCH(QSize, window);
        Stage stage(200, 100);
        redBackground(stage);
        auto* live = new LivePicture(QSize(100, 100));
        live->setPos(50, 0);
        stage.addChild(live);
        auto* control = new Shape;
        control->fillRect(QRectF(0, 0, 30, 30), QColor(0, 0, 255, 160), 160 / 255.0, 6);
        control->setPos(40, 10);
        stage.addChild(control);
        std::unique_ptr<StageView> view(stage.createView());
        view->resize(window);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_COMPARE(view->viewport()->size(), window);

        for (const QColor color : {Qt::darkGreen, Qt::darkCyan}) {
            const int repaints = view->layerRepaints();
            live->show(color);
            QTRY_VERIFY(view->layerRepaints() > repaints);
        }
        control->setPos(120, 60);
        live->show(Qt::darkMagenta);
        const QPoint inPicture = view->windowPoint(QPointF(145, 5));
        QTRY_COMPARE(shownIn(*view).pixelColor(inPicture), QColor(Qt::darkMagenta));
        // Against the window's view drawn afresh as the scene draws it.
        QImage afresh(window, QImage::Format_RGB32);
        afresh.fill(Qt::black);
        {
            QPainter painter(&afresh);
            painter.setRenderHints(view->renderHints());
            view->render(&painter, QRectF(), view->viewport()->rect());
        }
        QVERIFY(largestDifference(shownIn(*view), afresh) <= 2);
    }
};

QTEST_MAIN(tst_stage)
#include "tst_stage.moc"
