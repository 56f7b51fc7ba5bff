/*
 * Checks the size a label reports, which depends on its alignment, on whether it counts as having
 * text and on its own format. Expected values are built from textWidth() and textHeight(), so they
 * hold with whatever font is installed; the label adds a margin of 4 to both.
 */
#include "ui/text/UILabel.h"

#include <QTest>

// The label's reported size drives every control's layout, so its rules are
// checked against the text metrics it stands on.
class tst_uilabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void widthFollowsAlignment_data();
    void widthFollowsAlignment();
    void heightFollowsHasText_data();
    void heightFollowsHasText();
    void ownFormatWinsOverMarkup();
    void scaledWidthScalesTheMarginOnly();
};

void tst_uilabel::widthFollowsAlignment_data()
{
    QTest::addColumn<QString>("align");
    QTest::addColumn<bool>("reportsBox");
    QTest::newRow("left") << UILabel::LEFT << false;
    QTest::newRow("right") << UILabel::RIGHT << false;
    QTest::newRow("center") << UILabel::CENTER << true;
    QTest::newRow("unknown word") << QStringLiteral("middle") << false;
}

// Only centre alignment reports the box, here 300. Left, right and an unknown word report the text
// width plus 4, which stays below 204, so the two results can't be confused.
void tst_uilabel::widthFollowsAlignment()
{
    QFETCH(QString, align);
    QFETCH(bool, reportsBox);
    UILabel label(QStringLiteral("Catch of the day"), 0x102030, 16, QStringLiteral("_sans"), false);
    label.setAlign(align);
    // A fixed box wider than the text tells the two rules apart.
    label.setAutoSize(false);
    label.setWidth(300);
    QCOMPARE(label.boxWidth(), 300.0);
    QVERIFY(label.textWidth() < 200);
    QCOMPARE(label.width(), reportsBox ? 300.0 : label.textWidth() + 4);
}

// Having text is a state, not a test for emptiness: setting an empty string counts as text, while
// clear() or being made empty does not. Without text the label reports the height it was given;
// with text it reports the measured height plus 4.
void tst_uilabel::heightFollowsHasText_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("hasText");
    QTest::newRow("made empty") << QString() << QString() << false;
    QTest::newRow("made with text") << QStringLiteral("Pike") << QString() << true;
    QTest::newRow("empty text set") << QString() << QStringLiteral("text:") << true;
    QTest::newRow("text set") << QString() << QStringLiteral("text:Perch") << true;
    QTest::newRow("empty html set") << QString() << QStringLiteral("html:") << true;
    QTest::newRow("appended") << QString() << QStringLiteral("append:Roach") << true;
    QTest::newRow("cleared") << QStringLiteral("Pike") << QStringLiteral("clear") << false;
}

void tst_uilabel::heightFollowsHasText()
{
    QFETCH(QString, initial);
    QFETCH(QString, step);
    QFETCH(bool, hasText);
    UILabel label(initial, 0, 14, QStringLiteral("_sans"), false);
    label.setHeight(57);
    // The part before the colon picks the call and the rest is its argument, so "text:" calls
    // setText() with an empty string. An empty step leaves the label as it was constructed.
    if (step.startsWith(QLatin1String("text:")))
        label.setText(step.mid(5));
    else if (step.startsWith(QLatin1String("html:")))
        label.setHtmlText(step.mid(5));
    else if (step.startsWith(QLatin1String("append:")))
        label.appendText(step.mid(7));
    else if (step == QLatin1String("clear"))
        label.clear();
    QCOMPARE(label.isHasText(), hasText);
    // Guards the check below: if the measured height happened to be 57, both rules would give the
    // same answer.
    QVERIFY(label.textHeight() + 4 != 57);
    QCOMPARE(label.height(), hasText ? label.textHeight() + 4 : 57.0);
}

void tst_uilabel::ownFormatWinsOverMarkup()
{
    UILabel plain(QStringLiteral("Bream"), 0, 14, QStringLiteral("_sans"), false);
    UILabel marked(QString(), 0, 14, QStringLiteral("_sans"), false);
    marked.setHtmlText(QStringLiteral("<font size=\"7\" color=\"#ff0000\"><b>Bream</b></font>"));
    // The label's 14 px regular text wins: same size as the plain label.
    QCOMPARE(marked.textWidth(), plain.textWidth());
    QCOMPARE(marked.textHeight(), plain.textHeight());
    // The new size must reach text that is already set, even though its markup names another size.
    // Line height need not double exactly with the font size, hence the looser factor of 1.5.
    marked.setSize(28);
    QVERIFY(marked.textHeight() > plain.textHeight() * 1.5);
}

// The scale applies to the margin of 4 and not to the text width: at 2.5 the margin becomes 10.
void tst_uilabel::scaledWidthScalesTheMarginOnly()
{
    UILabel label(QStringLiteral("Carp"), 0, 14, QStringLiteral("_sans"), false);
    QCOMPARE(label.getScaledWidth(1), label.textWidth() + 4);
    QCOMPARE(label.getScaledWidth(2.5), label.textWidth() + 10);
}

QTEST_MAIN(tst_uilabel)
#include "tst_uilabel.moc"
