/*
 * Builds the rod entry dialog, the price list dialog and the closed notice from JSON answers, then
 * checks their texts, layout, taps and signals. Rows from the _data slots give the JSON and the
 * expected result; a test constructs the dialog from it, often puts it on the shared stage, taps
 * scene points and counts emissions with QSignalSpy. The screen settings and the reserve mark are
 * static state, so they are reset before every test row. Tests that depend on a timer wait for a
 * later timer or a second notice instead of sleeping for a guessed time. The last test renders
 * pictures of the dialogs.
 */
#include "app/events/DialogEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "app/view/dialog/FishingClosed.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ReviewScreens.h"

#include <memory>

namespace {

// The date and time are read in the machine's own time zone. An expected text such as 18:30
// therefore holds wherever the tests run, as long as the dialog also prints local time.
qint64 localSeconds(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// Text that does not parse, or whose root is not an object, gives an empty object and no error. A
// typo in a row's JSON thus looks to the dialog like an answer with every field missing.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Timers of one length run in the order they were started: once this one has
// run, the re-measure of every entry dialog made before it has run too.
bool waitPastRemeasure()
{
    QTimer later;
    later.setSingleShot(true);
    // A coarse timer, the default, may fire up to five percent early and so overtake a timer
    // started before it. The ordering this helper relies on needs the precise kind.
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy ran(&later, &QTimer::timeout);
    later.start(EnterDialog::REMEASURE_MS);
    // The 5000 is only an upper limit; wait() returns as soon as the timer fires, and gives false
    // if it never does.
    return ran.wait(5000);
}

// Scene coordinates take in the position and scale of the dialog and its parents. That is the
// space tapAt() is given, so tests aim their taps with this.
QRectF sceneRect(DisplayObject* o)
{
    return o->mapRectToScene(o->localBounds());
}

// Measures in the units of the given space. With the dialog itself as the space, a margin of 28
// reads as 28 whatever scale the dialog has.
QRectF rectIn(DisplayObject* o, DisplayObject* space)
{
    return o->getBounds(space);
}

// Index 0 is the minutes label and index 1 the price label. An item of another type, or one with
// too few labels, gives an empty string, so the caller's comparison fails with a message instead
// of the test crashing.
QString labelText(IRadio* item, int index)
{
    auto* row = dynamic_cast<UIRadioItem*>(item);
    return row && int(row->labels().size()) > index ? row->labels()[size_t(index)]->text()
                                                    : QString();
}

// The three prices of the screens, and of the tests that choose among them.
const QByteArray THREE_PRICES = R"({"result":true,"prices":[
    {"id":11,"period":0.5,"price":30},
    {"id":12,"period":1,"price":50},
    {"id":13,"period":2,"price":90}]})";

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. The order of values in a row must match the order of its addColumn calls,
// and QFETCH must name the same column with the same type.
class tst_fishingdialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt calls this before every data row, not just once for each test function, so a row can
    // change the stage or the settings without affecting the next one.
    void init();

    void entryForms_data();
    void entryForms();
    void waitingTimes_data();
    void waitingTimes();
    void missingTimesStillShow_data();
    void missingTimesStillShow();
    void entryPartsStayInsideBackground_data();
    void entryPartsStayInsideBackground();
    void tapAnywhereIsOnePress_data();
    void tapAnywhereIsOnePress();
    void disposedWaitingDialogIgnoresLateMeasure();
    void closedNoticeDisposedBeforeItsCloseAsksNothing_data();
    void closedNoticeDisposedBeforeItsCloseAsksNothing();

    void priceRows_data();
    void priceRows();
    void firstRowIsChosenAndBought();
    void tappedRowIsBought();
    void cancelAnswersClose();
    void answersOnce();
    void emptyPricesGiveButtonsOnly();
    void malformedPrices_data();
    void malformedPrices();
    void buyLayout();
    void longPriceListKeepsItsButtonsOnScreen_data();
    void longPriceListKeepsItsButtonsOnScreen();

    void screens_data();
    void screens();

private:
    // Replaced by init() for every row. Tests that add a dialog to it or show one on it do not
    // delete that dialog themselves.
    std::unique_ptr<Stage> _stage;
};

void tst_fishingdialogs::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the event type must be known to the
    // meta-type system before a spy records dialogEvent.
    qRegisterMetaType<DialogEvent>();
    LangObj::reset();
}

