/*
 * Drives the real client screen by taps and checks each result twice: on the client (toast, alert,
 * balance label) and at the pond, whose admin calls tell which orders and balance it recorded.
 * init() begins a session before every test row, then fish() opens the screen and starts a period;
 * only then does tools() return a panel and orders() have a ticket to ask by. Signal spies are
 * made before the tap whose answer they await, since a spy misses what was emitted earlier. Tests
 * that expect nothing to be sent finish with orderLure(), so that the list they read is known to
 * be up to date.
 */
#include "app/lang/LangObj.h"
#include "app/proxy/ProxyLayer.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/GameState.h"
#include "app/state/LoginState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/ToolsPanel.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BaitDialog.h"
#include "app/view/dialog/ChangeDeepDialog.h"
#include "app/view/dialog/OperatorDialog.h"
#include "app/view/dialog/ProlongDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/ToastView.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "FaultProxy.h"
#include "FishingSession.h"
#include "PondDeployment.h"
#include "ReviewScreens.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

using Tool = ToolsPanel::Tool;

} // namespace

// The tools panel on the fishing screen against the demo's deployment (the
// pond, soketi and nginx-rtmp): every order as the operator's list at the pond
// shows it, under the running period's ticket, and what the user is told.
class tst_tools : public QObject, public ClientFixture
{
    Q_OBJECT

    PondDeployment peers;
    // Bound to a member of peers, so it must stay declared after it: members are initialised in
    // the order of declaration.
    PondProcess& pond = peers.pond;

    UserInfoPanel* infoPanel() const { return game() ? game()->infoPanel() : nullptr; }
    // Null outside a period as well as without a game screen. tapTool(), toastText() and
    // openDialog() use the result unchecked, so they need fish() to have succeeded first.
    ToolsPanel* tools() const { return game() ? game()->tools() : nullptr; }
    void tapTool(Tool tool) { tap(tools()->button(tool)); }

    // Asks the pond, not the client, so a test can compare the account itself with the balance the
    // label shows.
    int balanceOf(const QString& login) const { return FishingSession::balanceOf(pond, login); }

    // The fishing screen up, not yet fishing.
    bool enterGame(const QSize& size, bool window = false)
    {
        // root has to be set before the waits, which look at game() without a null check. They run
        // in sequence, up to 20 seconds for the screen and then 10 for its entry dialog.
        root = FishingSession::openScreen(size, window);
        return QTest::qWaitFor([this] { return game()->screenBuilt(); }, 20000) &&
               QTest::qWaitFor([this] { return game()->entryDialog() != nullptr; }, 10000);
    }

    bool servicePeriod(int seconds)
    {
        // The login is the one init() begins the session for.
        return FishingSession::startPeriod(pond, game(), QStringLiteral("demo"), seconds);
    }

