#include "app/proxy/ServiceAnswer.h"
#include "app/state/GameState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "app/view/dialog/ProlongDialog.h"
#include "config/AppConfig.h"
#include "platform/art/Bitmap.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UILabel.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "FishingSession.h"
#include "PondDeployment.h"
#include "ReviewScreens.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The panel on the fishing screen and the offer to prolong, against the pond,
// soketi and nginx-rtmp: a period that the service starts with a little more
// than five minutes left, the offer when five minutes are left, and what
// accepting and declining it lead to at the service.
class tst_prolong : public QObject, public ClientFixture
{
    Q_OBJECT

    PondDeployment peers;
    PondProcess& pond = peers.pond;

    UserInfoPanel* panel() const { return game() ? game()->infoPanel() : nullptr; }

    QJsonObject pondState() const { return pond.admin(QStringLiteral("/admin/state")); }
    int balanceOf(const QString& login) const { return FishingSession::balanceOf(pond, login); }
    QJsonObject runningPeriod(int rod) const
    {
        for (const QJsonValue& r : pondState().value("rods").toArray())
            if (r.toObject().value("rod_id").toInt() == rod)
                return r.toObject().value("current").toObject();
        return {};
    }

    // The fishing screen on the signed-in user's rod, the entry dialog up.
    void enterGame(const QSize& size = QSize(800, 480), bool window = false)
    {
        root = FishingSession::openScreen(size, window);
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 10000);
        QVERIFY(panel());
    }

    // The service starts a period of `seconds` for `login` on rod 1; the screen
    // hears of it and fishes.
    void servicePeriod(const QString& login, int seconds)
    {
        QVERIFY(FishingSession::startPeriod(pond, game(), login, seconds));
    }

    // Waits for the offer, which comes when the clock shows five minutes.
    ProlongDialog* offer()
    {
        // The period is 300 s and a few more long: a few seconds.
        if (!QTest::qWaitFor([this] { return panel()->offer() != nullptr; }, 20000))
            return nullptr;
        return panel()->offer();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(peers.start(), qPrintable(peers.errorString())); }

    void init() { QVERIFY(FishingSession::begin(peers, QStringLiteral("demo"))); }
    void cleanup() { closeClient(); }

    void panelShowsTheUserAndTheService()
    {
        enterGame();
        UserInfoPanel* p = panel();
        QCOMPARE(p->nicknameLabel()->text(), QStringLiteral("Demo"));
        QCOMPARE(p->balanceLabel()->text(), QStringLiteral("500VSC"));
        QCOMPARE(p->placeLabel()->text(), QStringLiteral("1"));
        // The first statistics: four rods free, the three demo accounts in the club.
        QTRY_COMPARE_WITH_TIMEOUT(p->freeRodsLabel()->text(), QStringLiteral("4"), 10000);
        QCOMPARE(p->clubLabel()->text(), QStringLiteral("3"));
        QVERIFY(p->onlineLabel()->text().toInt() >= 1);
        // The avatar the pond keeps for the account, on its frame.
        QTRY_VERIFY_WITH_TIMEOUT(p->avatarPicture(), 10000);
        QCOMPARE(p->avatarPicture()->parentObject(), p->avatarFrame());
        // In use above the entry dialog's shade.
        PopUpView* shown = PopUpView::openPopUp();
        QVERIFY(shown);
        QVERIFY(stage()->getChildIndex(p->displayObject()) > stage()->getChildIndex(shown));
        tap(p->arrow());
        QVERIFY(!p->opened());
        tap(p->arrow());
        QVERIFY(p->opened());
        QVERIFY(game()->entryDialog());
    }

    // Each change of the rod's status asks for the statistics at once: the
    // free rods follow the pond, not the poll two minutes later.
    void figuresFollowTheRodsStatus()
    {
        enterGame();
        QTRY_COMPARE_WITH_TIMEOUT(panel()->freeRodsLabel()->text(), QStringLiteral("4"), 10000);
        QVERIFY(pond.admin(QStringLiteral("/admin/period/start"),
                           {{"rod", "1"}, {"login", "angler"}, {"seconds", "600"}})
                    .value("result")
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            game()->entryDialog() && game()->entryDialog()->form() == EnterDialog::BUSY, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(panel()->freeRodsLabel()->text(), QStringLiteral("3"), 10000);
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(
            game()->entryDialog() && game()->entryDialog()->form() == EnterDialog::FREE, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(panel()->freeRodsLabel()->text(), QStringLiteral("4"), 10000);
        // Another user's period: nothing of this user's to tell.
        QVERIFY(!game()->endNotice()->shown());
    }

    void acceptingTheOfferProlongsThePeriod()
    {
        enterGame();
        servicePeriod(QStringLiteral("demo"), 306);
        const qint64 endBefore = runningPeriod(1).value("rend").toInteger();
        QVERIFY(endBefore > 0);
        ProlongDialog* dialog = offer();
        QVERIFY(dialog);
        QCOMPARE(FishingTimer::getInstance()->t(), 300);
        QCOMPARE(panel()->clockLabel()->text(), QStringLiteral("00:05:00"));
        QCOMPARE(panel()->clockLabel()->color(), UserInfoPanel::RED);
        QCOMPARE(PopUpView::openPopUp()->content(), dialog);

        tap(dialog->prolongButton());
        QVERIFY(!panel()->offer());
        QCOMPARE(game()->prolongMark(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), 10000);
        QSignalSpy bought(game(), &GameState::purchaseHandled);
        tap(game()->buyDialog()->buyButton());
        QTRY_COMPARE_WITH_TIMEOUT(bought.size(), 1, 10000);

        // The first price: half an hour for 30 coins, added to the running period.
        QCOMPARE(balanceOf(QStringLiteral("demo")), 470);
        QCOMPARE(runningPeriod(1).value("rend").toInteger(), endBefore + 1800);
        QCOMPARE(panel()->balanceLabel()->text(), QStringLiteral("470VSC"));
        QCOMPARE(game()->prolongMark(), 0);
        QVERIFY(game()->fishing());
        QVERIFY(!game()->entryDialog());
        // The statistics asked for after the purchase set the clock to the new end.
        QTRY_VERIFY_WITH_TIMEOUT(FishingTimer::getInstance()->t() > 1800, 10000);
        QVERIFY(FishingTimer::getInstance()->t() <= 2100);
        QVERIFY(panel()->clockLabel()->text().startsWith(QStringLiteral("00:3")));
        QCOMPARE(panel()->clockLabel()->color(), UserInfoPanel::WHITE);
        QCOMPARE(FishingTimer::getInstance()->type(), FishingTimer::CATCH);
        QVERIFY(!PopUpView::openPopUp());
    }

    void decliningTheOfferStartsNothing()
    {
        enterGame();
        servicePeriod(QStringLiteral("demo"), 306);
        const qint64 endBefore = runningPeriod(1).value("rend").toInteger();
        ProlongDialog* dialog = offer();
        QVERIFY(dialog);
        tap(dialog->declineButton());
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!panel()->offer());
        // Accepting asks for the prices there and then; declining asked nothing.
        QCOMPARE(game()->prolongMark(), 0);
        QVERIFY(!game()->buyDialog());
        QVERIFY(game()->fishing());
        // The countdown goes on, red, towards the end of the period as it was.
        QTRY_COMPARE_WITH_TIMEOUT(FishingTimer::getInstance()->t(), 298, 5000);
        QCOMPARE(panel()->clockLabel()->color(), UserInfoPanel::RED);
        QVERIFY(!panel()->offer());
        QCOMPARE(balanceOf(QStringLiteral("demo")), 500);
        QCOMPARE(runningPeriod(1).value("rend").toInteger(), endBefore);

        // The service ends the period early: the clock stops with it, so that
        // no offer comes for a period that is gone.
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing(), 10000);
        QVERIFY(game()->entryDialog());
        QCOMPARE(panel()->clockLabel()->text(), QStringLiteral("00:00:00"));
        QVERIFY(!FishingTimer::getInstance()->isCounting());
    }

    // Escape cancels the price list as its cancel button does; the dialogs
    // that must be answered and have no cancel button stay, as they stay on a
    // tap beside them, and their own buttons answer them.
    void escapeCancelsThePriceListAndLeavesWhatMustBeAnswered()
    {
        enterGame(QSize(800, 480), true);
        QVERIFY(QTest::qWaitForWindowActive(root->view()));
        auto escape = [this] { QTest::keyClick(root->view(), Qt::Key_Escape); };
        QPointer<EnterDialog> entry = game()->entryDialog();
        escape();
        QVERIFY(entry && game()->entryDialog() == entry);
        QCOMPARE(PopUpView::openPopUp()->content(), entry.data());
        tap(entry);
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), 10000);
        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!game()->buyDialog() && game()->entryDialog(), 10000);
        QCOMPARE(PopUpView::openPopUp()->content(), game()->entryDialog());
        QVERIFY(!game()->fishing());

        servicePeriod(QStringLiteral("demo"), 306);
        ProlongDialog* dialog = offer();
        QVERIFY(dialog);
        escape();
        QCOMPARE(panel()->offer(), dialog);
        QCOMPARE(PopUpView::openPopUp()->content(), dialog);
        tap(dialog->declineButton());
        QVERIFY(!panel()->offer());
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(game()->fishing());
    }

    void screens_data() { ReviewScreens::sizes(); }
    // The fishing screen with the panel open, with the offer, and closed.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        enterGame(size);
        servicePeriod(QStringLiteral("demo"), 304);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->avatarPicture(), 10000);
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("panel_fishing"), size, 300));
        ProlongDialog* dialog = offer();
        QVERIFY(dialog);
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("panel_offer"), size, 300));
        tap(dialog->declineButton());
        QVERIFY(panel()->prolongControl()->isVisible());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("panel_prolong_control"), size, 300));
        tap(panel()->arrow());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("panel_collapsed"), size, 300));
        pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 10000);
        tap(panel()->arrow());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("panel_entry_dialog"), size, 300));
    }
};

QTEST_MAIN(tst_prolong)
#include "tst_prolong.moc"
