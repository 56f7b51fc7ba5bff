// A user's whole way through the client, in its real window on an X server of
// the test's own, against the demo's deployment with the pond's cameras: sign
// in, take the rod, watch it, put the price list away by Escape, buy time,
// hold an arrow and see the rod move in the picture, order every tool and see
// each order reach the operator's page, talk with the operator (Enter sends),
// be told at the period's end what it brought in, be offered more time and
// take it, and be back at the entry dialog when the period ends. A user with
// too few coins to prolong tries again from the panel once the coins are
// there, then signs out while the period runs, and another user signs in with
// nothing of the first on the screen. At both screen sizes, the rod driven as far as it goes each
// way stays in view between the panels. And the same start through VK. The
// client is driven only by mouse and key events on its window, as a user
// drives it (the network's page, a window of the browser's process inside the
// client's, by clicks the X server makes); what it shows is read back from the
// X server.
#include "app/lang/LangObj.h"
#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/state/SignOutQuestion.h"
#include "app/state/SocialSignIn.h"
#include "app/timer/FishingTimer.h"
#include "app/view/ArrowsView.h"
#include "app/view/AvatarView.h"
#include "app/view/ChatView.h"
#include "app/view/ToolsPanel.h"
#include "app/view/UserCard.h"
#include "app/view/UserInfoPanel.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/ConfirmDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "app/view/dialog/ProlongDialog.h"
#include "app/view/dialog/ToolDialog.h"
#include "config/AppConfig.h"
#include "html/HTMLWrapper.h"
#include "platform/art/Bitmap.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/ToastView.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/text/UITextArea.h"
#include "vessara_android.h"

#include "BrowserTests.h"
#include "CameraPictures.h"
#include "ClientFixture.h"
#include "FishingSession.h"
#include "OperatorDesk.h"
#include "PageScripts.h"
#include "PondDeployment.h"
#include "ReviewScreens.h"
#include "SocialApps.h"
#include "StreamFrames.h"
#include "XServer.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsView>
#include <QJsonArray>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

namespace {

using namespace camerapictures;

// Room for the client's window and, beside it, the operator's page.
const QSize SCREEN(1920, 1080);
const QSize CLIENT(800, 480);
const QRect DESK(CLIENT.width() + 20, 0, 1024, 700);

constexpr int WAIT_MS = 20000;

// The camera's midday, so that the rod's tip stands dark against a light sky.
const QStringList CAMERA_ARGUMENTS{QStringLiteral("--clock"), QStringLiteral("12:00")};

const QString VK_NAME = QString::fromUtf8("Иван Петров");
const QString PERIOD_OVER = QString::fromUtf8("Ваша рыбалка окончена.");

} // namespace

// A step of the journey: the rest of the way is left once one has failed.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

class tst_journey : public QObject, public ClientFixture
{
    Q_OBJECT

public:
    // Why there is no X server, when there is none.
    explicit tst_journey(const XServer& display, const QString& noDisplay)
        : _display(display), _noDisplay(noDisplay)
    {
    }

private:
    const XServer& _display;
    QString _noDisplay;
    PondDeployment peers;
    PondProcess& pond = peers.pond;
    SocialApps apps;
    std::unique_ptr<QWebEngineView> deskView;
    std::unique_ptr<OperatorDesk> desk;
    QString _login;
    bool _stepPictures = true;

    // --- The client's window ------------------------------------------------

