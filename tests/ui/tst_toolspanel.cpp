/*
 * Drives the tools panel the way a user does, with taps on an in-memory stage and real HTTP
 * requests to a local recording server, and checks what then shows. Before each test row, init()
 * resets the shared state, starts the server, points AppConfig at it and lets makeScreen() build
 * stage, info panel and tools panel; cleanup() takes them down in reverse. A test usually puts its
 * answer into the answers table, starts a signal spy on a command's ProxyLayer, orders the command
 * and waits for finished before it looks at toasts, alerts, balance and buttons. The order counts:
 * spies must exist before the answer arrives, and texts or sizes that the panel takes in when
 * built need a new makeScreen().
 */
#include "app/events/DialogEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ProxyLayer.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/timer/FishingTimer.h"
#include "app/view/ChatView.h"
#include "app/view/ToolsPanel.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BaitDialog.h"
#include "app/view/dialog/ChangeDeepDialog.h"
#include "app/view/dialog/OperatorDialog.h"
#include "app/view/dialog/ProlongDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/ToastView.h"
#include "ui/group/UIContainer.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UIFormKeys.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include "HttpRecorder.h"

#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Tool = ToolsPanel::Tool;

// The price list served by default. Its first bait costs 5, which together with the starting
// balance of 500 gives the 495 in the default bait answer.
const QByteArray FOUR_BAITS = R"({"result":true,"baits":[
    {"id":1,"name":"Червь","price":5},{"id":2,"name":"Мотыль","price":5},
    {"id":3,"name":"Кукуруза","price":3},{"id":4,"name":"Тесто","price":3}]})";

// Bounds in scene coordinates, in which the stage takes its taps and the video's edges are given,
// so the scales and shifts of all parents are already included.
QRectF sceneRect(const DisplayObject* o)
{
    return o->mapRectToScene(o->localBounds());
}

// Text that doesn't parse, or whose top level is no object, gives an empty object.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// The text of one label in a radio row: 0 is the name, 1 the price. An item of another type, a
// null item or a label index past the end gives an empty string, so a comparison fails with both
// texts shown instead of crashing.
QString rowText(IRadio* item, int label)
{
    auto* row = dynamic_cast<UIRadioItem*>(item);
    return row && int(row->labels().size()) > label ? row->labels()[size_t(label)]->text()
                                                    : QString();
}

// The path each command is ordered at.
QString pathOf(const QString& command)
{
    if (command == ToolsPanel::LURE)
        return QStringLiteral("/service/fishing/lure");
    if (command == ToolsPanel::TAKEFISHOFF)
        return QStringLiteral("/service/fishing/take_off");
    if (command == ToolsPanel::BAIT)
        return QStringLiteral("/service/fishing/bait");
    if (command == ToolsPanel::CHANGEDEEP)
        return QStringLiteral("/service/fishing/deep_change");
    if (command == ToolsPanel::OPERATOR)
        return QStringLiteral("/service/fishing/attention");
    // Whatever matches none of the commands above ends here, GET_BAIT_PRICES included, so a new
    // command needs its own branch or its answers would be filed under the price list.
    return QStringLiteral("/service/fishing/get_bait_prices");
}

} // namespace

