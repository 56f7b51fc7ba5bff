/*
 * Drives the chat of a running client end to end: one set of local peers serves the whole class,
 * while a session is begun before a test and the client closed after it. A line reaches the screen
 * by one of two routes. Written before enterGame it comes with the history, written later it comes
 * as a push, and the tests rely on that order. Helpers reach the chat through game(), so enterGame
 * goes first, then servicePeriod where an operator channel is needed, then openPanel before tabs
 * or input are used. Answers arrive asynchronously, so results are mostly polled with a timeout.
 */
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/GameState.h"
#include "app/view/ChatView.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/pusher/PusherChannel.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/text/UITextArea.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "FishingSession.h"
#include "HttpRecorder.h"
#include "PondDeployment.h"
#include "ReviewScreens.h"
#include "StagePoints.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds the smallest payload a push can carry: the text alone, with no time and no nickname.
// "bare" becomes {"msg":"bare"}. It is meant for triggering the realtime service directly, past
// the pond.
QString pushData(const QString& line)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("msg"), line}}).toJson(QJsonDocument::Compact));
}

} // namespace

// The chat on the fishing screen against the pond, soketi and nginx-rtmp: the
// history the service keeps, lines pushed on the common and the operator
// channels, lines sent by tab, the blinking, the scroll bar, and markup from
// peers that names pictures elsewhere.
class tst_chat : public QObject, public ClientFixture
{
    Q_OBJECT

    PondDeployment peers;
    // A shorthand bound to a member of peers, so it has to stay declared after it: members are
    // initialised in the order of declaration.
    PondProcess& pond = peers.pond;

    // Null until the fishing screen is the current one. The helpers below use the result
    // unchecked, so they may be called only after enterGame has succeeded.
    ChatView* chat() const { return game() ? game()->chat() : nullptr; }
    // What the message area shows, a line of the chat a paragraph, each
    // without the time before it.
    QStringList shown() const
    {
        // Anchored at the start of the line, so a bracketed time inside the words themselves
        // survives: "[12:34] Ivan:first" becomes "Ivan:first". A line that came without a time is
        // left as it is.
        static const QRegularExpression time(QStringLiteral("^\\[\\d\\d:\\d\\d\\] "));
        QStringList lines = shownWithTimes();
        for (QString& line : lines)
            line.remove(time);
        return lines;
    }
    // Blank paragraphs are skipped, so an empty area gives an empty list and not one empty line.
    // Callers that poll use value(0), which yields an empty string while nothing has come yet.
    QStringList shownWithTimes() const
    {
        return chat()->messageArea()->tfield()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A channel the client has not asked for yet is absent from the map, and value() then gives
    // null. That reads as "not subscribed", so this can be polled from the moment the screen
    // exists.
    bool subscribed(const QString& channel) const
    {
        PusherChannel* c = game()->pusher()->channels().value(channel);
        return c && c->isSubscribed();
    }

    // The fishing screen, its chat made and its history handled, the common
    // chat's channel listened to.
    void enterGame(const QSize& size = QSize(800, 480))
    {
        // The steps build on each other: the chat exists once the screen is built, and its marker
        // can be read only when it exists. Waiting for the history as well as for the subscription
        // gives the tests a fixed number of lines to count from.
        root = FishingSession::openScreen(size);
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        QVERIFY(chat());
        QTRY_COMPARE_WITH_TIMEOUT(chat()->marker(), ChatView::CHAT_MESSAGE, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(QStringLiteral("fishing")), 10000);
    }

    // The service starts a period for the user on rod 1; the screen fishes and
    // listens to the period's operator channel.
    QString servicePeriod()
    {
        // The guid in the service's answer identifies the period and is also the name of its
        // operator channel, which is why it serves both for the subscription check and, in some
        // tests, as the address of an operator's line.
        const QJsonObject started =
            pond.admin(QStringLiteral("/admin/period/start"), {{"rod", "1"}, {"login", "demo"}});
        const QString guid = started.value("guid").toString();
        // Qt's verifying macros leave a function with a plain return, which one returning a string
        // cannot use. A timeout is therefore reported as an empty guid, and the callers check for
        // it.
        if (!QTest::qWaitFor([&] { return game()->fishing() && subscribed(guid); }, 10000))
            return {};
        return guid;
    }

    // A line of the common chat, as the pond's operator writes it.
    void poolLine(const QString& nickname, const QString& text, bool markup = false)
    {
        // The markup parameter is added only on request; an ordinary line is sent without it
        // rather than with a zero.
        QList<QPair<QString, QString>> params{{"msg", text}, {"nickname", nickname}};
        if (markup)
            params.append(qMakePair(QStringLiteral("markup"), QStringLiteral("1")));
        QVERIFY(ServiceAnswer::succeeded(pond.admin(QStringLiteral("/admin/chat"), params)));
    }

    // The panel is expected to be open as soon as the tap returns, so there is no polling here.
    void openPanel()
    {
        tap(chat()->chatButton());
        QVERIFY(chat()->panelOpen());
    }

    // Types through the scene as a keyboard would. The key code is 0 and the character travels in
    // the event's text, so Cyrillic needs no key mapping. Focus is set first because a scene hands
    // key events to its focused item. sendEvent delivers at once, so the label can be compared
    // straight away; the input must be empty beforehand, since the whole label is compared.
    void type(const QString& text)
    {
        chat()->input()->setFocus(stage());
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(stage()->scene(), &press);
        }
        QCOMPARE(chat()->input()->label(), text);
    }