void tst_fishingdialogs::init()
{
    // The mark is static and shared by all entry dialogs; without this, a busy dialog of one test
    // would leave its 1 for the next.
    EnterDialog::isReserve = 0;
    // longPriceListKeepsItsButtonsOnScreen() and screens() overwrite these three values, so each
    // row has to start again from the 800 by 480 base at scale 1.
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;
    AppConfig::scaleFactor = 1;
    _stage = std::make_unique<Stage>(800, 480);
}

// The last column is the value expected in EnterDialog::isReserve: 1 for the busy form, whose
// button offers a reservation, and 0 for the others.
void tst_fishingdialogs::entryForms_data()
{
    QTest::addColumn<QByteArray>("roddata");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mark");

    // The start is one hour, 3600 seconds, earlier, which gives 17:30 on the same day. The busy
    // form prints only the end, the waiting form both ends with their dates.
    const qint64 end = localSeconds(2026, 6, 10, 18, 30);
    QTest::newRow("busy until 18:30")
        << QStringLiteral(R"({"rstatus":"busy","rod_id":3,"rstart":%1,"rend":%2})")
               .arg(end - 3600)
               .arg(end)
               .toUtf8()
        << EnterDialog::BUSY << QStringLiteral("Удочка №3 Занята") << QStringLiteral("до 18:30")
        << QStringLiteral("Зарезервировать") << 1;
    QTest::newRow("waiting")
        << QStringLiteral(R"({"rstatus":"waiting","rod_id":3,"rstart":%1,"rend":%2})")
               .arg(end - 3600)
               .arg(end)
               .toUtf8()
        << EnterDialog::WAITING << QStringLiteral("Удочка №3 Занята")
        << QStringLiteral("Зарезервирована Вами\n с 17:30 10.06 до 18:30 10.06") << QString() << 0;
    QTest::newRow("free") << QByteArray(R"({"rstatus":"free","rod_id":3})") << EnterDialog::FREE
                          << QStringLiteral("Удочка №3 Свободна") << QString()
                          << QStringLiteral("Ловить") << 0;
    QTest::newRow("active") << QByteArray(R"({"rstatus":"active","rod_id":3})") << EnterDialog::FREE
                            << QStringLiteral("Удочка №3 Свободна") << QString()
                            << QStringLiteral("Ловить") << 0;
    // Any status other than busy or waiting falls back to the free form; the active word, an
    // unknown word and a missing field all give the same title and button.
    QTest::newRow("unknown word") << QByteArray(R"({"rstatus":"repair","rod_id":3})")
                                  << EnterDialog::FREE << QStringLiteral("Удочка №3 Свободна")
                                  << QString() << QStringLiteral("Ловить") << 0;
    QTest::newRow("no rstatus") << QByteArray(R"({"rod_id":3})") << EnterDialog::FREE
                                << QStringLiteral("Удочка №3 Свободна") << QString()
                                << QStringLiteral("Ловить") << 0;
    QTest::newRow("rod number as text")
        << QByteArray(R"({"rstatus":"free","rod_id":"12"})") << EnterDialog::FREE
        << QStringLiteral("Удочка №12 Свободна") << QString() << QStringLiteral("Ловить") << 0;
    // JSON has a single number type, so 5.0 must print as 5, with no decimal part in the title.
    QTest::newRow("rod number as a float")
        << QByteArray(R"({"rstatus":"free","rod_id":5.0})") << EnterDialog::FREE
        << QStringLiteral("Удочка №5 Свободна") << QString() << QStringLiteral("Ловить") << 0;
    // A number too large to be a rod number is left out of the title, but the dialog still opens
    // in its free form.
    QTest::newRow("rod number beyond every rod")
        << QByteArray(R"({"rstatus":"free","rod_id":1e300})") << EnterDialog::FREE
        << QStringLiteral("Удочка № Свободна") << QString() << QStringLiteral("Ловить") << 0;
    // One character above the limit is enough to drop the whole name. It is not cut to the allowed
    // length: the title shows nothing after the number sign.
    QTest::newRow("rod name longer than a name")
        << QStringLiteral(R"({"rstatus":"free","rod_id":"%1"})")
               .arg(QString(ServiceAnswer::SHORT_TEXT_MAX + 1, QLatin1Char('x')))
               .toUtf8()
        << EnterDialog::FREE << QStringLiteral("Удочка № Свободна") << QString()
        << QStringLiteral("Ловить") << 0;
}

