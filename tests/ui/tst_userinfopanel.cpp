/*
 * Checks a user info panel by building it on a stage, feeding it countdown ticks and service
 * answers, and reading back its labels, colours, positions and signals. init() lays out the
 * screen, starts a local HTTP server and fills the user and rod records, and makePanel() then
 * builds the panel from them, so a test that needs other records changes them first. The countdown
 * is a single shared object that outlives the tests, which is why it is stopped both before and
 * after each one. Setting a time on it sends the first tick at once with one second already taken
 * off, so expected clock texts are one second below the number set.
 */
#include "app/events/DialogEvent.h"
#include "app/events/FishingTimerEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/state/DataState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/ProlongDialog.h"
#include "config/AppConfig.h"
#include "platform/art/Bitmap.h"
#include "platform/display/Stage.h"
#include "platform/http/ImageLoader.h"
#include "platform/timer/MonotonicClock.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UILabel.h"

#include "HttpRecorder.h"
#include "StagePoints.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int PROLONG_AT_SECONDS = UserInfoPanel::PROLONG_AT;
// The one path to which the test server answers with a picture; other paths get a 404.
const QString AVATAR_PATH = QStringLiteral("/web/frontend/img/avatar/2.png");
// The picture is filled with this single colour, so a pixel can be recognised as part of it
// wherever it lands after scaling and clipping.
const QColor AVATAR_COLOUR(200, 30, 40);

// Encodes the image in memory. The buffer writes into bytes through a pointer, so bytes is
// declared first and outlives it.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// Text that does not parse, or whose root is not an object, gives an empty object without an
// error, so a slip in a literal below would act like an answer with no fields.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Bounds in stage units with the scales of all parents applied, so objects under different parents
// can be compared. A part 100 units wide inside the panel, which is scaled by 0.45, measures 45
// here.
QRectF onStage(const DisplayObject* o)
{
    return o->mapRectToScene(o->localBounds());
}

// Each channel may differ by at most 15: for a red of 200, values from 185 to 215 pass. Alpha is
// not compared, so tests of transparency read it directly.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
}

} // namespace

