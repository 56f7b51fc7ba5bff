/*
 * Checks the alert, a fog and a box placed on a stage, through its static interface. Each test
 * gets a new stage from init(), shows an alert on it and then looks at the stage's children, the
 * message or the callback count. Taps go through the stage, so they reach whatever lies on top, as
 * a user's would. The open alert and pop-up are reached through static calls, which is why
 * cleanup() closes both before the stage goes.
 */
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/dialog/PopUpView.h"

#include "StagePoints.h"

#include <QPointer>
#include <QTest>

namespace {

class Box : public PopUpContent
{
public:
    Box()
    {
        // Drawn around the origin, from -150 to 150 across and -80 to 80 down, so the content's
        // own position is its middle.
        auto* face = new Shape;
        face->fillRect(QRectF(-150, -80, 300, 160), QColor(0x2a4d69));
        addChild(face);
    }
};

// The alert is on top when the last two children are its fog and, after it, its box. The count is
// tested first so that n - 2 cannot be negative.
bool onTop(Stage& stage, Alert* alert)
{
    const int n = stage.numChildren();
    return n >= 2 && stage.getChildAt(n - 2) == alert->fog() &&
           stage.getChildAt(n - 1) == alert->box();
}

} // namespace

class tst_alert : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aboveOpenPopUp();
    void staysAboveWhatComesLater_data();
    void staysAboveWhatComesLater();
    void callbackOnceAfterFogAndBoxAreGone_data();
    void callbackOnceAfterFogAndBoxAreGone();
    void sameMessageKeepsOpenAlert();
    void withoutButtonStaysUntilClosed();
    void setMessageReplacesText();
    void withoutOwnerShowsNothing();
    void boxIsCentredAndScaled();
    void longMessageKeepsOkOnTheScreen_data();
    void longMessageKeepsOkOnTheScreen();

private:
    std::unique_ptr<Stage> _stage;
};

void tst_alert::initTestCase()
{
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;
    AppConfig::scaleFactor = 1;
}

void tst_alert::init()
{
    _stage = std::make_unique<Stage>(800, 480);
}

void tst_alert::cleanup()
{
    // Both are closed while their stage still exists. Closing the alert also keeps its callback
    // from running later, when the locals it captured by reference are gone.
    Alert::close();
    if (PopUpView* open = PopUpView::openPopUp())
        open->close();
    _stage.reset();
    // Some tests change the scale, and the value is static, so it would carry over into the next
    // test.
    AppConfig::scaleFactor = 1;
}

void tst_alert::aboveOpenPopUp()
{
    PopUpView* popup = PopUpView::show(_stage.get(), new Box);
    Alert* alert =
        Alert::show(QStringLiteral("Not enough coins"), _stage.get(), QStringLiteral("_sans"));
    QVERIFY(alert);
    QVERIFY(onTop(*_stage, alert));
    QVERIFY(_stage->getChildIndex(popup) < _stage->getChildIndex(alert->fog()));
    QVERIFY(Alert::isShown());
    QCOMPARE(Alert::shownMessage(), QStringLiteral("Not enough coins"));
    // The fog takes taps: the pop-up's shadow below does not close.
    _stage->tapAt(QPointF(5, 5));
    QVERIFY(popup->isOpen());
}

void tst_alert::staysAboveWhatComesLater_data()
{
    QTest::addColumn<QString>("later");
    QTest::newRow("a control") << QStringLiteral("control");
    QTest::newRow("a pop-up") << QStringLiteral("popup");
    QTest::newRow("something deep inside a screen") << QStringLiteral("nested");
}

void tst_alert::staysAboveWhatComesLater()
{
    QFETCH(QString, later);
    // Put on the stage before the alert, so the nested case changes a branch below the alert and
    // not the stage's own list of children.
    auto* screen = new DisplayObject;
    _stage->addChild(screen);
    Alert* alert =
        Alert::show(QStringLiteral("Connection lost"), _stage.get(), QStringLiteral("_sans"));
    if (later == QLatin1String("control")) {
        auto* control = new Shape;
        control->fillRect(QRectF(0, 0, 50, 50), Qt::red);
        _stage->addChild(control);
    } else if (later == QLatin1String("popup")) {
        PopUpView::show(_stage.get(), new Box);
    } else {
        screen->addChild(new Shape);
    }
    QVERIFY(onTop(*_stage, alert));
}

void tst_alert::callbackOnceAfterFogAndBoxAreGone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK tapped") << QStringLiteral("ok");
    QTest::newRow("another message replaces it") << QStringLiteral("replace");
    QTest::newRow("closed by code") << QStringLiteral("close");
}

void tst_alert::callbackOnceAfterFogAndBoxAreGone()
{
    QFETCH(QString, how);
    int calls = 0;
    bool partsGone = false;
    // These are filled only after show() has returned, and the callback reads them when the alert
    // closes. As QPointers they turn null when the objects are deleted.
    QPointer<DisplayObject> fog;
    QPointer<DisplayObject> box;
    Alert* alert =
        Alert::show(QStringLiteral("Purchase failed"), _stage.get(), QStringLiteral("_sans"), [&] {
            ++calls;
            // Worked out inside the callback, since the order is what is tested: both parts must
            // have left the stage by the time the caller is told.
            partsGone = !_stage->contains(fog) && !_stage->contains(box);
        });
    fog = alert->fog();
    box = alert->box();
    if (how == QLatin1String("ok"))
        _stage->tapAt(centreOf(alert->button()));
    else if (how == QLatin1String("replace"))
        Alert::show(QStringLiteral("Try again later"), _stage.get(), QStringLiteral("_sans"));
    else
        Alert::close();
    QCOMPARE(calls, 1);
    QVERIFY(partsGone);
    // In the replace case this closes the second alert, which was given no callback; in the others
    // nothing is open any more. Either way the first callback must not run again.
    Alert::close();
    QCOMPARE(calls, 1);
    if (how == QLatin1String("replace"))
        QCOMPARE(Alert::shownMessage(), QString());
    QVERIFY(!Alert::isShown());
    // Retried with the event loop running, as the objects may be deleted some time after they
    // leave the stage.
    QTRY_VERIFY(fog.isNull() && box.isNull());
}

