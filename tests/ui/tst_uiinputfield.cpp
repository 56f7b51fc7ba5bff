/*
 * Checks a text entry field: its placeholder, typed text, one-line height and keyboard focus, and
 * the text area that shares its options. Most tests use the field that init() puts on a fresh
 * stage; those about construction or odd sizes build their own. Input is sent to the stage's scene
 * or, in the click test, to a real window. The placeholder hides when the field gains focus and is
 * reconsidered when focus is lost, which is why many tests go through a whole focus cycle.
 */
#include "platform/display/Stage.h"
#include "ui/buttons/options/UIInputOptions.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/text/UITextArea.h"

#include <QGraphicsView>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>

namespace {

// Sends one key press per character to the scene, which passes it to whatever holds the keyboard
// focus, so focus must be set first. The key code is 0 and only the event's text carries the
// character. sendEvent() delivers at once, so the label can be read straight after. An empty text
// sends nothing.
void type(Stage& stage, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(stage.scene(), &press);
    }
}

} // namespace

// A field on a stage, sized as the login screen sizes its fields.
class tst_uiinputfield : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void emptyPlaceholderMakesNoPlaceholderLabel();
    void newFieldIsEmptyAndUnsized();
    void focusCycle_data();
    void focusCycle();
    void clearKeepsPlaceholderHidden();
    void heightStaysOneLine_data();
    void heightStaysOneLine();
    void lowHeightKeepsOriginHeight();
    void passwordReadsPlainText();
    void clickInWindowFocusesField_data();
    void clickInWindowFocusesField();
    void keyboardRequestIsFoundByName_data();
    void keyboardRequestIsFoundByName();
    void textAreaInsetsTopOnly();

private:
    std::unique_ptr<Stage> _stage;
    // Not owned through this pointer: init() hands the field to the stage, and cleanup() clears
    // the pointer when that stage goes.
    UIInputField* _field = nullptr;
};

// Qt Test calls this before each test and before each data row, so no text or focus carries over
// from one row to the next.
void tst_uiinputfield::init()
{
    _stage = std::make_unique<Stage>(800, 480);
    _field =
        new UIInputField(QStringLiteral("input_bg"), QStringLiteral("Login"),
                         std::make_shared<UIInputOptions>(QStringLiteral("_sans"), 0x333333, 18));
    _field->setWidth(300);
    _field->setHeight(44);
    _field->setPos(100, 100);
    _stage->addChild(_field);
}

void tst_uiinputfield::cleanup()
{
    _stage.reset();
    _field = nullptr;
}

// The choice is made at construction: with an empty placeholder, tfield() is the input label
// itself, and a later setPlaceholder() does not create the missing label.
void tst_uiinputfield::emptyPlaceholderMakesNoPlaceholderLabel()
{
    UIInputField field(QStringLiteral("input_bg"), QString(), std::make_shared<UIInputOptions>());
    QVERIFY(!field.placeholderLabel());
    QVERIFY(field.tfield() == field.inputLabel());
    QVERIFY(field.isEqual(field.tfield()));
    field.setPlaceholder(QStringLiteral("ignored"));
    QVERIFY(!field.placeholderLabel());
    // Without a placeholder the field's label is still one line high.
    QVERIFY(field.inputLabel()->height() > 10);
}

// Unlike a plain button, a field takes no size from its text and reports 0 x 0 until it is sized.
// While a placeholder exists, tfield() returns that label, but label() still reports the typed
// text, which is empty here.
void tst_uiinputfield::newFieldIsEmptyAndUnsized()
{
    UIInputField field(QStringLiteral("input_bg"), QStringLiteral("E-mail"),
                       std::make_shared<UIInputOptions>());
    QCOMPARE(field.width(), 0.0);
    QCOMPARE(field.height(), 0.0);
    QCOMPARE(field.label(), QString());
    QVERIFY(field.tfield() == field.placeholderLabel());
    QVERIFY(!field.isEqual(field.placeholderLabel()));
    QVERIFY(field.placeholderLabel()->isVisible());
    QCOMPARE(field.placeholderLabel()->text(), QStringLiteral("E-mail"));
}

void tst_uiinputfield::focusCycle_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("placeholderAfter");
    QTest::newRow("left empty") << QString() << true;
    QTest::newRow("left with text") << QStringLiteral("angler") << false;
}