    // Asks the service itself and not the client, so a test can tell what was stored from what is
    // drawn. A timeout or an unreadable answer gives an empty array, which then fails the caller's
    // size check.
    QJsonArray history() const
    {
        QJsonArray out;
        QNetworkAccessManager net;
        QUrl url(AppConfig::CHATHISTORY_URL() + QStringLiteral("?limit=100&auth_hash=") +
                 AppConfig::HASH_KEY);
        std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(url)));
        // Attached after the request is sent, yet nothing is missed: a network reply finishes from
        // the event loop, which runs again only inside wait().
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        if (done.wait(10000))
            out = QJsonDocument::fromJson(reply->readAll())
                      .object()
                      .value(QStringLiteral("messages"))
                      .toArray();
        return out;
    }

    // The pond lists orders of several kinds together; the ones of kind "log" are what the client
    // sent from the operator's tab.
    QJsonArray operatorLines() const
    {
        QJsonArray out;
        for (const QJsonValue& o :
             pond.admin(QStringLiteral("/admin/orders")).value(QStringLiteral("orders")).toArray())
            if (o.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("log"))
                out.append(o);
        return out;
    }

    // Drags the thumb so that its top goes to `top` of the bar (in the bar's units).
    void dragThumb(double top)
    {
        // The press lands on the thumb's centre, so the pointer has to end half a thumb below the
        // wanted top: with a thumb 50 high, a top of 75 means the pointer goes to 100. The target
        // is computed in the bar's units and then mapped to the scene. A top outside the bar is
        // allowed and shows how the thumb is held at the ends.
        UIButton* thumb = chat()->scrollThumb();
        const QPointF from = centreOf(thumb);
        const QPointF to =
            chat()->scrollBar()->mapToScene(QPointF(thumb->x() + 1, top + thumb->height() / 2));
        stage()->pointerPress(from);
        stage()->pointerMove((from + to) / 2);
        stage()->pointerMove(to);
        stage()->pointerRelease(to);
    }

