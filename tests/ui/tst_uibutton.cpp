/*
 * Checks where a button places its caption and what size it reports as it is resized, scaled and
 * given new text. The buttons are built with a skin name that has no picture, so they fall back to
 * a plain rectangle and the results don't hang on artwork. Caption sizes vary with the installed
 * fonts, so the expected values are worked out from the caption's measured width and height. Qt
 * Test runs a slot ending in _data first, then calls its partner once for each row.
 */
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/buttons/options/UIInputOptions.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"

#include <QTest>

namespace {
// Must stay a name without a picture, since missingSkinIsWhiteRectangle() relies on the fallback
// shape.
const QString MISSING = QStringLiteral("no_such_skin_here");
}

class tst_uibutton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void captionX_data();
    void captionX();
    void captionCentredAtConstruction();
    void heightHook_data();
    void heightHook();
    void scaleXTwice();
    void sizeSetAfterScale();
    void missingSkinIsWhiteRectangle();
    void captionlessButton();
    void newCaptionKeepsSize();
    void newCaptionAfterScaleKeepsDrawnSize_data();
    void newCaptionAfterScaleKeepsDrawnSize();
};

// Left and right use half the padding width, rounded down, so 15 gives 7. Centre halves the room
// and rounds down, not towards zero: 7.9 gives 3 and -31 gives -16. Right takes the half padding
// off the room: 40 - 10 = 30, and -31 - 7 = -38.
void tst_uibutton::captionX_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<unsigned>("paddingWidth");
    QTest::addColumn<double>("room"); // button width minus (caption width + 4)
    QTest::addColumn<double>("x");
    // The u suffix and the decimal points matter: Qt Test insists that a value has exactly the
    // type its column was declared with.
    QTest::newRow("center") << UIButtonOptions::CENTER_POS << 20u << 40.0 << 20.0;
    QTest::newRow("center, fraction dropped") << UIButtonOptions::CENTER_POS << 20u << 7.9 << 3.0;
    QTest::newRow("center, caption wider than button")
        << UIButtonOptions::CENTER_POS << 20u << -31.0 << -16.0;
    QTest::newRow("left") << UIButtonOptions::LEFT_POS << 20u << 40.0 << 10.0;
    QTest::newRow("left, odd padding") << UIButtonOptions::LEFT_POS << 15u << -31.0 << 7.0;
    QTest::newRow("right") << UIButtonOptions::RIGHT_POS << 20u << 40.0 << 30.0;
    QTest::newRow("right, caption wider than button")
        << UIButtonOptions::RIGHT_POS << 15u << -31.0 << -38.0;
}

void tst_uibutton::captionX()
{
    QFETCH(QString, position);
    QFETCH(unsigned, paddingWidth);
    QFETCH(double, room);
    QFETCH(double, x);
    auto options = std::make_shared<UIButtonOptions>();
    options->labelPosition = position;
    options->paddingWidth = paddingWidth;
    UIButton button(MISSING, QStringLiteral("Start fishing"), options);
    const double captionWidth = button.tfield()->width();
    // Building the width from the measured caption makes the room exact with any font. With a room
    // of -31 the button is 27 narrower than its caption and must still accept that width.
    button.setWidth(captionWidth + 4 + room);
    QCOMPARE(button.width(), captionWidth + 4 + room);
    QCOMPARE(button.tfield()->x(), x);
}

void tst_uibutton::captionCentredAtConstruction()
{
    UIButton button(MISSING, QStringLiteral("Buy"));
    const UILabel* caption = button.tfield();
    QCOMPARE(button.width(), caption->width() + 20);
    QCOMPARE(button.height(), caption->height() + 10);
    // The 4 is taken off before halving, so the caption sits 8 from the left and not 10.
    // Vertically the allowance is 1, which leaves 9 to halve.
    QCOMPARE(caption->x(), 8.0); // half of (20 - 4)
    QCOMPARE(caption->y(), double(UIContainer::integerHalf(10 - 1)));
}

void tst_uibutton::heightHook_data()
{
    QTest::addColumn<double>("extra"); // new height minus caption height
    QTest::addColumn<bool>("takesHeight");
    QTest::newRow("well above the caption") << 30.0 << true;
    QTest::newRow("just above the caption") << 0.5 << true;
    QTest::newRow("equal to the caption") << 0.0 << false;
    QTest::newRow("below the caption") << -6.0 << false;
}

// The skin takes the new height in every row, but the button's own height and the caption's y
// change only when the new height is strictly greater than the caption's. An equal height is
// refused.
void tst_uibutton::heightHook()
{
    QFETCH(double, extra);
    QFETCH(bool, takesHeight);
    UIButton button(MISSING, QStringLiteral("Prolong"));
    const double before = button.height();
    const double captionY = button.tfield()->y();
    const double h = button.tfield()->height() + extra;
    button.setHeight(h);
    // The skin always follows.
    QCOMPARE(button.mc()->height(), h);
    if (takesHeight) {
        QCOMPARE(button.height(), h);
        QCOMPARE(button.tfield()->y(),
                 double(UIContainer::integerHalf(h - (button.tfield()->height() + 1))));
    } else {
        QCOMPARE(button.height(), before);
        QCOMPARE(button.tfield()->y(), captionY);
    }
}

