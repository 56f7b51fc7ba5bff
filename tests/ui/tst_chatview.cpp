/*
 * Drives one ChatView through taps, keys and HTTP answers, then checks its panel, its stored lines
 * and the requests it sends. init() builds the service and the stage anew before a test row runs,
 * but the row itself makes the chat, because the chat asks for its history as soon as it is made
 * and the answer has to be prepared first. Both sides meet in historyBody and historyDelayMs,
 * which the service's handler reads when a request comes in. Network answers arrive through the
 * event loop, so tests attach a QSignalSpy to chat->requests() and wait on it before they compare.
 * Expected clock times depend on the time zone that initTestCase() sets for the process.
 */
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/proxy/ProxyLayer.h"
#include "app/view/ChatView.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/art/Picture.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/text/UITextArea.h"

#include "HttpRecorder.h"
#include "LogCapture.h"
#include "StagePoints.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

// The service's handler tells the history request from the others by this path, and sent() leaves
// out requests with it.
const QString HISTORY_PATH = QStringLiteral("/service/user/get_chat");
const QString CHAT_PATH = QStringLiteral("/service/user/chat");
const QString LOG_PATH = QStringLiteral("/service/user/log");

// Seconds since the epoch at which a clock in the process's zone shows this time on a fixed day. A
// QDateTime built without a zone is local time, so with the zone set in initTestCase()
// localTime(9, 5) is 03:35 UTC.
qint64 localTime(int hour, int minute)
{
    return QDateTime(QDate(2024, 5, 17), QTime(hour, minute)).toSecsSinceEpoch();
}

// The body of a good history answer. An empty array still gives a "messages" key, which the chat
// must tell apart from an answer without one.
QByteArray historyOf(const QJsonArray& messages)
{
    return QJsonDocument(QJsonObject{{"result", true}, {"messages", messages}}).toJson();
}

} // namespace