void tst_alert::sameMessageKeepsOpenAlert()
{
    int calls = 0;
    Alert* first = Alert::show(QStringLiteral("Rod is busy"), _stage.get(), QStringLiteral("_sans"),
                               [&] { ++calls; });
    // Counted before the second call, so a second fog or box would show up as a higher number.
    const int children = _stage->numChildren();
    Alert* second =
        Alert::show(QStringLiteral("Rod is busy"), _stage.get(), QStringLiteral("_sans"));
    QCOMPARE(second, first);
    QCOMPARE(_stage->numChildren(), children);
    QCOMPARE(calls, 0);
    // "OK" still closes what is shown, and the first callback runs.
    _stage->tapAt(centreOf(first->button()));
    QVERIFY(!Alert::isShown());
    QCOMPARE(calls, 1);
}

void tst_alert::withoutButtonStaysUntilClosed()
{
    // The empty braces stand for no callback, and false leaves out the button.
    Alert* alert = Alert::show(QStringLiteral("Connecting..."), _stage.get(),
                               QStringLiteral("_sans"), {}, false);
    QVERIFY(!alert->button());
    // One tap on the box and one on the fog: neither may close an alert that has no button.
    _stage->tapAt(centreOf(alert->box()));
    _stage->tapAt(QPointF(5, 5));
    QVERIFY(Alert::isShown());
    Alert::close();
    QVERIFY(!Alert::isShown());
}

void tst_alert::setMessageReplacesText()
{
    Alert* alert = Alert::show(QStringLiteral("short"), _stage.get(), QStringLiteral("_sans"));
    const double before = alert->box()->height();
    Alert::setMessage(
        QStringLiteral("a much longer message that surely needs two or three lines of "
                       "text in the box of the alert to be read in full"));
    QVERIFY(Alert::shownMessage().startsWith(QLatin1String("a much longer")));
    QVERIFY(alert->box()->height() > before);
    QVERIFY(alert->button()->y() > 0);
}

void tst_alert::withoutOwnerShowsNothing()
{
    QCOMPARE(Alert::show(QStringLiteral("nobody sees this")), nullptr);
    QVERIFY(!Alert::isShown());
}

void tst_alert::boxIsCentredAndScaled()
{
    // Set before show(), so that the box is built and placed at this scale.
    AppConfig::scaleFactor = 1.5;
    Alert* alert = Alert::show(QStringLiteral("Scaled"), _stage.get(), QStringLiteral("_sans"));
    const QRectF box = alert->box()->mapRectToScene(alert->box()->localBounds());
    QCOMPARE(box.width(), Alert::BOX_WIDTH * 1.5);
    // Half of 800 by 480 is 400 by 240. One pixel of difference is allowed for rounding.
    QVERIFY(qAbs(box.center().x() - 400) <= 1);
    QVERIFY(qAbs(box.center().y() - 240) <= 1);
}

void tst_alert::longMessageKeepsOkOnTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("html");
    const QString lines = QString(QStringLiteral("Недостаточно средств.<br>")).repeated(200);
    const QString words = QString(QStringLiteral("Недостаточно средств. ")).repeated(200);
    // The second size has other proportions than 800x480, so its width and height would give
    // different scales.
    for (const QSize& size : {QSize(800, 480), QSize(960, 540)}) {
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable("many lines of markup" + at)) << size << lines << true;
        QTest::newRow(qPrintable("a long plain text" + at)) << size << words << false;
        QTest::newRow(qPrintable("a picture asking to be huge" + at))
            << size << QStringLiteral("<img src=\"logo\" width=\"4000\" height=\"4000\">") << true;
        QTest::newRow(qPrintable("a short message" + at))
            << size << QStringLiteral("Недостаточно средств.") << false;
    }
}

void tst_alert::longMessageKeepsOkOnTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, message);
    QFETCH(bool, html);
    // Replaces the stage from init(), which is 800x480 whatever the row asks for.
    _stage = std::make_unique<Stage>(screen.width(), screen.height());
    AppConfig::appWidth = screen.width();
    AppConfig::appHeight = screen.height();
    // The smaller ratio wins so that both sides fit: 960x540 gives 1.2 across and 1.125 down, so
    // 1.125 is used.
    AppConfig::scaleFactor = std::min(screen.width() / 800.0, screen.height() / 480.0);
    int closed = 0;
    Alert* alert = Alert::show(
        message, _stage.get(), QStringLiteral("_sans"), [&closed] { ++closed; }, true, html);
    const QRectF area(0, 0, screen.width(), screen.height());
    const QRectF box = alert->box()->mapRectToScene(alert->box()->localBounds());
    QVERIFY2(area.contains(box), qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                .arg(box.x())
                                                .arg(box.y())
                                                .arg(box.width())
                                                .arg(box.height())));
    // The text begins as it was written, and OK closes the alert.
    QVERIFY(Alert::shownMessage().startsWith(QStringLiteral("Недостаточно")) ||
            message.startsWith(QLatin1String("<img")));
    _stage->tapAt(centreOf(alert->button()));
    QCOMPARE(closed, 1);
    QVERIFY(!Alert::isShown());
    // cleanup() resets only the scale, so the size is put back here for the tests that follow.
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;
}

QTEST_MAIN(tst_alert)
#include "tst_alert.moc"
