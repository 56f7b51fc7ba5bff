#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"

#include <QGraphicsView>
#include <QTest>

#include <memory>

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
};

QTEST_MAIN(tst_stage)
#include "tst_stage.moc"
