/*
 * Drives the whole client in a real window and checks what the user would see and what the server
 * would be sent. Around each test row, init() resets the shared static state and starts a local
 * HTTP recorder with canned answers, and cleanup() takes the client and the recorder down. A test
 * calls start() to reach the login form, then sends keys, clicks or touches to the view and
 * compares focus, dialogs, pixels or recorded requests. The helpers that use the view or the
 * current screen need start() to have run. Functions ending in _data supply the rows that the test
 * of the same name fetches.
 */
#include "app/events/DialogEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/state/DataState.h"
#include "app/state/LoginState.h"
#include "app/state/RegisterState.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BaitDialog.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/ChangeDeepDialog.h"
#include "app/view/dialog/OperatorDialog.h"
#include "app/view/dialog/ProlongDialog.h"
#include "app/view/dialog/ToolDialog.h"
#include "config/AppConfig.h"
#include "platform/art/Picture.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/StageView.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/dialog/PopUpView.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "DesktopScreen.h"
#include "HttpRecorder.h"
#include "ReviewScreens.h"
#include "StagePoints.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>

#include <functional>
#include <memory>
#include <type_traits>

namespace {

// Served for /service/closed by the handler that init() installs.
const QByteArray OPEN = R"({"result":true,"closed":false,"broken":false})";
// Served for each sign-in, so the login screen stays and an alert appears, whose text the test
// compares with this message.
const QByteArray REFUSED = R"({"result":false,"message":"Wrong login or password"})";

// A dialog of the kit: a box over a shade, with buttons, one of them maybe its
// cancel button.
class Box : public PopUpContent
{
public:
    // The second argument is an index into the list of labels, and a negative one means no cancel
    // button. An index past the list would break the at() below.
    explicit Box(const QStringList& buttons = {}, int cancel = -1)
    {
        auto* face = new Shape;
        face->fillRect(QRectF(0, 0, 300, 200), QColor(0xf4ead7));
        addChild(face);
        for (int i = 0; i < buttons.size(); ++i) {
            auto* button = new UIButton(QStringLiteral("btn_dialog_fill"), buttons[i]);
            button->setWidth(120);
            button->setHeight(40);
            // Buttons are 120 wide on a step of 140, so two take x from 20 to 140 and from 160 to
            // 280 on the 300 wide face. A third would start at 300, off the face.
            button->setPos(20 + 140 * i, 140);
            addChild(button);
            // This connection is what closes the dialog on a tap; naming the button through
            // cancelButton() does not do it.
            if (i == cancel)
                connect(button, &DisplayObject::tapped, this, &PopUpContent::contentClosed);
            // The parameter hides the member of the same name, hence the explicit this.
            this->buttons.append(button);
        }
        // Looked up only after the loop has filled the list; otherwise the pointer keeps its null.
        if (cancel >= 0)
            _cancel = this->buttons.at(cancel);
    }
    // Null tells the pop-up code that the dialog has no cancel button, which is the case in the
    // rows without one.
    UIButton* cancelButton() const override { return _cancel; }

    // Public so that the tests can listen to taps on single buttons, by the index of their label.
    QList<UIButton*> buttons;

private:
    UIButton* _cancel = nullptr;
};

} // namespace