// Gaining focus hides the placeholder before anything is typed. Losing it shows the placeholder
// again only if the field is empty, so the "angler" row keeps it hidden. The spies are created
// before the first setFocus() so that they see its signal.
void tst_uiinputfield::focusCycle()
{
    QFETCH(QString, typed);
    QFETCH(bool, placeholderAfter);
    QSignalSpy in(_field->inputLabel(), &TextField::focusIn);
    QSignalSpy out(_field->inputLabel(), &TextField::focusOut);

    _field->setFocus(_stage.get());
    QCOMPARE(in.count(), 1);
    QVERIFY(!_field->placeholderLabel()->isVisible());
    type(*_stage, typed);
    QCOMPARE(_field->label(), typed);

    _stage->tapAt(QPointF(700, 400)); // somewhere off the field
    QCOMPARE(out.count(), 1);
    QCOMPARE(_field->placeholderLabel()->isVisible(), placeholderAfter);

    // And again: the cycle repeats.
    _field->setFocus(_stage.get());
    QVERIFY(!_field->placeholderLabel()->isVisible());
    // Focus is dropped directly this time instead of by a tap elsewhere; both ways must give the
    // same result.
    _stage->setKeyboardFocus(nullptr);
    QCOMPARE(_field->placeholderLabel()->isVisible(), placeholderAfter);
}

// Emptying the field from code does not bring the placeholder back, whether by clear() or by
// setLabel() with an empty string. The field stays blank until it next gains and loses focus.
void tst_uiinputfield::clearKeepsPlaceholderHidden()
{
    _field->setFocus(_stage.get());
    type(*_stage, QStringLiteral("pike"));
    _stage->setKeyboardFocus(nullptr);
    QVERIFY(!_field->placeholderLabel()->isVisible());

    _field->clear();
    QCOMPARE(_field->label(), QString());
    QVERIFY(!_field->placeholderLabel()->isVisible());
    _field->setLabel(QString());
    QVERIFY(!_field->placeholderLabel()->isVisible());

    // The next loss of focus brings it back.
    _field->setFocus(_stage.get());
    _stage->setKeyboardFocus(nullptr);
    QVERIFY(_field->placeholderLabel()->isVisible());
}

void tst_uiinputfield::heightStaysOneLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed") << QStringLiteral("type") << QStringLiteral("a rather long login name");
    QTest::newRow("set") << QStringLiteral("set")
                         << QStringLiteral("another long text set by code");
    QTest::newRow("set empty") << QStringLiteral("set") << QString();
    QTest::newRow("cleared") << QStringLiteral("clear") << QString();
}

void tst_uiinputfield::heightStaysOneLine()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    // Measured before any text goes in, and compared afterwards: neither long text nor empty text
    // may change the label's height or move it.
    const double line = _field->inputLabel()->height();
    QVERIFY(line > 10 && line < 44);
    const double y = _field->inputLabel()->y();
    if (how == QLatin1String("type")) {
        _field->setFocus(_stage.get());
        type(*_stage, text);
    } else if (how == QLatin1String("set")) {
        _field->setLabel(text);
    } else {
        // Gives clear() something to remove, as the field starts out empty.
        _field->setLabel(QStringLiteral("x"));
        _field->clear();
    }
    QCOMPARE(_field->label(), text);
    QCOMPARE(_field->inputLabel()->height(), line);
    QCOMPARE(_field->inputLabel()->y(), y);
    QCOMPARE(_field->height(), 44.0);
}

// A height below one text line is refused, so the field keeps its initial 0, while the labels are
// still laid out against that 0. The width has no such limit here: 200 less 7 on each side leaves
// a 186 wide box.
void tst_uiinputfield::lowHeightKeepsOriginHeight()
{
    UIInputField field(QStringLiteral("input_bg"), QStringLiteral("Phone"),
                       std::make_shared<UIInputOptions>());
    field.setWidth(200);
    const double line = field.inputLabel()->height();
    field.setHeight(line - 1);
    QCOMPARE(field.height(), 0.0);
    // Both labels share one y, set by the taller of the two. If that were 20 high, the half would
    // be -10 and y would be -11, above the field's top edge.
    const double expectedY =
        UIContainer::integerHalf(0 - std::max(line, field.placeholderLabel()->height())) - 1;
    QCOMPARE(field.inputLabel()->y(), expectedY);
    QCOMPARE(field.placeholderLabel()->y(), expectedY);
    // Width: the label is inset by half the padding on each side.
    QCOMPARE(field.inputLabel()->x(), 7.0);
    QCOMPARE(field.inputLabel()->boxWidth(), 186.0);
}