// Each row starts with the opposite mark, so the check passes only if the constructor sets the
// value itself, to 0 as well as to 1.
void tst_fishingdialogs::entryForms()
{
    QFETCH(QByteArray, roddata);
    QFETCH(QString, form);
    QFETCH(QString, title);
    QFETCH(QString, time);
    QFETCH(QString, button);
    QFETCH(int, mark);

    // Whatever the dialog shown before left: the mark is the new dialog's.
    EnterDialog::isReserve = 1 - mark;
    EnterDialog dialog(json(roddata));
    QCOMPARE(dialog.form(), form);
    QCOMPARE(dialog.titleText(), title);
    QCOMPARE(dialog.timeText(), time);
    QCOMPARE(dialog.buttonText(), button);
    QCOMPARE(EnterDialog::isReserve, mark);
    // A dialog that is gone reserves nothing; the mark of a newer one stays.
    EnterDialog newer(json(roddata));
    // For the busy row the mark is still 1 here, because the newer dialog now holds it, and falls
    // to 0 only when that one is disposed too. Disposing must therefore depend on which dialog set
    // the mark last.
    dialog.dispose();
    QCOMPARE(EnterDialog::isReserve, mark);
    newer.dispose();
    QCOMPARE(EnterDialog::isReserve, 0);
}

// The dates are chosen for their edges: a one-digit day, month and hour need a leading zero, as in
// 05.03 and 09:07, and December and January would expose a month counted from 0. The last row ends
// in another year, so each end needs its own date.
void tst_fishingdialogs::waitingTimes_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("secondLine");

    QTest::newRow("5 March") << localSeconds(2026, 3, 5, 14, 0) << localSeconds(2026, 3, 5, 15, 0)
                             << QStringLiteral(" с 14:00 05.03 до 15:00 05.03");
    QTest::newRow("31 December") << localSeconds(2026, 12, 31, 22, 5)
                                 << localSeconds(2026, 12, 31, 23, 5)
                                 << QStringLiteral(" с 22:05 31.12 до 23:05 31.12");
    QTest::newRow("1 January") << localSeconds(2027, 1, 1, 9, 7) << localSeconds(2027, 1, 1, 10, 7)
                               << QStringLiteral(" с 09:07 01.01 до 10:07 01.01");
    QTest::newRow("over midnight")
        << localSeconds(2026, 12, 31, 23, 30) << localSeconds(2027, 1, 1, 0, 30)
        << QStringLiteral(" с 23:30 31.12 до 00:30 01.01");
}

void tst_fishingdialogs::waitingTimes()
{
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, secondLine);

    QJsonObject roddata{{"rstatus", "waiting"}, {"rod_id", 3}, {"rstart", start}, {"rend", end}};
    EnterDialog dialog(roddata);
    // The split does not trim, so the second line keeps its leading space, and the expected
    // strings start with one too.
    const QStringList lines = dialog.timeText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Зарезервирована Вами"));
    QCOMPARE(lines[1], secondLine);
}

// A field that is absent, null, a word or a number beyond any date counts as no time. Each digit
// pair is then shown as dashes and the rest of the text stays in place.
void tst_fishingdialogs::missingTimesStillShow_data()
{
    QTest::addColumn<QByteArray>("roddata");
    QTest::addColumn<QString>("time");

    QTest::newRow("busy without rend")
        << QByteArray(R"({"rstatus":"busy","rod_id":2})") << QStringLiteral("до --:--");
    QTest::newRow("busy with a null rend")
        << QByteArray(R"({"rstatus":"busy","rod_id":2,"rend":null})") << QStringLiteral("до --:--");
    QTest::newRow("waiting without times")
        << QByteArray(R"({"rstatus":"waiting","rod_id":2})")
        << QStringLiteral("Зарезервирована Вами\n с --:-- --.-- до --:-- --.--");
    QTest::newRow("waiting with a word for a time")
        << QByteArray(R"({"rstatus":"waiting","rod_id":2,"rstart":"soon","rend":1e300})")
        << QStringLiteral("Зарезервирована Вами\n с --:-- --.-- до --:-- --.--");
}

void tst_fishingdialogs::missingTimesStillShow()
{
    QFETCH(QByteArray, roddata);
    QFETCH(QString, time);

    // The dialog is created on the heap because it is handed to the popup and not deleted here.
    auto* dialog = new EnterDialog(json(roddata));
    QPointer<PopUpView> popup =
        PopUpView::show(_stage.get(), dialog, DialogStyle::modalDialog(DialogStyle::CLEAR_SHADE));
    QVERIFY(popup);
    QCOMPARE(dialog->timeText(), time);
    // Checks that the dialog still gets a real size when its time is only dashes, and has not
    // collapsed.
    QVERIFY(dialog->width() > 100);
    popup->close();
}