    // The service ends it; true once the screen has stopped fishing.
    bool endPeriod()
    {
        // Waits for the client only if the service accepted the ending; a refused request gives
        // false at once.
        return ServiceAnswer::succeeded(
                   pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}})) &&
               QTest::qWaitFor([this] { return !game()->fishing(); }, 10000);
    }

    // The orders the pond recorded under the running period, oldest first, as
    // "kind detail".
    QStringList orders() const
    {
        // The ticket is read anew on each call, so the list follows the current period. An answer
        // without an "orders" array gives an empty list, just as a period without orders does.
        QStringList out;
        const QJsonArray list = pond.admin(QStringLiteral("/admin/orders"),
                                           {{QStringLiteral("guid"), game()->ticket()}})
                                    .value(QStringLiteral("orders"))
                                    .toArray();
        // An order without a detail would keep the separating space, so it is trimmed: "lure" plus
        // an empty detail gives "lure", while "bait" with "1" gives "bait 1".
        for (const QJsonValue& order : list)
            out << (order[QStringLiteral("kind")].toString() + QLatin1Char(' ') +
                    order[QStringLiteral("detail")].toString())
                       .trimmed();
        return out;
    }

    // Fishing on rod 1, the panel made.
    void fish(const QSize& size = QSize(800, 480), int seconds = 1800, bool window = false)
    {
        // The test macros fail by a bare return, which is why this helper is void and not bool
        // like the ones it calls.
        QVERIFY(enterGame(size, window));
        // The panel must be missing until the period starts; otherwise the check after
        // servicePeriod() would not show that the period made it.
        QVERIFY(!tools());
        QVERIFY(servicePeriod(seconds));
        QVERIFY(tools());
    }

    // Waits for the answer to a command to have been handled.
    bool answered(QSignalSpy& spy, int count = 1)
    {
        // The spy counts from the moment it was made, so one spy can serve several requests: a
        // count of 1 waits for the first answer, 2 for the second. An answer that is already in
        // returns at once.
        return QTest::qWaitFor([&] { return spy.size() >= count; }, 10000);
    }

    // The toast's text once it shows.
    QString toastText() const
    {
        // A toast that is already up ends the wait immediately, whichever order it belongs to. On
        // a timeout the null string makes the caller's comparison fail.
        if (!QTest::qWaitFor([&] { return tools()->toast() != nullptr; }, 10000))
            return QString();
        return tools()->toast()->label()->text();
    }

    // Opens a tool's dialog; for the bait, once the price list has come.
    ToolDialog* openDialog(Tool tool)
    {
        // Made before the tap so that a quick answer is not missed. It is made for every tool but
        // matters only for the bait, whose dialog needs the prices; the others must have their
        // dialog as soon as the tap returns.
        QSignalSpy prices(tools()->requests(ToolsPanel::GET_BAIT_PRICES), &ProxyLayer::finished);
        tapTool(tool);
        if (tool == ToolsPanel::BaitTool && !answered(prices))
            return nullptr;
        return tools()->dialog();
    }

    // Lure ordered and confirmed: the proof that what was tapped before it
    // reached the service, or did not.
    void orderLure()
    {
        // The button takes no taps while an earlier lure order holds it, and a tap made then would
        // be lost without a trace.
        QTRY_VERIFY(tools()->button(ToolsPanel::LureTool)->mouseEnabled());
        tapTool(ToolsPanel::LureTool);
        // The text is read again on each retry, so a toast left from another order has time to
        // give way to this one.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Прикорм заказан."), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A signal spy can record only argument types known to the meta-type system, so the type
        // is registered before any test makes one.
        qRegisterMetaType<DialogEvent>();
        // The peers start once and serve all the tests; what must be fresh for each test is left
        // to init().
        QVERIFY2(peers.start(), qPrintable(peers.errorString()));
    }

    // Runs before every data row, not just every function. The expected balances count on the
    // login starting each row with 500.
    void init() { QVERIFY(FishingSession::begin(peers, QStringLiteral("demo"))); }
    // Runs after a failed test too, so the next row does not meet the old client.
    void cleanup() { closeClient(); }

    void ordersReachTheOperator_data()
    {
        // The enum travels through the table as an int and is cast back with Tool(tool) in the
        // test.
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("choice"); // the dialog's row, -1 without a dialog
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("balance");

        QTest::newRow("lure") << int(ToolsPanel::LureTool) << -1 << "lure"
                              << "Прикорм заказан." << 500;
        QTest::newRow("take off") << int(ToolsPanel::TakeOffTool) << -1 << "take_off"
                                  << "Снятие улова заказано." << 500;
        // Only baits cost anything: the first takes 5, so 500 becomes 495, and the third takes 3,
        // so 500 becomes 497.
        QTest::newRow("bait, the first") << int(ToolsPanel::BaitTool) << 0 << "bait 1"
                                         << "Наживка заказана." << 495;
        // The choice is a row index counted from 0, while the order names the bait from 1: row 2
        // is "bait 3".
        QTest::newRow("bait, the third") << int(ToolsPanel::BaitTool) << 2 << "bait 3"
                                         << "Наживка заказана." << 497;
        QTest::newRow("depth, the first") << int(ToolsPanel::DepthTool) << 0 << "deep_change less"
                                          << "Смена глубины заказана." << 500;
        QTest::newRow("depth, the second") << int(ToolsPanel::DepthTool) << 1 << "deep_change more"
                                           << "Смена глубины заказана." << 500;
        QTest::newRow("operator, the first")
            << int(ToolsPanel::OperatorTool) << 0 << "attention tangled"
            << "Вы обратили на себя внимание." << 500;
        QTest::newRow("operator, the second")
            << int(ToolsPanel::OperatorTool) << 1 << "attention attention"
            << "Вы обратили на себя внимание." << 500;
    }

    // A dialog confirmed untouched orders its first row.
    void ordersReachTheOperator()
    {
        QFETCH(int, tool);
        QFETCH(int, choice);
        QFETCH(QString, order);
        QFETCH(QString, toast);
        QFETCH(int, balance);
        fish();
        // Lure and take-off have no dialog, so the tap alone places the order.
        if (choice < 0) {
            tapTool(Tool(tool));
        } else {
            ToolDialog* dialog = openDialog(Tool(tool));
            QVERIFY(dialog);
            // The panel's own dialog and the popup on screen must be the same object, or the taps
            // below would test something the user does not see.
            QCOMPARE(PopUpView::openPopUp()->content(), dialog);
            // Row 0 is left untapped on purpose, which tests that the dialog opens with its first
            // row chosen.
            if (choice > 0)
                tap(dialog->group()->items()[size_t(choice)]->displayObject());
            tap(dialog->confirmButton());
            // Checked without a wait: confirming has to close the popup by the time the tap
            // returns.
            QVERIFY(!PopUpView::openPopUp());
        }
        // Comes first because it waits for the confirmation. Read any earlier, the pond's list and
        // balance might not hold the order yet.
        QCOMPARE(toastText(), toast);
        QCOMPARE(orders(), QStringList{order});
        QCOMPARE(balanceOf(QStringLiteral("demo")), balance);
        // The label has to follow the account without a reload of the screen, for instance
        // "495VSC" after the first bait.
        QCOMPARE(infoPanel()->balanceLabel()->text(), QStringLiteral("%1VSC").arg(balance));
    }

    // Made when the period begins, gone when it ends and when the screen is
    // left; a new period has a new panel.
    void panelLivesWithThePeriod()
    {
        fish();
        // The QPointers turn null when their objects are destroyed, so they can tell a deleted
        // panel and clip from ones merely taken off the screen.
        QPointer<ToolsPanel> first = tools();
        QPointer<DisplayObject> shown = first->clip();
        QVERIFY(stage()->contains(shown));
        QVERIFY(first->opened());

        QVERIFY(endPeriod());
        // The game screen must let go of the panel at once, but the objects may be destroyed a
        // little later, hence the retries on the two pointers.
        QVERIFY(!tools());
        QTRY_VERIFY(!first);
        QTRY_VERIFY(!shown);
        QVERIFY(game()->entryDialog());

        QVERIFY(servicePeriod(1800));
        QPointer<ToolsPanel> second = tools();
        QVERIFY(second);
        QVERIFY(stage()->contains(second->clip()));
        // Shows that the second panel really places orders under the new period and is not just
        // drawn.
        orderLure();

        QPointer<DisplayObject> secondShown = second->clip();
        // The second period is still running here, so this covers leaving the screen without an
        // ending from the service. From here on only the QPointers are looked at.
        root->setCurrentState(new LoginState(root.get(), stage()));
        QTRY_VERIFY(!second);
        QTRY_VERIFY(!secondShown);
    }

    // Lure and take-off wait for the lure's toast to close; the other three go
    // on working meanwhile.
    void lureHoldsLureAndTakeOffUntilItsToastCloses()
    {
        fish();
        tapTool(ToolsPanel::LureTool);
        QCOMPARE(toastText(), QStringLiteral("Прикорм заказан."));
        QPointer<ToastView> lureToast = tools()->toast();
        // Made while the toast is still up, so its closing cannot be missed. It may close during
        // the steps below, and wait() reacts only to a further emission, which is why the spy is
        // checked for being empty before waiting.
        QSignalSpy closed(lureToast, &ToastView::closed);
        // These two taps must be swallowed. Nothing can be seen of that yet; the order lists
        // further down prove it, since a tap that got through would add an entry.
        tapTool(ToolsPanel::LureTool);
        tapTool(ToolsPanel::TakeOffTool);

        QSignalSpy deep(tools()->requests(ToolsPanel::CHANGEDEEP), &ProxyLayer::finished);
        ToolDialog* depth = openDialog(ToolsPanel::DepthTool);
        QVERIFY(depth);
        tap(depth->confirmButton());
        // Each order is waited for before the next is placed, so that the sequence compared below
        // is fixed and does not depend on which request arrives first.
        QVERIFY(answered(deep));
        ToolDialog* call = openDialog(ToolsPanel::OperatorTool);
        QVERIFY(call);
        tap(call->confirmButton());
        // Three orders by now: the lure, the depth and the operator call. The list is polled at
        // the pond, so this does not depend on any toast.
        QTRY_COMPARE_WITH_TIMEOUT(orders().size(), 3, 10000);
        ToolDialog* bait = openDialog(ToolsPanel::BaitTool);
        QVERIFY(bait);
        tap(bait->confirmButton());
        QTRY_COMPARE_WITH_TIMEOUT(orders().size(), 4, 10000);
        QCOMPARE(orders(),
                 (QStringList{"lure", "deep_change less", "attention tangled", "bait 1"}));

        // Once its toast has gone, lure orders again.
        if (closed.isEmpty())
            QVERIFY(closed.wait(5000));
        orderLure();
        QCOMPARE(orders().last(), QStringLiteral("lure"));
        // One lure from the start and one from orderLure(). The tap made while the toast was up
        // would have made it three.
        QCOMPARE(orders().count(QStringLiteral("lure")), 2);
        QVERIFY(!orders().contains(QStringLiteral("take_off")));
    }

    void priceListThatOpensNothing_data()
    {
        QTest::addColumn<QString>("adminPath");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("undo");

        // The undo value puts four baits back on sale, which are the four rows counted at the end
        // of the test.
        QTest::newRow("no bait on sale") << "/admin/baits"
                                         << "on_sale"
                                         << ""
                                         << "1,2,3,4";
        QTest::newRow("refused: the service is broken") << "/admin/service"
                                                        << "state"
                                                        << "broken"
                                                        << "open";
    }

    // An empty or refused price list opens nothing, says nothing, and the tap
    // can be repeated at once.
    void priceListThatOpensNothing()
    {
        QFETCH(QString, adminPath);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, undo);
        fish();
        // The pond must confirm the change, or the test would run against an unchanged service. An
        // answer without "result" counts as false.
        QVERIFY(pond.admin(adminPath, {{name, value}}).value("result").toBool());
        QSignalSpy prices(tools()->requests(ToolsPanel::GET_BAIT_PRICES), &ProxyLayer::finished);
        tapTool(ToolsPanel::BaitTool);
        QVERIFY(answered(prices));
        // These three hold before the answer as well, so they mean something only after the wait
        // above.
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!tools()->toast());
        QVERIFY(!Alert::isShown());

        QVERIFY(pond.admin(adminPath, {{name, undo}}).value("result").toBool());
        tapTool(ToolsPanel::BaitTool);
        // The same spy has already recorded the first answer, so the second tap is answered when
        // the count reaches 2.
        QVERIFY(answered(prices, 2));
        // The cast checks the kind of dialog as well as its presence.
        QVERIFY(qobject_cast<BaitDialog*>(tools()->dialog()));
        QCOMPARE(tools()->dialog()->group()->items().size(), size_t(4));
    }

    void closingADialogOrdersNothing_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("how");
        // Three tools with three ways of closing give nine rows, each with its own session.
        for (Tool tool : {ToolsPanel::BaitTool, ToolsPanel::DepthTool, ToolsPanel::OperatorTool}) {
            const char* name = tool == ToolsPanel::BaitTool    ? "bait"
                               : tool == ToolsPanel::DepthTool ? "depth"
                                                               : "operator";
            QTest::addRow("%s, cancel", name) << int(tool) << "cancel";
            QTest::addRow("%s, a tap beside it", name) << int(tool) << "shadow";
            QTest::addRow("%s, Escape in the window", name) << int(tool) << "escape";
        }
    }

    // Cancel, a tap on the shadow, or Escape closes the dialog: no order, no toast.
    void closingADialogOrdersNothing()
    {
        QFETCH(int, tool);
        QFETCH(QString, how);
        const bool escape = how == QLatin1String("escape");
        // Only Escape needs a real window, because a key press is delivered to the window's view,
        // which must be active first.
        fish(QSize(800, 480), 1800, escape);
        if (escape)
            QVERIFY(QTest::qWaitForWindowActive(root->view()));
        QPointer<ToolDialog> dialog = openDialog(Tool(tool));
        QVERIFY(dialog);
        // The point (2, 2) lies in the corner of the stage, beside the dialog, so the tap lands on
        // the shadow.
        if (escape)
            QTest::keyClick(root->view(), Qt::Key_Escape);
        else if (how == QLatin1String("shadow"))
            stage()->tapAt(QPointF(2, 2));
        else
            tap(dialog->cancelButton());
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!tools()->dialog());
        QVERIFY(!tools()->toast());
        // An order sent by mistake could still be on its way, and an empty list would not reveal
        // it. With the lure confirmed, a list of just "lure" shows that nothing came before it.
        orderLure();
        QCOMPARE(orders(), QStringList{QStringLiteral("lure")});
        QCOMPARE(balanceOf(QStringLiteral("demo")), 500);
    }

    // A bait the service refuses is not confirmed: its reason shows, and the
    // balance it tells.
    void refusedBaitShowsWhyAndTheBalance()
    {
        fish();
        // Changed after the client has entered, to 2, which is less than the 5 the first bait
        // costs. The dialog still opens, so the refusal comes from the service.
        QVERIFY(pond.admin(QStringLiteral("/admin/balance"), {{"login", "demo"}, {"balance", "2"}})
                    .value("result")
                    .toBool());
        ToolDialog* bait = openDialog(ToolsPanel::BaitTool);
        QVERIFY(bait);
        // Made only now, after the price list has come, and on the order's own request, so the
        // price answer cannot be taken for the refusal.
        QSignalSpy ordered(tools()->requests(ToolsPanel::BAIT), &ProxyLayer::finished);
        tap(bait->confirmButton());
        QVERIFY(answered(ordered));
        QVERIFY(Alert::isShown());
        const QString message = Alert::shownMessage();
        // The reason must name the price that could not be paid, 5 VSC for the first bait.
        QVERIFY2(message.contains(QStringLiteral("5 VSC")), qPrintable(message));
        // No image markup may be left in the text the user reads.
        QVERIFY(!message.contains(QStringLiteral("<img")));
        QVERIFY(!tools()->toast());
        // Moves to 2 although nothing was bought: the label takes the balance that came with the
        // refusal.
        QCOMPARE(infoPanel()->balanceLabel()->text(), QStringLiteral("2VSC"));
        QVERIFY(orders().isEmpty());
        tap(Alert::current()->button());
        QVERIFY(!Alert::isShown());
    }

    void ordersTheServiceCouldNotTakeAreSaid_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("toast");
        // The modes are stored as int, like the tools, and cast back when the proxy is set.
        const int refuse = int(FaultProxy::Mode::Refuse);
        const int fails = int(FaultProxy::Mode::Answer500);
        QTest::newRow("lure, answered 500") << int(ToolsPanel::LureTool) << fails << "lure"
                                            << "Прикорм заказан.";
        QTest::newRow("lure, refused") << int(ToolsPanel::LureTool) << refuse << "lure"
                                       << "Прикорм заказан.";
        QTest::newRow("take off, refused") << int(ToolsPanel::TakeOffTool) << refuse << "take_off"
                                           << "Снятие улова заказано.";
        QTest::newRow("bait, answered 500") << int(ToolsPanel::BaitTool) << fails << "bait 1"
                                            << "Наживка заказана.";
        QTest::newRow("depth, answered 500")
            << int(ToolsPanel::DepthTool) << fails << "deep_change less"
            << "Смена глубины заказана.";
        QTest::newRow("operator, refused")
            << int(ToolsPanel::OperatorTool) << refuse << "attention tangled"
            << "Вы обратили на себя внимание.";
    }
    // An order that never reached the service, or that it failed, is said to
    // the user and not confirmed; the buttons are free to try again, and the
    // next try goes through.
    void ordersTheServiceCouldNotTakeAreSaid()
    {
        QFETCH(int, tool);
        QFETCH(int, fault);
        QFETCH(QString, order);
        QFETCH(QString, toast);
        fish();
        FaultProxy front(QStringLiteral("127.0.0.1"), pond.httpPort());
        // Switched only after fish(), so entering the screen and starting the period do not pass
        // through the proxy.
        AppConfig::PHP_SERVER = front.base();
        // One complete attempt by the user, run twice: first under the fault, then with the proxy
        // passing everything.
        const auto place = [&] {
            if (tool == ToolsPanel::LureTool || tool == ToolsPanel::TakeOffTool) {
                tapTool(Tool(tool));
                return;
            }
            // The fault is lifted while the dialog opens, because the bait dialog needs its price
            // list, and put back before the confirming tap, so it hits the order alone. On the
            // second attempt the saved mode is Pass already and nothing changes.
            const FaultProxy::Mode mode = front.mode();
            // The bait list comes first, as it did.
            front.setMode(FaultProxy::Mode::Pass);
            ToolDialog* dialog = openDialog(Tool(tool));
            QVERIFY(dialog);
            front.setMode(mode);
            tap(dialog->confirmButton());
        };
        front.setMode(FaultProxy::Mode(fault));
        place();
        // The text comes from the built-in strings, so the test follows their wording and not a
        // copy of it.
        QTRY_COMPARE_WITH_TIMEOUT(Alert::shownMessage(),
                                  LangObj::builtInText(QStringLiteral("and_connection_error")),
                                  10000);
        QVERIFY(!tools()->toast());
        QVERIFY(orders().isEmpty());
        // Both are checked whatever the tool, because an order for lure holds the two buttons
        // together; a failed one must release both.
        QVERIFY(tools()->button(ToolsPanel::LureTool)->mouseEnabled());
        QVERIFY(tools()->button(ToolsPanel::TakeOffTool)->mouseEnabled());
        // The alert is closed before the second attempt so that the check at the end speaks of
        // that attempt only.
        tap(Alert::current()->button());
        QVERIFY(!Alert::isShown());

        front.setMode(FaultProxy::Mode::Pass);
        place();
        QCOMPARE(toastText(), toast);
        // Exactly one order: the failed attempt must not be sent again later next to the
        // successful one.
        QCOMPARE(orders(), QStringList{order});
        QVERIFY(!Alert::isShown());
    }

    // The offer to prolong takes the place of an open tool dialog, whose choice
    // is then never ordered.
    void prolongationOfferReplacesAToolDialog()
    {
        // A period of 310 seconds in place of the usual 1800, short enough for the offer to come
        // within the 15 seconds waited for below.
        fish(QSize(800, 480), 310);
        QPointer<ToolDialog> depth = openDialog(ToolsPanel::DepthTool);
        QVERIFY(depth);
        // Followed separately from the dialog, to show that its button is destroyed along with it
        // and does not linger.
        QPointer<UIButton> confirm = depth->confirmButton();
        QTRY_VERIFY_WITH_TIMEOUT(infoPanel()->offer(), 15000);
        ProlongDialog* offer = infoPanel()->offer();
        QCOMPARE(PopUpView::openPopUp()->content(), offer);
        // The panel forgets the dialog as soon as the offer is up; the objects themselves may go a
        // little later, hence the retries.
        QVERIFY(!tools()->dialog());
        QTRY_VERIFY(!depth);
        QTRY_VERIFY(!confirm);
        tap(offer->declineButton());
        QVERIFY(!PopUpView::openPopUp());
        // The lure is the only order in the list, so the depth choice was dropped and not sent
        // when its dialog was replaced.
        orderLure();
        QCOMPARE(orders(), QStringList{QStringLiteral("lure")});
    }

    void screens_data() { ReviewScreens::sizes(); }
    // The panel open and closed, each dialog and a toast.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        fish(size);
        Stage& screen = *stage();
        // The avatar loads on its own time; without this wait the pictures could differ from run
        // to run.
        QTRY_VERIFY_WITH_TIMEOUT(infoPanel()->avatarPicture(), 10000);
        QVERIFY(ReviewScreens::save(screen, QStringLiteral("tools_open"), size, 300));
        const struct
        {
            Tool tool;
            const char* name;
        } dialogs[] = {{ToolsPanel::BaitTool, "tools_bait"},
                       {ToolsPanel::DepthTool, "tools_depth"},
                       {ToolsPanel::OperatorTool, "tools_operator"}};
        for (const auto& d : dialogs) {
            ToolDialog* dialog = openDialog(d.tool);
            QVERIFY(dialog);
            QVERIFY(ReviewScreens::save(screen, QLatin1String(d.name), size, 200));
            // Cancelled, not confirmed, so that no order's toast appears in the next picture and
            // the panel is free for the next tap.
            tap(dialog->cancelButton());
        }
        // The toast comes after the dialogs for the same reason: it would still be showing in
        // their pictures.
        tapTool(ToolsPanel::LureTool);
        QVERIFY(!toastText().isEmpty());
        QVERIFY(ReviewScreens::save(screen, QStringLiteral("tools_toast"), size, 100));
        // The arrow folds the panel away, so this comes last, once no tool button is needed any
        // more.
        tap(tools()->arrow());
        QVERIFY(ReviewScreens::save(screen, QStringLiteral("tools_closed"), size, 300));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below; without it the
// Q_OBJECT parts would not link.
QTEST_MAIN(tst_tools)
#include "tst_tools.moc"