// The tools panel on a stage of its own, ordering from a recording HTTP server
// that answers as each test says.
class tst_toolspanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> service;
    // The panel is built with plain pointers to the stage and the info panel. Members are
    // destroyed from the last declared to the first, so this order lets the panel go before the
    // two objects it points to.
    std::unique_ptr<Stage> stage;
    std::unique_ptr<UserInfoPanel> info;
    std::unique_ptr<ToolsPanel> panel;
    // Answers by path; {"result":true} for a path not named.
    QHash<QString, HttpRecorder::Answer> answers;

    // Builds the screen anew at a size and can be called again inside a test, which is how changed
    // texts or another size reach the panel. Everything the tests tapped or measured before is
    // gone after the call.
    void makeScreen(const QSize& size)
    {
        // From the user to the used: the panel knows the info panel and the stage, the info panel
        // knows the stage.
        panel.reset();
        info.reset();
        stage.reset();
        AppConfig::appWidth = size.width();
        AppConfig::appHeight = size.height();
        // The smaller ratio against 800 by 480 wins, so the layout fits both ways. 960x540 gives
        // min(1.2, 1.125) = 1.125, and 800x600 gives min(1, 1.25) = 1.
        AppConfig::scaleFactor = std::min(size.width() / 800.0, size.height() / 480.0);
        // A 4:3 picture, as high as the screen, centred.
        AppConfig::videoWidth = unsigned(size.height() * 4 / 3);
        // At 800x480 the video is 640 wide and starts at (800 - 640) / 2 = 80, so its right edge
        // is at 720. The cast to int keeps the subtraction signed. The screen must be at least
        // 4:3, as all sizes used here are; a narrower one would give a negative start, which
        // unsigned can't hold.
        AppConfig::startX = unsigned((size.width() - int(AppConfig::videoWidth)) / 2);
        stage = std::make_unique<Stage>(size.width(), size.height());
        // The white ground lies under both panels, so a white pixel in a rendered picture means
        // that neither panel drew there.
        auto* ground = new Shape;
        ground->fillRect(QRectF(0, 0, size.width(), size.height()), Qt::white);
        stage->addChild(ground);
        info = std::make_unique<UserInfoPanel>(stage.get());
        panel = std::make_unique<ToolsPanel>(stage.get(), info.get());
    }

    // Counts what has reached the server, not what was ordered: an order still on its way or one
    // refused by the network is not in it.
    int sent(const QString& path) const
    {
        int n = 0;
        for (const auto& r : service->requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

    // Taps the middle of the object through the stage, so whatever lies on top at that point gets
    // the tap, as with a finger.
    void tap(const DisplayObject* o) { stage->tapAt(sceneRect(o).center()); }
    void tapTool(Tool tool) { tap(panel->button(tool)); }

    // Waits until the panel has handled `count` answers to the command.
    bool handled(QSignalSpy& spy, int count = 1)
    {
        // The count covers everything since the spy was made, so a second order on the same spy
        // waits for 2. It returns at once if the answers are already in, and gives false after ten
        // seconds.
        return QTest::qWaitFor([&] { return spy.size() >= count; }, 10000);
    }

    // Orders the command as a user does; the dialogs' first choice.
    void order(const QString& command)
    {
        // Lure and take-off are ordered by the tap alone. The other three open a dialog first,
        // which is confirmed as it stands. A failed check in here marks the test as failed but
        // returns only from this helper, not from the calling test.
        if (command == ToolsPanel::LURE) {
            tapTool(ToolsPanel::LureTool);
        } else if (command == ToolsPanel::TAKEFISHOFF) {
            tapTool(ToolsPanel::TakeOffTool);
        } else {
            if (command == ToolsPanel::BAIT) {
                // The bait dialog opens only when the price list has arrived, so this one waits in
                // the event loop. Answers to earlier orders can come in meanwhile. The spy is made
                // before the tap so that it can't miss the list.
                QSignalSpy prices(panel->requests(ToolsPanel::GET_BAIT_PRICES),
                                  &ProxyLayer::finished);
                tapTool(ToolsPanel::BaitTool);
                QVERIFY(handled(prices));
            } else {
                // These two dialogs need nothing from the service and must be open as soon as the
                // tap returns.
                tapTool(command == ToolsPanel::CHANGEDEEP ? ToolsPanel::DepthTool
                                                          : ToolsPanel::OperatorTool);
            }
            QVERIFY(panel->dialog());
            tap(panel->dialog()->confirmButton());
            // Confirming has to close the dialog within the same tap, before any answer comes.
            QVERIFY(!panel->dialog());
        }
    }

private Q_SLOTS:
    // Registered once for the whole run, so that signals carrying a DialogEvent can be queued and
    // recorded by a spy.
    void initTestCase() { qRegisterMetaType<DialogEvent>(); }

    // Runs before each data row, so rows don't see each other's answers, language or balance. The
    // globals set here are also what undoes the changes a test made to them, such as another
    // server address.
    void init()
    {
        LangObj::reset();
        DataState::reset();
        // Set before makeScreen(), because the info panel shows this balance: tests that leave it
        // alone expect 500VSC.
        DataState::userdata = QJsonObject{{"nickname", "Demo"}, {"balance", 500}};
        service = std::make_unique<HttpRecorder>();
        answers.clear();
        answers.insert(pathOf(ToolsPanel::GET_BAIT_PRICES), {200, FOUR_BAITS});
        answers.insert(pathOf(ToolsPanel::BAIT), {200, R"({"result":true,"balance":495})"});
        // The table is looked up when a request comes in, not now, so a test can change an answer
        // between two orders.
        service->setHandler([this](const HttpRecorder::Request& r) {
            return answers.value(r.path, HttpRecorder::Answer{200, R"({"result":true})"});
        });
        // Has to come after the server is made, since its address is known only then.
        AppConfig::PHP_SERVER = service->base();
        AppConfig::HASH_KEY = QStringLiteral("token");
        AppConfig::lang = QStringLiteral("ru");
        makeScreen(QSize(800, 480));
    }

    void cleanup()
    {
        // Alerts and pop-ups are reached through static calls and so aren't tied to this object's
        // members. They are closed while the stage they stand on still exists, also when the test
        // stopped early on a failed check.
        Alert::close();
        if (PopUpView* p = PopUpView::openPopUp())
            p->close();
        panel.reset();
        info.reset();
        stage.reset();
        // The server goes last, so it stands for as long as the panel can still have requests
        // open.
        service.reset();
    }

    // Four shapes of screen. In the first three there is room beside the 4:3 video; 800x600 is
    // itself 4:3, so the video fills it and its right edge is the screen's.
    void layoutOnTheVideo_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x480") << QSize(800, 480);
        QTest::newRow("960x540") << QSize(960, 540);
        QTest::newRow("wide 1280x540") << QSize(1280, 540);
        QTest::newRow("tall 800x600") << QSize(800, 600);
    }

    // Open against the video's right edge, closed to the arrow's strip, never
    // drawn or tapped beyond the video.
    void layoutOnTheVideo()
    {
        QFETCH(QSize, size);
        makeScreen(size);
        // The expected places follow from the scale and the video's right edge. At 800x480 the
        // scale is 1 and the edge 720, so the open panel ends at x 720 and y 458, is 86.4 high and
        // has buttons 55.8 wide.
        const double sf = AppConfig::scaleFactor;
        const double right = AppConfig::startX + AppConfig::videoWidth;
        DisplayObject* strip = panel->displayObject();
        QCOMPARE(strip->scaleX(), 0.9 * sf);
        const QRectF open = sceneRect(panel->background());
        QVERIFY(qAbs(open.right() - right) < 0.01);
        QVERIFY(qAbs(open.bottom() - (size.height() - 22 * sf)) < 0.01);
        QVERIFY(qAbs(open.height() - 96 * 0.9 * sf) < 0.01);
        QVERIFY(open.left() >= AppConfig::startX);
        QVERIFY(panel->opened());
        // The sign of the horizontal scale tells which way the arrow points: mirrored while the
        // panel is open, unmirrored while it is closed.
        QVERIFY(panel->arrow()->mc()->scaleX() < 0);

        for (int i = 0; i < 5; ++i) {
            const QRectF button = sceneRect(panel->button(Tool(i)));
            QVERIFY(qAbs(button.width() - 62 * 0.9 * sf) < 0.01);
            QVERIFY(open.contains(button));
            const QRectF caption = sceneRect(panel->caption(Tool(i)));
            // A caption may stand up to one pixel off its button's middle, while the box sizes
            // must agree to a hundredth.
            QVERIFY(qAbs(caption.center().x() - button.center().x()) <= 1);
            QVERIFY(caption.top() > button.bottom());
            QVERIFY(caption.bottom() <= open.bottom());
        }
        // Whatever stands right of the video shows through: the white ground.
        const int panelRow = int(open.center().y());
        // Two pixels past the edge keeps clear of a pixel shared between video and border.
        const int beyond = int(right) + 2;
        // The farthest sample taken below is 30 pixels right of the edge. At 800x480 that is 752
        // of 800, so it is checked; at 800x600 the samples would lie outside the picture and are
        // left out.
        const bool roomBeyond = beyond + 30 < size.width();
        if (roomBeyond)
            QCOMPARE(stage->render().pixelColor(beyond, panelRow), QColor(Qt::white));

        // Kept to show that closing and opening again brings the buttons back to exactly the same
        // place, with no drift.
        const QPointF lureWhenOpen = sceneRect(panel->button(ToolsPanel::LureTool)).center();
        tap(panel->arrow());
        QVERIFY(!panel->opened());
        QVERIFY(panel->arrow()->mc()->scaleX() > 0);
        const QRectF closed = sceneRect(panel->background());
        // Closed, the background starts 52 scaled pixels left of the edge: at 800x480 from x 668
        // to 720. Its remainder still lies beyond the edge, so only clipping keeps it out of
        // sight, which the bounds and the pixels below check separately.
        QVERIFY(qAbs(closed.left() - (right - 52 * sf)) < 0.01);
        QVERIFY(sceneRect(panel->arrow()).right() <= right);
        QVERIFY(panel->clip()->getBounds(stage.get()).right() <= right + 0.01);
        QImage picture = stage->render();
        if (roomBeyond) {
            QCOMPARE(picture.pixelColor(beyond, panelRow), QColor(Qt::white));
            QCOMPARE(picture.pixelColor(int(right) + 30, panelRow), QColor(Qt::white));
        }
        // The two sides of the strip's left border and its inside: three pixels within the video's
        // edge the panel is drawn, and three pixels left of the strip, x 665 at 800x480, the
        // ground shows again.
        QVERIFY(picture.pixelColor(int(right) - 3, panelRow) != QColor(Qt::white));
        QCOMPARE(picture.pixelColor(int(right - 52 * sf) - 3, panelRow), QColor(Qt::white));

        // The buttons beyond the edge take no taps.
        for (int i = 0; i < 5; ++i) {
            // Clipping what is drawn doesn't by itself stop taps, so the places where the buttons
            // now lie are tapped too. Buttons whose middle is still left of the edge are not meant
            // here.
            const QPointF hidden = sceneRect(panel->button(Tool(i))).center();
            if (hidden.x() > right)
                stage->tapAt(hidden);
        }
        stage->tapAt(QPointF(right + 4, panelRow));
        QVERIFY(!PopUpView::openPopUp());
        // A tap that got through would leave a command pending or a pop-up open. The empty request
        // list at the end covers the whole test: the arrow alone must order nothing.
        QVERIFY(panel->pendingState().isEmpty());

        tap(panel->arrow());
        QVERIFY(panel->opened());
        QVERIFY(panel->arrow()->mc()->scaleX() < 0);
        QCOMPARE(sceneRect(panel->button(ToolsPanel::LureTool)).center(), lureWhenOpen);
        QVERIFY(service->requests().isEmpty());
    }

    // The cut column says whether the caption must end in an ellipsis. The first row passes a null
    // text, which leaves the dictionary as it is.
    void captionsFitUnderTheirButtons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("the built-in one") << QString() << false;
        QTest::newRow("a little long") << QStringLiteral("take the fish off") << false;
        QTest::newRow("on two lines") << QStringLiteral("снять\nрыбу") << false;
        QTest::newRow("far too long") << QString(300, QLatin1Char('W')) << true;
    }

    // A caption from the service's dictionary stays under its own button.
    void captionsFitUnderTheirButtons()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        if (!text.isEmpty())
            LangObj::merge(QJsonObject{{"and_take_fish_off", text}});
        // init() has already built a panel with the old texts, so the merged caption shows only in
        // a new one.
        makeScreen(QSize(800, 480));
        UILabel* caption = panel->caption(ToolsPanel::TakeOffTool);
        QVERIFY(sceneRect(panel->background()).contains(sceneRect(caption)));
        // A line break in the dictionary's text must not give a second line, as there is no room
        // for one under the button.
        QVERIFY(!caption->text().contains(QLatin1Char('\n')));
        // U+2026 is the ellipsis that ends a shortened text. Comparing with the flag checks both
        // directions: a long text is cut, a fitting one is not.
        QCOMPARE(caption->text().endsWith(QChar(0x2026)), cut);
        const QRectF mine = sceneRect(caption);
        for (Tool neighbour : {ToolsPanel::DepthTool, ToolsPanel::OperatorTool})
            QVERIFY(!mine.intersects(sceneRect(panel->caption(neighbour))));
    }

    // Tab goes through every button of the fishing screen's panels that a tap
    // can reach, each once a round and round again, the ring on the one
    // reached; Shift+Tab goes the other way. The open chat's controls join the
    // round.
    void tabReachesEveryControlOfTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("lastMinutes");
        QTest::newRow("800x480") << QSize(800, 480) << false;
        QTest::newRow("800x480, the last minutes") << QSize(800, 480) << true;
        QTest::newRow("960x540, the last minutes") << QSize(960, 540) << true;
    }
    void tabReachesEveryControlOfTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, lastMinutes);
        makeScreen(screen);
        // Local to the test and so gone before cleanup() takes the stage away. The key handler
        // below is declared later and therefore destroyed first, as its lambda refers to this
        // chat.
        auto chat = std::make_unique<ChatView>(stage.get());
        if (lastMinutes) {
            // Brings the info panel into the state in which its prolong control shows. If that
            // also opens an offer, it is closed again, so that it neither covers buttons nor takes
            // part in the round.
            info->setFishing(true);
            FishingTimer::getInstance()->setType(FishingTimer::CATCH);
            FishingTimer::getInstance()->setTime(250);
            if (PopUpView* offer = PopUpView::openPopUp())
                offer->close();
            QVERIFY(info->prolongControl()->isVisible());
        }
        // The stops are asked for through a function, so that controls which appear or vanish, as
        // when the chat opens, can enter or leave the round.
        UIFormKeys keys([&] { return GameState::tabStops(info.get(), chat.get(), panel.get()); },
                        stage.get());
        // Finds the buttons without asking tabStops(), so that the two can be compared. It walks
        // the whole display tree and takes each visible button whose middle, when hit, belongs to
        // the button or something inside it. One that is covered or clipped away there drops out.
        const auto tappable = [this] {
            QList<UIButton*> out;
            std::function<void(DisplayObject*)> walk = [&](DisplayObject* node) {
                for (int i = 0; i < node->numChildren(); ++i) {
                    DisplayObject* child = node->getChildAt(i);
                    auto* button = qobject_cast<UIButton*>(child);
                    if (button && button->isVisible() &&
                        button->contains(stage->hitTarget(sceneRect(button).center())))
                        out << button;
                    walk(child);
                }
            };
            walk(stage.get());
            return out;
        };
        // Sends the key straight to the scene, so the focus has moved when the call returns. From
        // the item with the focus it climbs to the nearest button, because in a text field the
        // focus is on an inner item.
        const auto press = [this](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_Tab, modifiers);
            QCoreApplication::sendEvent(stage->scene(), &event);
            // The button, or the field whose line has the focus.
            for (QGraphicsItem* item = stage->scene()->focusItem(); item; item = item->parentItem())
                if (auto* at = qobject_cast<UIButton*>(item->toGraphicsObject()))
                    return at;
            // The cast gives both returns of the lambda the same type; a bare nullptr would not
            // compile here.
            return static_cast<UIButton*>(nullptr);
        };
        const QList<UIButton*> all = tappable();
        // Nine buttons can be tapped on the plain screen and one more in the last minutes. A fixed
        // number also catches a button that both the walk and the round would miss.
        QCOMPARE(all.size(), lastMinutes ? 10 : 9);
        QList<UIButton*> visited;
        // As many presses as there are buttons, each reaching one not seen before. With the check
        // that all of them were visited, this makes the round exactly one pass.
        for (int i = 0; i < all.size(); ++i) {
            UIButton* at = press();
            QVERIFY(at);
            QVERIFY(at->focusRing());
            QVERIFY2(!visited.contains(at), qPrintable(QString::number(i)));
            visited << at;
        }
        for (UIButton* button : all)
            QVERIFY(visited.contains(button));
        // With nine buttons the tenth press is back at the first, and Shift+Tab from there lands
        // on the ninth. The ring must have left the first one again.
        QCOMPARE(press(), visited.first());
        QCOMPARE(press(Qt::ShiftModifier), visited.last());
        QVERIFY(!visited.first()->focusRing());

        // The chat opened: its controls are in the round, its button is not.
        tap(chat->chatButton());
        QVERIFY(chat->panelOpen());
        // Thirty presses leave ample room for a full round with the chat's controls added. Only
        // presence is checked, so it does no harm that stops come up repeatedly.
        QList<UIButton*> round;
        for (int i = 0; i < 30; ++i)
            round << press();
        for (UIButton* stop :
             {static_cast<UIButton*>(chat->input()), chat->sendButton(), chat->commonTab(),
              chat->operatorTab(), chat->closeButton(), info->signOutButton()})
            QVERIFY(round.contains(stop));
        QVERIFY(!round.contains(chat->chatButton()));
    }

    // In each language the texts come in, the five captions stand at one size
    // under their buttons, whole, none smaller than its neighbours.
    void captionsShareOneSize_data()
    {
        QTest::addColumn<QStringList>("texts");
        // The row's size, not much below the panel's own.
        QTest::addColumn<int>("least");
        // An empty list merges nothing, so this row measures the built-in texts.
        QTest::newRow("ru") << QStringList{} << 12;
        QTest::newRow("ua") << QStringList{QString::fromUtf8("підгодувати"),
                                           QString::fromUtf8("наживка"),
                                           QString::fromUtf8("глибина"),
                                           QString::fromUtf8("зняти рибу"),
                                           QString::fromUtf8("оператор")}
                            << 12;
        QTest::newRow("en") << QStringList{QStringLiteral("ground-bait"), QStringLiteral("bait"),
                                           QStringLiteral("depth"),
                                           QStringLiteral("take the fish off"),
                                           QStringLiteral("operator")}
                            << 11;
    }
    void captionsShareOneSize()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, least);
        // In the order of the Tool values, since a tool's number is used below to find its key.
        const char* keys[] = {"and_lure", "and_bait", "and_change_deep", "and_take_fish_off",
                              "and_op_attention"};
        QJsonObject dictionary;
        for (int i = 0; i < texts.size(); ++i)
            dictionary.insert(QLatin1String(keys[i]), texts[i]);
        LangObj::merge(dictionary);
        for (const QSize& screen : {QSize(800, 480), QSize(960, 540)}) {
            makeScreen(screen);
            // The first caption sets the size that the other four must have.
            const int size = panel->caption(ToolsPanel::LureTool)->size();
            for (Tool tool : {ToolsPanel::LureTool, ToolsPanel::BaitTool, ToolsPanel::DepthTool,
                              ToolsPanel::TakeOffTool, ToolsPanel::OperatorTool}) {
                UILabel* caption = panel->caption(tool);
                QCOMPARE(caption->size(), size);
                // Equal to the whole dictionary text, so the shared size may not be bought by
                // shortening a caption.
                QCOMPARE(caption->text(), LangObj::get(QLatin1String(keys[int(tool)])));
                const QRectF at = sceneRect(caption);
                QVERIFY(sceneRect(panel->background()).contains(at));
                // Compared with the neighbour on the right; the operator's caption is the last and
                // has none.
                if (tool != ToolsPanel::OperatorTool)
                    QVERIFY(at.right() < sceneRect(panel->caption(Tool(tool + 1))).left());
            }
            // Sharing one size would also hold if all were tiny, so the size has a lower bound: 12
            // for Russian and Ukrainian, 11 for English with its long take-off caption.
            QVERIFY2(size >= least, qPrintable(QString::number(size)));
        }
    }

    void priceListsThatOpenNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200;
        QTest::newRow("server error page") << QByteArray("<h1>500</h1>") << 500;
        QTest::newRow("refused") << QByteArray(R"({"result":false,"message":"нет"})") << 200;
        QTest::newRow("result 0") << QByteArray(
                                         R"({"result":0,"baits":[{"id":1,"name":"a","price":1}]})")
                                  << 200;
        QTest::newRow("result missing")
            << QByteArray(R"({"baits":[{"id":1,"name":"a","price":1}]})") << 200;
        QTest::newRow("no baits") << QByteArray(R"({"result":true,"baits":[]})") << 200;
        QTest::newRow("baits missing") << QByteArray(R"({"result":true})") << 200;
        QTest::newRow("baits an object")
            << QByteArray(R"({"result":true,"baits":{"id":1,"name":"a","price":1}})") << 200;
        // Each entry fails for its own reason: a number and a null instead of objects, then no id,
        // no name, no price, a negative price, a price that is a word, and an id that is an array.
        // With none left over, the list counts as empty.
        QTest::newRow("no bait can be ordered")
            << QByteArray(R"({"result":true,"baits":[5,null,{"name":"a","price":1},
                {"id":2,"price":1},{"id":3,"name":"c"},{"id":4,"name":"d","price":-1},
                {"id":5,"name":"e","price":"cheap"},{"id":[6],"name":"f","price":1}]})")
            << 200;
    }

    // Nothing opens, nothing is said, and the user can tap again at once.
    void priceListsThatOpenNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        answers.insert(pathOf(ToolsPanel::GET_BAIT_PRICES), {status, body});
        QSignalSpy prices(panel->requests(ToolsPanel::GET_BAIT_PRICES), &ProxyLayer::finished);
        tapTool(ToolsPanel::BaitTool);
        // Checked before the event loop runs, so the answer can't have arrived yet.
        QCOMPARE(panel->pendingState(), ToolsPanel::GET_BAIT_PRICES);
        QVERIFY(handled(prices));
        QVERIFY(!PopUpView::openPopUp());
        QVERIFY(!panel->toast());
        QVERIFY(!Alert::isShown());
        QVERIFY(panel->pendingState().isEmpty());

        // A good list on the second tap shows that the failed one left nothing locked. The spy
        // goes on counting, hence 2, and the server must have seen both requests.
        answers.insert(pathOf(ToolsPanel::GET_BAIT_PRICES), {200, FOUR_BAITS});
        tapTool(ToolsPanel::BaitTool);
        QVERIFY(handled(prices, 2));
        QCOMPARE(sent(pathOf(ToolsPanel::GET_BAIT_PRICES)), 2);
        QVERIFY(qobject_cast<BaitDialog*>(panel->dialog()));
    }

    void baitRows_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("value");

        QTest::newRow("five coins")
            << QByteArray(R"({"id":1,"name":"Червь","price":5})") << QStringLiteral("Червь")
            << QStringLiteral("5 VSC") << QStringLiteral("1");
        // Numbers and texts may stand for each other: the name 7 shows as "7", the price "3" as "3
        // VSC", and the id "12" is the value 12.
        QTest::newRow("numbers as text")
            << QByteArray(R"({"id":"12","name":7,"price":"3"})") << QStringLiteral("7")
            << QStringLiteral("3 VSC") << QStringLiteral("12");
        QTest::newRow("a fraction")
            << QByteArray(R"({"id":2,"name":"Тесто","price":2.5})") << QStringLiteral("Тесто")
            << QStringLiteral("2.5 VSC") << QStringLiteral("2");
        QTest::newRow("free") << QByteArray(R"({"id":3,"name":"Хлеб","price":0})")
                              << QStringLiteral("Хлеб") << QStringLiteral("0 VSC")
                              << QStringLiteral("3");
        QTest::newRow("markup is text")
            << QByteArray(
                   R"({"id":4,"name":"<b>Червь</b> <img src='file:///etc/passwd'>","price":5})")
            << QStringLiteral("<b>Червь</b> <img src='file:///etc/passwd'>")
            << QStringLiteral("5 VSC") << QStringLiteral("4");
        // Inside the raw string \n and \t are JSON escapes. The line break between the words
        // becomes a space, and the tab at the end is dropped.
        QTest::newRow("line breaks")
            << QByteArray(R"({"id":5,"name":"Красный\nчервь\t","price":5})")
            << QStringLiteral("Красный червь") << QStringLiteral("5 VSC") << QStringLiteral("5");
    }

    // Name at the left, price and coins at the right edge, the id as the value.
    void baitRows()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, value);
        // The dialog is built straight from an answer, without panel, stage or server. The entry
        // is one of the rows above, put in as the only bait.
        BaitDialog dialog(json("{\"result\":true,\"baits\":[" + entry + "]}"));
        QCOMPARE(dialog.group()->items().size(), size_t(1));
        IRadio* item = dialog.group()->items().front();
        QCOMPARE(rowText(item, 0), name);
        QCOMPARE(rowText(item, 1), price);
        QCOMPARE(item->value(), value);
        // The cast holds because rowText() has already returned the expected name, which it does
        // only for a UIRadioItem.
        auto* row = static_cast<UIRadioItem*>(item);
        // The markup row would compare equal even if the label interpreted its text, so the
        // label's mode is checked as well.
        QVERIFY(!row->labels()[0]->isHtml());
        const QRectF priceBox = row->labels()[1]->getBounds(row);
        // In the row's own coordinates the price ends at 506, the same number
        // longNameStopsBeforeThePrice() finds as the row's width.
        QVERIFY(qAbs(priceBox.right() - 506) < 0.01);
        QVERIFY(row->labels()[0]->getBounds(row).right() < priceBox.left());
    }

    void baitIdsGoOutAsTheServiceWroteThem_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("sent");
        QTest::newRow("a number") << QByteArray("12") << QStringLiteral("12");
        QTest::newRow("a text") << QByteArray(R"("p7")") << QStringLiteral("p7");
        // Above 2147483647, the largest signed 32-bit value, so an id kept as an int would not
        // come through.
        QTest::newRow("beyond 32 bits") << QByteArray("3000000000") << QStringLiteral("3000000000");
        // Taken as a number this would go out as 42; the zeros have to survive.
        QTest::newRow("digits as text") << QByteArray(R"("0042")") << QStringLiteral("0042");
    }
    // Whatever the service calls its bait is what the order names.
    void baitIdsGoOutAsTheServiceWroteThem()
    {
        QFETCH(QByteArray, id);
        // Hides the helper sent() within this test, so the orders are counted through requestsTo()
        // instead.
        QFETCH(QString, sent);
        answers.insert(
            pathOf(ToolsPanel::GET_BAIT_PRICES),
            {200, R"({"result":true,"baits":[{"id":)" + id + R"(,"name":"Червь","price":5}]})"});
        QSignalSpy done(panel->requests(ToolsPanel::BAIT), &ProxyLayer::finished);
        order(ToolsPanel::BAIT);
        QVERIFY(handled(done));
        const QList<HttpRecorder::Request> orders = service->requestsTo(pathOf(ToolsPanel::BAIT));
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders.first().param(QStringLiteral("bait_id")), sent);
    }

    // A name too long for the row is cut short before the price.
    void longNameStopsBeforeThePrice()
    {
        // Two thousand wide letters, far more than the row can hold beside the price. The name
        // gives way and the price stays whole; the row keeps its width of 506.
        const QString name = QString(2000, QChar(0x0416));
        BaitDialog dialog(QJsonObject{
            {"baits", QJsonArray{QJsonObject{{"id", 1}, {"name", name}, {"price", 12345}}}},
            {"result", true}});
        auto* row = static_cast<UIRadioItem*>(dialog.group()->items().front());
        QVERIFY(rowText(row, 0).endsWith(QChar(0x2026)));
        QVERIFY(rowText(row, 0).size() < 200);
        QCOMPARE(rowText(row, 1), QStringLiteral("12345 VSC"));
        QVERIFY(row->labels()[0]->getBounds(row).right() < row->labels()[1]->getBounds(row).left());
        QVERIFY(qAbs(row->getBounds(&dialog).width() - 506) < 0.01);
    }

    void longListKeepsItsButtonsOnScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x480") << QSize(800, 480);
        QTest::newRow("960x540") << QSize(960, 540);
    }

    // Sixty baits: what fits is shown, with both buttons on the screen.
    void longListKeepsItsButtonsOnScreen()
    {
        QFETCH(QSize, size);
        makeScreen(size);
        QJsonArray baits;
        for (int i = 1; i <= 60; ++i)
            baits.append(QJsonObject{
                {"id", i}, {"name", QStringLiteral("Наживка %1").arg(i)}, {"price", i}});
        answers.insert(pathOf(ToolsPanel::GET_BAIT_PRICES),
                       {200, QJsonDocument(QJsonObject{{"result", true}, {"baits", baits}})
                                 .toJson(QJsonDocument::Compact)});
        order(ToolsPanel::BAIT);
        QSignalSpy done(panel->requests(ToolsPanel::BAIT), &ProxyLayer::finished);
        // The bait order has to be answered before the next tap on the bait tool. Until then it is
        // the last request received, which the following check relies on; afterwards a price
        // request would be.
        QVERIFY(handled(done));
        QCOMPARE(service->requests().last().param(QStringLiteral("bait_id")), QStringLiteral("1"));

        QSignalSpy prices(panel->requests(ToolsPanel::GET_BAIT_PRICES), &ProxyLayer::finished);
        tapTool(ToolsPanel::BaitTool);
        QVERIFY(handled(prices));
        ToolDialog* dialog = panel->dialog();
        QVERIFY(dialog);
        const size_t rows = dialog->group()->items().size();
        // At least five rows must be offered, yet fewer than the sixty sent, as the dialog with
        // both of its buttons has to lie within the screen.
        QVERIFY(rows >= 5 && rows < 60);
        const QRectF screen(0, 0, size.width(), size.height());
        QVERIFY(screen.contains(sceneRect(dialog)));
        QVERIFY(screen.contains(sceneRect(dialog->confirmButton())));
        QVERIFY(screen.contains(sceneRect(dialog->cancelButton())));
    }

    void answersConfirmOrRefuse_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<int>("status");

        // An empty text in the toast or alert column means that none may be shown.
        const QString none;
        // The built-in words, because this function runs once before init() and can't depend on
        // what dictionary is loaded. The alerts use the same words, since these tests merge no
        // other texts.
        const QString refused = LangObj::builtInText(QStringLiteral("and_refused"));
        const QString noConnection = LangObj::builtInText(QStringLiteral("and_connection_error"));
        QTest::newRow("lure") << ToolsPanel::LURE << QByteArray(R"({"result":true})")
                              << "Прикорм заказан." << none << "500VSC" << 200;
        QTest::newRow("lure, no result")
            << ToolsPanel::LURE << QByteArray("{}") << none << refused << "500VSC" << 200;
        QTest::newRow("lure, not JSON")
            << ToolsPanel::LURE << QByteArray("OK") << none << refused << "500VSC" << 200;
        QTest::newRow("lure, an error page")
            << ToolsPanel::LURE << QByteArray("<h1>Internal Server Error</h1>") << none
            << noConnection << "500VSC" << 500;
        QTest::newRow("lure, a JSON error page")
            << ToolsPanel::LURE << QByteArray(R"({"result":true})") << none << noConnection
            << "500VSC" << 503;
        QTest::newRow("lure refused, nothing said")
            << ToolsPanel::LURE << QByteArray(R"({"result":false})") << none << refused << "500VSC"
            << 200;
        QTest::newRow("take off, result 0")
            << ToolsPanel::TAKEFISHOFF << QByteArray(R"({"result":0})") << none << refused
            << "500VSC" << 200;
        QTest::newRow("depth, not JSON")
            << ToolsPanel::CHANGEDEEP << QByteArray("<html>") << none << refused << "500VSC" << 200;
        QTest::newRow("operator, an error page") << ToolsPanel::OPERATOR << QByteArray("<html>")
                                                 << none << noConnection << "500VSC" << 502;
        QTest::newRow("bait, an error page")
            << ToolsPanel::BAIT << QByteArray(R"({"result":true,"balance":1})") << none
            << noConnection << "500VSC" << 500;
        QTest::newRow("lure refused")
            << ToolsPanel::LURE << QByteArray(R"({"result":false,"message":"Нет рыбалки"})") << none
            << "Нет рыбалки"
            << "500VSC" << 200;
        QTest::newRow("take off") << ToolsPanel::TAKEFISHOFF << QByteArray(R"({"result":1})")
                                  << "Снятие улова заказано." << none << "500VSC" << 200;
        QTest::newRow("depth") << ToolsPanel::CHANGEDEEP << QByteArray(R"({"result":true})")
                               << "Смена глубины заказана." << none << "500VSC" << 200;
        QTest::newRow("depth refused")
            << ToolsPanel::CHANGEDEEP << QByteArray(R"({"result":false,"message":"Занято"})")
            << none << "Занято"
            << "500VSC" << 200;
        QTest::newRow("operator") << ToolsPanel::OPERATOR << QByteArray(R"({"result":true})")
                                  << "Вы обратили на себя внимание." << none << "500VSC" << 200;
        QTest::newRow("bait") << ToolsPanel::BAIT << QByteArray(R"({"result":true,"balance":495})")
                              << "Наживка заказана." << none << "495VSC" << 200;
        QTest::newRow("bait, balance as text")
            << ToolsPanel::BAIT << QByteArray(R"({"result":true,"balance":"495"})")
            << "Наживка заказана." << none << "495VSC" << 200;
        QTest::newRow("bait without a balance")
            << ToolsPanel::BAIT << QByteArray(R"({"result":true})") << "Наживка заказана." << none
            << "500VSC" << 200;
        QTest::newRow("bait with a balance that is no number")
            << ToolsPanel::BAIT << QByteArray(R"({"result":true,"balance":"<b>lots</b>"})")
            << "Наживка заказана." << none << "500VSC" << 200;
        // A refusal under status 200 is still the service's own answer, so its balance is taken:
        // 2VSC. The same body under 402, further down, has its message shown but leaves the
        // balance at 500VSC.
        QTest::newRow("bait refused, with the balance")
            << ToolsPanel::BAIT
            << QByteArray(R"({"result":false,"balance":2,"message":"Нужно 5 @COIN@"})") << none
            << "Нужно 5 VSC"
            << "2VSC" << 200;
        QTest::newRow("bait refused, nothing said")
            << ToolsPanel::BAIT << QByteArray(R"({"result":false})") << none << refused << "500VSC"
            << 200;
        QTest::newRow("bait answer not JSON")
            << ToolsPanel::BAIT << QByteArray("<html>") << none << refused << "500VSC" << 200;
        QTest::newRow("bait answer without result")
            << ToolsPanel::BAIT << QByteArray(R"({"balance":495})") << none << refused << "500VSC"
            << 200;
        // An error answer is never the order's answer, but its words are said.
        QTest::newRow("lure, forbidden with a message")
            << ToolsPanel::LURE << QByteArray(R"({"result":false,"message":"Рыбалка не идёт"})")
            << none << "Рыбалка не идёт"
            << "500VSC" << 403;
        QTest::newRow("bait, payment required with a message and a balance")
            << ToolsPanel::BAIT
            << QByteArray(R"({"result":false,"balance":2,"message":"Нужно 5 @COIN@"})") << none
            << "Нужно 5 VSC"
            << "500VSC" << 402;
        QTest::newRow("depth, bad request with garbage")
            << ToolsPanel::CHANGEDEEP << QByteArray("\x00\x01{message") << none << noConnection
            << "500VSC" << 400;
        QTest::newRow("take off, a gateway's HTML page")
            << ToolsPanel::TAKEFISHOFF << QByteArray("<html><h1>502</h1></html>") << none
            << noConnection << "500VSC" << 502;
        // Success under an error status is not believed, and its message isn't shown either: the
        // alert speaks of the connection.
        QTest::newRow("operator, success claimed under an error status")
            << ToolsPanel::OPERATOR << QByteArray(R"({"result":true,"message":"Принято"})") << none
            << noConnection << "500VSC" << 409;
    }

    // Only the service's yes is confirmed, by a toast; every other answer says
    // why the order was not carried out, and the buttons it held come back.
    void answersConfirmOrRefuse()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        QFETCH(QString, alert);
        QFETCH(QString, balance);
        QFETCH(int, status);
        // The coin picture as the service writes it, in JSON.
        body.replace("@COIN@", QJsonDocument(QJsonArray{ServiceAnswer::coinIcon()})
                                   .toJson(QJsonDocument::Compact)
                                   .mid(2)
                                   .chopped(2));
        // The coin text was written as a JSON array of one string, and the bracket and quote at
        // each end were cut off. What remains is escaped and fits between the quotes of the
        // message already in the body.
        answers.insert(pathOf(command), {status, body});
        // Each command has a ProxyLayer of its own, so the price request that comes before a bait
        // order doesn't count here.
        QSignalSpy done(panel->requests(command), &ProxyLayer::finished);
        order(command);
        QCOMPARE(panel->pendingState(), command);
        QVERIFY(handled(done));
        QVERIFY(panel->pendingState().isEmpty());
        // No toast and no alert compare as empty texts, so each row also checks that only the
        // expected one of the two appeared.
        QCOMPARE(panel->toast() ? panel->toast()->label()->text() : QString(), toast);
        QCOMPARE(Alert::shownMessage(), alert);
        QCOMPARE(info->balanceLabel()->text(), balance);
        // Lure and take-off wait for their toast, and only for it.
        const bool blocking = command == ToolsPanel::LURE || command == ToolsPanel::TAKEFISHOFF;
        // A confirmed lure or take-off keeps both buttons off until its toast closes. If the order
        // failed there is no toast to wait for, and they must be on already.
        const bool waits = blocking && !toast.isEmpty();
        QCOMPARE(panel->button(ToolsPanel::LureTool)->mouseEnabled(), !waits);
        QCOMPARE(panel->button(ToolsPanel::TakeOffTool)->mouseEnabled(), !waits);
        if (waits) {
            // Made while the toast is still up; the wait runs the event loop until it closes, for
            // at most five seconds.
            QSignalSpy closed(panel->toast(), &ToastView::closed);
            QVERIFY(closed.wait(5000));
            QVERIFY(panel->button(ToolsPanel::LureTool)->mouseEnabled());
            QVERIFY(panel->button(ToolsPanel::TakeOffTool)->mouseEnabled());
        }
    }

    // Each answer is read as the answer to its own command, however they cross.
    void answersReachTheirOwnCommand()
    {
        // The third value holds an answer back. Lure and bait are ordered first but answered after
        // the depth change, so the answers come in another order than the commands went out.
        answers.insert(pathOf(ToolsPanel::LURE), {200, R"({"result":true})", 300});
        answers.insert(pathOf(ToolsPanel::BAIT), {200, R"({"result":true,"balance":490})", 300});
        QSignalSpy lure(panel->requests(ToolsPanel::LURE), &ProxyLayer::finished);
        QSignalSpy bait(panel->requests(ToolsPanel::BAIT), &ProxyLayer::finished);
        QSignalSpy deep(panel->requests(ToolsPanel::CHANGEDEEP), &ProxyLayer::finished);
        order(ToolsPanel::LURE);
        order(ToolsPanel::BAIT);
        order(ToolsPanel::CHANGEDEEP);
        // With several orders open, the pending command is the one ordered last.
        QCOMPARE(panel->pendingState(), ToolsPanel::CHANGEDEEP);
        QVERIFY(handled(deep));
        QCOMPARE(panel->toast()->label()->text(), QStringLiteral("Смена глубины заказана."));
        // The depth answer shows a toast, but it must not free the buttons that the lure is still
        // holding.
        QVERIFY(!panel->button(ToolsPanel::LureTool)->mouseEnabled());
        QVERIFY(handled(lure));
        QVERIFY(handled(bait));
        // The bait's answer set the balance, whatever came before it.
        QCOMPARE(info->balanceLabel()->text(), QStringLiteral("490VSC"));
        // Only when all three are answered is nothing pending any more, though the answers didn't
        // come in the order of the commands.
        QVERIFY(panel->pendingState().isEmpty());
        // Lure waits for its own toast.
        QVERIFY(!panel->button(ToolsPanel::LureTool)->mouseEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(panel->button(ToolsPanel::LureTool)->mouseEnabled(), 5000);
        QCOMPARE(sent(pathOf(ToolsPanel::LURE)), 1);
    }

    void failuresSpeakTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        // The text of the dictionary the service hands out in that language;
        // none for Russian, whose text is the built-in one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        const std::pair<const char*, const char*> langs[] = {
            {"ru", ""}, {"ua", "Помилка інтернет-з'єднання"}, {"en", "Internet connection error"}};
        for (const auto& [lang, text] : langs) {
            // Each language gets two rows, one for a server that answers with an error and one for
            // a server that isn't there.
            QTest::addRow("%s, answered 500", lang) << lang << QString::fromUtf8(text) << false;
            QTest::addRow("%s, connection refused", lang)
                << lang << QString::fromUtf8(text) << true;
        }
    }
    // Whatever the failure, it is said in the words of the user's language.
    void failuresSpeakTheUsersLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        // The panel already stands when language and dictionary change, so the words must be
        // looked up when the alert is shown, not when the panel is built.
        AppConfig::lang = lang;
        if (!text.isEmpty())
            LangObj::merge(QJsonObject{{"and_connection_error", text}});
        const QString expected =
            text.isEmpty() ? QStringLiteral("Ошибка интернет-соединения") : text;
        if (refused) {
            // Port 0 lets the system choose a free port. Once the server is closed nobody listens
            // there, and a connection is refused at once instead of running into a timeout.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:%1").arg(port);
        } else {
            answers.insert(pathOf(ToolsPanel::LURE),
                           {500, "<html><body>Internal Server Error</body></html>"});
        }
        QSignalSpy lure(panel->requests(ToolsPanel::LURE), &ProxyLayer::finished);
        order(ToolsPanel::LURE);
        QVERIFY(handled(lure));
        QCOMPARE(Alert::shownMessage(), expected);
    }

    // No toast will come for an order that never reached the service: the user
    // is told, and lure and take-off take taps again at once.
    void failedLureLetsTheButtonsGo()
    {
        // A port that was free a moment ago and has no listener now, so the order fails without
        // reaching any server.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QSignalSpy lure(panel->requests(ToolsPanel::LURE), &ProxyLayer::finished);
        order(ToolsPanel::LURE);
        // The lure holds the take-off button from the tap on, before any outcome is known.
        QVERIFY(!panel->button(ToolsPanel::TakeOffTool)->mouseEnabled());
        // The finished signal must come for a failed request too; it is what ends the pending
        // state.
        QVERIFY(handled(lure));
        QVERIFY(!panel->toast());
        QCOMPARE(Alert::shownMessage(),
                 LangObj::builtInText(QStringLiteral("and_connection_error")));
        QVERIFY(panel->button(ToolsPanel::LureTool)->mouseEnabled());
        QVERIFY(panel->button(ToolsPanel::TakeOffTool)->mouseEnabled());
        tap(Alert::current()->button());
        QVERIFY(!Alert::isShown());

        // The same panel goes on with the new address, so the address is read for each order.
        AppConfig::PHP_SERVER = service->base();
        order(ToolsPanel::LURE);
        QVERIFY(handled(lure, 2));
        // Two orders were handled but the recorder saw one, as the first had gone to the closed
        // port.
        QCOMPARE(sent(pathOf(ToolsPanel::LURE)), 1);
        QCOMPARE(panel->toast()->label()->text(), QStringLiteral("Прикорм заказан."));
    }

    // A price list that comes while another dialog is up leaves that dialog be.
    void lateBaitListNeverReplacesAnotherDialog()
    {
        // The held-back list leaves time to put up the other dialog while the request is on its
        // way.
        answers.insert(pathOf(ToolsPanel::GET_BAIT_PRICES), {200, FOUR_BAITS, 300});
        QSignalSpy prices(panel->requests(ToolsPanel::GET_BAIT_PRICES), &ProxyLayer::finished);
        tapTool(ToolsPanel::BaitTool);
        auto* offer = new ProlongDialog;
        // A QPointer turns null if the pop-up is deleted, so the check below can tell a replaced
        // dialog without touching freed memory.
        QPointer<PopUpView> shown =
            PopUpView::show(stage.get(), offer, DialogStyle::modalDialog(DialogStyle::CLEAR_SHADE));
        QVERIFY(handled(prices));
        QVERIFY(shown && shown->isOpen());
        QCOMPARE(PopUpView::openPopUp()->content(), offer);
        // The dialog that is up isn't the panel's own, and the late list must not have given the
        // panel one.
        QVERIFY(!panel->dialog());
    }

    // An order on its way when the panel goes is forgotten with it.
    void answerAfterDestroyIsIgnored()
    {
        answers.insert(pathOf(ToolsPanel::LURE), {200, R"({"result":true})", 100});
        answers.insert(QStringLiteral("/probe"), {200, "{}", 500});
        order(ToolsPanel::LURE);
        // Waits until the server has the order. Destroying the panel earlier could mean that no
        // answer is ever sent, and the test would prove nothing.
        QTRY_COMPARE(sent(pathOf(ToolsPanel::LURE)), 1);
        panel->destroy();
        QVERIFY(!panel->clip());
        // Taken after the panel's clip has left the stage, so a toast or alert from the late
        // answer would show as one child more.
        const int shown = stage->numChildren();
        // The server answers the lure before the probe that was sent after it.
        ProxyLayer probe([](const QString&) {}, [](const QString&) {});
        QSignalSpy probed(&probe, &ProxyLayer::finished);
        probe.request(service->base() + QStringLiteral("/probe"));
        // The probe's answer is held back by 500 against 100 for the lure. Waiting for it keeps
        // the event loop running past the moment at which the lure's answer would have come in.
        QVERIFY(probed.wait(5000));
        QCOMPARE(stage->numChildren(), shown);
        // A second call must do nothing; cleanup() then deletes the panel that is already
        // destroyed.
        panel->destroy();
    }
};

// Makes the main() that creates the application and runs the test slots in the order they are
// declared. The moc output has to be included below because the Q_OBJECT class is defined in a
// source file, not in a header.
QTEST_MAIN(tst_toolspanel)
#include "tst_toolspanel.moc"