void tst_fishingdialogs::entryPartsStayInsideBackground_data()
{
    QTest::addColumn<QByteArray>("roddata");
    const qint64 end = localSeconds(2026, 6, 10, 18, 30);
    QTest::newRow("busy")
        << QStringLiteral(R"({"rstatus":"busy","rod_id":3,"rend":%1})").arg(end).toUtf8();
    QTest::newRow("waiting") << QStringLiteral(
                                    R"({"rstatus":"waiting","rod_id":3,"rstart":%1,"rend":%2})")
                                    .arg(end - 3600)
                                    .arg(end)
                                    .toUtf8();
    QTest::newRow("free") << QByteArray(R"({"rstatus":"free","rod_id":3})");
}

// Every part keeps the 28-unit margin of the background, the button and the
// two-line time included.
void tst_fishingdialogs::entryPartsStayInsideBackground()
{
    QFETCH(QByteArray, roddata);
    EnterDialog dialog(json(roddata));
    // The dialog measures itself again a moment after construction, which may change its size, so
    // the margins are compared only once that has happened.
    QVERIFY(waitPastRemeasure());
    // Child 0 is the background. The parts begin at index 1, which is where the loop starts;
    // adding a child below the background would break this and the tap test.
    DisplayObject* background = dialog.getChildAt(0);
    const QRectF box = rectIn(background, &dialog);
    QCOMPARE(box.topLeft(), QPointF(0, 0));
    double right = 0;
    for (int i = 1; i < dialog.numChildren(); ++i) {
        const QRectF part = rectIn(dialog.getChildAt(i), &dialog);
        // The half unit on each side allows for rounding in text measurement.
        QVERIFY2(part.left() >= 28 - 0.5 && part.top() >= 28 - 0.5 &&
                     part.bottom() <= box.bottom() - 28 + 0.5,
                 qPrintable(QStringLiteral("part %1 leaves the margin").arg(i)));
        right = std::max(right, part.right());
    }
    // The width follows the widest part: if that one ends at 300, the background must end at
    // exactly 328. This single check covers the right margin of all parts, which is why the loop
    // does not test it.
    QCOMPARE(box.right(), right + 28);
}

// Two statuses with three places each give six rows. The waiting form has no button, so it gets
// one row of its own that taps the time text.
void tst_fishingdialogs::tapAnywhereIsOnePress_data()
{
    QTest::addColumn<QByteArray>("roddata");
    QTest::addColumn<QString>("where");
    for (const char* status : {"busy", "free"}) {
        const QByteArray data = QStringLiteral(R"({"rstatus":"%1","rod_id":4,"rend":%2})")
                                    .arg(QLatin1String(status))
                                    .arg(localSeconds(2026, 6, 10, 18, 30))
                                    .toUtf8();
        for (const char* where : {"background", "title", "button"})
            QTest::addRow("%s, %s", status, where) << data << QString::fromLatin1(where);
    }
    QTest::newRow("waiting, time text")
        << QStringLiteral(R"({"rstatus":"waiting","rod_id":4,"rstart":%1,"rend":%2})")
               .arg(localSeconds(2026, 6, 10, 17, 30))
               .arg(localSeconds(2026, 6, 10, 18, 30))
               .toUtf8()
        << QStringLiteral("time");
}

void tst_fishingdialogs::tapAnywhereIsOnePress()
{
    QFETCH(QByteArray, roddata);
    QFETCH(QString, where);

    auto* dialog = new EnterDialog(json(roddata));
    // With a scale other than 1 and an offset, scene and dialog coordinates differ, so a tap lands
    // only if it is mapped through both. The background point, 8 in from the corner, is at (48,
    // 68) in the scene.
    dialog->setScaleX(1.125);
    dialog->setScaleY(1.125);
    dialog->setPos(40, 60);
    _stage->addChild(dialog);
    QSignalSpy presses(dialog, &EnterDialog::pressed);

    QPointF point;
    if (where == QLatin1String("background"))
        point = sceneRect(dialog->getChildAt(0)).topLeft() + QPointF(8, 8);
    else if (where == QLatin1String("title"))
        point = sceneRect(dialog->getChildAt(1)).center();
    else // the last part: the button, or the time text of the waiting form
        point = sceneRect(dialog->getChildAt(dialog->numChildren() - 1)).center();
    _stage->tapAt(point);
    // Exactly one, because a tap on a child must not be reported once by the child and again by
    // the dialog. The second tap shows that this dialog can be pressed repeatedly, while the price
    // list answers only once.
    QCOMPARE(presses.count(), 1);
    _stage->tapAt(point);
    QCOMPARE(presses.count(), 2);
    // Outside the dialog nothing is pressed.
    _stage->tapAt(QPointF(5, 5));
    QCOMPARE(presses.count(), 2);
}

