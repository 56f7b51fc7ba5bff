/*
 * Checks the text field from the outside: its measured box, scrolling, typed input, and what
 * marked-up text may bring in. Most tests set up a bare TextField and compare its own
 * measurements; the typing test puts one on a Stage, because keys reach it through the scene's
 * focus. The markup tests write a red picture and a red style sheet to a temporary directory
 * first, then look for their traces in the height of the text and in the pixels drawn. Data
 * functions run before the test of the same name and supply its rows.
 */
#include "platform/display/Stage.h"
#include "platform/text/MarkupDocument.h"
#include "platform/text/TextField.h"
#include "ui/group/UIContainer.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pixels of the text box drawn as it is shown that are pure red, the colour of
// every picture and style the markup below points to.
int redPixels(TextField& field)
{
    // Box sizes may be fractions; the cast drops the fraction and the extra pixel makes room for
    // it, so 40.5 gives an image 41 wide.
    QImage image(int(field.boxWidth()) + 1, int(field.boxHeight()) + 1,
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. White also fails the red test below, since its green
    // and blue are 255.
    image.fill(Qt::white);
    QPainter painter(&image);
    field.paint(&painter, nullptr, nullptr);
    // Painting has to be finished before the pixels are read back.
    painter.end();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0. The margins let slightly blended red count too, while
            // black text fails on its red part.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    return red;
}

} // namespace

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
    void markupLoadsNothingItNames_data();
    void markupLoadsNothingItNames();
    void ownArtByName_data();
    void ownArtByName();
    void cutToHeightEndsWithAnEllipsis_data();
    void cutToHeightEndsWithAnEllipsis();

private:
    // Removed from disk together with the test object, so the files stay readable for every row.
    QTemporaryDir _dir;
    QString _picture; // a red square of 300 pixels a side
    // The same square as PNG bytes, for the row that carries the picture inside the markup itself.
    QByteArray _pictureBytes;
};

void tst_textfield::integerHalf_data()
{
    // The expected halves come from dropping the fraction, then halving and rounding down: 7.9
    // becomes 7, then 3; -31.7 becomes -31, then -16. Plain integer division would give -15 for
    // -31.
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
    // The box exceeds the text by 4 pixels in each direction, and must follow when a larger font
    // widens the text.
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
    // Lines count from 1. With five lines and room for two, the last full view would start at 5 -
    // 2 + 1 = 4.
    QCOMPARE(field.scrollV(), 1);
    QCOMPARE(field.bottomScrollV(), 2);
    QCOMPARE(field.maxScrollV(), 4);
    // Positions out of range are clamped, not refused: 10 becomes 4 and 0 becomes 1.
    field.setScrollV(10);
    QCOMPARE(field.scrollV(), 4);
    QCOMPARE(field.bottomScrollV(), 5);
    field.setScrollV(0);
    QCOMPARE(field.scrollV(), 1);
}

void tst_textfield::wordWrapKeepsWidth()
{
    TextField field;
    // With word wrap on, automatic sizing may change only the height. The width stays at 120,
    // which leaves 120 - 4 = 116 for the text.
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
    // Masking concerns only what is shown; text() must still return what was entered.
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
    // The spies are attached before the focus changes, or the first focusIn would be missed.
    QSignalSpy in(field, &TextField::focusIn);
    QSignalSpy out(field, &TextField::focusOut);
    QSignalSpy edited(field, &TextField::textEdited);

    stage.setKeyboardFocus(field);
    QCOMPARE(in.count(), 1);
    QVERIFY(field->hasTextFocus());
    // Each key press goes to the scene, not to the field, so it arrives only if the field truly
    // holds the focus. The key code is 0 and the character travels as the event's text. sendEvent
    // delivers at once, so the text can be compared without waiting.
    for (const QChar c : QStringLiteral("pike")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(stage.scene(), &press);
    }
    QCOMPARE(field->text(), QStringLiteral("pike"));
    QVERIFY(edited.count() >= 1);
    // A tap on anything but a native input takes the focus away.
    stage.tapAt(QPointF(390, 190));
    // The tap at (390, 190) lies outside the field's 200 by 30 box, which was never moved from its
    // starting place.
    QCOMPARE(out.count(), 1);
    QVERIFY(!field->hasTextFocus());
}