// The client as a desktop window: the keys of the sign-in forms and of the
// pop-ups, and the stage scaled to a window of any size. Keys and clicks go to
// the window, as the user's do.
class tst_desktopwindow : public QObject, public ClientFixture
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> server;

    // Reads through root, so it may be called only once start() has created the client.
    StageView* view() const { return root->view(); }

    QList<HttpRecorder::Request> requestsTo(const QString& path) const
    {
        return server->requestsTo(path);
    }

    // The login form in a window of the stage's size.
    void start()
    {
        // 800 by 480 is the size the layout is made for; at this window size the stage is shown at
        // scale 1, and the resize tests start from here.
        root = std::make_unique<vessara_android>(QSize(800, 480), true);
        root->initConfig();
        // Set after initConfig(), so this value wins over whatever that call stored, and before
        // the login screen is built.
        AppConfig::lang = QStringLiteral("ru");
        root->setCurrentState(new LoginState(root.get(), stage()));
        QVERIFY(view());
        // In Qt the keyboard focus belongs to the active window, so the keys that follow need it
        // active first.
        QVERIFY(QTest::qWaitForWindowActive(view()));
        // Polled while events run, because the form need not be up as soon as the state is set.
        QTRY_VERIFY(current<LoginState>() && current<LoginState>()->isFormShown());
    }

    void toRegistration()
    {
        // Needs the login screen to be current, and leaves its pointers unfit for use: fetch
        // controls again from the new state.
        click(current<LoginState>()->registerButtonForTest());
        QTRY_VERIFY(current<RegisterState>());
    }

    // Where the window shows a point of the stage: the stage scaled by s and
    // centred, the bars sharing what is left over.
    QPointF expectedWindowPoint(const QPointF& stagePoint, double s) const
    {
        // Works the mapping out on its own, so that the view's mapping can be checked against it.
        // In a 1280x800 window at scale 1.6 the stage takes 1280x768; the 32 pixels left over make
        // bars of 16, and the stage's origin lands at (0, 16).
        const QSize room = view()->viewport()->size();
        return QPointF((room.width() - stage()->stageWidth() * s) / 2 + stagePoint.x() * s,
                       (room.height() - stage()->stageHeight() * s) / 2 + stagePoint.y() * s);
    }

    void click(const DisplayObject* o)
    {
        // Sent to the viewport, since that is the widget in a scroll area that receives the mouse.
        // The position comes from the view's own mapping, so the helper works at any window size.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->windowPoint(centreOf(o)));
    }

    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        // Sends a press and a release. The key is an int because the data tables carry keys in int
        // columns.
        QTest::keyClick(view(), Qt::Key(k), modifiers);
    }

    // Which of the fields has the keyboard focus; -1 for none.
    int focusedField(const QList<UIInputField*>& fields) const
    {
        // Gives the first match, so callers read the result as a position in the list they passed.
        for (int i = 0; i < fields.size(); ++i)
            if (stage()->hasKeyboardFocus(fields[i]))
                return i;
        return -1;
    }

    // Which of the stops has the keyboard focus; -1 for none.
    int focusedStop(const QList<UIButton*>& stops) const
    {
        // Null entries are passed over but still count in the numbering, so an index always
        // matches the caller's list.
        for (int i = 0; i < stops.size(); ++i)
            if (stops[i] && stage()->hasKeyboardFocus(stops[i]))
                return i;
        return -1;
    }
    // Which of them show the focus ring.
    static QList<int> ringed(const QList<UIButton*>& stops)
    {
        // Collects every ringed stop and not just the first, so a ring left behind on an earlier
        // stop makes the comparison fail.
        QList<int> out;
        for (int i = 0; i < stops.size(); ++i)
            if (stops[i] && stops[i]->focusRing())
                out << i;
        return out;
    }

    QList<UIInputField*> formFields(const QString& form) const
    {
        // The fields come in the order Tab visits them, which the tests rely on when they type.
        // Any name other than "login" is read as the registration form, and the matching screen
        // must be current.
        if (form == QLatin1String("login"))
            return {current<LoginState>()->loginFieldForTest(),
                    current<LoginState>()->passwordFieldForTest()};
        return current<RegisterState>()->fieldsForTest();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test goes on after a window it closed.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        // These are statics and outlive a test, so they are put back before each row; otherwise
        // one row's session or settings would leak into the next.
        LangObj::reset();
        DataState::reset();
        AppConfig::HASH_KEY.clear();
        AppConfig::SECRET_KEY = QStringLiteral("Ab1cBm3kNk9jZu0Sd");
        server = std::make_unique<HttpRecorder>();
        // Answers by path alone. The closed check and the sign-in have their own replies; any
        // other request, registration among them, gets an empty JSON object with status 200.
        server->setHandler([](const HttpRecorder::Request& r) -> HttpRecorder::Answer {
            if (r.path == QLatin1String("/service/closed"))
                return {200, OPEN, 0, false};
            if (r.path == QLatin1String("/service/user/app_authorize"))
                return {200, REFUSED, 0, false};
            return {200, "{}", 0, false};
        });
        // Must come after the recorder exists, as the address is the recorder's, and before
        // start(), so that the client's requests go there.
        AppConfig::PHP_SERVER = server->base();
    }

    void cleanup()
    {
        // The client goes first, so the recorder is still there for anything the client does while
        // closing.
        closeClient();
        server.reset();
    }

    void enterSignsInWithWhatWasTyped_data()
    {
        // False makes the test step back to the login field before it presses Enter; the typed
        // text is the same in both rows.
        QTest::addColumn<bool>("inPasswordField");
        QTest::addColumn<int>("enterKey");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter in the password field") << true << int(Qt::Key_Return) << 0;
        // The keypad's Enter is a different key code from Return and arrives with the keypad
        // modifier, so it needs a row of its own.
        QTest::newRow("the keypad's Enter in the login field")
            << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void enterSignsInWithWhatWasTyped()
    {
        QFETCH(bool, inPasswordField);
        QFETCH(int, enterKey);
        QFETCH(int, modifiers);
        start();
        LoginState* login = current<LoginState>();
        // The click gives the field the focus; the typing that follows is sent to the view and
        // reaches whichever control holds it.
        click(login->loginFieldForTest());
        QTest::keyClicks(view(), QStringLiteral("angler"));
        key(Qt::Key_Tab);
        // The space is deliberate: on a focused button Space is a press, while in a field it has
        // to be typed as a character.
        QTest::keyClicks(view(), QStringLiteral("s3cret word"));
        QCOMPARE(login->loginFieldForTest()->label(), QStringLiteral("angler"));
        QCOMPARE(login->passwordFieldForTest()->label(), QStringLiteral("s3cret word"));
        if (!inPasswordField)
            key(Qt::Key_Tab, Qt::ShiftModifier);
        // Both rows now have both fields filled and differ only in where the focus is.
        QVERIFY(stage()->hasKeyboardFocus(inPasswordField ? login->passwordFieldForTest()
                                                          : login->loginFieldForTest()));

        key(enterKey, Qt::KeyboardModifiers(modifiers));
        // The request travels over the event loop, so the count is polled. Waiting for exactly one
        // also makes first() valid on the next line.
        QTRY_COMPARE(requestsTo(QStringLiteral("/service/user/app_authorize")).size(), 1);
        const HttpRecorder::Request sent =
            requestsTo(QStringLiteral("/service/user/app_authorize")).first();
        QCOMPARE(sent.param(QStringLiteral("login")), QStringLiteral("angler"));
        QCOMPARE(sent.param(QStringLiteral("password")), QStringLiteral("s3cret word"));
        QTRY_VERIFY(Alert::isShown());
        QCOMPARE(Alert::shownMessage(), QStringLiteral("Wrong login or password"));

        // Under the alert the sign-in button takes no tap, and Enter is the
        // alert's OK; then Enter signs in again.
        key(enterKey, Qt::KeyboardModifiers(modifiers));
        // Checked at once, without polling: the alert has to be gone by the time the key has been
        // handled.
        QVERIFY(!Alert::isShown());
        QVERIFY(login->isFormShown());
        key(enterKey, Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(requestsTo(QStringLiteral("/service/user/app_authorize")).size(), 2);
        QTRY_VERIFY(Alert::isShown());
        // Counted again once the second reply is in: a request sent by the Enter that closed the
        // alert would show here as a third.
        QCOMPARE(requestsTo(QStringLiteral("/service/user/app_authorize")).size(), 2);
    }

    void enterRegistersWithWhatWasTyped()
    {
        start();
        toRegistration();
        const QList<UIInputField*> fields = formFields(QStringLiteral("register"));
        click(fields.first());
        // In the order of the form's fields: name, password, confirmation, e-mail, phone. The two
        // passwords differ so that swapped parameters would be noticed, and the request is
        // expected to go out all the same.
        const QStringList typed{QStringLiteral("newbie"), QStringLiteral("pass1"),
                                QStringLiteral("pass2"), QStringLiteral("new@example.org"),
                                QStringLiteral("+70001112233")};
        // The click has already focused the first field, so Tab is pressed only before the second
        // and later ones.
        for (int i = 0; i < typed.size(); ++i) {
            if (i > 0)
                key(Qt::Key_Tab);
            QTest::keyClicks(view(), typed[i]);
        }
        key(Qt::Key_Return);
        QTRY_COMPARE(requestsTo(QStringLiteral("/service/user/registrate")).size(), 1);
        const HttpRecorder::Request sent =
            requestsTo(QStringLiteral("/service/user/registrate")).first();
        QCOMPARE(sent.param(QStringLiteral("name")), typed[0]);
        QCOMPARE(sent.param(QStringLiteral("password")), typed[1]);
        QCOMPARE(sent.param(QStringLiteral("confirm_password")), typed[2]);
        QCOMPARE(sent.param(QStringLiteral("email")), typed[3]);
        QCOMPARE(sent.param(QStringLiteral("phone")), typed[4]);
        // No sign-in went out with it.
        QVERIFY(requestsTo(QStringLiteral("/service/user/app_authorize")).isEmpty());
    }

    void tabGoesThroughTheFieldsAndButtonsInOrder_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("login") << "login";
        QTest::newRow("registration") << "register";
    }
    void tabGoesThroughTheFieldsAndButtonsInOrder()
    {
        QFETCH(QString, form);
        start();
        if (form == QLatin1String("register"))
            toRegistration();
        // Input fields are buttons too, which lets them share one list of stops with the real
        // buttons.
        const QList<UIInputField*> fields = formFields(form);
        // Top to bottom, then the row of the link and the networks' buttons.
        QList<UIButton*> stops(fields.cbegin(), fields.cend());
        if (form == QLatin1String("login"))
            stops << current<LoginState>()->loginButtonForTest()
                  << current<LoginState>()->registerButtonForTest();
        else
            stops << current<RegisterState>()->registerButtonForTest()
                  << current<RegisterState>()->cancelButtonForTest();
        // The networks' buttons that are shown.
        for (UIButton* network :
             {LoginState::vk_btn.data(), LoginState::ok_btn.data(), LoginState::fb_btn.data()})
            if (network && network->parentObject())
                stops << network;
        // The number of stops depends on how many network buttons are on show. The login form with
        // none of them has two fields and two buttons, so n is 4.
        const int n = int(stops.size());
        // A fresh form gives the focus to nothing, which is why the first Tab below lands on stop
        // 0.
        QCOMPARE(focusedStop(stops), -1);

        // From nowhere to the first, then each in turn and round again; the one
        // with the focus, and only it, in its ring.
        for (int step = 0; step <= n; ++step) {
            // One press more than there are stops, to see the wrap: with n = 4 the focus goes 0,
            // 1, 2, 3 and 0 again.
            key(Qt::Key_Tab);
            QCOMPARE(focusedStop(stops), step % n);
            QCOMPARE(ringed(stops), QList<int>{step % n});
        }
        for (int step = 1; step <= n; ++step) {
            // Starts from stop 0, where the loop above ended. With n = 4 it goes 3, 2, 1, 0, so
            // the first step wraps backwards and the last one is on stop 0 again.
            key(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(focusedStop(stops), (n - step) % n);
            QCOMPARE(ringed(stops), QList<int>{(n - step) % n});
        }
        // What is typed goes to the field that has the focus.
        key(Qt::Key_Tab);
        QTest::keyClicks(view(), QStringLiteral("x"));
        // Both loops finish on stop 0, so the single Tab before the typing leads to stop 1, the
        // second field.
        QCOMPARE(fields[1]->label(), QStringLiteral("x"));

        // A click beside the form takes the focus and the ring away; Shift+Tab
        // then gives them to the last stop.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(focusedStop(stops), -1);
        QCOMPARE(ringed(stops), QList<int>{});
        // Qt commonly reports Shift+Tab as Backtab, while the loop above sent Tab with Shift; the
        // form has to take both.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedStop(stops), n - 1);
    }

    // The ring is our own art, around the control, drawn on the screen.
    void theFocusRingIsDrawnAroundTheFocusedControl()
    {
        start();
        LoginState* login = current<LoginState>();
        UIButton* button = login->loginButtonForTest();
        // Mapping to the scene applies the button's own scale, so the size is divided by it first;
        // otherwise the scale would count twice and the rectangle would be too large or too small.
        const QRectF around = button->mapRectToScene(
            QRectF(0, 0, button->width() / button->scaleX(), button->height() / button->scaleY()));
        // Taken while nothing has the focus, as the picture to compare the later ones with.
        const QImage before = stage()->render();
        // Three presses: the login field, the password field, then the sign-in button.
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QVERIFY(stage()->hasKeyboardFocus(button));
        Picture* ring = button->focusRing();
        QVERIFY(ring);
        QCOMPARE(ring->name(), UIButton::FOCUS_RING);
        const QRectF drawn = ring->mapRectToScene(ring->localBounds());
        QVERIFY(drawn.contains(around));
        // The ring must enclose the button yet stay close to it: less than 20 units more in each
        // direction, which is under 10 a side when it is centred.
        QVERIFY(drawn.width() < around.width() + 20 && drawn.height() < around.height() + 20);
        // The stage shows it just outside the button's edge, and not after the
        // focus moves on.
        const QImage with = stage()->render();
        // The picture is saved only when a folder has been set; then a failed save fails the test.
        if (!ReviewScreens::folder().isEmpty())
            QVERIFY(ReviewScreens::saveImage(with, QStringLiteral("focus_ring")));
        // Above the middle of the top edge by 2 pixels, a spot outside the button itself, so only
        // the ring can change its colour between the two pictures.
        const QPoint edge(int(around.center().x()), int(around.top()) - 2);
        QVERIFY(with.pixelColor(edge) != before.pixelColor(edge));
        key(Qt::Key_Tab);
        QVERIFY(!button->focusRing());
        // The same pixel has its first colour back, so the ring is gone from the drawing and not
        // just from the button.
        QCOMPARE(stage()->render().pixelColor(edge), before.pixelColor(edge));
    }

    // Enter or Space on a focused button does what a click on it does.
    void aFocusedButtonIsPressedByItsKeys_data()
    {
        QTest::addColumn<int>("pressKey");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("the keypad's Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void aFocusedButtonIsPressedByItsKeys()
    {
        QFETCH(int, pressKey);
        start();
        // The registration link: the fourth stop.
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Tab);
        QVERIFY(stage()->hasKeyboardFocus(current<LoginState>()->registerButtonForTest()));
        key(pressKey);
        QTRY_VERIFY(current<RegisterState>());
        // Its first stop is the first field.
        key(Qt::Key_Tab);
        // The new screen starts with no focus of its own: one Tab reaches index 0, so nothing
        // carried over from the link that was pressed.
        QCOMPARE(focusedField(formFields(QStringLiteral("register"))), 0);
    }

    // Escape does what a tap on the dialog's cancel button does, or, for one
    // without, what a tap beside it does.
    void escapeCancelsAsATapWould_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("fieldFocused");
        // The expected outcome. Without an alert, a dialog closes if it has a cancel button or a
        // tap beside it would close it; under an alert none does.
        QTest::addColumn<bool>("closes");
        QTest::newRow("a dialog a tap beside closes") << false << false << false << false << true;
        QTest::newRow("the same, typing in a field") << false << false << false << true << true;
        QTest::newRow("a dialog that must be answered") << true << false << false << false << false;
        QTest::newRow("a dialog with a cancel button") << true << true << false << false << true;
        // The trailing space in the name keeps it different from the earlier row's, as Qt Test
        // warns about duplicate row names.
        QTest::newRow("the same, typing in a field ") << true << true << false << true << true;
        QTest::newRow("the same, a tap beside closes it too")
            << false << true << false << false << true;
        QTest::newRow("under an alert") << false << false << true << false << false;
        QTest::newRow("with a cancel button, under an alert")
            << true << true << true << false << false;
    }
    void escapeCancelsAsATapWould()
    {
        QFETCH(bool, modal);
        QFETCH(bool, withCancel);
        QFETCH(bool, alert);
        QFETCH(bool, fieldFocused);
        QFETCH(bool, closes);
        start();
        // Done before the pop-up is shown, while the field can still be clicked.
        if (fieldFocused)
            click(current<LoginState>()->loginFieldForTest());
        auto* box = withCancel ? new Box({QStringLiteral("Отменить"), QStringLiteral("Начать")}, 0)
                               : new Box;
        QList<int> taps;
        // A guarded pointer, because closing may delete the pop-up, and the checks below still
        // have to look at it.
        QPointer<PopUpView> popup = PopUpView::show(
            stage(), box,
            modal ? DialogStyle::modalDialog(DialogStyle::DARK_SHADE) : DialogStyle::toolDialog());
        QVERIFY(popup);
        if (withCancel)
            connect(box->buttons.at(0), &DisplayObject::tapped, this, [&taps] { taps << 0; });
        // Shown after the dialog, so that it lies on top and is the one to receive input.
        if (alert)
            Alert::show(QStringLiteral("Something happened"), stage(), DialogStyle::FONT);

        key(Qt::Key_Escape);
        // Closed means either already deleted or still there but no longer open; both are
        // accepted.
        QCOMPARE(!popup || !popup->isOpen(), closes);
        // With a cancel button, by it: as one tap on it, the other untouched.
        QCOMPARE(taps, withCancel && closes ? QList<int>{0} : QList<int>{});
        // An alert closes by its OK only.
        QCOMPARE(Alert::isShown(), alert);
        // Two rows get here: the dialog that must be answered, and the plain dialog under an
        // alert. For the second the tap at (5, 5) would close the dialog if the alert did not stop
        // it.
        if (!closes && !withCancel) {
            // A tap on the shade would not have closed it either, nor one on the fog.
            stage()->tapAt(QPointF(5, 5));
            QVERIFY(popup && popup->isOpen());
        }
    }

    // On the fishing screen's dialogs Escape gives the answer of their cancel
    // button (the price list's "closeBuyFishing" with "2"), or closes a tool
    // dialog as its cancel does, ordering nothing.
    void escapeOnTheFishingDialogs_data()
    {
        using Make = std::function<PopUpContent*()>;
        // The table holds factories, not dialogs: Qt Test fills it before init() and start() have
        // run for a row, so each dialog is built later, inside its own test.
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<QString>("answer"); // the event's type, "" for none
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("closed"); // by itself, without its owner
        const QJsonObject prices = QJsonDocument::fromJson(R"({"result":true,"prices":[
            {"id":11,"period":0.5,"price":30},{"id":12,"period":1,"price":50}]})")
                                       .object();
        const QJsonObject baits = QJsonDocument::fromJson(R"({"result":true,"baits":[
            {"id":1,"name":"Worm","price":5}]})")
                                      .object();
        // The JSON is captured by value, since the local object is gone when the factory runs.
        // Here Escape only sends the event; the dialog stays open until its owner closes it, hence
        // the false at the end.
        QTest::newRow("the price list") << Make([prices] { return new BuyFishingDialog(prices); })
                                        << true << DialogEvent::CLOSE_FISHING << "2" << false;
        // It must be answered: Escape leaves it.
        QTest::newRow("the offer to prolong")
            << Make([] { return new ProlongDialog; }) << true << ""
            << "" << false;
        // The tool dialogs are the other way round from the price list: they close by themselves
        // and send no event.
        QTest::newRow("bait") << Make([baits] { return new BaitDialog(baits); }) << false << ""
                              << "" << true;
        QTest::newRow("depth") << Make([] { return new ChangeDeepDialog; }) << false << ""
                               << "" << true;
        QTest::newRow("operator") << Make([] { return new OperatorDialog; }) << false << ""
                                  << "" << true;
    }
    void escapeOnTheFishingDialogs()
    {
        using Make = std::function<PopUpContent*()>;
        QFETCH(Make, make);
        QFETCH(bool, modal);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        QFETCH(bool, closed);
        start();
        PopUpContent* dialog = make();
        QList<DialogEvent> events;
        // A generic lambda, because the signal is named through the dialog's concrete type; the
        // body is compiled once for each of the three types passed below.
        const auto listen = [&](auto* d) {
            connect(d, &std::remove_pointer_t<decltype(d)>::dialogEvent, this,
                    [&events](const DialogEvent& e) { events << e; });
        };
        // The bait, depth and operator dialogs have no branch of their own and are reached through
        // ToolDialog.
        if (auto* d = qobject_cast<BuyFishingDialog*>(dialog))
            listen(d);
        else if (auto* d = qobject_cast<ProlongDialog*>(dialog))
            listen(d);
        else if (auto* d = qobject_cast<ToolDialog*>(dialog))
            listen(d);
        QPointer<PopUpView> popup = PopUpView::show(
            stage(), dialog,
            modal ? DialogStyle::modalDialog(DialogStyle::DARK_SHADE) : DialogStyle::toolDialog());
        QVERIFY(popup);
        key(Qt::Key_Escape);
        // The count is compared first, so that at(0) below is read only when there is an event. An
        // empty answer in the table stands for no event.
        QCOMPARE(events.size(), answer.isEmpty() ? 0 : 1);
        if (!answer.isEmpty()) {
            QCOMPARE(events.at(0).type, answer);
            QCOMPARE(events.at(0).result, result);
        }
        QCOMPARE(!popup || !popup->isOpen(), closed);
    }

    // On each of the fishing screen's dialogs, with no button focused, Up and
    // Down move through its choice (none past either end) and Enter presses
    // its main button with the choice made by the keys.
    void keysOnTheFishingDialogs_data()
    {
        using Make = std::function<PopUpContent*()>;
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<QString>("answer"); // the main button's event type
        // Three prices give the choice a middle item, while the baits below have two, the fewest
        // the test accepts.
        const QJsonObject prices = QJsonDocument::fromJson(R"({"result":true,"prices":[
            {"id":11,"period":0.5,"price":30},{"id":12,"period":1,"price":50},
            {"id":13,"period":2,"price":90}]})")
                                       .object();
        const QJsonObject baits = QJsonDocument::fromJson(R"({"result":true,"baits":[
            {"id":1,"name":"Worm","price":5},{"id":2,"name":"Corn","price":3}]})")
                                      .object();
        QTest::newRow("the price list") << Make([prices] { return new BuyFishingDialog(prices); })
                                        << true << DialogEvent::START_FISHING;
        QTest::newRow("the offer to prolong")
            << Make([] { return new ProlongDialog; }) << true << DialogEvent::PROLONG_FISHING;
        QTest::newRow("bait") << Make([baits] { return new BaitDialog(baits); }) << false
                              << DialogEvent::BAIT;
        QTest::newRow("depth") << Make([] { return new ChangeDeepDialog; }) << false
                               << DialogEvent::CHANGE_DEEP;
        QTest::newRow("operator") << Make([] { return new OperatorDialog; }) << false
                                  << DialogEvent::OPERATOR_CALL;
    }
    void keysOnTheFishingDialogs()
    {
        using Make = std::function<PopUpContent*()>;
        QFETCH(Make, make);
        QFETCH(bool, modal);
        QFETCH(QString, answer);
        start();
        PopUpContent* dialog = make();
        QList<DialogEvent> events;
        // Stays null for the offer to prolong, which has no list to choose from; the checks of the
        // choice are then skipped.
        UIRadioGroup* group = nullptr;
        if (auto* d = qobject_cast<BuyFishingDialog*>(dialog)) {
            group = d->group();
            connect(d, &BuyFishingDialog::dialogEvent, this,
                    [&events](const DialogEvent& e) { events << e; });
        } else if (auto* d = qobject_cast<ProlongDialog*>(dialog)) {
            connect(d, &ProlongDialog::dialogEvent, this,
                    [&events](const DialogEvent& e) { events << e; });
        } else if (auto* d = qobject_cast<ToolDialog*>(dialog)) {
            group = d->group();
            connect(d, &ToolDialog::dialogEvent, this,
                    [&events](const DialogEvent& e) { events << e; });
        }
        QPointer<PopUpView> popup = PopUpView::show(
            stage(), dialog,
            modal ? DialogStyle::modalDialog(DialogStyle::DARK_SHADE) : DialogStyle::toolDialog());
        QVERIFY(popup);
        QString chosen;
        if (group) {
            const std::vector<IRadio*>& items = group->items();
            // With fewer than two items the moves below would show nothing, and items.size() - 2
            // would wrap round for one item.
            QVERIFY(items.size() >= 2);
            QCOMPARE(group->selectedItem(), items.front());
            // Already on the first item, so Up has to leave the choice there and not wrap to the
            // last.
            key(Qt::Key_Up);
            QCOMPARE(group->selectedItem(), items.front());
            // Presses Down once more than there are steps to take. With three items the choice
            // goes to 1, 2 and then 2 again, as the index is capped at the last.
            for (size_t i = 1; i <= items.size(); ++i) {
                key(Qt::Key_Down);
                QCOMPARE(group->selectedItem(), items[std::min(i, items.size() - 1)]);
            }
            key(Qt::Key_Up);
            QCOMPARE(group->selectedItem(), items[items.size() - 2]);
            // The last item but one: index 1 of three, or index 0 of two. The value is kept as
            // text to be compared with the event's result.
            chosen = items[items.size() - 2]->value();
            // Moving the choice must not send anything; only the main button does.
            QVERIFY(events.isEmpty());
        }
        // Under an alert the keys reach nothing of the dialog, as taps would not.
        Alert::show(QStringLiteral("Нет связи"), stage(), DialogStyle::FONT);
        // The choice is not on the last item here, so a Down that got through would move it and be
        // seen in the next check.
        key(Qt::Key_Down);
        if (group)
            QCOMPARE(group->result(), chosen);
        Alert::close();
        QVERIFY(events.isEmpty());
        // No button has been given the focus, so Enter falls to the dialog's main button.
        key(Qt::Key_Return);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).type, answer);
        if (group)
            QCOMPARE(events.at(0).result, chosen);
        else
            QVERIFY(!events.at(0).result.isEmpty());
        // Some dialogs may have closed on the answer, and the guarded pointer may be null by now;
        // only one still open is closed here.
        if (popup && popup->isOpen())
            popup->close();
    }

    // Over the form, Tab goes through the dialog's buttons only, and Enter or
    // Space presses the one with the focus.
    void tabGoesThroughTheDialogsButtons()
    {
        start();
        auto* box = new Box({QStringLiteral("Отменить"), QStringLiteral("Начать")}, 0);
        const QList<UIButton*> buttons = box->buttons;
        QList<int> taps;
        for (int i = 0; i < buttons.size(); ++i)
            connect(buttons[i], &DisplayObject::tapped, this, [&taps, i] { taps << i; });
        QPointer<PopUpView> popup =
            PopUpView::show(stage(), box, DialogStyle::modalDialog(DialogStyle::DARK_SHADE));
        QVERIFY(popup);
        // The form's controls follow as entries 2 and 3, so focus that slipped through to the form
        // would show as one of those numbers and not just as -1.
        QList<UIButton*> all = buttons;
        all << current<LoginState>()->loginFieldForTest()
            << current<LoginState>()->loginButtonForTest();
        // Three presses on two buttons give 0, 1, 0: the focus wraps inside the dialog.
        for (int step = 0; step < 3; ++step) {
            key(Qt::Key_Tab);
            QCOMPARE(focusedStop(all), step % 2);
            QCOMPARE(ringed(all), QList<int>{step % 2});
        }
        // From button 0 backwards, so this wraps to button 1, which is not the cancel button and
        // leaves the dialog open when pressed.
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusedStop(all), 1);
        key(Qt::Key_Space);
        QCOMPARE(taps, QList<int>{1});
        key(Qt::Key_Return);
        // The outer parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the comma inside the braces.
        QCOMPARE(taps, (QList<int>{1, 1}));
        QVERIFY(popup && popup->isOpen());
        // The form's main button is not pressed by it.
        QVERIFY(requestsTo(QStringLiteral("/service/user/app_authorize")).isEmpty());
    }

    void escapeLeavesAnAlertAlone()
    {
        start();
        Alert::show(QStringLiteral("Something happened"), stage(), DialogStyle::FONT);
        key(Qt::Key_Escape);
        QVERIFY(Alert::isShown());
        QVERIFY(current<LoginState>()->isFormShown());
    }

    void theStageScalesToTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("scale");
        // The scale is the smaller of width / 800 and height / 480. Here these are 1.6 and about
        // 1.67, so the width decides; for 1920x1080 they are 2.4 and 2.25, so the height decides
        // and the stage is 1800 wide with bars of 60.
        QTest::newRow("1280x800: bars at the top and bottom") << QSize(1280, 800) << 1.6;
        QTest::newRow("1024x768: bars at the top and bottom") << QSize(1024, 768) << 1.28;
        QTest::newRow("1920x1080: bars on the sides") << QSize(1920, 1080) << 2.25;
        QTest::newRow("640x480: smaller than the stage") << QSize(640, 480) << 0.8;
    }
    void theStageScalesToTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(double, scale);
        start();
        LoginState* login = current<LoginState>();
        // The position and the scale factor are noted before the resize, to show below that
        // resizing changes neither.
        const QPointF buttonAt = login->loginButtonForTest()->pos();
        const double scaleFactor = AppConfig::scaleFactor;

        view()->resize(window);
        // A resize may take effect only after events have run, and everything below is computed
        // from the viewport's size.
        QTRY_COMPARE(view()->viewport()->size(), window);
        QVERIFY(qFuzzyCompare(view()->scale(), scale));
        QVERIFY(qFuzzyCompare(stage()->viewScale(), scale));
        // The layout stays the one made at the start.
        QCOMPARE(stage()->stageWidth(), 800);
        QCOMPARE(stage()->stageHeight(), 480);
        QCOMPARE(AppConfig::scaleFactor, scaleFactor);
        QCOMPARE(login->loginButtonForTest()->pos(), buttonAt);

        // Each control is where the scaled, centred stage shows it (the window
        // keeps the bars to whole pixels, and a point to its pixel).
        for (const DisplayObject* o :
             {static_cast<const DisplayObject*>(login->loginFieldForTest()),
              static_cast<const DisplayObject*>(login->registerButtonForTest())}) {
            // Why the check allows a difference: 1024x768 at scale 1.28 makes the stage 614.4 high
            // and each bar 76.8, which whole pixels cannot match exactly.
            const QPointF expected = expectedWindowPoint(centreOf(o), scale);
            const QPoint shown = view()->windowPoint(centreOf(o));
            QVERIFY2(std::abs(shown.x() - expected.x()) < 2 &&
                         std::abs(shown.y() - expected.y()) < 2,
                     qPrintable(QStringLiteral("%1,%2 for %3,%4")
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(expected.x())
                                    .arg(expected.y())));
        }

        // The bars are black; the stage is drawn between them.
        const QImage shown = view()->grab().toImage();
        // The stage's corner in the window, so its x and y are also the widths of the side and top
        // bars.
        const QPointF topLeft = expectedWindowPoint(QPointF(0, 0), scale);
        // Looks 2 pixels outside the stage and only where a bar is at least that wide, so the
        // coordinate cannot go negative. At 1920x1080 the bar is 60 wide and the pixel read is at
        // x = 58.
        if (topLeft.x() >= 2)
            QCOMPARE(shown.pixelColor(int(topLeft.x()) - 2, window.height() / 2),
                     QColor(Qt::black));
        if (topLeft.y() >= 2)
            QCOMPARE(shown.pixelColor(window.width() / 2, int(topLeft.y()) - 2), QColor(Qt::black));
        QVERIFY(shown.pixelColor(window.width() / 2, window.height() / 2) != QColor(Qt::black));
        if (!ReviewScreens::folder().isEmpty())
            QVERIFY(ReviewScreens::saveWindow(*view(), QStringLiteral("login")));

        // A click lands on the field shown under it: what is typed goes there.
        QTest::mouseClick(
            view()->viewport(), Qt::LeftButton, {},
            expectedWindowPoint(centreOf(login->loginFieldForTest()), scale).toPoint());
        // The clicks before and after this go to points worked out by expectedWindowPoint(), not
        // through click(). That helper uses the view's own mapping, and an error in it could
        // cancel out.
        QTest::keyClicks(view(), QStringLiteral("demo"));
        QCOMPARE(login->loginFieldForTest()->label(), QStringLiteral("demo"));
        // And on the link shown under it.
        QTest::mouseClick(
            view()->viewport(), Qt::LeftButton, {},
            expectedWindowPoint(centreOf(login->registerButtonForTest()), scale).toPoint());
        QTRY_VERIFY(current<RegisterState>());
        if (!ReviewScreens::folder().isEmpty())
            QVERIFY(ReviewScreens::saveWindow(*view(), QStringLiteral("registration")));
    }

    void aTouchLandsWhereItIsShown_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("scale");
        QTest::newRow("1280x800") << QSize(1280, 800) << 1.6;
        QTest::newRow("1024x768") << QSize(1024, 768) << 1.28;
    }
    void aTouchLandsWhereItIsShown()
    {
        QFETCH(QSize, window);
        QFETCH(double, scale);
        // One device for every case: Qt's input layer keeps a list of them.
        static QPointingDevice* finger =
            QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        start();
        view()->resize(window);
        QTRY_COMPARE(view()->viewport()->size(), window);
        // Computed after the resize, since it depends on the viewport's size, and rounded to a
        // whole pixel.
        const QPoint link =
            expectedWindowPoint(centreOf(current<LoginState>()->registerButtonForTest()), scale)
                .toPoint();
        // Each statement sends its event when the temporary object is destroyed at its end, so the
        // press and the release arrive as two events. The id 0 marks them as the same finger.
        QTest::touchEvent(view()->viewport(), finger).press(0, link);
        QTest::touchEvent(view()->viewport(), finger).release(0, link);
        QTRY_VERIFY(current<RegisterState>());
    }

    void theVideoIsAskedForAtItsSizeInTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("the stage's size") << QSize(800, 480) << QSize(640, 480);
        QTest::newRow("1280x800") << QSize(1280, 800) << QSize(1024, 768);
        // The 640x480 picture times the window's scale of 1.28 is 819.2 by 614.4, given in whole
        // pixels as 819x614. At 1.6 it comes out even, as 1024x768.
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(819, 614);
    }
    void theVideoIsAskedForAtItsSizeInTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, picture);
        // A bare stage with its own view, without the client: start() is not called here. It is
        // declared before the view so that it is destroyed after it.
        Stage shown(800, 480);
        std::unique_ptr<StageView> w(shown.createView());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* video = new VideoView(640, 480);
        shown.addChild(video);
        // Centred on the stage: (800 - 640) / 2 is 80.
        video->setPos(80, 0);
        VideoReader reader;
        video->attach(&reader);
        // Comes after attach(), so the size asked of the reader has to follow the window and not
        // stay as it was when attached.
        w->resize(window);
        QTRY_COMPARE(w->viewport()->size(), window);
        // Scaled once, by the reader: painting only copies it.
        QCOMPARE(reader.outputSize(), picture);
        // The reader is a local declared after the stage and is destroyed first, while the video
        // still belongs to the stage. Detaching here keeps the video from being left with a reader
        // that is gone.
        video->detach();
    }

    void theWindowHasATitleAndAnIcon()
    {
        start();
        QCOMPARE(view()->windowTitle(), QStringLiteral("Vessara"));
        const QIcon icon = view()->windowIcon();
        QVERIFY(!icon.isNull());
        // The icon must carry each of these sizes itself; otherwise Qt would have to scale another
        // one.
        for (const int side : {16, 32, 64, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(side, side)),
                     qPrintable(QString::number(side)));
        // Our picture, not an empty square.
        const QImage drawn = icon.pixmap(64, 64).toImage();
        QVERIFY(drawn.pixelColor(32, 32).alpha() == 255);
        // An empty picture would fail at the centre, and a plain filled square would fail here at
        // the corner.
        QVERIFY(drawn.pixelColor(0, 0).alpha() < 255);
    }

    void closingTheWindowLeavesTheScreen()
    {
        start();
        // Guarded pointers, as the test goes on looking at both objects after closing may have
        // deleted them.
        QPointer<IState> login = root->currentState();
        QPointer<UIInputField> field = current<LoginState>()->loginFieldForTest();
        QVERIFY(view()->close());
        // Not polled: the client has to leave its screen before close() returns.
        QVERIFY(!root->currentState());
        // Its exit ran: the form is off the stage, and the screen goes.
        QVERIFY(!field || !field->parentObject());
        // Polled, because the screen object may be deleted later, from the event loop, and not
        // during close().
        QTRY_VERIFY(!login);
    }
};

int main(int argc, char* argv[])
{
    // Kept ahead of QApplication, whose constructor loads Qt's platform plugin: settings that
    // concern the plugin have no effect after that.
    DesktopScreen::use();
    QApplication app(argc, argv);
    tst_desktopwindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopwindow.moc"