    // The view that shows the stage, and the window it is in.
    QGraphicsView* clientView() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<QGraphicsView*>(w);
                view && view->scene() == stage()->scene())
                return view;
        return nullptr;
    }
    QWindow* clientWindow() const { return clientView()->window()->windowHandle(); }

    // Where a point of the stage is in the client's window.
    QPoint windowPoint(const QPointF& stagePoint) const
    {
        QGraphicsView* view = clientView();
        return view->viewport()->mapTo(view->window(), view->mapFromScene(stagePoint));
    }
    QPoint windowPoint(const DisplayObject* o) const
    {
        return windowPoint(o->mapToScene(o->localBounds().center()));
    }

    void click(const DisplayObject* o)
    {
        QTest::mouseClick(clientWindow(), Qt::LeftButton, {}, windowPoint(o));
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, clientWindow(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // Keys go to the active window, as on a desktop.
    static bool activate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window->windowHandle(), WAIT_MS);
    }

    // What the X server shows of a window.
    static QImage shown(QWidget* window)
    {
        return window->screen()->grabWindow(window->winId()).toImage();
    }
    // The camera's picture as the client's window shows it, at the camera's
    // size (640 × 480, RGB).
    QImage videoPicture() const
    {
        const int height = int(AppConfig::videoWidth) * StreamFrames::HEIGHT / StreamFrames::WIDTH;
        const QRect video(int(AppConfig::startX), (stage()->stageHeight() - height) / 2,
                          int(AppConfig::videoWidth), height);
        return shownStage().copy(video).scaled(StreamFrames::WIDTH, StreamFrames::HEIGHT,
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The stage as the window shows it, at the stage's size (RGB).
    QImage shownStage() const
    {
        const QSize size(stage()->stageWidth(), stage()->stageHeight());
        const QRect inWindow(windowPoint(QPointF(0, 0)),
                             windowPoint(QPointF(size.width(), size.height())) - QPoint(1, 1));
        QImage picture = shown(clientView()->window()).copy(inWindow);
        if (picture.size() != size)
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return picture.convertToFormat(QImage::Format_RGB888);
    }

    // Whether the window shows the object as the stage draws it: the window
    // repaints only what changes, and a part it left out stays unseen there.
    bool shownAsDrawn(const DisplayObject* o) const
    {
        const QRect bounds = o->mapRectToScene(o->localBounds()).toAlignedRect();
        const QImage drawn = stage()->render().convertToFormat(QImage::Format_RGB888);
        // The picture under a translucent part moves on between the two.
        return changedPixels(shownStage(), drawn, bounds) < bounds.width() * bounds.height() / 10;
    }

    // For the README and the eye: the client's window as the X server shows it.
    // Steps taken again on another way (`_stepPictures` off) leave the README's
    // pictures as the first way took them.
    void screen(const QString& name, QWidget* window = nullptr)
    {
        if (ReviewScreens::folder().isEmpty() || !_stepPictures)
            return;
        // The X server shows web pages and video pictures as they come.
        ReviewScreens::settle(300);
        QVERIFY(ReviewScreens::saveImage(shown(window ? window : clientView()->window()),
                                         QStringLiteral("journey_") + name));
    }

    // Where a box of the camera's picture (640 × 480 pixels) is on the stage.
    QRectF onStage(const QRect& inPicture) const
    {
        const double s = AppConfig::videoWidth / double(StreamFrames::WIDTH);
        const double top = (stage()->stageHeight() - StreamFrames::HEIGHT * s) / 2;
        return QRectF(AppConfig::startX + inPicture.x() * s, top + inPicture.y() * s,
                      inPicture.width() * s, inPicture.height() * s);
    }
    // The parts of the fishing screen that stand over the video while a period runs.
    QList<QPair<QString, QRectF>> covers() const
    {
        const auto rect = [](const DisplayObject* o) {
            return o->mapRectToScene(o->localBounds());
        };
        const double videoRight = AppConfig::startX + AppConfig::videoWidth;
        QRectF tools = rect(game()->tools()->background());
        tools.setRight(std::min(tools.right(), videoRight));
        return {{QStringLiteral("the user info panel"), rect(game()->infoPanel()->background())},
                {QStringLiteral("the tools panel"), tools},
                {QStringLiteral("the arrows"), rect(game()->arrows()->cross())},
                {QStringLiteral("the line buttons"), rect(game()->arrows()->pair())},
                {QStringLiteral("the chat button"), rect(game()->chat()->chatButton())}};
    }
    // A part of the camera's picture is in the open: no panel stands over it.
    void inTheOpen(const QString& what, const QRect& inPicture)
    {
        const QRectF box = onStage(inPicture);
        for (const auto& [name, cover] : covers())
            QVERIFY2(!cover.intersects(box), qPrintable(QStringLiteral("%1 at %2,%3 lies under %4")
                                                            .arg(what)
                                                            .arg(inPicture.center().x())
                                                            .arg(inPicture.center().y())
                                                            .arg(name)));
    }

    // The alert's OK, pressed as the user presses it.
    void closeTheAlert()
    {
        QVERIFY(Alert::current() && Alert::current()->button());
        click(Alert::current()->button());
        QTRY_VERIFY_WITH_TIMEOUT(!Alert::isShown(), WAIT_MS);
    }

    // The period's end as the user sees it: the notice over the entry dialog.
    void toldThePeriodIsOver(const QString& notice)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!game()->fishing() && game()->entryDialog(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Alert::shownMessage(), notice, WAIT_MS);
        QVERIFY(!game()->tools());
        QTRY_VERIFY_WITH_TIMEOUT(shownAsDrawn(Alert::current()->box()), WAIT_MS);
    }

    // --- The pond -----------------------------------------------------------

    QJsonObject scene(int rod = 1) const
    {
        return pond.admin(QStringLiteral("/admin/scene"))
            .value(QStringLiteral("scenes"))
            .toArray()
            .at(rod - 1)
            .toObject();
    }
    QPoint tip() const { return pointOf(scene().value(QStringLiteral("tip"))); }
    QPoint floatAt() const { return pointOf(scene().value(QStringLiteral("float"))); }
    // Rod packets of this command the pond took on rod 1.
    int commandsTaken(int command) const
    {
        return pond.admin(QStringLiteral("/admin/rod_commands"))
            .value(QStringLiteral("rods"))
            .toObject()
            .value(QStringLiteral("1"))
            .toObject()
            .value(QString::number(command))
            .toInt();
    }
    QJsonObject runningPeriod(int rod = 1) const
    {
        return pond.admin(QStringLiteral("/admin/state"))
            .value(QStringLiteral("rods"))
            .toArray()
            .at(rod - 1)
            .toObject()
            .value(QStringLiteral("current"))
            .toObject();
    }
    // The coins of the user signed in last.
    int balance() const { return FishingSession::balanceOf(pond, _login); }

    // --- The steps ----------------------------------------------------------

    // The client as `vessara` starts it, its window on the screen, the sign-in
    // form up.
    void startClient(const QSize& size = CLIENT)
    {
        KeyState::clear();
        EnterDialog::isReserve = 0;
        LangObj::reset();
        DataState::reset();
        AppConfig::HASH_KEY.clear();
        peers.apply();
        apps.applyToClient(pond.socialPort());
        QVERIFY(
            pond.admin(QStringLiteral("/admin/reset")).value(QStringLiteral("result")).toBool());
        root = std::make_unique<vessara_android>(size, true);
        QVERIFY(clientView());
        clientView()->window()->move(0, 0);
        deskView->move(size.width() + 20, 0);
        QVERIFY(QTest::qWaitForWindowExposed(clientWindow(), WAIT_MS));
        root->initConfig();
        AppConfig::lang = QStringLiteral("ru");
        root->setCurrentState(new LoginState(root.get(), stage()));
        QTRY_VERIFY_WITH_TIMEOUT(current<LoginState>() && current<LoginState>()->isFormShown(),
                                 WAIT_MS);
        QVERIFY(activate(clientView()->window()));
    }

    void signInWithTheForm(const QString& login, const QString& password)
    {
        _login = login;
        LoginState* form = current<LoginState>();
        // A form as new: nothing typed in it before.
        QCOMPARE(form->loginFieldForTest()->label(), QString());
        QCOMPARE(form->passwordFieldForTest()->label(), QString());
        click(form->loginFieldForTest());
        type(login);
        click(form->passwordFieldForTest());
        type(password);
        QCOMPARE(form->loginFieldForTest()->label(), login);
        QCOMPARE(form->passwordFieldForTest()->label(), password);
        screen(QStringLiteral("login"));
        click(form->loginButtonForTest());
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), WAIT_MS);
        QVERIFY(!AppConfig::HASH_KEY.isEmpty());
        // The place screen knows who signed in: the pond's demo accounts are
        // named as their logins, capitalised.
        UserCard* card = current<ChoosePlaceState>()->userCard();
        QVERIFY(card);
        QCOMPARE(card->nicknameLabel()->text(), login.left(1).toUpper() + login.mid(1));
        QCOMPARE(card->balanceLabel()->text(), QStringLiteral("%1VSC").arg(balance()));
        QTRY_VERIFY_WITH_TIMEOUT(card->avatar()->picture(), WAIT_MS);
    }

    // The place choice, then the fishing screen with the rod's video up.
    void takeThePlace()
    {
        QVERIFY(current<ChoosePlaceState>()->button());
        screen(QStringLiteral("place"));
        click(current<ChoosePlaceState>()->button());
        QTRY_VERIFY_WITH_TIMEOUT(game(), WAIT_MS);
        QCOMPARE(AppConfig::STREAM_NAME, QStringLiteral("rod_01"));
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), WAIT_MS);
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        // The camera's picture in the window: the float where the pond has it.
        const QPoint at = pointOf(scene().value(QStringLiteral("float")));
        QVERIFY2(QTest::qWaitFor([&] { return floatShownAt(videoPicture(), at); }, WAIT_MS),
                 "the window does not show the rod's camera");
    }

    // Escape on the price list cancels it, as its cancel button does: nothing
    // bought, the entry dialog back.
    void escapeThePriceList()
    {
        const int before = balance();
        click(game()->entryDialog());
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), WAIT_MS);
        QTest::keyClick(clientWindow(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!game()->buyDialog() && game()->entryDialog(), WAIT_MS);
        QVERIFY(!game()->fishing());
        QCOMPARE(balance(), before);
    }

    void buyTheFirstPrice()
    {
        const int before = balance();
        click(game()->entryDialog());
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), WAIT_MS);
        click(game()->buyDialog()->buyButton());
        QTRY_VERIFY_WITH_TIMEOUT(game()->fishing() && game()->socket() &&
                                     game()->socket()->connected && game()->tools(),
                                 WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(game()->arrows() && game()->arrows()->isActive(), WAIT_MS);
        // The panels are on view in the window, not only on the stage.
        for (const DisplayObject* part : std::initializer_list<const DisplayObject*>{
                 game()->tools()->button(ToolsPanel::LureTool),
                 game()->tools()->button(ToolsPanel::OperatorTool), game()->arrows()->upArrow(),
                 game()->infoPanel()->avatarFrame()})
            QTRY_VERIFY_WITH_TIMEOUT(shownAsDrawn(part), WAIT_MS);
        // The first price: half an hour for 30 coins.
        QCOMPARE(balance(), before - 30);
        QTRY_COMPARE_WITH_TIMEOUT(game()->infoPanel()->balanceLabel()->text(),
                                  QStringLiteral("%1VSC").arg(before - 30), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(desk->text(QStringLiteral("#orders li"))
                                     .contains(QStringLiteral("Bought 30 min for 30 VSC")),
                                 WAIT_MS);
    }

    // Held until the pond has the tip well clear of where it stood; then the
    // window shows it there, and no longer where it was, below the user info
    // panel.
    void holdTheUpArrow()
    {
        QVERIFY(game()->infoPanel()->opened());
        const QPoint from = tip();
        QImage before;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         before = videoPicture();
                         return tipShownAt(before, from);
                     },
                     WAIT_MS),
                 "the window does not show the rod's tip");
        const QPoint arrow = windowPoint(game()->arrows()->upArrow());
        QTest::mousePress(clientWindow(), Qt::LeftButton, {}, arrow);
        const bool raised = QTest::qWaitFor([&] { return tip().y() <= from.y() - 24; }, WAIT_MS);
        QTest::mouseRelease(clientWindow(), Qt::LeftButton, {}, arrow);
        QVERIFY2(
            raised,
            qPrintable(QStringLiteral("the tip stands at %1,%2").arg(tip().x()).arg(tip().y())));
        QCOMPARE(tip().x(), from.x());
        QVERIFY(!KeyState::isUp);

        QImage after;
        QPoint to;
        const bool moved = QTest::qWaitFor(
            [&] {
                to = tip();
                after = videoPicture();
                return tipShownAt(after, to) && !tipShownAt(after, from) &&
                       changedPixels(before, after, tipBox(from)) > 20;
            },
            WAIT_MS);
        if (!moved && !ReviewScreens::folder().isEmpty())
            ReviewScreens::saveImage(after, QStringLiteral("journey_tip_not_moved"));
        QVERIFY2(moved, qPrintable(QStringLiteral("the window does not show the tip at %1,%2")
                                       .arg(to.x())
                                       .arg(to.y())));
        STEP(inTheOpen(QStringLiteral("the tip"), tipBox(to)));
    }

    // Keys held until the pond has taken `packets` more of the command they
    // make: enough to take the rod as far as it goes that way.
    void holdKeys(const QList<Qt::Key>& keys, int command, int packets)
    {
        const int before = commandsTaken(command);
        for (const Qt::Key key : keys)
            QTest::keyPress(clientWindow(), key);
        const bool taken =
            QTest::qWaitFor([&] { return commandsTaken(command) >= before + packets; }, WAIT_MS);
        for (const Qt::Key key : keys)
            QTest::keyRelease(clientWindow(), key);
        QVERIFY2(taken, qPrintable(QStringLiteral("the pond took %1 packets of command %2")
                                       .arg(commandsTaken(command) - before)
                                       .arg(command)));
        QTRY_VERIFY_WITH_TIMEOUT(!KeyState::isUp && !KeyState::isDown && !KeyState::isLeft &&
                                     !KeyState::isRight && !KeyState::isPull &&
                                     !KeyState::isRelease,
                                 WAIT_MS);
    }
    // The tip where the pond has it, shown in the window and under no panel.
    void tipInTheOpen()
    {
        const QPoint at = tip();
        QVERIFY2(QTest::qWaitFor([&] { return tipShownAt(videoPicture(), at); }, WAIT_MS),
                 qPrintable(QStringLiteral("the window does not show the tip at %1,%2")
                                .arg(at.x())
                                .arg(at.y())));
        STEP(inTheOpen(QStringLiteral("the tip"), tipBox(at)));
    }
    void floatInTheOpen()
    {
        const QPoint at = floatAt();
        QVERIFY2(QTest::qWaitFor([&] { return floatShownAt(videoPicture(), at); }, WAIT_MS),
                 qPrintable(QStringLiteral("the window does not show the float at %1,%2")
                                .arg(at.x())
                                .arg(at.y())));
        STEP(inTheOpen(QStringLiteral("the float"), floatBox(at)));
    }

    // A tool's order from its button (and its dialog's first choice), as the
    // operator's page lists it on top.
    void order(ToolsPanel::Tool tool, const QString& listed, const QString& toast)
    {
        ToolsPanel* tools = game()->tools();
        QTRY_VERIFY_WITH_TIMEOUT(tools->button(tool)->mouseEnabled(), WAIT_MS);
        click(tools->button(tool));
        if (tool == ToolsPanel::BaitTool || tool == ToolsPanel::DepthTool ||
            tool == ToolsPanel::OperatorTool) {
            QTRY_VERIFY_WITH_TIMEOUT(tools->dialog(), WAIT_MS);
            if (tool == ToolsPanel::BaitTool)
                screen(QStringLiteral("tools_dialog"));
            click(tools->dialog()->confirmButton());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(tools->toast() && tools->toast()->label()->text() == toast,
                                  qPrintable(tools->toast() ? tools->toast()->label()->text()
                                                            : QStringLiteral("no toast")),
                                  WAIT_MS);
        QTRY_VERIFY2_WITH_TIMEOUT(desk->text(QStringLiteral("#orders li")).contains(listed),
                                  qPrintable(desk->text(QStringLiteral("#orders"))), WAIT_MS);
        QVERIFY(desk->text(QStringLiteral("#orders li")).contains(QStringLiteral("Rod 1")));
    }

    // The user greets everyone in the common chat and writes to the operator;
    // the operator answers on the page; the answer shows in the chat.
    void talkWithTheOperator()
    {
        ChatView* chat = game()->chat();
        click(chat->chatButton());
        QVERIFY(chat->panelOpen());
        QCOMPARE(chat->selectedTab(), ChatView::COMMON);
        // A word to everyone first, sent by Enter: it comes back as the service
        // pushes it.
        click(chat->input());
        const QString greeting = QString::fromUtf8("Всем привет!");
        type(greeting);
        QTest::keyClick(clientWindow(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(chat->input()->label(), QString(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(chat->messageArea()->tfield()->text().contains(greeting), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(desk->text(QStringLiteral("#chat-lines")).contains(greeting),
                                 WAIT_MS);

        click(chat->operatorTab());
        QCOMPARE(chat->selectedTab(), ChatView::OPERATOR);
        click(chat->input());
        const QString asked = QString::fromUtf8("Леска запуталась");
        type(asked);
        QCOMPARE(chat->input()->label(), asked);
        click(chat->sendButton());
        QTRY_VERIFY_WITH_TIMEOUT(
            desk->text(QStringLiteral("#talk-lines")).contains(QStringLiteral("Demo: ") + asked),
            WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(chat->messageArea()->tfield()->text().contains(asked), WAIT_MS);

        const QString answered = QString::fromUtf8("Сейчас распутаю, минуту");
        QVERIFY(activate(deskView.get()));
        QVERIFY(desk->mouseClick(QStringLiteral("#reply-text")));
        desk->typeText(answered);
        QTRY_COMPARE(
            desk->js(QStringLiteral("document.getElementById('reply-text').value")).toString(),
            answered);
        QVERIFY(desk->mouseClick(QStringLiteral("#reply-send")));
        QTRY_VERIFY_WITH_TIMEOUT(
            chat->lines(ChatView::OPERATOR).join(QLatin1Char('\n')).contains(answered), WAIT_MS);
        QVERIFY(chat->messageArea()->tfield()->text().contains(answered));
        QTRY_VERIFY_WITH_TIMEOUT(desk->text(QStringLiteral("#talk-lines li"))
                                     .contains(QString::fromUtf8("Оператор: ") + answered),
                                 WAIT_MS);
        STEP(screen(QStringLiteral("operator_desk"), deskView.get()));
        QVERIFY(activate(clientView()->window()));
        screen(QStringLiteral("chat"));
        click(chat->closeButton());
        QVERIFY(!chat->panelOpen());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!_noDisplay.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + _noDisplay));
        qRegisterMetaType<DialogEvent>();
        PondDeployment::Options options;
        options.pondConfig = apps.pondConfig();
        // No fish bites unasked: a catch would hang on the line over the tip.
        options.pondArguments = QStringList{QStringLiteral("--bite-seconds"), QStringLiteral("0")};
        options.cameras = 1;
        options.cameraArguments = CAMERA_ARGUMENTS;
        QVERIFY2(peers.start(options), qPrintable(peers.errorString()));

        // The operator's page, beside the client's window.
        deskView = std::make_unique<QWebEngineView>();
        deskView->setGeometry(DESK);
        deskView->show();
        QVERIFY(QTest::qWaitForWindowExposed(deskView->windowHandle(), WAIT_MS));
        desk = std::make_unique<OperatorDesk>(deskView.get());
        QVERIFY(desk->open(pond.base(), pond.adminToken()));
    }

    void cleanup()
    {
        _stepPictures = true;
        // What the window showed when the way broke off, for whoever looks into it.
        if (QTest::currentTestFailed() && root && clientView()) {
            const QString file = QDir::temp().filePath(
                QStringLiteral("tst_journey-%1.png").arg(QTest::currentTestFunction()));
            if (shown(clientView()->window()).save(file))
                qInfo("the window as it was: %s", qPrintable(file));
        }
        closeClient();
    }

    void cleanupTestCase()
    {
        desk.reset();
        deskView.reset();
    }

    void withAnAccount()
    {
        STEP(startClient());
        STEP(signInWithTheForm(QStringLiteral("demo"), QStringLiteral("demo")));
        STEP(takeThePlace());
        STEP(escapeThePriceList());
        STEP(buyTheFirstPrice());
        QTRY_VERIFY_WITH_TIMEOUT(game()->infoPanel()->avatarPicture(), WAIT_MS);

        STEP(screen(QStringLiteral("fishing")));
        STEP(holdTheUpArrow());

        STEP(order(ToolsPanel::LureTool, QStringLiteral("Ground-bait"),
                   QString::fromUtf8("Прикорм заказан.")));
        STEP(order(ToolsPanel::BaitTool, QStringLiteral("Bait: Worm"),
                   QString::fromUtf8("Наживка заказана.")));
        // The dialog's first choice: "Увеличить глубину".
        STEP(order(ToolsPanel::DepthTool, QStringLiteral("Depth: deeper"),
                   QString::fromUtf8("Смена глубины заказана.")));
        STEP(order(ToolsPanel::OperatorTool, QStringLiteral("Call: the line is tangled"),
                   QString::fromUtf8("Вы обратили на себя внимание.")));
        STEP(order(ToolsPanel::TakeOffTool, QStringLiteral("Take the catch off"),
                   QString::fromUtf8("Снятие улова заказано.")));

        STEP(talkWithTheOperator());

        // A fish takes the bait as this period ends at the service: the notice
        // tells it, and the entry dialog waits under it.
        QVERIFY(pond.admin(QStringLiteral("/admin/catch"), {{"rod", "1"}})
                    .value(QStringLiteral("result"))
                    .toBool());
        QVERIFY(pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}})
                    .value(QStringLiteral("result"))
                    .toBool());
        STEP(toldThePeriodIsOver(PERIOD_OVER + QString::fromUtf8("\nПоймано рыб: 1")));
        STEP(screen(QStringLiteral("end_notice")));
        STEP(closeTheAlert());
        QVERIFY(game()->entryDialog());

        // The next period, which the service starts, has a little more than
        // five minutes left.
        QVERIFY(FishingSession::startPeriod(pond, game(), QStringLiteral("demo"), 303));
        QTRY_VERIFY_WITH_TIMEOUT(game()->infoPanel()->offer(), WAIT_MS);
        // At five minutes left, the clock red from then on.
        QVERIFY(FishingTimer::getInstance()->t() <= 300);
        QVERIFY(FishingTimer::getInstance()->t() > 280);
        QCOMPARE(game()->infoPanel()->clockLabel()->color(), UserInfoPanel::RED);
        STEP(screen(QStringLiteral("prolong_offer")));

        // Taken: half an hour more, at the first price.
        const qint64 endBefore = runningPeriod().value(QStringLiteral("rend")).toInteger();
        const int before = balance();
        click(game()->infoPanel()->offer()->prolongButton());
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), WAIT_MS);
        click(game()->buyDialog()->buyButton());
        QTRY_COMPARE_WITH_TIMEOUT(balance(), before - 30, WAIT_MS);
        QCOMPARE(runningPeriod().value(QStringLiteral("rend")).toInteger(), endBefore + 1800);
        QTRY_VERIFY_WITH_TIMEOUT(FishingTimer::getInstance()->t() > 1800, WAIT_MS);
        QVERIFY(game()->fishing());

        // The operator ends it on the page; the client is back at the entry dialog.
        QVERIFY(activate(deskView.get()));
        const QString row = QStringLiteral("#rods tr[data-rod=\"1\"]");
        QVERIFY(desk->mouseClick(row + QStringLiteral(" button.end")));
        QTRY_VERIFY(desk->text(row).contains(QStringLiteral("End it?")));
        QVERIFY(desk->mouseClick(row + QStringLiteral(" button.confirm")));
        // Nothing on the line this time: the notice says only that it is over.
        QVERIFY(activate(clientView()->window()));
        STEP(toldThePeriodIsOver(PERIOD_OVER));
        // The figures follow the pond at once: the rod is free again.
        QTRY_COMPARE_WITH_TIMEOUT(game()->infoPanel()->freeRodsLabel()->text(),
                                  QString::number(pond.admin(QStringLiteral("/admin/state"))
                                                      .value(QStringLiteral("rods"))
                                                      .toArray()
                                                      .size()),
                                  WAIT_MS);
        STEP(closeTheAlert());
        QCOMPARE(game()->entryDialog()->form(), EnterDialog::FREE);
        QVERIFY(!game()->tools());
        QVERIFY(!FishingTimer::getInstance()->isCounting());
        QVERIFY(runningPeriod().isEmpty());
    }

    // Too few coins to prolong: the refusal says what is needed, the period
    // goes on, and the panel's "prolong" beside the clock keeps the way open;
    // with coins enough (the pond's admin gives them) the second try prolongs.
    // Then the user signs out while the period runs (asked first), and another
    // user signs in: nothing of the first shows.
    void aRefusedProlongationAndAnotherUser()
    {
        _stepPictures = false;
        STEP(startClient());
        STEP(signInWithTheForm(QStringLiteral("poor"), QStringLiteral("poor")));
        STEP(takeThePlace());
        _stepPictures = true;
        QVERIFY(FishingSession::startPeriod(pond, game(), QStringLiteral("poor"), 303));
        QTRY_VERIFY_WITH_TIMEOUT(game()->infoPanel()->offer(), WAIT_MS);
        click(game()->infoPanel()->offer()->prolongButton());
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), WAIT_MS);
        click(game()->buyDialog()->buyButton());
        QTRY_VERIFY_WITH_TIMEOUT(Alert::isShown(), WAIT_MS);
        QVERIFY2(Alert::shownMessage().contains(QString::fromUtf8("Нужно 30 VSC")),
                 qPrintable(Alert::shownMessage()));
        STEP(closeTheAlert());
        QVERIFY(game()->fishing());
        QVERIFY(!game()->entryDialog() && !game()->buyDialog());
        QCOMPARE(balance(), 10);

        UIButton* again = game()->infoPanel()->prolongControl();
        QVERIFY(again->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(shownAsDrawn(again), WAIT_MS);
        STEP(screen(QStringLiteral("prolong_again")));
        QVERIFY(
            pond.admin(QStringLiteral("/admin/balance"), {{"login", "poor"}, {"balance", "100"}})
                .value(QStringLiteral("result"))
                .toBool());
        const qint64 endBefore = runningPeriod().value(QStringLiteral("rend")).toInteger();
        click(again);
        QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), WAIT_MS);
        click(game()->buyDialog()->buyButton());
        QTRY_COMPARE_WITH_TIMEOUT(balance(), 70, WAIT_MS);
        QCOMPARE(runningPeriod().value(QStringLiteral("rend")).toInteger(), endBefore + 1800);
        QTRY_VERIFY_WITH_TIMEOUT(FishingTimer::getInstance()->t() > 1800, WAIT_MS);
        QVERIFY(!again->isVisible());
        QCOMPARE(game()->infoPanel()->balanceLabel()->text(), QStringLiteral("70VSC"));

        // A word from the operator in this period's chat, and this user's face.
        const QString word = QString::fromUtf8("Клюёт у камыша");
        QVERIFY(pond.admin(QStringLiteral("/admin/operator"), {{"rod", "1"}, {"msg", word}})
                    .value(QStringLiteral("result"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            game()->chat()->lines(ChatView::OPERATOR).join(QLatin1Char('\n')).contains(word),
            WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(game()->infoPanel()->avatarPicture(), WAIT_MS);
        const QImage firstFace = game()->infoPanel()->avatarPicture()->image();

        // Signing out while the period runs: the user is asked first.
        click(game()->infoPanel()->signOutButton());
        QTRY_VERIFY_WITH_TIMEOUT(game()->signOutQuestion()->dialog(), WAIT_MS);
        STEP(screen(QStringLiteral("signout_question")));
        click(game()->signOutQuestion()->dialog()->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(current<LoginState>() && current<LoginState>()->isFormShown(),
                                 WAIT_MS);
        QVERIFY(AppConfig::HASH_KEY.isEmpty());
        QVERIFY(DataState::userdata.isEmpty() && DataState::roddata.isEmpty());
        QVERIFY(!FishingTimer::getInstance()->isCounting());
        QVERIFY(!Alert::isShown() && !PopUpView::openPopUp());
        // The period goes on at the service, and nothing reaches its rod any more.
        QVERIFY(!runningPeriod().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(pond.rodConnections(), 0, WAIT_MS);
        STEP(screen(QStringLiteral("signed_out")));

        // The rod is free again for the next user, who finds nothing of the first.
        QVERIFY(pond.admin(QStringLiteral("/admin/period/end"), {{"rod", "1"}})
                    .value(QStringLiteral("result"))
                    .toBool());
        _stepPictures = false;
        STEP(signInWithTheForm(QStringLiteral("angler"), QStringLiteral("angler")));
        STEP(takeThePlace());
        UserInfoPanel* panel = game()->infoPanel();
        QCOMPARE(panel->nicknameLabel()->text(), QStringLiteral("Angler"));
        QCOMPARE(panel->balanceLabel()->text(), QStringLiteral("500VSC"));
        QVERIFY(game()->chat()->lines(ChatView::OPERATOR).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(panel->avatarPicture(), WAIT_MS);
        QVERIFY(panel->avatarPicture()->image() != firstFace);
        QVERIFY(!Alert::isShown());
    }

    // The rod's tip, the float and a splash stay where the user sees them,
    // between the panels, wherever the rod is driven.
    void thePictureStaysClearOfThePanels_data() { ReviewScreens::sizes(); }
    void thePictureStaysClearOfThePanels()
    {
        QFETCH(QSize, size);
        _stepPictures = false;
        STEP(startClient(size));
        STEP(signInWithTheForm(QStringLiteral("angler"), QStringLiteral("angler")));
        STEP(takeThePlace());
        STEP(buyTheFirstPrice());
        _stepPictures = true;
        QVERIFY(game()->infoPanel()->opened());
        QVERIFY(game()->tools()->opened());
        STEP(tipInTheOpen());
        STEP(floatInTheOpen());
        STEP(screen(QStringLiteral("framing_start")));

        // A packet moves the tip 4 pixels and lets out or pulls in a fortieth
        // of the line: these take the rod as far as it goes each way.
        const int up = 30;
        const int across = 45;
        const int line = 45;
        // Raised, then to the right, by the arrows: the tip at its highest.
        STEP(holdKeys({Qt::Key_Up}, AppConfig::MOVE_N, up));
        STEP(tipInTheOpen());
        STEP(holdKeys({Qt::Key_Right}, AppConfig::MOVE_E, across));
        STEP(tipInTheOpen());
        // The line all out: the float as far as it goes.
        STEP(holdKeys({ArrowsView::RELEASE_KEY}, AppConfig::RELEASE, line));
        STEP(floatInTheOpen());
        // Lowered, the line all in: the float as near as it comes, over the tools.
        STEP(holdKeys({Qt::Key_Down}, AppConfig::MOVE_S, up));
        STEP(tipInTheOpen());
        STEP(holdKeys({ArrowsView::PULL_KEY}, AppConfig::PULL, line));
        STEP(floatInTheOpen());

        // Ground-bait splashes by the near float.
        const int splashes =
            scene().value(QStringLiteral("splash")).toObject().value("count").toInt();
        click(game()->tools()->button(ToolsPanel::LureTool));
        QTRY_VERIFY_WITH_TIMEOUT(
            scene().value(QStringLiteral("splash")).toObject().value("count").toInt() > splashes,
            WAIT_MS);
        const QPoint splash = pointOf(scene().value(QStringLiteral("splash")));
        STEP(inTheOpen(QStringLiteral("the splash"), splashBox(splash)));
        STEP(screen(QStringLiteral("framing_near")));
    }

    void withVk()
    {
        STEP(startClient());
        QVERIFY(LoginState::vk_btn);
        click(LoginState::vk_btn);
        WebView* web = nullptr;
        const bool page = QTest::qWaitFor(
            [&] {
                SocialSignIn* social = SocialSignIn::existing();
                web = social && social->htmlWrapper() ? social->htmlWrapper()->webView() : nullptr;
                return web && web->isShown() &&
                       web->location().contains(QStringLiteral("/vk/oauth/authorize")) &&
                       browser::run(web, QStringLiteral("!!document.getElementById('allow')"))
                           .toBool();
            },
            WAIT_MS);
        QVERIFY2(page, "the network's page did not show");
        STEP(screen(QStringLiteral("vk")));

        // Allowed with the mouse, where the window shows the page's button: the
        // browser's window is another process's, so the X server clicks there.
        const QVariantList box =
            browser::run(web, QStringLiteral("(function(){var r=document.getElementById('allow')"
                                             ".getBoundingClientRect();"
                                             "return [r.left+r.width/2,r.top+r.height/2];})()"))
                .toList();
        QCOMPARE(box.size(), 2);
        const QPointF inPage(box.at(0).toDouble(), box.at(1).toDouble());
        const QPointF onStage =
            web->parentItem()->mapToScene(QPointF(web->viewPort().topLeft()) + inPage);
        QGraphicsView* view = clientView();
        QVERIFY(_display.click(view->viewport()->mapToGlobal(view->mapFromScene(onStage))));
        QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), WAIT_MS);
        QCOMPARE(DataState::userdata.value(QStringLiteral("nickname")).toString(), VK_NAME);
        STEP(takeThePlace());
    }
};

int main(int argc, char* argv[])
{
    // Before the application: Qt connects to the display it is given at its start.
    XServer display;
    const bool up = display.start(SCREEN);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    browser::prepare();
    QApplication app(argc, argv);
    // No window manager: the windows stay where they are put.
    QApplication::setQuitOnLastWindowClosed(false);
    tst_journey test(display, up ? QString() : display.errorString());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journey.moc"