// setScaleX() multiplies the reported width on each call but sets the drawn scale outright. Two
// calls with 2 turn 100 into 200 and then 400, while the skin is drawn 200 wide.
void tst_uibutton::scaleXTwice()
{
    UIButton button(MISSING, QStringLiteral("OK"));
    button.setWidth(100);
    button.setScaleX(2);
    button.setScaleX(2);
    QCOMPARE(button.width(), 400.0);
    QCOMPARE(button.scaleX(), 2.0);
    QCOMPARE(button.mapRectToParent(button.mc()->getBounds(&button)).width(), 200.0);
}

// A size set after scaling is reported as given; the 1.5 already in force is not applied to it
// again.
void tst_uibutton::sizeSetAfterScale()
{
    UIButton button(MISSING, QStringLiteral("OK"));
    button.setScaleX(1.5);
    button.setScaleY(1.5);
    button.setWidth(120);
    button.setHeight(50);
    QCOMPARE(button.width(), 120.0);
    QCOMPARE(button.height(), 50.0);
}

void tst_uibutton::missingSkinIsWhiteRectangle()
{
    Stage stage(300, 100);
    auto* container = new UIContainer(MISSING);
    stage.addChild(container);
    QVERIFY(qobject_cast<Shape*>(container->mc()));
    QVERIFY(!container->isCenter());
    QCOMPARE(container->mc()->localBounds(), QRectF(0, 0, 150, 44));
    const QImage image = stage.render();
    QCOMPARE(image.pixelColor(75, 22), QColor(Qt::white));
    // The last pixel inside the 150 x 44 shape. The next two samples lie just past its right and
    // bottom edges, where the stage's black shows.
    QCOMPARE(image.pixelColor(149, 43), QColor(Qt::white));
    QCOMPARE(image.pixelColor(151, 22), QColor(Qt::black));
    QCOMPARE(image.pixelColor(75, 45), QColor(Qt::black));
}

// With no caption text there is no label object, so the width is the padding alone and the height
// is 0. A later setLabel() does not create the label, and label() stays empty.
void tst_uibutton::captionlessButton()
{
    UIButton button(MISSING);
    QVERIFY(!button.tfield());
    QCOMPARE(button.width(), 20.0);
    QCOMPARE(button.height(), 0.0);
    button.setLabel(QStringLiteral("ignored"));
    QCOMPARE(button.label(), QString());
    button.setWidth(64);
    button.setHeight(64);
    QCOMPARE(button.width(), 64.0);
    QCOMPARE(button.height(), 64.0);
}

void tst_uibutton::newCaptionKeepsSize()
{
    UIButton button(MISSING, QStringLiteral("Sign in"));
    button.setWidth(240);
    button.setHeight(44);
    button.setLabel(QStringLiteral("Wait"));
    QCOMPARE(button.label(), QStringLiteral("Wait"));
    QCOMPARE(button.width(), 240.0);
    QCOMPARE(button.height(), 44.0);
    QCOMPARE(button.tfield()->x(),
             double(UIContainer::integerHalf(240 - (button.tfield()->width() + 4))));
}

void tst_uibutton::newCaptionAfterScaleKeepsDrawnSize_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<double>("scale");
    QTest::newRow("button on a larger screen") << false << 1.125;
    QTest::newRow("button on a smaller screen") << false << 0.75;
    QTest::newRow("input field on a larger screen") << true << 1.5;
}

// Screens size a control, scale it, and later change its text (a timer, a
// status, a typed message): what is drawn must stay where it was laid out.
void tst_uibutton::newCaptionAfterScaleKeepsDrawnSize()
{
    QFETCH(bool, input);
    QFETCH(double, scale);
    DisplayObject parent;
    UIButton* button =
        input ? new UIInputField(MISSING, QString(), std::make_shared<UIInputOptions>())
              : new UIButton(MISSING, QStringLiteral("05:00"));
    parent.addChild(button);
    button->setWidth(200);
    button->setHeight(44);
    button->setScaleX(scale);
    button->setScaleY(scale);
    // Taken in the parent's coordinates, so the scale is included: 200 at 1.125 is drawn 225 wide.
    // Comparing the whole rectangle after the text change also catches a shift in position.
    const QRectF drawn = button->mapRectToParent(button->mc()->getBounds(button));
    QCOMPARE(drawn.width(), 200 * scale);
    button->setLabel(QStringLiteral("04:59 left"));
    QCOMPARE(button->mapRectToParent(button->mc()->getBounds(button)), drawn);
    QCOMPARE(button->width(), 200 * scale);
    // The caption is centred in the unscaled 200, although width() now reports 200 * scale. An
    // input field insets its label instead of centring it, so it is left out here.
    if (!input)
        QCOMPARE(button->tfield()->x(),
                 double(UIContainer::integerHalf(200 - (button->tfield()->width() + 4))));
}

QTEST_MAIN(tst_uibutton)
#include "tst_uibutton.moc"