// The user info panel on a real stage, its avatar from a real local HTTP
// server, its clock driven by the shared countdown.
class tst_userinfopanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> server;
    // The panel is built on this stage through a plain pointer, so the stage has to outlive it.
    // The declaration order gives that on destruction, and cleanup() follows the same order by
    // hand.
    std::unique_ptr<Stage> stage;
    std::unique_ptr<UserInfoPanel> panel;
    std::unique_ptr<QSignalSpy> prolonged;
    std::unique_ptr<QSignalSpy> declined;

    // The same instance that drives the panel. Type and time set here reach the panel as ticks,
    // without a call on the panel itself.
    FishingTimer* countdown() const { return FishingTimer::getInstance(); }

    // The panel of a screen that fishes, unless told otherwise.
    void makePanel(bool fishing = true)
    {
        // The new panel is built before the old one is deleted, because the assignment comes last.
        // A test that wants a second panel therefore calls destroy() on the first, or both would
        // stand on the stage for a moment.
        panel = std::make_unique<UserInfoPanel>(stage.get());
        panel->setFishing(fishing);
        // The spies are connected after the panel is set up, so they count from zero for each new
        // panel and hold nothing emitted during construction.
        prolonged = std::make_unique<QSignalSpy>(panel.get(), &UserInfoPanel::prolong);
        declined = std::make_unique<QSignalSpy>(panel.get(), &UserInfoPanel::declined);
    }

    // The texts and pictures that go with the expanded panel.
    QList<DisplayObject*> details() const
    {
        // These are the parts that disappear when the panel folds. The arrow, the avatar frame and
        // the sign-out button are left out because they stay in view.
        QList<DisplayObject*> out{panel->nicknameLabel(), panel->clockLabel(),
                                  panel->balanceLabel(),  panel->placeLabel(),
                                  panel->freeRodsLabel(), panel->onlineLabel(),
                                  panel->clubLabel()};
        return out;
    }

    // Goes through the stage at the object's present position instead of calling a handler. The
    // object must be on the stage, and an open modal pop-up would keep the tap from a button
    // beneath it.
    void tap(const DisplayObject* o) { stage->tapAt(centreOf(o)); }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariant, which needs their types known to the
        // meta-type system. Once before the first test is enough.
        qRegisterMetaType<FishingTimerEvent>();
        qRegisterMetaType<DialogEvent>();
    }

    void init()
    {
        LangObj::reset();
        // A screen of 800x480 at scale 1 with the 640-wide video centred: (800 - 640) / 2 = 80
        // units are left at each side. Positions expected by the tests rest on these numbers.
        AppConfig::appWidth = 800;
        AppConfig::appHeight = 480;
        AppConfig::scaleFactor = 1;
        AppConfig::startX = 80;
        AppConfig::videoWidth = 640;
        // Time and type may be left over from the previous test. Both are cleared before a panel
        // exists, so the panel starts from an idle countdown.
        countdown()->stopTimer();
        countdown()->setType(QString());
        server = std::make_unique<HttpRecorder>();
        QImage avatar(64, 64, QImage::Format_RGB32);
        avatar.fill(AVATAR_COLOUR);
        const QByteArray picture = png(avatar);
        // The picture is captured by value because the handler is called long after the local
        // variable here has gone.
        server->setHandler([picture](const HttpRecorder::Request& r) -> HttpRecorder::Answer {
            if (r.path == AVATAR_PATH)
                return {200, picture, 0, false};
            return {404, "{}", 0, false};
        });
        // The base address is known once the server exists, and it must be set before a panel is
        // made, since the panel starts loading its avatar on construction.
        AppConfig::PHP_SERVER = server->base();
        // The reset comes before the records are filled, otherwise it would wipe them. It also
        // drops an avatar kept from an earlier test, so tests that count requests start with
        // nothing loaded.
        DataState::reset();
        DataState::userdata =
            QJsonObject{{"nickname", "Angler"}, {"balance", 500}, {"avatar", AVATAR_PATH}};
        DataState::roddata = QJsonObject{{"rod_id", 3}};
        stage = std::make_unique<Stage>(800, 480);
    }

    void cleanup()
    {
        // A failed check leaves its test early, possibly with an offer still open. It is closed
        // while the panel and the stage it belongs to still exist.
        if (PopUpView* open = PopUpView::openPopUp())
            open->close();
        prolonged.reset();
        declined.reset();
        // The panel goes before the stage it stands on, and the stage before the server, the
        // reverse of the order in which they were made.
        panel.reset();
        stage.reset();
        server.reset();
        countdown()->stopTimer();
    }

    void startsFromTheUserAndRodRecords()
    {
        makePanel();
        QCOMPARE(panel->nicknameLabel()->text(), QStringLiteral("Angler"));
        QCOMPARE(panel->clockLabel()->text(), QStringLiteral("00:00:00"));
        QCOMPARE(panel->balanceLabel()->text(), QStringLiteral("500VSC"));
        QCOMPARE(panel->placeLabel()->text(), QStringLiteral("3"));
        // Neither record holds these three figures. They come with a service answer, and until one
        // arrives they read 0.
        for (UILabel* count : {panel->freeRodsLabel(), panel->onlineLabel(), panel->clubLabel()})
            QCOMPARE(count->text(), QStringLiteral("0"));
        QVERIFY(panel->opened());
        QCOMPARE(panel->displayObject()->parentObject(), stage.get());
        // In the video's top-left corner, 22 units from its left edge and the top.
        const QRectF at = onStage(panel->background());
        // The video starts at 80, so the left edge is expected at 102 and the top at 22. The
        // offset is in stage units and is not reduced by the panel's own scale of 0.45.
        QCOMPARE(at.topLeft(), QPointF(80 + 22, 22));
        QCOMPARE(panel->displayObject()->scaleX(), 0.45);
        // Nothing it shows spills out of its background.
        for (DisplayObject* part : details())
            QVERIFY2(at.contains(onStage(part)), qPrintable(part->objectName()));
        QVERIFY(at.contains(onStage(panel->arrow())));
    }

    void longNicknameIsCutShort()
    {
        // The record is changed before the panel is made, because the name is read from it at that
        // point.
        DataState::userdata.insert("nickname", QString(40, QLatin1Char('n')));
        makePanel();
        const QString shown = panel->nicknameLabel()->text();
        // The ellipsis counts towards the limit of 20, so 19 places are left for the name itself.
        QCOMPARE(shown.size(), 20);
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }

    void setBalance_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("120") << true << "120"
                             << "120VSC";
        // The user record says 500, yet a call without an argument shows 0: the default does not
        // fall back to the record.
        QTest::newRow("nothing given") << false << QString() << "0VSC";
        QTest::newRow("fraction") << true << "70.5"
                                  << "70.5VSC";
    }
    void setBalance()
    {
        QFETCH(bool, given);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        makePanel();
        if (given)
            panel->setBalance(text);
        else
            panel->setBalance();
        QCOMPARE(panel->balanceLabel()->text(), shown);
    }

    // What each tick of the countdown does to the clock, by the countdown's type.
    void clock_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("offer");
        // 0: the colour the clock had.
        QTest::addColumn<quint32>("colour");
        const quint32 red = UserInfoPanel::RED;
        const quint32 white = UserInfoPanel::WHITE;
        const QString fishing = FishingTimer::CATCH;
        const QString reserve = FishingTimer::RESERVE;
        // Set to 301, the first tick arrives with 300 left, which is the mark. In the next row the
        // count begins at 299 without having been above the mark, so the clock is red but no offer
        // is due.
        QTest::newRow("fishing, 301: the offer") << fishing << 301 << "00:05:00" << true << red;
        QTest::newRow("fishing, 300: red, no offer")
            << fishing << 300 << "00:04:59" << false << red;
        QTest::newRow("fishing, 302: white") << fishing << 302 << "00:05:01" << false << white;
        QTest::newRow("fishing, 1: the end") << fishing << 1 << "00:00:00" << false << red;
        // Under a reservation the same seconds change the text alone: the colour stays as it was
        // and nothing is offered.
        QTest::newRow("reserve, 301: nothing offered")
            << reserve << 301 << "00:05:00" << false << 0u;
        QTest::newRow("reserve, 300") << reserve << 300 << "00:04:59" << false << 0u;
        QTest::newRow("reserve, 1") << reserve << 1 << "00:00:00" << false << 0u;
        QTest::newRow("ten hours") << fishing << 36001 << "10:00:00" << false << white;
        // 360001 - 1 = 360000 s, exactly 100 hours. Hours do not wrap into days and are not cut to
        // two digits.
        QTest::newRow("a hundred hours") << fishing << 360001 << "100:00:00" << false << white;
    }
    void clock()
    {
        QFETCH(QString, type);
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QFETCH(bool, offer);
        QFETCH(quint32, colour);
        makePanel();
        // A colour that is neither the red nor the white expected below, so a clock left alone can
        // be told from one that was painted again.
        const quint32 before = 0x00AA00;
        panel->clockLabel()->setColor(before);
        countdown()->setType(type);
        // The type is set first because this call sends a tick at once, and the panel judges that
        // tick by the type in force. The checks can follow without waiting.
        countdown()->setTime(seconds);
        QCOMPARE(panel->clockLabel()->text(), shown);
        QCOMPARE(panel->clockLabel()->color(), colour ? colour : before);
        // The panel's own pointer and the globally open pop-up must agree, so a dialog cannot stay
        // on screen after the panel has let go of it, nor the reverse.
        QCOMPARE(bool(panel->offer()), offer);
        QCOMPARE(bool(PopUpView::openPopUp()), offer);
        if (offer) {
            QCOMPARE(PopUpView::openPopUp()->content(), panel->offer());
            // Over the whole screen, under a clear shade, and a tap beside it does nothing.
            const UIPopupOptions& options = PopUpView::openPopUp()->options();
            QCOMPARE(options.shadowOpacity, 0.0);
            QVERIFY(options.modal);
            stage->tapAt(QPointF(5, 475));
            QVERIFY(PopUpView::openPopUp());
        }
    }

    void offersOnceOnTheWayDown()
    {
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        // The immediate tick shows 301, still white. The tick that reaches 300 comes from the
        // running timer about a second later, which is why the offer is waited for.
        countdown()->setTime(302);
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::WHITE);
        QVERIFY(!panel->offer());
        QTRY_VERIFY_WITH_TIMEOUT(panel->offer(), 5000);
        QCOMPARE(countdown()->t(), 300);
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::RED);
        // A QPointer turns null if the dialog is deleted, so a dialog put in its place would not
        // compare equal to it, even at the same address.
        QPointer<ProlongDialog> first = panel->offer();
        // Two further ticks, 299 and 298, pass below the mark, and the dialog must still be the
        // first one.
        QTRY_COMPARE_WITH_TIMEOUT(panel->clockLabel()->text(), QStringLiteral("00:04:58"), 5000);
        QCOMPARE(panel->offer(), first.data());
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::RED);
    }

    void answeringTheOffer_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Не продлевать") << false;
        QTest::newRow("Продлить") << true;
    }
    void answeringTheOffer()
    {
        QFETCH(bool, accept);
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(301);
        // The tap below may delete the dialog, so it is held by a QPointer instead of a plain
        // pointer.
        QPointer<ProlongDialog> offer = panel->offer();
        QVERIFY(offer);
        QCOMPARE(offer->declineButton()->label(), QStringLiteral("Не продлевать"));
        QCOMPARE(offer->prolongButton()->label(), QStringLiteral("Продлить"));
        QVERIFY(offer->message()->text().startsWith(QStringLiteral("У Вас осталось 5 минут")));
        tap(accept ? offer->prolongButton() : offer->declineButton());
        // Either answer closes the pop-up within the tap itself, and exactly one of the two
        // signals is sent, once.
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!panel->offer());
        QCOMPARE(prolonged->size(), accept ? 1 : 0);
        QCOMPARE(declined->size(), accept ? 0 : 1);
        // The countdown carries on.
        QVERIFY(countdown()->isCounting());
    }

    void aCountSetUpwardsAfterTheOfferOffersAgain()
    {
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(301);
        tap(panel->offer()->prolongButton());
        QCOMPARE(prolonged->size(), 1);
        // The bought time arrives: white again, and the next five minutes offer again.
        countdown()->setTime(302);
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::WHITE);
        QVERIFY(!panel->offer());
        QTRY_VERIFY_WITH_TIMEOUT(panel->offer(), 5000);
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::RED);
    }

    void statistics_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("figures"); // place, free rods, online, club
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("counting");

        // Every row follows the same earlier answer and a running count of
        // 1000 s under "catch"; what a row leaves alone shows that.
        const QStringList earlier{"3", "2", "14", "512"};
        // The place number comes from the id inside "catch", the remaining time from its "left":
        // 1800 becomes 1799 after the first tick, shown as 00:29:59.
        QTest::newRow("fishing") << QByteArray(
                                        R"({"result":true,"rods":{"num":1},"fishers":{"num":15},
                "registred":513,"catch":{"type":"active","left":1800,"id":5}})")
                                 << QStringList{"5", "1", "15", "513"} << "00:29:59"
                                 << FishingTimer::CATCH << true;
        // A catch of type "waiting" switches the countdown to the reservation type and takes the
        // time from "to_start". Figures the answer does not mention keep their earlier values.
        QTest::newRow("a reservation")
            << QByteArray(R"({"result":true,"catch":{"type":"waiting","to_start":600,"id":4}})")
            << QStringList{"4", "2", "14", "512"} << "00:09:59" << FishingTimer::RESERVE << true;
        // 00:16:39 is 999 s, the running count of 1000 after its first tick. An answer without a
        // catch neither stops nor restarts it. A free rod count of 0 is a real figure and replaces
        // the earlier 2.
        QTest::newRow("no catch: the clock runs on")
            << QByteArray(R"({"result":true,"rods":{"num":0}})")
            << QStringList{"3", "0", "14", "512"} << "00:16:39" << FishingTimer::CATCH << true;
        QTest::newRow("nothing at all") << QByteArray(R"({"result":true})") << earlier << "00:16:39"
                                        << FishingTimer::CATCH << true;
        // Numbers sent as text are accepted, with blanks around them ignored.
        QTest::newRow("figures as texts")
            << QByteArray(R"({"result":true,"rods":{"num":"7"},"registred":" 600 "})")
            << QStringList{"3", "7", "14", "600"} << "00:16:39" << FishingTimer::CATCH << true;
        // Each figure is judged separately: text that is no number, a bare number where an object
        // is expected, or an object where a number is expected leaves the earlier value standing.
        QTest::newRow("figures that are no numbers")
            << QByteArray(R"({"result":true,"rods":{"num":"many"},"fishers":5,
                "registred":{"n":1}})")
            << earlier << "00:16:39" << FishingTimer::CATCH << true;
        // Unlike a missing figure, a missing time does not keep the old one: the clock goes to
        // zero and stops. The id and the type from the same answer are still taken over.
        QTest::newRow("left missing counts as 0")
            << QByteArray(R"({"result":true,"catch":{"type":"active","id":2}})")
            << QStringList{"2", "2", "14", "512"} << "00:00:00" << FishingTimer::CATCH << false;
        QTest::newRow("left no number")
            << QByteArray(R"({"result":true,"catch":{"type":"active","left":"soon"}})") << earlier
            << "00:00:00" << FishingTimer::CATCH << false;
        QTest::newRow("left negative")
            << QByteArray(R"({"result":true,"catch":{"type":"active","left":-30}})") << earlier
            << "00:00:00" << FishingTimer::CATCH << false;
        // A value far outside the range of an int ends up as 0, just like text that is no number
        // or a negative time.
        QTest::newRow("left beyond any period")
            << QByteArray(R"({"result":true,"catch":{"type":"active","left":1e300}})") << earlier
            << "00:00:00" << FishingTimer::CATCH << false;
        // The fraction is cut off, not rounded: 90.9 becomes 90 and the first tick shows 89 s,
        // 00:01:29. Rounding would have shown 00:01:30.
        QTest::newRow("left as text, with a fraction")
            << QByteArray(R"({"result":true,"catch":{"type":"active","left":"90.9"}})") << earlier
            << "00:01:29" << FishingTimer::CATCH << true;
        // For "waiting" a "left" is not used as a substitute, so the 500 here has no effect and
        // the time counts as 0.
        QTest::newRow("to_start missing")
            << QByteArray(R"({"result":true,"catch":{"type":"waiting","left":500}})") << earlier
            << "00:00:00" << FishingTimer::RESERVE << false;
        // A catch of the wrong kind is treated as if it were absent, so the clock runs on, in
        // contrast to a proper catch with an unusable time.
        QTest::newRow("catch not an object")
            << QByteArray(R"({"result":true,"catch":"active"})") << earlier << "00:16:39"
            << FishingTimer::CATCH << true;
    }
    void statistics()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, figures);
        QFETCH(QString, clock);
        QFETCH(QString, type);
        QFETCH(bool, counting);
        // Figures and clock only: the offer has tests of its own.
        makePanel(false);
        // This answer has no catch, so the place stays at 3 from the rod record and the clock is
        // untouched. The countdown is then started by hand before the answer under test arrives.
        panel->updateData(
            json(R"({"result":true,"rods":{"num":2},"fishers":{"num":14},"registred":512})"));
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(1000);
        panel->updateData(json(answer));
        const QStringList shown{panel->placeLabel()->text(), panel->freeRodsLabel()->text(),
                                panel->onlineLabel()->text(), panel->clubLabel()->text()};
        QCOMPARE(shown, figures);
        // No event loop runs between the update and the checks, so no further second can slip in
        // and the texts can be compared exactly.
        QCOMPARE(panel->clockLabel()->text(), clock);
        QCOMPARE(countdown()->type(), type);
        QCOMPARE(countdown()->isCounting(), counting);
        // The row with "90.9" does bring a fishing count below five minutes. No offer follows
        // because the panel was made as not fishing.
        QVERIFY(!panel->offer());
    }

    void reservationBecomingFishingAt301OffersNothing()
    {
        // Its first tick still counts under the reservation.
        makePanel();
        countdown()->setType(FishingTimer::RESERVE);
        // The same count of 301 under the fishing type would open an offer at once. Here the type
        // is already the fishing one when the call returns, but the tick at 300 was sent before it
        // changed.
        panel->updateData(json(R"({"result":true,"catch":{"type":"active","left":301}})"));
        QCOMPARE(panel->clockLabel()->text(), QStringLiteral("00:05:00"));
        QCOMPARE(countdown()->type(), FishingTimer::CATCH);
        QVERIFY(!panel->offer());
    }

    // The service says less time is left than the clock showed: the tick at
    // 300 s never comes, and the offer comes with the first one below it.
    void statisticsBelowTheMarkStillOffer()
    {
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(1000);
        QVERIFY(!panel->offer());
        // The count drops from 999 to 249 without passing 300. Having been above the mark before
        // is what makes the offer due, which sets this apart from a count that starts below it.
        panel->updateData(json(R"({"result":true,"catch":{"type":"active","left":250}})"));
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::RED);
        QVERIFY(panel->offer());
        // Once on the way down.
        tap(panel->offer()->declineButton());
        // 239 s follows 249 s with no time above the mark in between, so the declined offer does
        // not return.
        panel->updateData(json(R"({"result":true,"catch":{"type":"active","left":240}})"));
        QVERIFY(!panel->offer());
    }

    // The process was stopped (a phone asleep) across the mark: the clock shows
    // the time the service keeps, and the offer still comes, once.
    void aLateTickAcrossTheMarkOffers()
    {
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(310);
        // Both spies are connected after the time was set, so the immediate tick at 309 is not in
        // them and the next wait is for a timer tick.
        QSignalSpy late(countdown(), &FishingTimer::stepLate);
        QSignalSpy ticked(countdown(), &FishingTimer::tick);
        // Moves the clock the timer measures with forward by 20 s without waiting for it. The next
        // tick then takes off the time slept as well as its own second: 309 - 1 - 20 = 288 s,
        // shown as 00:04:48.
        MonotonicClock::skip(20000);
        QVERIFY(ticked.wait(3000));
        // 309 s shown, 1 s step, 20 s asleep.
        QCOMPARE(panel->clockLabel()->text(), QStringLiteral("00:04:48"));
        QVERIFY(panel->offer());
        QCOMPARE(late.size(), 1);
        // The signal's first argument is the delay in milliseconds. It is compared as a lower
        // bound because real scheduling can add to the time skipped.
        QVERIFY(late.at(0).at(0).toLongLong() >= 20000);
        QPointer<ProlongDialog> first = panel->offer();
        QVERIFY(ticked.wait(3000));
        QCOMPARE(panel->offer(), first.data());
    }

    void offerOnlyWhileFishing()
    {
        // A period the service runs for this user while the screen does not
        // fish it (a status the service refused stopped it): nothing to prolong.
        makePanel(false);
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(301);
        // The colour follows the countdown's type and time alone; whether the screen fishes
        // decides about the offer.
        QCOMPARE(panel->clockLabel()->color(), UserInfoPanel::RED);
        QVERIFY(!panel->offer());
        QVERIFY(!PopUpView::openPopUp());

        // An offer open when fishing stops goes with it, unanswered.
        panel->setFishing(true);
        // The count is set anew because setFishing() does not open an offer by itself in this
        // test's course: a tick at the mark, now with fishing on, brings it.
        countdown()->setTime(301);
        QVERIFY(panel->offer());
        // Closing the offer this way must send neither signal, since the user has given no answer.
        panel->setFishing(false);
        QVERIFY(!panel->offer());
        QVERIFY(!PopUpView::openPopUp());
        QCOMPARE(prolonged->size(), 0);
        QCOMPARE(declined->size(), 0);
    }

    // The panel's own "prolong" stands under the panel, below the clock,
    // through the last five minutes of a period fished, and only then.
    void prolongControl_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("fishing");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("shown");
        // With the first second taken off, the control shows at 300 s and at 60 s, but not at 301
        // s and not at 0.
        QTest::newRow("five minutes left") << FishingTimer::CATCH << 301 << true << false << true;
        QTest::newRow("a minute left") << FishingTimer::CATCH << 61 << true << false << true;
        QTest::newRow("more than five minutes")
            << FishingTimer::CATCH << 302 << true << false << false;
        QTest::newRow("the period's end") << FishingTimer::CATCH << 1 << true << false << false;
        QTest::newRow("a reservation") << FishingTimer::RESERVE << 200 << true << false << false;
        QTest::newRow("not fished") << FishingTimer::CATCH << 200 << false << false << false;
        QTest::newRow("panel folded") << FishingTimer::CATCH << 200 << true << true << false;
    }
    void prolongControl()
    {
        QFETCH(QString, type);
        QFETCH(int, seconds);
        QFETCH(bool, fishing);
        QFETCH(bool, collapsed);
        QFETCH(bool, shown);
        makePanel(fishing);
        // Folded before the countdown starts, so the ticks below reach a panel that is already
        // closed and must not bring the control into view.
        if (collapsed)
            tap(panel->arrow());
        countdown()->setType(type);
        countdown()->setTime(seconds);
        // Some rows open an offer. It is modal and would take the tap meant for the control, so it
        // is closed first.
        if (PopUpView* offer = PopUpView::openPopUp())
            offer->close();
        UIButton* control = panel->prolongControl();
        QCOMPARE(control->isVisible(), shown);
        if (!shown)
            return;
        // Below the panel, under the clock's column, on the screen.
        const QRectF at = onStage(control);
        const QRectF clock = onStage(panel->clockLabel());
        const QRectF frame = onStage(panel->background());
        QVERIFY(at.top() >= frame.bottom());
        // The two spans overlap horizontally, which is what standing under the clock means here.
        // Equal centres are not required.
        QVERIFY(at.left() < clock.right() && at.right() > clock.left());
        QVERIFY(QRectF(0, 0, 800, 480).contains(at));
        QCOMPARE(control->label(), QString::fromUtf8("Продлить"));
        tap(control);
        QCOMPARE(prolonged->size(), 1);
    }

    // While the screen's purchase is on its way, the clock's "prolong" and the
    // offer's show that it is, and a tap on either asks for nothing; the offer
    // can still be declined. Once it has answered they work again.
    void whileBuyingProlongWaits_data()
    {
        QTest::addColumn<bool>("offer");
        QTest::newRow("the clock's button") << false;
        QTest::newRow("the offer") << true;
    }
    void whileBuyingProlongWaits()
    {
        QFETCH(bool, offer);
        makePanel();
        // Set before the offer exists, so a dialog opened during a purchase must also start out in
        // the waiting state.
        panel->setBuying(true);
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(301);
        QPointer<ProlongDialog> shown = panel->offer();
        QVERIFY(shown);
        // Declining removes the modal offer, which makes the panel's own control reachable. It
        // also shows that declining works while a purchase is under way.
        if (!offer)
            tap(shown->declineButton());
        QCOMPARE(declined->size(), offer ? 0 : 1);
        UIButton* control = offer ? shown->prolongButton() : panel->prolongControl();
        QVERIFY(control->isVisible());
        QCOMPARE(control->alpha(), DialogStyle::WAITING_ALPHA);
        tap(control);
        QCOMPARE(prolonged->size(), 0);
        // The tap on the waiting button must not close the offer either, or the user would lose it
        // without having asked for anything.
        QCOMPARE(panel->offer(), offer ? shown.data() : nullptr);
        panel->setBuying(false);
        QCOMPARE(control->alpha(), 1.0);
        // The same button object is used again, so the waiting state has to be lifted from a
        // dialog that is already open, not just from the next one.
        tap(control);
        QCOMPARE(prolonged->size(), 1);
        QVERIFY(!panel->offer());
    }

    // Bought more time: the count goes back above five minutes and the control
    // goes; the panel keeps its size all along.
    void prolongControlGoesWithMoreTime()
    {
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(2000);
        const double wide = panel->background()->width();
        countdown()->setTime(250);
        QVERIFY(panel->prolongControl()->isVisible());
        // The control stands outside the background, so its coming and going must not change the
        // panel's width.
        QCOMPARE(panel->background()->width(), wide);
        countdown()->setTime(2000);
        QVERIFY(!panel->prolongControl()->isVisible());
        QCOMPARE(panel->background()->width(), wide);
        // Without fishing, the same 250 that showed the control above must leave it hidden.
        panel->setFishing(false);
        countdown()->setTime(250);
        QVERIFY(!panel->prolongControl()->isVisible());
    }

    // Where each button of the panel stands while the period runs, at the
    // screens the client is laid out for: the "prolong" of the last minutes
    // coming and going, a longer caption on it, figures and a balance taking a
    // digit more, none of them moves a button the user may be about to tap.
    void buttonsStayPutThroughThePeriod_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("800x480") << QSize(800, 480);
        QTest::newRow("960x540") << QSize(960, 540);
    }
    void buttonsStayPutThroughThePeriod()
    {
        QFETCH(QSize, screen);
        AppConfig::appWidth = screen.width();
        AppConfig::appHeight = screen.height();
        // The smaller ratio wins so that the whole layout fits. For 960x540 the ratios are 1.2 and
        // 1.125, so the scale is 1.125, the video is 720 wide and starts at (960 - 720) / 2 = 120.
        AppConfig::scaleFactor = std::min(screen.width() / 800.0, screen.height() / 480.0);
        AppConfig::startX = int(screen.width() - 640 * AppConfig::scaleFactor) / 2;
        AppConfig::videoWidth = int(640 * AppConfig::scaleFactor);
        // Replaces the stage made by init(). This has to happen before makePanel(), while no panel
        // stands on the old one.
        stage = std::make_unique<Stage>(screen.width(), screen.height());
        DataState::userdata = QJsonObject{{"nickname", "Demo"}, {"balance", 500}};
        makePanel();
        panel->updateData(json(R"({"result":true,"rods":{"num":3},"fishers":{"num":1},
            "registred":3,"catch":{"type":"active","left":2000,"id":1}})"));
        // The reference positions are taken with 1999 s left, before the control has appeared, and
        // with the figures already filled in.
        const QRectF arrow = onStage(panel->arrow());
        const QRectF signOut = onStage(panel->signOutButton());
        const QRectF frame = onStage(panel->background());
        // A failing QVERIFY2 returns from the lambda alone: the failure is recorded, but the test
        // goes on to its next step. The text passed in tells which step moved something.
        const auto stayed = [&](const char* when) {
            QVERIFY2(onStage(panel->arrow()) == arrow, when);
            QVERIFY2(onStage(panel->signOutButton()) == signOut, when);
            QVERIFY2(onStage(panel->background()) == frame, when);
        };

        // The count falls from 1999 to just below the mark, which brings the control and also an
        // offer. The offer is closed because the control is what matters here.
        countdown()->setTime(PROLONG_AT_SECONDS);
        if (PopUpView* offer = PopUpView::openPopUp())
            offer->close();
        UIButton* control = panel->prolongControl();
        QVERIFY(control->isVisible());
        stayed("prolong shown");
        const QRectF prolong = onStage(control);
        // The control may cover neither button nor any of the panel's background, so its
        // appearance cannot put it under a finger aimed at one of them.
        for (const QRectF& other : {arrow, signOut, frame})
            QVERIFY(!prolong.intersects(other));
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(screen)).contains(prolong));

        control->setLabel(QString::fromUtf8("Продлеваем время…"));
        stayed("a longer caption");

        // 250 s keeps the count below the mark, so the control stays while the figures grow. The
        // offer was already made on this way down and does not open again.
        panel->updateData(json(R"({"result":true,"rods":{"num":12},"fishers":{"num":345},
            "registred":1234,"catch":{"type":"active","left":250,"id":17}})"));
        panel->setBalance(QStringLiteral("12345"));
        // The frame has room for figures of this length. Much longer ones do widen it, as the test
        // of folding and unfolding shows.
        stayed("longer figures");

        countdown()->setTime(2000);
        QVERIFY(!control->isVisible());
        stayed("prolong gone");
    }

    // Over the arrow, clear of it, folded or not.
    void signOutButtonAsks_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("open") << false;
        QTest::newRow("folded") << true;
    }
    void signOutButtonAsks()
    {
        QFETCH(bool, collapsed);
        makePanel();
        if (collapsed)
            tap(panel->arrow());
        // Connected after the folding tap, so the count covers the button's own tap alone.
        QSignalSpy asked(panel.get(), &UserInfoPanel::signOut);
        UIButton* button = panel->signOutButton();
        QVERIFY(button->isVisible());
        const QRectF at = onStage(button);
        QVERIFY(onStage(panel->background()).contains(at));
        QVERIFY(at.bottom() <= onStage(panel->arrow()).top());
        QVERIFY(at.left() > onStage(panel->avatarFrame()).right());
        // The club label is hidden while the panel is folded, so its position says something about
        // the layout only when open.
        if (!collapsed)
            QVERIFY(at.left() > onStage(panel->clubLabel()).right());
        tap(button);
        QCOMPARE(asked.size(), 1);
        // The arrow lies close by, so a tap on sign-out must not fold or unfold the panel as well.
        QCOMPARE(panel->opened(), !collapsed);
        QCOMPARE(prolonged->size(), 0);
    }

    void collapseAndExpand()
    {
        makePanel();
        const double expanded = panel->background()->width();
        tap(panel->arrow());
        QVERIFY(!panel->opened());
        for (DisplayObject* part : details())
            QVERIFY(!part->isVisible());
        const double collapsed = panel->background()->width();
        QVERIFY(collapsed < expanded / 2);
        // The arrow turns to point the other way, and stays inside the panel.
        QVERIFY(panel->arrow()->mc()->scaleX() < 0);
        QVERIFY(onStage(panel->background()).contains(onStage(panel->arrow())));
        QVERIFY(onStage(panel->arrow()).left() > onStage(panel->avatarFrame()).right());

        // What arrives meanwhile is there when the panel opens again.
        panel->updateData(json(R"({"result":true,"rods":{"num":4},"fishers":{"num":1234567},
            "registred":98765432,"catch":{"type":"active","left":3601,"id":9}})"));
        panel->setBalance(QStringLiteral("470"));
        // New data reaches the hidden labels, but the folded panel must not grow to fit them. The
        // width is worked out from them when it opens.
        QCOMPARE(panel->background()->width(), collapsed);
        tap(panel->arrow());
        QVERIFY(panel->opened());
        QVERIFY(panel->arrow()->mc()->scaleX() > 0);
        for (DisplayObject* part : details())
            QVERIFY(part->isVisible());
        QCOMPARE(panel->placeLabel()->text(), QStringLiteral("9"));
        QCOMPARE(panel->onlineLabel()->text(), QStringLiteral("1234567"));
        QCOMPARE(panel->clubLabel()->text(), QStringLiteral("98765432"));
        QCOMPARE(panel->balanceLabel()->text(), QStringLiteral("470VSC"));
        // 3601 - 1 = 3600 s, exactly one hour. The countdown is set while the panel is folded, so
        // the clock text is kept current out of sight.
        QCOMPARE(panel->clockLabel()->text(), QStringLiteral("01:00:00"));
        // Sized to the longer figures.
        QVERIFY(panel->background()->width() > expanded);
        const QRectF at = onStage(panel->background());
        for (DisplayObject* part : details())
            QVERIFY(at.contains(onStage(part)));
    }

    void avatarIsLoadedAndShapedByTheFrame()
    {
        makePanel();
        // The picture arrives over HTTP, so it is there only after the event loop has run for a
        // while.
        QTRY_VERIFY_WITH_TIMEOUT(panel->avatarPicture(), 10000);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().at(0).path, AVATAR_PATH);
        Bitmap* avatar = panel->avatarPicture();
        QCOMPARE(avatar->parentObject(), panel->avatarFrame());
        // The 64x64 picture is fitted to the frame's box, whatever its own size.
        QCOMPARE(avatar->box(), panel->avatarFrame()->localBounds().size());

        // Clipped by the frame's well: the picture inside, the rim and the
        // rounded corners left to the frame.
        const QImage drawn = avatar->rendered(2.0);
        // Rendered at twice the size, 300 pixels stand for a box of 150 units, so the pixel
        // positions below are double the distance in units from the edge.
        QCOMPARE(drawn.size(), QSize(300, 300));
        QVERIFY(near(drawn.pixelColor(150, 150), AVATAR_COLOUR));
        QVERIFY(near(drawn.pixelColor(20, 150), AVATAR_COLOUR));
        QCOMPARE(drawn.pixelColor(2, 2).alpha(), 0);
        // Pixel 4 is 2 units in from the left and pixel 296 is 2 units in from the right; both
        // belong to the rim and stay transparent. Pixel 20, 10 units in, is already picture.
        QCOMPARE(drawn.pixelColor(4, 150).alpha(), 0);
        QCOMPARE(drawn.pixelColor(296, 150).alpha(), 0);

        // And so on the screen.
        const QImage screen = stage->render();
        const QRectF frame = onStage(panel->avatarFrame());
        QVERIFY(near(screen.pixelColor(frame.center().toPoint()), AVATAR_COLOUR));
        QVERIFY(!near(screen.pixelColor(QPointF(frame.left() + 1, frame.center().y()).toPoint()),
                      AVATAR_COLOUR));
    }

    // The place choice and the fishing screen show the same avatar: the second
    // one is shown at once, not fetched again, until the user is signed out.
    void avatarIsFetchedOncePerSignIn()
    {
        makePanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->avatarPicture(), 10000);
        // Counts the requests for the avatar's path alone, so other traffic to the server would
        // not upset the numbers.
        auto asked = [this] {
            int n = 0;
            for (const HttpRecorder::Request& r : server->requests())
                n += r.path == AVATAR_PATH;
            return n;
        };
        QCOMPARE(asked(), 1);
        // Takes the first panel off the stage before the second is built. The picture has to
        // survive this, because it is kept for the signed-in user and not by the panel.
        panel->destroy();
        makePanel();
        // Checked without waiting: the kept picture is in place as soon as the panel is made, and
        // no loader is started.
        QVERIFY(panel->avatarPicture());
        QVERIFY(!panel->avatarLoader());
        QCOMPARE(asked(), 1);

        // Another user's picture is another picture.
        panel->destroy();
        DataState::reset();
        // The path is the same as before on purpose, so a picture kept by path beyond
        // DataState::reset() would show up here as a missing second request.
        DataState::userdata = QJsonObject{{"nickname", "Other"}, {"avatar", AVATAR_PATH}};
        makePanel();
        QVERIFY(!panel->avatarPicture());
        QTRY_VERIFY_WITH_TIMEOUT(panel->avatarPicture(), 10000);
        QCOMPARE(asked(), 2);
    }

    void failedAvatarLeavesTheFrameEmpty_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not found") << "/web/frontend/img/avatar/9.png";
        QTest::newRow("not a picture") << "/service/online";
    }
    void failedAvatarLeavesTheFrameEmpty()
    {
        QFETCH(QString, path);
        DataState::userdata.insert("avatar", path);
        makePanel();
        QVERIFY(panel->avatarLoader());
        // The loader exists as soon as the panel is made, and its result can arrive only once the
        // event loop runs, so connecting here cannot miss the signal.
        QSignalSpy failed(panel->avatarLoader(), &ImageLoader::failed);
        QVERIFY(failed.wait(10000));
        QVERIFY(!panel->avatarPicture());
        QVERIFY(panel->avatarFrame()->isVisible());
        // A loaded picture would be a child of the frame, so no children means that nothing was
        // put there, not even an empty picture.
        QCOMPARE(panel->avatarFrame()->numChildren(), 0);
    }

    void avatarComesOnlyFromTheService_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        const QString service = QStringLiteral("http://127.0.0.1:8080");
        QTest::newRow("a path") << service << "/web/a.png"
                                << "http://127.0.0.1:8080/web/a.png";
        // The path is appended to the service's whole address, so the part after the host is kept.
        // Ordinary URL resolution would drop it for a path that begins with a slash.
        QTest::newRow("a service under a path") << "https://pond.example/api"
                                                << "/img/a.png"
                                                << "https://pond.example/api/img/a.png";
        QTest::newRow("no path") << service << QString() << QString();
        QTest::newRow("relative") << service << "a.png" << QString();
        // Two leading slashes would name a host if the text were resolved as a URL, so starting
        // with a slash is not enough to be accepted.
        QTest::newRow("another host") << service << "//evil.example/a.png" << QString();
        // Simply joined, the text before the @ would become a user name and the text after it the
        // host. The next row is similar: the joined text would change the port.
        QTest::newRow("another host after a user name") << "http://pond.example"
                                                        << "@evil.example/a.png" << QString();
        QTest::newRow("another port") << "http://pond.example"
                                      << ":81/a.png" << QString();
        QTest::newRow("an address of its own")
            << service << "http://evil.example/a.png" << QString();
    }
    void avatarComesOnlyFromTheService()
    {
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(QString, url);
        // Calls the static function directly, with no panel or server involved. A path that is
        // turned down gives an empty URL.
        QCOMPARE(UserInfoPanel::avatarUrl(server, path).toString(), url);
    }

    void avatarPathLeadingElsewhereIsNotRequested()
    {
        DataState::userdata.insert("avatar", "@127.0.0.2/a.png");
        makePanel();
        // A path that is turned down means no loader at all, so nothing is sent, as opposed to a
        // request that is made and then fails.
        QVERIFY(!panel->avatarLoader());
        QVERIFY(!panel->avatarPicture());
    }

    void destroyStopsEverything()
    {
        makePanel();
        countdown()->setType(FishingTimer::CATCH);
        countdown()->setTime(301);
        QVERIFY(PopUpView::openPopUp());
        // The display object may be deleted by destroy() or merely taken off the stage. The
        // QPointer allows the check below to accept both.
        QPointer<DisplayObject> shown = panel->displayObject();
        panel->destroy();
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!shown || !shown->parentObject());
        // destroy() stops the shared countdown itself, not just the panel's listening to it.
        QVERIFY(!countdown()->isCounting());
        QCOMPARE(stage->numChildren(), 0);
        // Safe twice, and deaf to what comes later.
        panel->destroy();
        // On a living panel this answer would start the count, show 300 and open an offer, so it
        // makes a reaction after destroy() easy to notice.
        panel->updateData(json(R"({"result":true,"catch":{"type":"active","left":301}})"));
        panel->setBalance(QStringLiteral("1"));
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!countdown()->isCounting() || countdown()->t() != 300);
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated meta-object code has to be
// included after it. The macro supplies main() and runs the private slots as tests.
QTEST_MAIN(tst_userinfopanel)
#include "tst_userinfopanel.moc"