void tst_textfield::markupLoadsNothingItNames_data()
{
    // The files are made once and kept in the members for later use.
    if (_picture.isEmpty()) {
        QImage square(300, 300, QImage::Format_RGB32);
        square.fill(Qt::red);
        QBuffer buffer(&_pictureBytes);
        buffer.open(QIODevice::WriteOnly);
        // A buffer has no file name to tell the format from, so it is named here.
        square.save(&buffer, "PNG");
        _picture = _dir.filePath(QStringLiteral("red.png"));
        QVERIFY(square.save(_picture));
        QFile css(_dir.filePath(QStringLiteral("red.css")));
        QVERIFY(css.open(QIODevice::WriteOnly));
        // If this sheet were applied, either check would notice: red text for the pixel count,
        // 200-pixel letters for the height limit. The file is closed at the end of this block, so
        // its contents are on disk before a row refers to it.
        css.write("p, span, body { color: #ff0000; background-color: #ff0000; font-size: 200px }");
    }
    const QString file = QUrl::fromLocalFile(_picture).toString();
    const QString data = QStringLiteral("data:image/png;base64,") + _pictureBytes.toBase64();
    const QString css = QUrl::fromLocalFile(_dir.filePath(QStringLiteral("red.css"))).toString();
    QTest::addColumn<QString>("markup");
    QTest::newRow("picture at a file address")
        << QStringLiteral("Клёв <img src=\"%1\"> идёт").arg(file);
    QTest::newRow("picture at a file path")
        << QStringLiteral("Клёв <img src=\"%1\"> идёт").arg(_picture);
    QTest::newRow("picture in a data address")
        << QStringLiteral("Клёв <img src=\"%1\"> идёт").arg(data);
    // Nothing here makes this picture red, so this row leans on the height limit rather than on
    // the pixel count.
    QTest::newRow("picture of the application that is not our art")
        << QStringLiteral("Клёв <img src=\":/qt-project.org/styles/commonstyle/images/"
                          "trash-128.png\"> идёт");
    QTest::newRow("background picture of a paragraph")
        << QStringLiteral("<p style=\"background-image: url(%1)\">Клёв идёт</p>").arg(file);
    QTest::newRow("background picture of a table")
        << QStringLiteral("<table background=\"%1\"><tr><td>"
                          "Клёв</td></tr></table>")
               .arg(file);
    QTest::newRow("style sheet imported")
        << QStringLiteral("<style>@import url(%1);</style><p>Клёв идёт</p>").arg(css);
}

void tst_textfield::markupLoadsNothingItNames()
{
    QFETCH(QString, markup);
    TextField field;
    field.setAutoSize(true);
    field.setHtmlText(markup);
    // The 300-pixel picture is neither laid out nor drawn, and no style of the
    // file changes the text.
    QVERIFY2(field.textHeight() < 60, qPrintable(QString::number(field.textHeight())));
    QCOMPARE(redPixels(field), 0);
    // The surrounding words must survive, otherwise dropping the whole markup would pass as well.
    QVERIFY(field.text().contains(QStringLiteral("Клёв")));
}

void tst_textfield::ownArtByName_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("by its name") << "Клёв <img src=\"coin\">" << true;
    // The size asked for must not be obeyed: the picture still appears, but the test holds it to
    // MAX_PICTURE plus a margin of 4.
    QTest::newRow("asking for a huge size") << "Клёв <img src=\"coin\" width=\"90000\" "
                                               "height=\"90000\">"
                                            << true;
    QTest::newRow("a name the library does not have") << "Клёв <img src=\"no_such_art\">" << false;
    QTest::newRow("a name that climbs out of the art") << "Клёв <img src=\"../coin\">" << false;
}

void tst_textfield::ownArtByName()
{
    QFETCH(QString, markup);
    QFETCH(bool, drawn);
    TextField plain;
    // The same words without a picture give the base width; what the other field has beyond it is
    // the picture's share.
    plain.setAutoSize(true);
    plain.setHtmlText(QStringLiteral("Клёв "));
    TextField field;
    field.setAutoSize(true);
    field.setHtmlText(markup);
    // The coin is 40 pixels wide; the art library has nothing to draw otherwise.
    const double extra = field.textWidth() - plain.textWidth();
    if (drawn)
        QVERIFY2(extra >= 36, qPrintable(QString::number(extra)));
    else
        QVERIFY2(extra <= 4, qPrintable(QString::number(extra)));
    QVERIFY(extra <= MarkupDocument::MAX_PICTURE + 4);
    QVERIFY(field.textHeight() <= MarkupDocument::MAX_PICTURE + 4);
}

void tst_textfield::cutToHeightEndsWithAnEllipsis_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("html");
    // Numbered words make the start recognisable: "рыба0" must still be there after the cut.
    QString words;
    for (int i = 0; i < 400; ++i)
        words += QStringLiteral("рыба%1 ").arg(i);
    QTest::newRow("long plain text") << words << false;
    QTest::newRow("long marked-up text")
        << QStringLiteral("<b>рыба0</b> ") + QString(QStringLiteral("строка<br>")).repeated(300)
        << true;
    // There is no space to break at, so this row covers a cut inside a single word.
    QTest::newRow("one endless word")
        << QStringLiteral("рыба0") + QString(5000, QLatin1Char('x')) << false;
}

void tst_textfield::cutToHeightEndsWithAnEllipsis()
{
    QFETCH(QString, markup);
    QFETCH(bool, html);
    TextField field;
    field.setAutoSize(true);
    field.setWordWrap(true);
    field.setBoxWidth(300);
    if (html)
        field.setHtmlText(markup);
    else
        field.setText(markup);
    // Measured before the cut, as five times the height of the first line.
    const double room = 5 * field.lineHeight(0);
    // True means that something was cut; the second call below expects false because the shortened
    // text already fits.
    QVERIFY(field.cutToHeight(room));
    QVERIFY2(field.textHeight() <= room, qPrintable(QString::number(field.textHeight())));
    QVERIFY(field.text().startsWith(QStringLiteral("рыба0")));
    // U+2026 is the single ellipsis character, not three dots.
    QVERIFY(field.text().endsWith(QChar(0x2026)));
    // What fits is left as it is.
    QVERIFY(!field.cutToHeight(room));
}

QTEST_MAIN(tst_textfield)
#include "tst_textfield.moc"