void tst_fishingdialogs::disposedWaitingDialogIgnoresLateMeasure()
{
    auto* dialog = new EnterDialog(QJsonObject{{"rstatus", "waiting"}, {"rod_id", 1}});
    QSignalSpy resized(dialog, &PopUpContent::contentResized);
    // dispose() empties the dialog but the object lives on, so a re-measure timer still running
    // would reach it. The wait gives that timer its full time to fire, and neither a resize signal
    // nor new children may appear.
    dialog->dispose();
    QVERIFY(waitPastRemeasure());
    QCOMPARE(resized.count(), 0);
    QCOMPARE(dialog->numChildren(), 0);
    // This dialog was never put on a stage, so the test deletes it. The line after it carries out
    // deletions that are still only posted, before the test ends.
    delete dialog;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_fishingdialogs::closedNoticeDisposedBeforeItsCloseAsksNothing_data()
{
    QTest::addColumn<bool>("disposed");
    QTest::newRow("disposed") << true;
    QTest::newRow("still shown") << false;
}

// The row that is not disposed is the control: it must count one close, which proves that the wait
// is long enough for the zero of the disposed row to mean something.
void tst_fishingdialogs::closedNoticeDisposedBeforeItsCloseAsksNothing()
{
    QFETCH(bool, disposed);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Equal times leave nothing to count down.
    const QJsonObject due{{"current_time", now}, {"start_time", now}};
    // The opening is due: the countdown ends at once, the close comes a step later.
    FishingClosed notice(due, 20);
    QSignalSpy closes(&notice, &PopUpContent::contentClosed);
    if (disposed)
        notice.dispose();
    // One made after it asks after it: once it has, the first one's step is over.
    FishingClosed later(due, 20);
    QSignalSpy laterCloses(&later, &PopUpContent::contentClosed);
    QVERIFY(laterCloses.wait(5000));
    QCOMPARE(closes.count(), disposed ? 0 : 1);
    if (disposed)
        QCOMPARE(notice.numChildren(), 0);
}

// The period is in hours and the row shows minutes: 0.75 times 60 gives 45, and 1.5 gives 90. The
// price keeps its fraction, and the id comes back as text.
void tst_fishingdialogs::priceRows_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("value");

    QTest::newRow("half an hour") << QByteArray(R"({"id":7,"period":0.5,"price":30})")
                                  << QStringLiteral("30 минут") << QStringLiteral("30 VSC")
                                  << QStringLiteral("7");
    QTest::newRow("three quarters")
        << QByteArray(R"({"id":8,"period":0.75,"price":40})") << QStringLiteral("45 минут")
        << QStringLiteral("40 VSC") << QStringLiteral("8");
    QTest::newRow("two hours") << QByteArray(R"({"id":9,"period":2,"price":100})")
                               << QStringLiteral("120 минут") << QStringLiteral("100 VSC")
                               << QStringLiteral("9");
    // Numbers sent as strings are accepted in all three fields: the period "1" becomes 60 minutes.
    QTest::newRow("numbers as text")
        << QByteArray(R"({"id":"15","period":"1","price":"55"})") << QStringLiteral("60 минут")
        << QStringLiteral("55 VSC") << QStringLiteral("15");
    QTest::newRow("fractional price")
        << QByteArray(R"({"id":3,"period":1.5,"price":12.5})") << QStringLiteral("90 минут")
        << QStringLiteral("12.5 VSC") << QStringLiteral("3");
}

