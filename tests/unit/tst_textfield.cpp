#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "ui/group/UIContainer.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

class tst_textfield : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void integerHalf_data();
    void integerHalf();
    void autoSizeBoxIsTextPlusGutter();
    void linesAndScrolling();
    void wordWrapKeepsWidth();
    void passwordFieldKeepsPlainText();
    void typingReachesTheField();
};

void tst_textfield::integerHalf_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("half");
    QTest::newRow("even") << 40.0 << 20;
    QTest::newRow("odd drops the half") << 7.0 << 3;
    QTest::newRow("fraction dropped first") << 7.9 << 3;
    QTest::newRow("negative odd rounds down") << -31.0 << -16;
    QTest::newRow("negative fraction toward zero") << -31.7 << -16;
    QTest::newRow("negative even") << -62.0 << -31;
    QTest::newRow("zero") << 0.0 << 0;
}

void tst_textfield::integerHalf()
{
    QFETCH(double, value);
    QFETCH(int, half);
    QCOMPARE(UIContainer::integerHalf(value), half);
}

void tst_textfield::autoSizeBoxIsTextPlusGutter()
{
    TextField field;
    field.setAutoSize(true);
    field.setText(QStringLiteral("Рыбалка"));
    QVERIFY(field.textWidth() > 20);
    QCOMPARE(field.boxWidth(), field.textWidth() + 4);
    QCOMPARE(field.boxHeight(), field.textHeight() + 4);
    const double narrow = field.textWidth();
    TextFormat bigger;
    bigger.size = 30;
    field.setTextFormat(bigger);
    QVERIFY(field.textWidth() > narrow);
    QCOMPARE(field.boxWidth(), field.textWidth() + 4);
}

void tst_textfield::linesAndScrolling()
{
    TextField field;
    field.setText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    QCOMPARE(field.numLines(), 5);
    const double line = field.lineHeight(0);
    QVERIFY(line > 5);
    // A box with room for two lines shows lines 1-2 and can start at line 4 at most.
    field.setBoxHeight(2 * line + 4);
    QCOMPARE(field.scrollV(), 1);
    QCOMPARE(field.bottomScrollV(), 2);
    QCOMPARE(field.maxScrollV(), 4);
    field.setScrollV(10);
    QCOMPARE(field.scrollV(), 4);
    QCOMPARE(field.bottomScrollV(), 5);
    field.setScrollV(0);
    QCOMPARE(field.scrollV(), 1);
}

void tst_textfield::wordWrapKeepsWidth()
{
    TextField field;
    field.setAutoSize(true);
    field.setWordWrap(true);
    field.setBoxWidth(120);
    field.setText(QStringLiteral("a rather long message that cannot fit on one line of the box"));
    QCOMPARE(field.boxWidth(), 120.0);
    QVERIFY(field.numLines() > 2);
    QVERIFY(field.textWidth() <= 116);
    QCOMPARE(field.boxHeight(), field.textHeight() + 4);
}

void tst_textfield::passwordFieldKeepsPlainText()
{
    TextField field;
    field.setEditable(true);
    field.setDisplayAsPassword(true);
    field.setText(QStringLiteral("s3cret"));
    QCOMPARE(field.text(), QStringLiteral("s3cret"));
    QVERIFY(field.displayAsPassword());
}

void tst_textfield::typingReachesTheField()
{
    Stage stage(400, 200);
    auto* field = new TextField;
    field->setEditable(true);
    field->setBoxWidth(200);
    field->setBoxHeight(30);
    stage.addChild(field);
    QSignalSpy in(field, &TextField::focusIn);
    QSignalSpy out(field, &TextField::focusOut);
    QSignalSpy edited(field, &TextField::textEdited);

    stage.setKeyboardFocus(field);
    QCOMPARE(in.count(), 1);
    QVERIFY(field->hasTextFocus());
    for (const QChar c : QStringLiteral("pike")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(stage.scene(), &press);
    }
    QCOMPARE(field->text(), QStringLiteral("pike"));
    QVERIFY(edited.count() >= 1);
    // A tap on anything but a native input takes the focus away.
    stage.tapAt(QPointF(390, 190));
    QCOMPARE(out.count(), 1);
    QVERIFY(!field->hasTextFocus());
}

QTEST_MAIN(tst_textfield)
#include "tst_textfield.moc"