// The chat with a real local HTTP server as the service: the lines it makes
// of the history, what it keeps of what peers send, the answers it takes for
// the history, and the requests by which it sends.
class tst_chatview : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> service;
    // The chat is built on the stage and talks to the service, so it is declared after both and
    // destroyed before them.
    std::unique_ptr<Stage> stage;
    std::unique_ptr<ChatView> chat;
    // The handler looks these two up per request, so a test may set them after init() but before
    // the history request is served.
    QByteArray historyBody;
    int historyDelayMs = 0;

    // Returns without waiting, for tests that need the history still under way or want a spy that
    // outlives the first answer.
    void makeChat() { chat = std::make_unique<ChatView>(stage.get()); }
    // The chat made and its history answered.
    void makeChatWithHistory(const QByteArray& body)
    {
        // Has to be set before the chat is made, since making it sends the request.
        historyBody = body;
        makeChat();
        // The spy can be attached after the chat is made because the answer is handled in the
        // event loop, which first turns in wait().
        QSignalSpy answered(chat->requests(), &ProxyLayer::finished);
        QVERIFY(answered.wait(10000));
    }
    // Goes through the stage at the object's centre, so whatever lies on top there gets the tap,
    // as with a finger.
    void tap(const DisplayObject* o) { stage->tapAt(centreOf(o)); }
    // What the chat sent by itself or by the user's doing, without the history request that comes
    // with every chat made here.
    QList<HttpRecorder::Request> sent() const
    {
        QList<HttpRecorder::Request> out;
        for (const HttpRecorder::Request& r : service->requests())
            if (r.path != HISTORY_PATH)
                out.append(r);
        return out;
    }

    // Keys as a desktop window hands them to the stage.
    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        // Sent straight to the scene, so tests using this need no shown or active window. The
        // release follows the press, as for a real key.
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(stage->scene(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, modifiers);
        QCoreApplication::sendEvent(stage->scene(), &release);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A device half an hour off the whole hours of UTC, east of it.
        qputenv("TZ", "XST-5:30");
        // Makes the C library take up the new TZ. In this POSIX notation the minus means east, so
        // local time is UTC plus 5:30. It stands in initTestCase() because the _data functions,
        // which call localTime(), run after it.
        tzset();
    }

    // Runs before each data row too. The AppConfig values are static and some tests overwrite
    // them, so they are set again here and no row sees what the one before left.
    void init()
    {
        LangObj::reset();
        AppConfig::appWidth = 800;
        AppConfig::appHeight = 480;
        AppConfig::scaleFactor = 1;
        AppConfig::startX = 80;
        AppConfig::videoWidth = 640;
        AppConfig::lang = QStringLiteral("ru");
        AppConfig::HASH_KEY = QStringLiteral("token-1");
        historyBody = historyOf({});
        historyDelayMs = 0;
        service = std::make_unique<HttpRecorder>();
        // Captures this rather than the body, so a body or delay set later by the test is what
        // goes out. Other paths get a plain success at once, which lets a sent line overtake a
        // delayed history.
        service->setHandler([this](const HttpRecorder::Request& r) -> HttpRecorder::Answer {
            if (r.path == HISTORY_PATH)
                return {200, historyBody, historyDelayMs, false};
            return {200, "{\"result\":true}", 0, false};
        });
        // The server's address is known once the recorder exists, and it must be in place before a
        // chat is made.
        AppConfig::PHP_SERVER = service->base();
        stage = std::make_unique<Stage>(800, 480);
    }

    // Takes the chat down first, while the stage it stands on and the service it may still be
    // waiting for exist.
    void cleanup()
    {
        chat.reset();
        stage.reset();
        service.reset();
    }

    // Rows for the markup made of one history element: the time in brackets, the nickname in bold,
    // a colon and the message. The nickname is reduced to its words and escaped again, while the
    // message passes with its markup.
    void historyLine_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<QString>("line");
        const QString b = QStringLiteral("<strong class=\"b\">");
        QTest::newRow("nine oh five, local time")
            << QJsonObject{{"ctime", localTime(9, 5)}, {"nickname", "Anna"}, {"message", "hi"}}
            << "[09:05] " + b + "Anna</strong>:hi";
        // The same number given as a JSON string must read as the same time.
        QTest::newRow("time as a text")
            << QJsonObject{{"ctime", QString::number(localTime(23, 59))},
                           {"nickname", "Anna"},
                           {"message", "hi"}}
            << "[23:59] " + b + "Anna</strong>:hi";
        QTest::newRow("message keeps its markup")
            << QJsonObject{{"ctime", localTime(12, 0)},
                           {"nickname", "Ivan"},
                           {"message", "<i>carp</i> &amp; bream"}}
            << "[12:00] " + b + "Ivan</strong>:<i>carp</i> &amp; bream";
        // A nickname sent as markup: its words, in the line's own bold.
        QTest::newRow("nickname with markup") << QJsonObject{{"ctime", localTime(7, 30)},
                                                             {"nickname", "<b>Anna</b>"},
                                                             {"message", "hi"}}
                                              << "[07:30] " + b + "Anna</strong>:hi";
        // The picture tag goes and its text neighbour stays; the bare ampersand comes out as
        // &amp;, because the line is markup itself.
        QTest::newRow("nickname with a picture and an ampersand")
            << QJsonObject{{"ctime", localTime(7, 30)},
                           {"nickname", "<img src=\"http://x/y.png\">Eve & co"},
                           {"message", "hi"}}
            << "[07:30] " + b + "Eve &amp; co</strong>:hi";
        // The entity is decoded with the rest of the nickname and escaped again: &lt;3 becomes <3
        // and then &lt;3, neither a live tag nor a doubled &amp;lt;3.
        QTest::newRow("nickname with a link, a style and entities")
            << QJsonObject{{"ctime", localTime(7, 30)},
                           {"nickname", "<a href=\"http://x\"><span style=\"font-size:90px\">"
                                        "Big</span></a> &lt;3"},
                           {"message", "hi"}}
            << "[07:30] " + b + "Big &lt;3</strong>:hi";
        // There is no tag to strip here, yet the ampersand must still be escaped, and once.
        QTest::newRow("nickname that only looks like markup")
            << QJsonObject{{"ctime", localTime(7, 30)},
                           {"nickname", "Tom & Jerry"},
                           {"message", "hi"}}
            << "[07:30] " + b + "Tom &amp; Jerry</strong>:hi";
        // Without a usable ctime the bracket is left out altogether, rather than showing the time
        // of the epoch.
        QTest::newRow("no time") << QJsonObject{{"nickname", "Anna"}, {"message", "hi"}}
                                 << b + "Anna</strong>:hi";
        QTest::newRow("time that is no time")
            << QJsonObject{{"ctime", "soon"}, {"nickname", "Anna"}, {"message", "hi"}}
            << b + "Anna</strong>:hi";
        // Midnight is a real time and must not be mistaken for a missing one. The absent nickname
        // and message come out as empty texts around the fixed parts.
        QTest::newRow("nothing but a time")
            << QJsonObject{{"ctime", localTime(0, 0)}} << "[00:00] " + b + "</strong>:";
        QTest::newRow("number as a nickname")
            << QJsonObject{{"ctime", localTime(18, 2)}, {"nickname", 42}, {"message", "hi"}}
            << "[18:02] " + b + "42</strong>:hi";
    }
    // Calls the static function directly, so these rows depend on the time zone but not on a chat
    // or its requests.
    void historyLine()
    {
        QFETCH(QJsonObject, element);
        QFETCH(QString, line);
        QCOMPARE(ChatView::historyLine(element), line);
    }

    // Times in the device's zone, from the history's ctime and a pushed line's.
    void timesAreTheDevicesLocalTime_data()
    {
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<QJsonValue>("ctime");
        QTest::addColumn<QString>("shown");
        // The counterpart of localTime(): the moment is fixed in UTC, so the expected text proves
        // the conversion instead of undoing it with the same zone.
        const auto utc = [](int hour, int minute) {
            return QJsonValue(
                QDateTime(QDate(2024, 5, 17), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch());
        };
        // 03:35 UTC plus 5:30 is 09:05. The half hour matters: a conversion by whole hours would
        // get the minutes wrong.
        QTest::newRow("history, morning") << false << utc(3, 35) << "[09:05] Anna:hi";
        // 20:00 plus 5:30 is 25:30, so the clock wraps to 01:30 of the next day.
        QTest::newRow("history, past midnight here") << false << utc(20, 0) << "[01:30] Anna:hi";
        QTest::newRow("pushed, morning") << true << utc(3, 35) << "[09:05] Anna: hi";
        // 12:59 plus 5:30 is 18:29, with the minutes carrying into the hour.
        QTest::newRow("pushed, as a text")
            << true << QJsonValue(QString::number(utc(12, 59).toInteger())) << "[18:29] Anna: hi";
        // A default QJsonValue is null, which must leave the line without a bracket, just as the
        // text "noon" does in the next row.
        QTest::newRow("pushed without a time") << true << QJsonValue() << "Anna: hi";
        QTest::newRow("pushed with no time in it") << true << QJsonValue("noon") << "Anna: hi";
    }
    void timesAreTheDevicesLocalTime()
    {
        QFETCH(bool, pushed);
        QFETCH(QJsonValue, ctime);
        QFETCH(QString, shown);
        if (pushed) {
            makeChatWithHistory(historyOf({}));
            // A pushed line comes ready made, with its own colon and blank; the chat adds just the
            // time. That is why the expected texts of pushed rows have "Anna: hi" and those of the
            // history "Anna:hi".
            chat->showNewMessage(QStringLiteral("<b>Anna</b>: hi"), ChatView::COMMON, ctime);
        } else {
            makeChatWithHistory(historyOf(
                {QJsonObject{{"ctime", ctime}, {"nickname", "Anna"}, {"message", "hi"}}}));
        }
        tap(chat->chatButton());
        // Compared as shown text, without the tags, so both ways into the chat can be held against
        // plain strings.
        QCOMPARE(chat->messageArea()->tfield()->text(), shown);
    }

    // Markup in a nickname or a message loads nothing it names, from the
    // service's own server or any other.
    void markupInTheHistoryFetchesNothing()
    {
        // The pictures and the style sheet are named on the recorder's own address, so an attempt
        // to load one would turn up among its requests.
        const QString base = service->base();
        historyBody = historyOf({
            QJsonObject{{"ctime", localTime(9, 5)},
                        {"nickname", QStringLiteral("<img src=\"%1/nick.png\">Eve").arg(base)},
                        {"message", "hi"}},
            QJsonObject{
                {"ctime", localTime(9, 6)},
                {"nickname", QStringLiteral("<b style=\"background:url(%1/bg.png)\">Ivan</b>"
                                            "<link rel=\"stylesheet\" href=\"%1/nick.css\">")
                                 .arg(base)},
                {"message", QStringLiteral("<img src=\"%1/message.png\">").arg(base)}},
        });
        // Not makeChatWithHistory(), because the spy is needed again below for the second answer.
        makeChat();
        QSignalSpy answered(chat->requests(), &ProxyLayer::finished);
        QVERIFY(answered.wait(10000));
        tap(chat->chatButton());
        // Draws the open panel, so that a load put off until painting would be set off as well.
        stage->render();
        QCOMPARE(chat->messageArea()->tfield()->text(),
                 QStringLiteral("[09:05] Eve:hi\n[09:06] Ivan:"));
        // A line sent after it: by its answer, anything asked before would have come.
        chat->input()->setLabel(QStringLiteral("after"));
        tap(chat->sendButton());
        QVERIFY(answered.wait(10000));
        QStringList paths;
        for (const HttpRecorder::Request& r : service->requests())
            paths << r.path;
        // The whole list is compared in order: the history, then the sent line. A fetch for any of
        // the markup would add a path.
        QCOMPARE(paths, (QStringList{HISTORY_PATH, CHAT_PATH}));
    }

    // Enter in the input sends by the selected tab, as the send button does.
    void enterInTheInputSends_data()
    {
        QTest::addColumn<bool>("toOperator");
        QTest::addColumn<int>("enterKey");
        QTest::addColumn<QString>("path");
        QTest::newRow("common, Enter") << false << int(Qt::Key_Return) << CHAT_PATH;
        QTest::newRow("operator, the keypad's Enter") << true << int(Qt::Key_Enter) << LOG_PATH;
    }
    // Presses the key once with the input empty and once with text, for both tabs and both Enter
    // keys.
    void enterInTheInputSends()
    {
        QFETCH(bool, toOperator);
        QFETCH(int, enterKey);
        QFETCH(QString, path);
        makeChatWithHistory(historyOf({}));
        tap(chat->chatButton());
        if (toOperator)
            tap(chat->operatorTab());
        // Attached after the history was answered, so what it counts is the sending alone.
        QSignalSpy answered(chat->requests(), &ProxyLayer::finished);
        // Nothing goes out for an empty input.
        chat->input()->setFocus(stage.get());
        key(enterKey);
        chat->input()->setLabel(QStringLiteral("Клюёт"));
        key(enterKey);
        QCOMPARE(chat->input()->label(), QString());
        QVERIFY(answered.wait(10000));
        const QList<HttpRecorder::Request> requests = sent();
        // Had the first press, on the empty input, sent anything, that request would stand first
        // here and its msg would not match.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).path, path);
        QCOMPARE(requests.at(0).param(QStringLiteral("msg")), QStringLiteral("Клюёт"));
    }

    // Tab goes from the input through the panel's buttons and round; the one
    // with the focus shows the ring, and Space presses it.
    void tabGoesThroughThePanel()
    {
        makeChatWithHistory(historyOf({}));
        // Tab is given to a real window here, unlike in key(), and keyboard focus needs that
        // window to be active.
        std::unique_ptr<StageView> view(stage->createView());
        view->show();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        tap(chat->chatButton());
        // The expected order of the stops; the checks below speak of them by index, from 0 for the
        // input to 4 for the close button.
        const QList<UIButton*> stops{chat->input(), chat->sendButton(), chat->commonTab(),
                                     chat->operatorTab(), chat->closeButton()};
        // The index of the stop that has the focus, or -1 when none of them has it.
        const auto focused = [&] {
            for (int i = 0; i < stops.size(); ++i)
                if (stage->hasKeyboardFocus(stops[i]))
                    return i;
            return -1;
        };
        QCOMPARE(focused(), -1);
        // Runs one step more than there are stops: with five, step 5 gives 5 % 5 = 0, which checks
        // the way round from the close button to the input.
        for (int step = 0; step <= stops.size(); ++step) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            const int at = step % int(stops.size());
            QCOMPARE(focused(), at);
            // Checks the others as well, so a ring left behind on the previous stop fails.
            for (int i = 0; i < stops.size(); ++i)
                QCOMPARE(bool(stops[i]->focusRing()), i == at);
        }
        // The focus is on the input again, index 0, so going back leads round the end to index 4.
        QTest::keyClick(view.get(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), 4);
        // Space on the operator's tab selects it.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        // From index 4 the four Tabs pass 0, 1 and 2 and end on 3, the operator's tab.
        QCOMPARE(focused(), 3);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QCOMPARE(chat->selectedTab(), ChatView::OPERATOR);
    }

    // The open panel goes away at a press anywhere else on the screen, and
    // that press goes on to what it landed on; not at one on the panel or on a
    // dialog, nor under an alert.
    void aPressBesideThePanelClosesIt_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("closes");
        QTest::newRow("on the screen beside it") << "screen" << true;
        QTest::newRow("on a control beside it") << "control" << true;
        QTest::newRow("on the panel") << "panel" << false;
        QTest::newRow("on a dialog") << "dialog" << false;
        QTest::newRow("under an alert") << "alert" << false;
    }
    void aPressBesideThePanelClosesIt()
    {
        QFETCH(QString, where);
        QFETCH(bool, closes);
        makeChatWithHistory(historyOf({}));
        auto* control = new UIButton(QStringLiteral("btn_blue"), QStringLiteral("lure"));
        control->setPos(500, 400);
        stage->addChild(control);
        QSignalSpy controlTapped(control, &DisplayObject::tapped);
        tap(chat->chatButton());
        QVERIFY(chat->panelOpen());
        // A QPointer turns null if the view is deleted, so the close at the end does not touch a
        // dialog that has gone.
        QPointer<PopUpView> dialog;
        if (where == QLatin1String("dialog")) {
            auto* box = new PopUpContent;
            // Gives the content an area of its own, so that its centre is a spot on the dialog to
            // press.
            auto* face = new Shape;
            face->fillRect(QRectF(0, 0, 200, 100), Qt::white);
            box->addChild(face);
            dialog = PopUpView::show(stage.get(), box);
            QVERIFY(dialog);
        }
        if (where == QLatin1String("alert"))
            Alert::show(QStringLiteral("Something happened"), stage.get(), DialogStyle::FONT);

        // The screen and alert rows press the same free spot, (700, 60); just the alert makes the
        // outcome differ.
        const QPointF at = where == QLatin1String("control") ? centreOf(control)
                           : where == QLatin1String("panel") ? centreOf(chat->messageArea())
                           : where == QLatin1String("dialog")
                               ? centreOf(dialog->content()->displayObject())
                               : QPointF(700, 60);
        stage->tapAt(at);
        QCOMPARE(!chat->panelOpen(), closes);
        // The chat button is off the stage while the panel is open and comes back when it folds.
        QCOMPARE(chat->chatButton()->stage() != nullptr, closes);
        // The press that folds the panel is not swallowed: the control under it still gets its
        // tap, exactly one.
        QCOMPARE(controlTapped.size(), where == QLatin1String("control") ? 1 : 0);
        // Called in every row, including those that showed no alert, and before cleanup() takes
        // the stage away.
        Alert::close();
        if (dialog)
            dialog->close();
    }

    // panelKeptOver lifts the chat's panel above the pop-up; folds says whether the first press,
    // at the place named by press, closes the panel. The second press always lands where the chat
    // button stood.
    void aModalPopUpKeepsThePressesUnderIt_data()
    {
        // Where the second press lands.
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("panelKeptOver");
        QTest::addColumn<bool>("folds");
        // The offer to prolong comes over the open panel.
        QTest::newRow("on the shade where the button was") << "shade" << false << false;
        QTest::newRow("on a part kept over the pop-up") << "part" << false << true;
        // The fishing screen keeps the chat over its entry dialog.
        QTest::newRow("on the shade, the panel kept over the pop-up") << "beside" << true << true;
    }
    // A modal pop-up with an invisible shade over the open panel: a press on the
    // shade where the chat button stood leaves the chat as it is, and however
    // the chat folds, a press on the button's spot does not reach the button
    // under the shade. A chat kept over a pop-up folds at a press on its shade,
    // and its button stays usable over it.
    void aModalPopUpKeepsThePressesUnderIt()
    {
        QFETCH(QString, press);
        QFETCH(bool, panelKeptOver);
        QFETCH(bool, folds);
        makeChatWithHistory(historyOf({}));
        // Taken before the panel opens, because the button leaves the stage then.
        const QPointF buttonAt = centreOf(chat->chatButton());
        QSignalSpy buttonTapped(chat->chatButton(), &DisplayObject::tapped);
        tap(chat->chatButton());
        QVERIFY(chat->panelOpen());
        // The opening tap is the first one counted, so the comparison below starts from 1.
        QCOMPARE(buttonTapped.size(), 1);

        auto* box = new PopUpContent;
        auto* face = new Shape;
        face->fillRect(QRectF(0, 0, 200, 100), Qt::white);
        box->addChild(face);
        QPointer<PopUpView> offer =
            PopUpView::show(stage.get(), box, DialogStyle::modalDialog(DialogStyle::CLEAR_SHADE));
        QVERIFY(offer);
        // Makes sure that the button's spot is outside the dialog's content; otherwise the press
        // would test the dialog and not its shade.
        QVERIFY(!offer->content()->displayObject()->contains(stage->hitTarget(buttonAt)));
        // Added after the pop-up, so it lies over the shade and can be pressed while the pop-up is
        // open.
        auto* part = new UIButton(QStringLiteral("btn_blue"), QStringLiteral("info"));
        part->setPos(20, 20);
        stage->addChild(part);
        QSignalSpy partTapped(part, &DisplayObject::tapped);
        // Gives the panel the pop-up's place in the drawing order, which puts it over the shade.
        // In the other rows it stays beneath.
        if (panelKeptOver)
            stage->setChildIndex(chat->panel(), stage->getChildIndex(offer));

        stage->tapAt(press == QLatin1String("shade")  ? buttonAt
                     : press == QLatin1String("part") ? centreOf(part)
                                                      : QPointF(700, 300));
        QCOMPARE(partTapped.size(), press == QLatin1String("part") ? 1 : 0);
        QCOMPARE(chat->panelOpen(), !folds);
        QVERIFY(offer->isOpen());
        stage->tapAt(buttonAt);
        // A second tap counts when the chat is kept over the pop-up. In the "part" row the panel
        // has folded and the button is back, but under the shade, so the count stays at 1.
        QCOMPARE(buttonTapped.size(), panelKeptOver ? 2 : 1);
        // Kept over the pop-up, the panel folded at the first press and the button opens it again.
        // In the "shade" row it was open throughout; in the "part" row it stays folded.
        QCOMPARE(chat->panelOpen(), panelKeptOver || !folds);
        QVERIFY(offer->isOpen());
        offer->close();
    }

    // Lengths are in QString's UTF-16 units, and the ellipsis counts as one of them. A line over
    // the limit keeps at most max - 1 units, fewer when the cut would split something.
    void bounded_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("kept");
        const int max = ChatView::MAX_LINE_LENGTH;
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("short") << "<b>Anna</b>: hi"
                               << "<b>Anna</b>: hi";
        QTest::newRow("just fits") << QString(max, 'a') << QString(max, 'a');
        // One unit too many costs two: max - 1 letters remain and the ellipsis fills the last
        // place.
        QTest::newRow("too long") << QString(max + 1, 'a') << QString(max - 1, 'a') + ellipsis;
        // A plain cut at max - 1 would leave the four characters "<img" after the letters. An open
        // tag could swallow what follows, so the whole of it goes.
        QTest::newRow("cut inside a tag")
            << QString(max - 5, 'a') + "<img src=x>" << QString(max - 5, 'a') + ellipsis;
        // The plain cut would leave "&am", three characters of the entity, so the cut moves back
        // to before the ampersand.
        QTest::newRow("cut inside an entity")
            << QString(max - 4, 'a') + "&amp;tail" << QString(max - 4, 'a') + ellipsis;
        // Nine units are left after the letters: the finished tag of three and six of the text. A
        // complete tag is no reason to cut earlier, even if it is not closed.
        QTest::newRow("cut after a whole tag") << QString(max - 10, 'a') + "<b>bbbbbbbbbbbbbbb"
                                               << QString(max - 10, 'a') + "<b>bbbbbb" + ellipsis;
        // Each of these characters takes two units and there is room for one, so half a character
        // would remain; it is dropped.
        QTest::newRow("cut inside a surrogate pair")
            << QString(max - 2, 'a') + QString::fromUtf8("😀😀") << QString(max - 2, 'a') + ellipsis;
    }
    void bounded()
    {
        QFETCH(QString, line);
        QFETCH(QString, kept);
        QCOMPARE(ChatView::bounded(line), kept);
    }

    // The marker tells whether a history was accepted: CHAT_MESSAGE after a list of messages, even
    // an empty one, and CHAT_HISTORY when the answer held none.
    void historyAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("logged");
        const QString b = QStringLiteral("[09:05] <strong class=\"b\">");
        const QJsonObject anna{{"ctime", localTime(9, 5)}, {"nickname", "Anna"}, {"message", "1"}};
        const QJsonObject ivan{{"ctime", localTime(9, 5)}, {"nickname", "Ivan"}, {"message", "2"}};
        QTest::newRow("in the order of the list")
            << historyOf({anna, ivan}) << QStringList{b + "Anna</strong>:1", b + "Ivan</strong>:2"}
            << ChatView::CHAT_MESSAGE << false;
        // A number, a text and a null around one good element; they are skipped without spoiling
        // the rest or being logged.
        QTest::newRow("elements that are no objects are left out")
            << historyOf({1, "text", anna, QJsonValue::Null}) << QStringList{b + "Anna</strong>:1"}
            << ChatView::CHAT_MESSAGE << false;
        QTest::newRow("empty history")
            << historyOf({}) << QStringList{} << ChatView::CHAT_MESSAGE << false;
        QTest::newRow("not JSON") << QByteArray("<html>503</html>") << QStringList{}
                                  << ChatView::CHAT_HISTORY << true;
        // Valid JSON, so there is no parser error to log, but without a list it does not count as
        // the history.
        QTest::newRow("no messages") << QByteArray("{\"result\":false,\"message\":\"need_auth\"}")
                                     << QStringList{} << ChatView::CHAT_HISTORY << false;
    }
    void historyAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        QFETCH(QString, marker);
        QFETCH(bool, logged);
        // Set up before the chat is made, so that it catches what is logged while the answer is
        // handled.
        LogCapture log;
        makeChatWithHistory(body);
        QCOMPARE(chat->lines(ChatView::COMMON), lines);
        QCOMPARE(chat->marker(), marker);
        QCOMPARE(log.text().contains(QStringLiteral("ChatView JSON Parser Error ")), logged);
        // The history request is the first the service gets, because nothing has been sent by hand
        // in this test.
        const HttpRecorder::Request& asked = service->requests().at(0);
        QCOMPARE(asked.method, QStringLiteral("GET"));
        QCOMPARE(asked.param(QStringLiteral("limit")), QStringLiteral("10"));
        QCOMPARE(asked.param(QStringLiteral("auth_hash")), QStringLiteral("token-1"));
        // Nothing of it blinks: it is no news.
        QVERIFY(!chat->blinking(chat->chatButton()));
    }

    void aSentLineAnsweredFirstLeavesTheHistoryItsPlace()
    {
        historyBody = historyOf({QJsonObject{{"nickname", "Anna"}, {"message", "old"}}});
        // Long enough for the line sent below, which is answered without delay, to be answered
        // before the history.
        historyDelayMs = 400;
        makeChat();
        QSignalSpy answered(chat->requests(), &ProxyLayer::finished);
        tap(chat->chatButton());
        chat->input()->setLabel(QStringLiteral("quick"));
        tap(chat->sendButton());
        // Waits for both answers, in whichever order they come. The answer to the sent line must
        // not be taken for the history, nor use up its turn.
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 10000);
        QCOMPARE(chat->lines(ChatView::COMMON),
                 QStringList{QStringLiteral("<strong class=\"b\">Anna</strong>:old")});
        QCOMPARE(chat->marker(), ChatView::CHAT_MESSAGE);
        // Shown, below the lines pushed meanwhile.
        chat->showNewMessage(QStringLiteral("new"), ChatView::COMMON);
        // The newest line stands on top. The history element has no ctime, so its line has no
        // bracket.
        QCOMPARE(chat->messageArea()->tfield()->text(), QStringLiteral("new\nAnna:old"));
    }

    void sendsExactlyAsTyped_data()
    {
        QTest::addColumn<bool>("toOperator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("common") << false << "Клюёт!" << CHAT_PATH;
        QTest::newRow("operator") << true << "Леска запуталась" << LOG_PATH;
        // Blanks are not trimmed: three of them are sent, whereas an empty input sends nothing.
        QTest::newRow("blanks are a message") << false << "   " << CHAT_PATH;
        // Unless it is encoded in the request, the & would end the msg parameter and start another
        // one named y.
        QTest::newRow("markup is text") << true << "<b>&amp;</b> ?x=1&y=2" << LOG_PATH;
    }
    void sendsExactlyAsTyped()
    {
        QFETCH(bool, toOperator);
        QFETCH(QString, text);
        QFETCH(QString, path);
        makeChatWithHistory(historyOf({}));
        tap(chat->chatButton());
        if (toOperator)
            tap(chat->operatorTab());
        QSignalSpy answered(chat->requests(), &ProxyLayer::finished);
        chat->input()->setLabel(text);
        tap(chat->sendButton());
        // The input is cleared at once, before the service has answered.
        QCOMPARE(chat->input()->label(), QString());
        QVERIFY(answered.wait(10000));
        const QList<HttpRecorder::Request> requests = sent();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QStringLiteral("POST"));
        QCOMPARE(requests.at(0).path, path);
        QCOMPARE(requests.at(0).param(QStringLiteral("msg")), text);
        QCOMPARE(requests.at(0).param(QStringLiteral("lang")), QStringLiteral("ru"));
        QCOMPARE(requests.at(0).param(QStringLiteral("auth_hash")), QStringLiteral("token-1"));
        // What was sent comes into the area only when the service pushes it.
        QCOMPARE(chat->lines(toOperator ? ChatView::OPERATOR : ChatView::COMMON), QStringList{});
    }

    void keepsTheNewestLinesOfEachChat()
    {
        makeChatWithHistory(historyOf({}));
        // Five lines more than the limit for each chat, pushed in turn, so that a limit counted
        // over both chats together would show.
        for (int i = 1; i <= ChatView::MAX_LINES + 5; ++i) {
            chat->showNewMessage(QStringLiteral("common %1").arg(i), ChatView::COMMON);
            chat->showNewMessage(QStringLiteral("operator %1").arg(i), ChatView::OPERATOR);
        }
        for (const QString& tab : {ChatView::COMMON, ChatView::OPERATOR}) {
            const QStringList lines = chat->lines(tab);
            QCOMPARE(lines.size(), ChatView::MAX_LINES);
            // Newest first: the last number pushed leads, and with 1 to 5 dropped, 6 is the oldest
            // left. The expected text starts with the tab's own value, so the words pushed above
            // have to match those constants.
            QCOMPARE(lines.first(), tab + QStringLiteral(" %1").arg(ChatView::MAX_LINES + 5));
            QCOMPARE(lines.last(), tab + QStringLiteral(" 6"));
        }
        // A line too long for the chat is cut.
        chat->showNewMessage(QString(ChatView::MAX_LINE_LENGTH * 3, 'x'), ChatView::COMMON);
        // The ellipsis is included, so a cut line is exactly as long as the limit.
        QCOMPARE(chat->lines(ChatView::COMMON).first().size(), ChatView::MAX_LINE_LENGTH);
    }

    void emptyLinesAndUnknownChatsChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tab");
        QTest::newRow("empty common") << "" << ChatView::COMMON;
        QTest::newRow("empty operator") << "" << ChatView::OPERATOR;
        QTest::newRow("no such chat") << "hi"
                                      << "private";
    }
    // Checks both chats in each row, so a line for an unknown chat may not land in either, and the
    // button must not blink for nothing.
    void emptyLinesAndUnknownChatsChangeNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, tab);
        makeChatWithHistory(historyOf({}));
        chat->showNewMessage(text, tab);
        QVERIFY(chat->lines(ChatView::COMMON).isEmpty());
        QVERIFY(chat->lines(ChatView::OPERATOR).isEmpty());
        QVERIFY(!chat->blinking(chat->chatButton()));
    }

    void buttonAndPanelStandWhereTheyShould_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("startX");
        QTest::newRow("800x480") << QSize(800, 480) << 1.0 << 80;
        QTest::newRow("960x540") << QSize(960, 540) << 1.125 << 120;
    }
    void buttonAndPanelStandWhereTheyShould()
    {
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        QFETCH(int, startX);
        // Set before the stage and the chat are made. init() puts the usual values back for the
        // next test.
        AppConfig::appWidth = screen.width();
        AppConfig::appHeight = screen.height();
        AppConfig::scaleFactor = scale;
        AppConfig::startX = unsigned(startX);
        // Replaces the stage from init(); this is possible because no chat stands on it yet.
        stage = std::make_unique<Stage>(screen.width(), screen.height());
        makeChatWithHistory(historyOf({}));
        const QRectF button = chat->chatButton()->mapRectToScene(
            QRectF(0, 0, chat->chatButton()->width(), chat->chatButton()->height()));
        // QCOMPARE compares doubles with a tolerance, so such products need not agree to the last
        // bit. At scale 1 the width is 55.8, the left edge 80 + 30 = 110 and the bottom 480 - 40 =
        // 440; at 1.125 they are 62.775, 153.75 and 495.
        QCOMPARE(button.width(), 62 * 0.9 * scale);
        QCOMPARE(button.left(), startX + 30 * scale);
        QCOMPARE(button.bottom(), screen.height() - 40 * scale);
        const QRectF caption =
            chat->chatCaption()->mapRectToScene(chat->chatCaption()->localBounds());
        QVERIFY(caption.top() >= button.bottom());
        QCOMPARE(caption.center().x(), button.center().x());
        QCOMPARE(chat->chatCaption()->text(), QStringLiteral("чат"));

        tap(chat->chatButton());
        // The button sits in a parent of its own, and it is that parent which is taken off while
        // the panel is open.
        QVERIFY(!chat->chatButton()->parentObject()->parentObject());
        const QRectF panel = chat->panel()->mapRectToScene(chat->panel()->localBounds());
        // 80 + 22 = 102 on the small screen and 120 + 24.75 = 144.75 on the large one.
        QCOMPARE(panel.left(), startX + 22 * scale);
        QCOMPARE(panel.bottom(), double(screen.height()));
        QCOMPARE(chat->panel()->scaleX(), 0.9 * scale);
        // These sizes are in the panel's own units, before its scale, so they are the same for
        // both screens.
        QCOMPARE(chat->messageArea()->width(), 314.0);
        QCOMPARE(chat->messageArea()->height(), 164.0);
        QCOMPARE(chat->input()->width(), 218.0);
        QCOMPARE(chat->input()->height(), 30.0);
        QCOMPARE(chat->sendButton()->width(), 100.0);
        QCOMPARE(chat->sendButton()->label(), QStringLiteral("Отправить"));
        QCOMPARE(chat->areaHeightLimit(), 154.0);
        // The area takes no taps and its text cannot be selected.
        QVERIFY(!chat->messageArea()->mouseEnabled());
        QVERIFY(!chat->messageArea()->tfield()->selectable());
        // Everything in the panel is inside its background.
        for (const DisplayObject* part : {static_cast<const DisplayObject*>(chat->commonTab()),
                                          static_cast<const DisplayObject*>(chat->operatorTab()),
                                          static_cast<const DisplayObject*>(chat->closeButton()),
                                          static_cast<const DisplayObject*>(chat->messageArea()),
                                          static_cast<const DisplayObject*>(chat->input()),
                                          static_cast<const DisplayObject*>(chat->sendButton())})
            QVERIFY(panel.contains(part->mapRectToScene(part->localBounds())));
    }

    void destroyTakesItAllAway()
    {
        // The history is not waited for, so the chat is destroyed with its request possibly still
        // open.
        makeChat();
        tap(chat->chatButton());
        // A line for the tab that is not selected, so that something is blinking when the chat is
        // destroyed.
        chat->showNewMessage(QStringLiteral("hi"), ChatView::OPERATOR);
        QVERIFY(chat->blinking(chat->operatorTab()));
        const int before = stage->numChildren();
        chat->destroy();
        // With the panel open, exactly one child of the stage belongs to the chat, and nothing
        // else may go with it.
        QCOMPARE(stage->numChildren(), before - 1);
        QVERIFY(!chat->displayObject());
        // Nothing it heard of afterwards reaches it; a second destroy is harmless.
        chat->showNewMessage(QStringLiteral("late"), ChatView::COMMON);
        // destroy() leaves the ChatView object itself in place, so it can still be called; it just
        // keeps no more lines.
        QVERIFY(chat->lines(ChatView::COMMON).isEmpty());
        chat->destroy();
        QVERIFY(!chat->requests());
    }
};

// Supplies main() with the application object that the stage and its view need. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_chatview)
#include "tst_chatview.moc"