void tst_fishingdialogs::priceRows()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, minutes);
    QFETCH(QString, price);
    QFETCH(QString, value);

    // Pastes the row's entry into an otherwise valid answer, so the list holds exactly one row.
    BuyFishingDialog dialog(json("{\"result\":true,\"prices\":[" + entry + "]}"));
    QCOMPARE(dialog.group()->items().size(), size_t(1));
    IRadio* row = dialog.group()->items().front();
    QCOMPARE(labelText(row, 0), minutes);
    QCOMPARE(labelText(row, 1), price);
    QCOMPARE(row->value(), value);

    QSignalSpy answers(&dialog, &BuyFishingDialog::dialogEvent);
    // The dialog is on no stage here, so the tap goes straight to the button. The only row is
    // already chosen, hence the answer carries its id without a tap on the row.
    dialog.buyButton()->dispatchTapped(QPointF());
    QCOMPARE(answers.count(), 1);
    const auto event = answers.at(0).at(0).value<DialogEvent>();
    QCOMPARE(event.type, DialogEvent::START_FISHING);
    QCOMPARE(event.result, value);
}

void tst_fishingdialogs::firstRowIsChosenAndBought()
{
    auto* dialog = new BuyFishingDialog(json(THREE_PRICES));
    _stage->addChild(dialog);
    // Checked before any tap: the group must already have a result, or buying at once would send
    // no id.
    QCOMPARE(dialog->group()->result(), QStringLiteral("11"));
    QVERIFY(static_cast<UIRadioItem*>(dialog->group()->items()[0])->isActive());
    QVERIFY(!static_cast<UIRadioItem*>(dialog->group()->items()[1])->isActive());

    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    QCOMPARE(answers.count(), 1);
    const auto event = answers.at(0).at(0).value<DialogEvent>();
    // The event names are written out here and in cancelAnswersClose(), while other tests compare
    // with the constant. A change to the constant's text is therefore noticed.
    QCOMPARE(event.type, QStringLiteral("startFishing"));
    QCOMPARE(event.result, QStringLiteral("11"));
}

void tst_fishingdialogs::tappedRowIsBought()
{
    auto* dialog = new BuyFishingDialog(json(THREE_PRICES));
    dialog->setScaleX(1.125);
    dialog->setScaleY(1.125);
    _stage->addChild(dialog);
    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);

    _stage->tapAt(sceneRect(dialog->group()->items()[1]->displayObject()).center());
    // Choosing a row only moves the selection; nothing is sent until the buy button is tapped. The
    // answer then carries 12, the id of the second row, and not the 11 chosen at the start.
    QCOMPARE(answers.count(), 0);
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).value<DialogEvent>().result, QStringLiteral("12"));
}

void tst_fishingdialogs::cancelAnswersClose()
{
    auto* dialog = new BuyFishingDialog(json(THREE_PRICES));
    _stage->addChild(dialog);
    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);
    _stage->tapAt(sceneRect(dialog->cancelButton()).center());
    QCOMPARE(answers.count(), 1);
    const auto event = answers.at(0).at(0).value<DialogEvent>();
    QCOMPARE(event.type, QStringLiteral("closeBuyFishing"));
    // The cancel answer uses the same signal as buying, but its result is this fixed text and not
    // the id of the chosen row, which is 11 here.
    QCOMPARE(event.result, QStringLiteral("2"));
}

// A quick second tap, before the owner has closed the dialog, must not buy twice.
void tst_fishingdialogs::answersOnce()
{
    auto* dialog = new BuyFishingDialog(json(THREE_PRICES));
    _stage->addChild(dialog);
    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    // The other button is blocked as well: after a purchase has been sent, a cancel must not
    // follow it. The first answer is the one that counts.
    _stage->tapAt(sceneRect(dialog->cancelButton()).center());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).value<DialogEvent>().type, DialogEvent::START_FISHING);
}

void tst_fishingdialogs::emptyPricesGiveButtonsOnly()
{
    auto* dialog = new BuyFishingDialog(json(R"({"result":true,"prices":[]})"));
    _stage->addChild(dialog);
    QVERIFY(dialog->group()->items().empty());
    QVERIFY(dialog->cancelButton() && dialog->buyButton());
    // Extending the button's rectangle by 28 at the bottom checks that the background still leaves
    // its lower margin when there is no list to give the dialog height.
    QVERIFY(rectIn(dialog->getChildAt(0), dialog)
                .contains(rectIn(dialog->buyButton(), dialog).adjusted(0, 0, 0, 28)));
    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    QCOMPARE(answers.count(), 1);
    const auto event = answers.at(0).at(0).value<DialogEvent>();
    QCOMPARE(event.type, DialogEvent::START_FISHING);
    // With nothing to choose, the buy button still answers, with an empty result, so whoever
    // handles the event must expect an empty id.
    QCOMPARE(event.result, QString());
}