private Q_SLOTS:
    // Runs once for the whole class. When it fails, Qt Test skips the test functions, so none of
    // them runs against peers that are not up.
    void initTestCase() { QVERIFY2(peers.start(), qPrintable(peers.errorString())); }

    // Runs before each test function and each data row. The tests count lines from zero, so none
    // may be left over from an earlier one.
    void init() { QVERIFY(FishingSession::begin(peers, QStringLiteral("demo"))); }
    // Qt Test calls this after a failed test too, so a client left halfway does not reach the next
    // one.
    void cleanup() { closeClient(); }

    // Three lines are written before the screen opens and so arrive as history; the later ones
    // arrive as pushes. Both are kept newest first, at index 0.
    void historyInItsOrderAndPushedLinesAbove()
    {
        poolLine(QStringLiteral("Ivan"), QStringLiteral("first"));
        poolLine(QStringLiteral("Petr"), QStringLiteral("second"));
        poolLine(QStringLiteral("Olga"), QStringLiteral("third"));
        enterGame();
        const QStringList lines = chat()->lines(ChatView::COMMON);
        QCOMPARE(lines.size(), 3);
        // lines() holds the markup of a line, unlike shown(), which holds the plain text. The
        // pattern pins the whole form: the time outside the bold, the nickname inside it, the
        // words after the colon.
        const QRegularExpression line(
            QStringLiteral("^\\[\\d\\d:\\d\\d\\] <strong class=\"b\">Olga</strong>:third$"));
        QVERIFY2(line.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("Petr</strong>:second")));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("Ivan</strong>:first")));
        // Lines from the history do not count as news; only a pushed line sets the button
        // blinking.
        QVERIFY(!chat()->blinking(chat()->chatButton()));

        // Before the panel was ever opened: the button blinks.
        poolLine(QStringLiteral("Anna"), QStringLiteral("fourth"));
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::COMMON).size(), 4, 10000);
        QVERIFY(chat()->blinking(chat()->chatButton()));
        QTRY_COMPARE_WITH_TIMEOUT(chat()->chatButton()->alpha(), 0.0, 5000);

        openPanel();
        QVERIFY(!chat()->blinking(chat()->chatButton()));
        // Blinking takes the alpha down to 0, so stopping it has to restore full alpha, or the
        // button could be left invisible.
        QCOMPARE(chat()->chatButton()->alpha(), 1.0);
        QCOMPARE(chat()->selectedTab(), ChatView::COMMON);
        QCOMPARE(chat()->commonTab()->color(), ChatView::activeColor);
        QCOMPARE(chat()->operatorTab()->color(), ChatView::passiveColor);
        QCOMPARE(chat()->commonTab()->label(), QStringLiteral("ОБЩИЙ ЧАТ"));
        QCOMPARE(chat()->operatorTab()->label(), QStringLiteral("ОПЕРАТОР"));
        const QStringList area = shown();
        QCOMPARE(area.size(), 4);
        // The two routes differ in form: a pushed line has a space after the colon ("Anna:
        // fourth"), one from the history has none ("Olga:third").
        QCOMPARE(area.at(0), QStringLiteral("Anna: fourth"));
        QCOMPARE(area.at(1), QStringLiteral("Olga:third"));
        QCOMPARE(area.at(3), QStringLiteral("Ivan:first"));

        // Closed and opened again: as it was left, a line for its tab in it and
        // nothing blinking.
        tap(chat()->closeButton());
        QVERIFY(!chat()->panelOpen());
        // Closing the panel leaves the chat itself on the stage, so it goes on taking lines and
        // its button can be tapped again.
        QCOMPARE(chat()->displayObject()->parentObject(), stage());
        poolLine(QStringLiteral("Ivan"), QStringLiteral("fifth"));
        // The text is waited for first. Checked earlier, "not blinking" would hold merely because
        // the line had not arrived.
        QTRY_COMPARE_WITH_TIMEOUT(shown().value(0), QStringLiteral("Ivan: fifth"), 10000);
        QVERIFY(!chat()->blinking(chat()->chatButton()));
        openPanel();
        QCOMPARE(shown().size(), 5);
    }

    // Follows one unseen line per channel through the three things that can blink: the chat button
    // and the two tab titles. Looking at a tab clears its own title, and a line for the other tab
    // leaves the text on view alone.
    void otherTabBlinksAndEachTabKeepsItsText()
    {
        poolLine(QStringLiteral("Ivan"), QStringLiteral("hello"));
        enterGame();
        const QString guid = servicePeriod();
        QVERIFY(!guid.isEmpty());
        // An operator line before the panel was ever opened.
        QVERIFY(ServiceAnswer::succeeded(pond.admin(QStringLiteral("/admin/operator"),
                                                    {{"rod", "1"}, {"msg", "Your line is free"}})));
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::OPERATOR).size(), 1, 10000);
        QVERIFY(chat()->blinking(chat()->chatButton()));

        // Opening shows the common chat; the operator's unseen line keeps its
        // title blinking.
        openPanel();
        QCOMPARE(chat()->selectedTab(), ChatView::COMMON);
        QVERIFY(!chat()->blinking(chat()->chatButton()));
        QVERIFY(chat()->blinking(chat()->operatorTab()));
        // Kept for the comparison after both tabs have been visited: the common tab must then show
        // the new line above exactly this one.
        const QStringList common = shown();
        QCOMPARE(common.size(), 1);

        tap(chat()->operatorTab());
        QCOMPARE(chat()->selectedTab(), ChatView::OPERATOR);
        QVERIFY(!chat()->blinking(chat()->operatorTab()));
        QCOMPARE(chat()->operatorTab()->alpha(), 1.0);
        QCOMPARE(chat()->operatorTab()->color(), ChatView::activeColor);
        QCOMPARE(chat()->commonTab()->color(), ChatView::passiveColor);
        QCOMPARE(shown(), QStringList{QStringLiteral("Оператор: Your line is free")});

        // A common line while the operator tab is shown: its title blinks, and
        // the button, hidden under the open panel, too.
        poolLine(QStringLiteral("Petr"), QStringLiteral("bites?"));
        QTRY_VERIFY_WITH_TIMEOUT(chat()->blinking(chat()->commonTab()), 10000);
        QVERIFY(chat()->blinking(chat()->chatButton()));
        // Still the operator's single line: the common one went to its own tab and not into the
        // text on view.
        QCOMPARE(shown().size(), 1);

        tap(chat()->commonTab());
        QVERIFY(!chat()->blinking(chat()->commonTab()));
        // With both tabs seen nothing is left to announce, so choosing the tab also stops the
        // button hidden under the panel.
        QVERIFY(!chat()->blinking(chat()->chatButton()));
        QCOMPARE(shown(), QStringList({QStringLiteral("Petr: bites?"), common.at(0)}));
        tap(chat()->operatorTab());
        QCOMPARE(shown(), QStringList{QStringLiteral("Оператор: Your line is free")});
        // Tapping the tab on view changes nothing.
        tap(chat()->operatorTab());
        QCOMPARE(chat()->selectedTab(), ChatView::OPERATOR);
    }

    void sendingGoesByTheSelectedTab()
    {
        enterGame();
        const QString guid = servicePeriod();
        QVERIFY(!guid.isEmpty());
        openPanel();
        // Counts finished calls of the chat's requests across both tabs. The count is cumulative,
        // so the three sends below bring it to 1, 2 and 3.
        QSignalSpy answered(chat()->requests(), &ProxyLayer::finished);

        // Nothing goes out for an empty input.
        tap(chat()->sendButton());
        type(QStringLiteral("Клюёт на <кукурузу>"));
        tap(chat()->sendButton());
        // The input is emptied by the tap itself, before the service has answered.
        QCOMPARE(chat()->input()->label(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
        // The chat call: one line for everyone, and it comes back by push.
        QCOMPARE(history().size(), 1);
        // The service stores the angle brackets escaped, and the area shows them as typed: "&lt;"
        // in the history is "<" on the screen.
        QCOMPARE(history().at(0).toObject().value("message").toString(),
                 QStringLiteral("Клюёт на &lt;кукурузу&gt;"));
        QVERIFY(operatorLines().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(shown().value(0), QStringLiteral("Demo: Клюёт на <кукурузу>"),
                                  10000);

        // The log call on the operator's tab: the operator has it, nobody else.
        tap(chat()->operatorTab());
        type(QStringLiteral("Леска запуталась"));
        tap(chat()->sendButton());
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 10000);
        const QJsonArray logged = operatorLines();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.at(0).toObject().value("detail").toString(),
                 QStringLiteral("Леска запуталась"));
        QCOMPARE(logged.at(0).toObject().value("rod").toInt(), 1);
        // Unchanged by the operator's message. The two stores are counted after each send, so a
        // message that went to both would show here.
        QCOMPARE(history().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(shown().value(0), QStringLiteral("Demo: Леска запуталась"),
                                  10000);

        // Back on the common tab it is the chat call again, never both.
        tap(chat()->commonTab());
        type(QStringLiteral("ещё"));
        tap(chat()->sendButton());
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 3, 10000);
        QCOMPARE(history().size(), 2);
        QCOMPARE(operatorLines().size(), 1);
    }

    // Lines are pushed one at a time until the scroll bar appears, which pins the moment it is
    // made. After that the thumb's size and the link between its place and the first visible line
    // are checked.
    void scrollBarComesWithTheFirstLineThatOverflows()
    {
        enterGame();
        openPanel();
        QVERIFY(!chat()->scrollBar());
        int pushed = 0;
        while (!chat()->scrollBar()) {
            // Bounds the loop, so a content height that never grows ends in a failure with a
            // message and not in an endless run.
            QVERIFY2(pushed < 40, "the content never grew taller than the area");
            // Until this line, the content fitted.
            QVERIFY(chat()->contentHeight() <= chat()->areaHeightLimit());
            poolLine(QStringLiteral("Ivan"), QStringLiteral("line %1").arg(++pushed));
            // Each line has to arrive before the loop looks again; otherwise the bar and the
            // content height would be judged for fewer lines than were sent.
            QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::COMMON).size(), pushed, 10000);
        }
        QVERIFY(chat()->contentHeight() > chat()->areaHeightLimit());
        QVERIFY(pushed > 3);
        UITextArea* area = chat()->messageArea();
        QCOMPARE(chat()->scrollBar()->y(), area->y());
        QVERIFY(chat()->scrollBar()->x() > area->x() + area->width());
        const double bar = area->height();
        // The thumb is to the bar as the visible height is to the content. With a limit of 100,
        // content of 125 and a bar of 200, the thumb is 100 / 125 * 200 = 160 high.
        QCOMPARE(chat()->scrollThumb()->height(),
                 chat()->areaHeightLimit() / chat()->contentHeight() * bar);
        QCOMPARE(chat()->scrollThumb()->y(), 0.0);

        // Longer content, a shorter thumb, in the same ratio.
        for (int i = 0; i < 8; ++i)
            poolLine(QStringLiteral("Petr"), QStringLiteral("more %1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::COMMON).size(), pushed + 8, 10000);
        // Read again because the added lines have shortened the thumb. From here on, bar - thumb
        // is the distance its top can travel.
        const double thumb = chat()->scrollThumb()->height();
        QCOMPARE(thumb, chat()->areaHeightLimit() / chat()->contentHeight() * bar);

        // Dragged to the bottom: the last lines; to the top: the first.
        UILabel* text = area->tfield();
        // Asks for a top at the very end of the bar, a whole thumb too far, so the thumb must stop
        // at bar - thumb.
        dragThumb(bar);
        QCOMPARE(chat()->scrollThumb()->y(), bar - thumb);
        QCOMPARE(text->scrollV(), text->maxScrollV());
        QCOMPARE(text->bottomScrollV(), text->numLines());
        QVERIFY(chat()->scrollThumb()->mouseEnabled());
        // A target above the bar stops at 0. scrollV counts lines from 1, so the top of the text
        // is 1 and not 0.
        dragThumb(-50);
        QCOMPARE(chat()->scrollThumb()->y(), 0.0);
        QCOMPARE(text->scrollV(), 1);
        // Halfway: the line at half the content's height comes first.
        dragThumb((bar - thumb) / 2);
        // Taken from where the thumb really stopped and not assumed to be 0.5, so the expected
        // line below follows from the same position the chat sees.
        const double ratio = chat()->scrollThumb()->y() / (bar - thumb);
        QVERIFY(ratio > 0.4 && ratio < 0.6);
        const double step = text->TextField::lineHeight(0);
        QCOMPARE(text->scrollV(), std::clamp(int(int(chat()->contentHeight() * ratio) / step), 1,
                                             text->maxScrollV()));
        QVERIFY(text->scrollV() > 1 && text->scrollV() < text->maxScrollV());

        // The bar stays, the area shows the newest line again when one comes.
        poolLine(QStringLiteral("Olga"), QStringLiteral("newest"));
        QTRY_COMPARE_WITH_TIMEOUT(shown().value(0), QStringLiteral("Olga: newest"), 10000);
        QCOMPARE(text->scrollV(), 1);
        QCOMPARE(chat()->scrollThumb()->y(), 0.0);
    }

    // A nickname the service sends as markup shows as its words, in the
    // line's bold; nothing it names is fetched.
    void aNicknameIsAName()
    {
        // Its address goes into a nickname as a picture's source, so an attempt to load that
        // picture would be recorded here.
        HttpRecorder pictures;
        const QString picture = pictures.base() + QStringLiteral("/nick.png");
        poolLine(QStringLiteral("<b>Anna</b>"), QStringLiteral("hi"));
        poolLine(QStringLiteral("<img src=\"%1\">Eve").arg(picture), QStringLiteral("hello"));
        enterGame();
        openPanel();
        QCOMPARE(shown(), (QStringList{QStringLiteral("Eve:hello"), QStringLiteral("Anna:hi")}));
        QVERIFY(chat()
                    ->lines(ChatView::COMMON)
                    .at(1)
                    .endsWith(QStringLiteral("<strong class=\"b\">Anna</strong>:hi")));
        // Drawing is forced before the check, so that a picture loaded only when painted would
        // have been asked for by then.
        stage()->render();
        QVERIFY(pictures.requests().isEmpty());
    }

    // Each line shows the time the service gives it, in the device's time:
    // the history's and the pushed lines' on both channels.
    void eachLineShowsItsTime()
    {
        poolLine(QStringLiteral("Ivan"), QStringLiteral("old"));
        // The time the service itself stored, in seconds, read before the screen opens; the
        // history line is compared with it exactly.
        const qint64 said = history().at(0).toObject().value(QStringLiteral("ctime")).toInteger();
        enterGame();
        const QString guid = servicePeriod();
        QVERIFY(!guid.isEmpty());
        // The minute may turn while the lines travel, so the clock is read on both sides of the
        // pushes and either reading is accepted: a line sent at 12:59 may carry [12:59] or
        // [13:00].
        const QDateTime before = QDateTime::currentDateTime();
        poolLine(QStringLiteral("Petr"), QStringLiteral("new"));
        QVERIFY(ServiceAnswer::succeeded(
            pond.admin(QStringLiteral("/admin/operator"), {{"guid", guid}, {"msg", "here"}})));
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::COMMON).size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::OPERATOR).size(), 1, 10000);
        const QDateTime after = QDateTime::currentDateTime();
        const auto stamp = [](const QDateTime& t) {
            return QLatin1Char('[') + t.toString(QStringLiteral("HH:mm")) + QLatin1Char(']');
        };
        const QStringList now{stamp(before), stamp(after)};
        openPanel();
        const QStringList common = shownWithTimes();
        QCOMPARE(common.size(), 2);
        // The first word of the line is its bracketed time.
        QVERIFY2(now.contains(common.at(0).section(QLatin1Char(' '), 0, 0)),
                 qPrintable(common.at(0)));
        QCOMPARE(common.at(1),
                 stamp(QDateTime::fromSecsSinceEpoch(said)) + QStringLiteral(" Ivan:old"));
        tap(chat()->operatorTab());
        const QStringList operatorLines = shownWithTimes();
        QCOMPARE(operatorLines.size(), 1);
        QVERIFY2(now.contains(operatorLines.at(0).section(QLatin1Char(' '), 0, 0)),
                 qPrintable(operatorLines.at(0)));
        // A line pushed without a time shows as it came.
        QCOMPARE(
            peers.soketi.trigger(guid, ProxyPusher::PUSHER_MSG, pushData(QStringLiteral("bare"))),
            200);
        QTRY_COMPARE_WITH_TIMEOUT(shownWithTimes().value(0), QStringLiteral("bare"), 10000);
    }

    // The operator is named in the client's language, whatever the operator's
    // page sends.
    void theOperatorIsNamedInTheClientsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::newRow("Russian") << "ru" << QString::fromUtf8("Оператор");
        QTest::newRow("English") << "en"
                                 << "Operator";
    }
    void theOperatorIsNamedInTheClientsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, name);
        enterGame();
        // Set after the screen is open, because initConfig writes the system's language into the
        // same field and would replace the row's value.
        AppConfig::lang = lang;
        const QString guid = servicePeriod();
        QVERIFY(!guid.isEmpty());
        // A call of the client's, in its language.
        openPanel();
        tap(chat()->operatorTab());
        QSignalSpy answered(chat()->requests(), &ProxyLayer::finished);
        type(QStringLiteral("hello"));
        tap(chat()->sendButton());
        // The operator's line is sent only once this call has finished, so the service has already
        // heard from the client in its new language.
        QVERIFY(answered.wait(10000));
        QVERIFY(ServiceAnswer::succeeded(
            pond.admin(QStringLiteral("/admin/operator"), {{"guid", guid}, {"msg", "hi"}})));
        QTRY_COMPARE_WITH_TIMEOUT(shown().value(0), name + QStringLiteral(": hi"), 10000);
    }

    // Each line names an address in another way: a picture, a style sheet, a table's background, a
    // CSS background, and a link with a script. They are drawn on both tabs while a recorder
    // listens at that address.
    void markupFromPeersFetchesNothing()
    {
        HttpRecorder pictures;
        const QString base = pictures.base();
        // The service's own markup in the history, and lines pushed straight
        // through the realtime service on both channels.
        const QStringList lines{
            QStringLiteral("<img src=\"%1/history.png\"> look").arg(base),
            QStringLiteral("<link rel=\"stylesheet\" href=\"%1/style.css\">styled").arg(base),
            QStringLiteral("<table background=\"%1/table.png\"><tr><td>cell</td></tr></table>")
                .arg(base),
            QStringLiteral("<p style=\"background-image: url(%1/css.png)\">css</p>").arg(base),
            QStringLiteral("<a href=\"%1/link\">link</a><script>fetch('%1/script')</script>")
                .arg(base),
        };
        // This line also goes through the pond before the screen opens, so the history route is
        // covered as well. The common tab therefore ends with 1 + 5 = 6 lines and the operator's
        // with 5.
        poolLine(QStringLiteral("Ivan"), lines.at(0), true);
        enterGame();
        const QString guid = servicePeriod();
        QVERIFY(!guid.isEmpty());
        for (const QString& line : lines) {
            QCOMPARE(peers.soketi.trigger(QStringLiteral("fishing"), ProxyPusher::PUSHER_MSG,
                                          pushData(line)),
                     200);
            QCOMPARE(peers.soketi.trigger(guid, ProxyPusher::PUSHER_MSG, pushData(line)), 200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::COMMON).size(), 1 + lines.size(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::OPERATOR).size(), lines.size(), 10000);
        // Drawn on both tabs.
        openPanel();
        stage()->render();
        tap(chat()->operatorTab());
        stage()->render();
        // The words inside the markup still show; the lines are not simply dropped.
        QVERIFY(shown().contains(QStringLiteral("cell")));

        // A request of our own, to be sure that none came before it.
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> sentinel(
            net.get(QNetworkRequest(QUrl(base + QStringLiteral("/sentinel")))));
        QSignalSpy done(sentinel.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        // One request, and it is the sentinel. This also proves that the recorder was listening,
        // which an empty list alone would not.
        QCOMPARE(pictures.requests().size(), 1);
        QCOMPARE(pictures.requests().at(0).path, QStringLiteral("/sentinel"));
    }

    void chatStaysInUseAboveTheEntryDialog()
    {
        enterGame();
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 10000);
        PopUpView* shown = PopUpView::openPopUp();
        QVERIFY(shown);
        // Children of the stage are drawn in index order, so a higher index means lying above the
        // dialog.
        QVERIFY(stage()->getChildIndex(chat()->displayObject()) > stage()->getChildIndex(shown));
        openPanel();
        QVERIFY(stage()->getChildIndex(chat()->panel()) > stage()->getChildIndex(shown));
        // The user info panel stays clear of it.
        const QRectF info = game()->infoPanel()->displayObject()->mapRectToScene(
            game()->infoPanel()->displayObject()->localBounds());
        const QRectF panel = chat()->panel()->mapRectToScene(chat()->panel()->localBounds());
        QVERIFY(!info.intersects(panel));
        // Half a unit is allowed for fractions left by scaling.
        QVERIFY(panel.bottom() <= stage()->stageHeight() + 0.5);

        // A period begins with the panel open: the controls come, the panel
        // stays above them.
        QVERIFY(!servicePeriod().isEmpty());
        QVERIFY(game()->arrows());
        const int panelAt = stage()->getChildIndex(chat()->panel());
        // The last index of the stage, so nothing lies above the panel, the newly made controls
        // included.
        QCOMPARE(panelAt, stage()->numChildren() - 1);
        tap(chat()->closeButton());
        QVERIFY(!chat()->panelOpen());
    }

    void screens_data() { ReviewScreens::sizes(); }
    // The open panel on both tabs with a long history, with the entry dialog
    // and while fishing.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        const QStringList talk{
            QStringLiteral("Доброе утро! Кто сегодня на пруду?"),
            QStringLiteral("Я на третьей удочке, пока тихо"),
            QStringLiteral("На кукурузу лучше берёт, проверено"),
            QStringLiteral("Карп на 2 кг!"),
            QStringLiteral("Поздравляю!"),
            QStringLiteral("Какая глубина у второй?"),
            QStringLiteral("Около полутора метров"),
            QStringLiteral("Спасибо, попробую мотыля"),
            QStringLiteral("У кого-нибудь клюёт на тесто?"),
            QStringLiteral("Вечером обычно лучше, после шести"),
        };
        const QStringList names{QStringLiteral("Ivan"), QStringLiteral("rybak_petr"),
                                QStringLiteral("Olga"), QStringLiteral("Angler")};
        // Ten lines share four names in turn: the fifth, at i = 4, is Ivan's again. They are
        // written before the screen opens and so come as history.
        for (int i = 0; i < talk.size(); ++i)
            poolLine(names.at(i % names.size()), talk.at(i));
        enterGame(size);
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 10000);
        QVERIFY(
            ReviewScreens::save(*stage(), QStringLiteral("chat_button_entry_dialog"), size, 300));
        openPanel();
        QVERIFY(
            ReviewScreens::save(*stage(), QStringLiteral("chat_common_entry_dialog"), size, 300));
        const QString guid = servicePeriod();
        QVERIFY(!guid.isEmpty());
        poolLine(QStringLiteral("Ivan"), QStringLiteral("Удачи всем на вечерней зорьке!"));
        // The ten lines of the talk and the pushed one; the picture is taken after it has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::COMMON).size(), talk.size() + 1, 10000);
        const QStringList fromOperator{
            QStringLiteral("Добрый вечер! Удочка 1 готова"),
            QStringLiteral("Прикормку внесли"),
            QStringLiteral("Поменяли наживку на мотыля, удачной рыбалки!"),
            QStringLiteral("Леска распутана, можно забрасывать"),
            QStringLiteral("Рыба на крючке, снимаем"),
            QStringLiteral("Глубину увеличили на 20 см"),
            QStringLiteral("Если что-то нужно — пишите сюда"),
        };
        // Addressed by rod, so the period on rod 1 must be running already. The answers are not
        // looked at; the count awaited below tells whether the lines came.
        for (const QString& line : fromOperator)
            pond.admin(QStringLiteral("/admin/operator"), {{"rod", "1"}, {"msg", line}});
        QTRY_COMPARE_WITH_TIMEOUT(chat()->lines(ChatView::OPERATOR).size(),
                                  int(fromOperator.size()), 10000);
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("chat_common_fishing"), size, 300));
        tap(chat()->operatorTab());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("chat_operator_fishing"), size, 300));
        tap(chat()->closeButton());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("chat_closed_fishing"), size, 300));
    }
};

// Supplies main() and runs the private slots as tests. The class is declared in a .cpp file, so
// its moc output has to be included after it.
QTEST_MAIN(tst_chat)
#include "tst_chat.moc"