// Password display affects what is drawn, not what label() returns.
void tst_uiinputfield::passwordReadsPlainText()
{
    _field->setDisplayAsPassword(true);
    _field->setFocus(_stage.get());
    type(*_stage, QStringLiteral("s3cret"));
    QVERIFY(_field->displayAsPassword());
    QCOMPARE(_field->label(), QStringLiteral("s3cret"));
}

void tst_uiinputfield::clickInWindowFocusesField_data()
{
    QTest::addColumn<bool>("touch");
    QTest::newRow("mouse") << false;
    QTest::newRow("finger on a touch screen") << true;
}

void tst_uiinputfield::clickInWindowFocusesField()
{
    QFETCH(bool, touch);
    // The path a real finger takes: the window, the scene, the native editor
    // under the placeholder.
    std::unique_ptr<QGraphicsView> view(_stage->createView());
    view->show();
    // Input sent before the window is on screen could be lost.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Static, so that both data rows share one device instead of registering another for each row.
    static QPointingDevice* const screen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    auto tap = [&](const QPoint& at) {
        if (touch) {
            // Each touch sequence is a temporary that sends its events when it is destroyed at the
            // end of the statement, so press and release arrive as two separate events.
            QTest::touchEvent(view->viewport(), screen).press(0, at);
            QTest::touchEvent(view->viewport(), screen).release(0, at);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        }
    };
    // The middle of the 300 x 44 field placed at 100, 100. The point is used as a window position,
    // so it relies on the view showing the stage unscaled from its top left corner.
    const QPoint onField(100 + 150, 100 + 22);
    tap(onField);
    QVERIFY(_stage->hasKeyboardFocus(_field->inputLabel()));
    QVERIFY(!_field->placeholderLabel()->isVisible());
    tap(QPoint(700, 400));
    QVERIFY(!_stage->hasKeyboardFocus(_field->inputLabel()));
    QVERIFY(_field->placeholderLabel()->isVisible());
}

// The method is looked up by a string, so the compiler would not notice a rename; the first row
// does. A null object must give false, not a crash. The keyboard request itself is never called.
void tst_uiinputfield::keyboardRequestIsFoundByName_data()
{
    QTest::addColumn<bool>("onInputLabel");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("the request on a text field")
        << true << QByteArray("requestSoftKeyboard") << true;
    QTest::newRow("a name nobody has") << true << QByteArray("openKeyboardNow") << false;
    QTest::newRow("no object") << false << QByteArray("requestSoftKeyboard") << false;
}

void tst_uiinputfield::keyboardRequestIsFoundByName()
{
    QFETCH(bool, onInputLabel);
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);
    const QObject* object = onInputLabel ? _field->inputLabel() : nullptr;
    QCOMPARE(UIInputField::methodExists(object, name.constData()), exists);
}

// A text area's input label fills the height instead of staying one line: it starts 5 from the top
// and takes the remaining 195 of 200.
void tst_uiinputfield::textAreaInsetsTopOnly()
{
    UITextArea area(QStringLiteral("chat_bg"), QString(), std::make_shared<UIInputOptions>());
    area.setWidth(300);
    area.setHeight(200);
    QCOMPARE(area.height(), 200.0);
    QCOMPARE(area.inputLabel()->y(), 5.0);
    QCOMPARE(area.inputLabel()->boxHeight(), 195.0);
    area.setHtmlText(QStringLiteral("<b>operator</b>: line one<br>line two"));
    // At least two, since the break gives two lines and wrapping may add more.
    QVERIFY(area.tfield()->numLines() >= 2);
    QVERIFY(area.htmlText().contains(QStringLiteral("line two")));
}

QTEST_MAIN(tst_uiinputfield)
#include "tst_uiinputfield.moc"