// The second column lists the ids of the rows that should survive. An answer without a usable
// price array must give an empty list, not a failure.
void tst_fishingdialogs::malformedPrices_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("no prices") << QByteArray(R"({"result":true})") << QStringList();
    QTest::newRow("prices an object")
        << QByteArray(R"({"result":true,"prices":{"id":1,"period":1,"price":5}})") << QStringList();
    QTest::newRow("prices a word") << QByteArray(R"({"prices":"none"})") << QStringList();
    QTest::newRow("prices null") << QByteArray(R"({"prices":null})") << QStringList();
    QTest::newRow("not an object") << QByteArray(R"({})") << QStringList();
    // The first four entries are not objects. The others lack an id, period or price, or hold a
    // word, a negative number or an object where a plain value is needed. Each is skipped on its
    // own, so the good entry at the end still gets its row.
    QTest::newRow("bad entries among good") << QByteArray(R"({"prices":[5,null,"x",[1],
               {"period":1,"price":5},
               {"id":2,"price":5},
               {"id":3,"period":1},
               {"id":4,"period":"long","price":5},
               {"id":5,"period":-1,"price":5},
               {"id":6,"period":1,"price":{}},
               {"id":{},"period":1,"price":5},
               {"id":7,"period":1,"price":5}]})")
                                            << QStringList{QStringLiteral("7")};
    // Huge values do not drop a row. Both are finite numbers and the period is positive, so the
    // entry stays and can be bought.
    QTest::newRow("numbers beyond every limit")
        << QByteArray(R"({"prices":[{"id":8,"period":1e300,"price":1e308}]})")
        << QStringList{QStringLiteral("8")};
}

void tst_fishingdialogs::longPriceListKeepsItsButtonsOnScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("prices");
    for (const QSize& size : {QSize(800, 480), QSize(960, 540), QSize(1280, 720)}) {
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable("nine prices" + at)) << size << 9;
        QTest::newRow(qPrintable("five thousand prices" + at)) << size << 5000;
    }
}

void tst_fishingdialogs::longPriceListKeepsItsButtonsOnScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, prices);
    AppConfig::appWidth = screen.width();
    AppConfig::appHeight = screen.height();
    // The smaller ratio is used so that the dialog fits both ways: 960 by 540 gives the lesser of
    // 1.2 and 1.125, so 1.125, and 1280 by 720 gives 1.5.
    AppConfig::scaleFactor = std::min(screen.width() / 800.0, screen.height() / 480.0);
    // init() made a stage of 800 by 480, so one of the row's size replaces it before the dialog is
    // shown.
    _stage = std::make_unique<Stage>(screen.width(), screen.height());
    QJsonArray list;
    for (int i = 0; i < prices; ++i)
        list.append(QJsonObject{{"id", i + 1}, {"period", 0.5 * (i + 1)}, {"price", 10 * (i + 1)}});
    auto* dialog = new BuyFishingDialog(QJsonObject{{"result", true}, {"prices", list}});
    dialog->setScaleXY(AppConfig::scaleFactor);
    QPointer<BuyFishingDialog> shown(dialog);
    PopUpView::show(_stage.get(), dialog, DialogStyle::modalDialog(DialogStyle::DARK_SHADE));
    const QRectF area(0, 0, screen.width(), screen.height());
    QVERIFY(area.contains(sceneRect(dialog)));
    QVERIFY(area.contains(sceneRect(dialog->cancelButton())));
    QVERIFY(area.contains(sceneRect(dialog->buyButton())));
    // As many prices as fit, from the first, and the first one bought.
    const auto& rows = dialog->group()->items();
    // With nine prices these two checks together allow six to eight rows. With five thousand, the
    // list must be cut just the same instead of growing off the screen.
    QVERIFY(rows.size() >= 6);
    QVERIFY(int(rows.size()) < prices);
    QCOMPARE(rows.front()->value(), QStringLiteral("1"));
    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).value<DialogEvent>().result, QStringLiteral("1"));
    PopUpView::openPopUp()->close();
    // The dialog may be deleted only after control returns to the event loop. The macro keeps
    // processing events until the pointer turns null, which proves that closing the popup destroys
    // its content.
    QTRY_VERIFY(!shown);
}

void tst_fishingdialogs::malformedPrices()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, values);

    auto* dialog = new BuyFishingDialog(json(answer));
    _stage->addChild(dialog);
    QStringList shown;
    for (IRadio* item : dialog->group()->items())
        shown << item->value();
    QCOMPARE(shown, values);
    QSignalSpy answers(dialog, &BuyFishingDialog::dialogEvent);
    _stage->tapAt(sceneRect(dialog->buyButton()).center());
    QCOMPARE(answers.count(), 1);
    // value(0) gives an empty string for an empty list, so one check covers both cases: the first
    // surviving id, or an empty result when there are no rows.
    QCOMPARE(answers.at(0).at(0).value<DialogEvent>().result, values.value(0));
}

// Across, the 506 units hold two buttons of 250 with a gap of 6: cancel covers 28 to 278 and buy
// 284 to 534. Down, the buttons start 20 below the list and are 40 high, so for a list ending at y
// the background ends at y + 88. A change to any one of these numbers shifts the others.
void tst_fishingdialogs::buyLayout()
{
    BuyFishingDialog dialog(json(THREE_PRICES));
    const QRectF list = rectIn(dialog.group(), &dialog);
    const QRectF cancel = rectIn(dialog.cancelButton(), &dialog);
    const QRectF buy = rectIn(dialog.buyButton(), &dialog);
    const QRectF box = rectIn(dialog.getChildAt(0), &dialog);
    QCOMPARE(list.topLeft(), QPointF(28, 28));
    QCOMPARE(list.width(), 506.0);
    QCOMPARE(cancel.size(), QSizeF(250, 40));
    QCOMPARE(buy.size(), QSizeF(250, 40));
    QCOMPARE(cancel.left(), list.left());
    QCOMPARE(buy.right(), list.right());
    QCOMPARE(cancel.top(), list.bottom() + 20);
    QCOMPARE(buy.top(), cancel.top());
    QCOMPARE(box, QRectF(0, 0, 506 + 56, buy.bottom() + 28));
}

// The rows come from a shared helper, which has to supply the size column that screens() fetches.
void tst_fishingdialogs::screens_data()
{
    ReviewScreens::sizes();
}

// Renders the three entry forms and the price list for review.
void tst_fishingdialogs::screens()
{
    VESSARA_REVIEW_OR_SKIP();
    QFETCH(QSize, size);
    const double scale = std::min(size.width() / 800.0, size.height() / 480.0);
    AppConfig::appWidth = size.width();
    AppConfig::appHeight = size.height();
    AppConfig::scaleFactor = scale;
    const qint64 start = localSeconds(2026, 3, 5, 14, 0);

    // Every picture gets its own stage, so no shade or dialog from one shows up in the next. The
    // popup is closed and pending deletions are run while that stage still exists, since it is
    // destroyed when the lambda ends.
    auto render = [&](const QString& name, PopUpContent* content, double shade) {
        Stage stage(size.width(), size.height());
        // The background is optional: if it cannot be created, the dialog is drawn on the bare
        // stage.
        if (Picture* bg = Art::create(QStringLiteral("bg"))) {
            bg->setWidth(size.width());
            bg->setHeight(size.height());
            stage.addChild(bg);
        }
        content->setScaleX(scale);
        content->setScaleY(scale);
        QPointer<PopUpView> popup =
            PopUpView::show(&stage, content, DialogStyle::modalDialog(shade));
        // A failed check inside a lambda returns only from the lambda. The test is marked as
        // failed, but the remaining pictures are still rendered.
        QVERIFY(popup);
        QVERIFY(ReviewScreens::save(stage, name, size, 40));
        popup->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // 16200 seconds are four and a half hours, so a start of 14:00 gives a busy end of 18:30. The
    // waiting form below uses one hour, 14:00 to 15:00.
    render(
        QStringLiteral("enter_busy"),
        new EnterDialog(QJsonObject{{"rstatus", "busy"}, {"rod_id", 3}, {"rend", start + 16200}}),
        DialogStyle::CLEAR_SHADE);
    render(QStringLiteral("enter_waiting"),
           new EnterDialog(QJsonObject{
               {"rstatus", "waiting"}, {"rod_id", 3}, {"rstart", start}, {"rend", start + 3600}}),
           DialogStyle::CLEAR_SHADE);
    render(QStringLiteral("enter_free"),
           new EnterDialog(QJsonObject{{"rstatus", "free"}, {"rod_id", 3}}),
           DialogStyle::CLEAR_SHADE);
    render(QStringLiteral("buy"), new BuyFishingDialog(json(THREE_PRICES)),
           DialogStyle::DARK_SHADE);
}

// Generates main(), which creates the application object and runs the slots. The moc include after
// it is needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_fishingdialogs)
#include "tst_fishingdialogs.moc"
