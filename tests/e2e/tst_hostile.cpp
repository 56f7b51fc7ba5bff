#include "app/lang/LangObj.h"
#include "app/proxy/ProxyLayer.h"
#include "app/proxy/ProxyRequester.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/ChoosePlaceState.h"
#include "app/state/DataState.h"
#include "app/state/GameState.h"
#include "app/state/KeyState.h"
#include "app/state/LoginState.h"
#include "app/view/dialog/Alert.h"
#include "app/view/dialog/BuyFishingDialog.h"
#include "app/view/dialog/EnterDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "platform/pusher/PusherChannel.h"
#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpView.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "vessara_android.h"

#include "ClientFixture.h"
#include "HttpRecorder.h"
#include "PeerProcess.h"
#include "PeerSettings.h"
#include "ReviewScreens.h"
#include "RtmpServer.h"
#include "StagePoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// The client against a service that answers badly. One server on loopback
// answers every call as the service would, except the one endpoint of the row,
// which answers with the row's kind of bad answer. Each row drives the real
// screens up to that endpoint, checks what the user sees then, and that the
// screen still works once the service answers well again.

namespace {

enum class Endpoint
{
    Dictionary,
    Hours,
    SignIn,
    Rod,
    Prices,
    Purchase,
    Status,
    Statistics
};
enum class Kind
{
    NotJson,
    WrongTypes,
    Null,
    MissingFields,
    TenMegabytes,
    ByteASecond,
    Http500,
    Reset,
    ClosedUnanswered,
    BrokenStatusLine,
    HeaderFlood
};
// What the user is left with.
enum class Outcome
{
    Form,    // the sign-in form, nothing over it
    Retry,   // "Internet connection error"; OK starts over and the form follows
    Refusal, // the service error text; OK leaves the screen as it was
    Place,   // the place choice, whose button works again
    Entry,   // the entry dialog, which leads to the price list again
    Buy,     // the price list with its buttons, which cancel back to the entry dialog
    Told,    // the connection-error text of the user's language over the screen as it
             // was, which works again
};

const QString TICKET = QStringLiteral("0123456789abcdef0123456789abcdef");

// What a sound service answers.
QByteArray goodAnswer(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::Dictionary:
        return R"({"and_cancel_btn":"Отменить"})";
    case Endpoint::Hours:
        return R"({"result":true,"closed":false,"broken":false})";
    case Endpoint::SignIn:
        return R"({"result":true,"auth_hash":"token","nickname":"Ivan","phone":"+79001234567"})";
    case Endpoint::Rod:
    case Endpoint::Status:
        return R"({"result":true,"rod_id":3,"stream_name":"rod_03","rstatus":"free"})";
    case Endpoint::Prices:
        return R"({"result":true,"prices":[{"id":7,"period":0.5,"price":30},{"id":8,"period":1,"price":50}]})";
    case Endpoint::Purchase:
        return R"({"result":true,"guid":"0123456789abcdef0123456789abcdef","balance":70})";
    case Endpoint::Statistics:
        return R"({"result":true,"rods":{"num":2},"fishers":{"num":5},"registred":40})";
    }
    return "{}";
}

// Members of the right names holding values of the wrong kinds.
QByteArray wrongTypes(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::Dictionary:
        return R"({"and_login":5,"and_password":null,"and_enter_btn":["Войти"]})";
    case Endpoint::Hours:
        return R"({"result":"true","closed":[1],"broken":{}})";
    case Endpoint::SignIn:
        return R"({"result":true,"auth_hash":[1,2],"message":{"text":"x"}})";
    case Endpoint::Rod:
        return R"({"result":"1","rod_id":[3],"rstatus":5})";
    case Endpoint::Prices:
        return R"({"result":true,"prices":"all of them"})";
    case Endpoint::Purchase:
        return R"({"result":false,"message":["x"],"error_code":{"code":1}})";
    case Endpoint::Status:
        return R"({"result":true,"rstatus":5,"rstart":"later","rend":null,"guid":[1]})";
    case Endpoint::Statistics:
        return R"({"result":true,"rods":"x","fishers":null,"registred":[1],"catch":"x"})";
    }
    return "{}";
}

HttpRecorder::Answer badAnswer(Endpoint endpoint, Kind kind)
{
    HttpRecorder::Answer a;
    const QByteArray good = goodAnswer(endpoint);
    switch (kind) {
    case Kind::NotJson:
        a.body = good.left(good.size() - 1);
        break;
    case Kind::WrongTypes:
        a.body = wrongTypes(endpoint);
        break;
    case Kind::Null:
        a.body = "null";
        break;
    case Kind::MissingFields:
        a.body = "{}";
        break;
    // The three below carry the sound answer, which the client must not take
    // from a body this large, this slow or this broken.
    case Kind::TenMegabytes:
        a.body = good + QByteArray(10 * 1024 * 1024, ' ');
        break;
    case Kind::ByteASecond:
        a.body = good;
        a.dripMs = 1000;
        break;
    case Kind::Reset:
        a.body = good + QByteArray(100, ' ');
        a.cutAfter = int(good.size());
        break;
    case Kind::Http500:
        a.status = 500;
        a.body = "<html><body><h1>Internal Server Error</h1></body></html>";
        break;
    // The request was taken; what comes back is no answer.
    case Kind::ClosedUnanswered:
        a.cutAfter = 0;
        a.reset = false;
        break;
    case Kind::BrokenStatusLine:
        a.raw = "HTTP/1.1 2OO OK\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(good.size()) + "\r\n\r\n" + good;
        break;
    // Some 2 MB of header lines before the sound answer, the connection kept.
    case Kind::HeaderFlood:
        a.body = good;
        a.extraHeaderLines = 20000;
        break;
    }
    return a;
}

// An error status fails the request as a broken connection does.
bool transportFailure(Kind kind)
{
    return kind == Kind::TenMegabytes || kind == Kind::ByteASecond || kind == Kind::Reset ||
           kind == Kind::Http500 || kind == Kind::ClosedUnanswered ||
           kind == Kind::BrokenStatusLine || kind == Kind::HeaderFlood;
}

// What a user must be left with after the bad answer.
Outcome outcomeOf(Endpoint endpoint, Kind kind)
{
    const bool refusal = kind == Kind::WrongTypes || kind == Kind::MissingFields;
    switch (endpoint) {
    case Endpoint::Dictionary:
    case Endpoint::Hours:
        return transportFailure(kind) ? Outcome::Retry : Outcome::Form;
    // A call the user made that came to nothing is told.
    case Endpoint::SignIn:
        return transportFailure(kind) ? Outcome::Told : refusal ? Outcome::Refusal : Outcome::Form;
    case Endpoint::Rod:
        return transportFailure(kind) ? Outcome::Told : Outcome::Place;
    case Endpoint::Prices:
        return kind == Kind::WrongTypes ? Outcome::Buy : Outcome::Entry;
    case Endpoint::Purchase:
        return transportFailure(kind) ? Outcome::Told : refusal ? Outcome::Refusal : Outcome::Entry;
    case Endpoint::Status:
    case Endpoint::Statistics:
        return Outcome::Entry;
    }
    return Outcome::Form;
}

// How many times the user asks for the call in the row: once, and once more
// where the outcome is checked by asking again.
int tapsOn(Endpoint endpoint, Outcome outcome)
{
    const bool again = outcome == Outcome::Told || outcome == Outcome::Place;
    return endpoint == Endpoint::Purchase ? 1 : again ? 2 : 1;
}

// What the service's dictionary says of a failed call, in each of its languages.
QString connectionErrorIn(const QString& lang)
{
    if (lang == QLatin1String("ua"))
        return QStringLiteral("Помилка інтернет-з'єднання");
    if (lang == QLatin1String("en"))
        return QStringLiteral("Internet connection error");
    return QStringLiteral("Ошибка интернет-соединения");
}

// An error answer the service, or something on its way, may give.
enum class ErrorAnswer
{
    Refusal, // 403 with the service's JSON refusal and its message
    Page,    // 500 with an HTML page
    Garbage, // 400 with bytes that are no JSON
    Reset,   // the connection reset before any answer
};

QRectF sceneRectOf(const DisplayObject* o)
{
    return o->mapRectToScene(o->localBounds());
}

} // namespace

Q_DECLARE_METATYPE(Endpoint)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(ErrorAnswer)

class tst_hostile : public QObject, public ClientFixture
{
    Q_OBJECT

    SoketiProcess soketi;
    RtmpServer rtmp;
    std::unique_ptr<HttpRecorder> service;
    // The endpoint that answers badly, while `hostile` is set.
    Endpoint badEndpoint = Endpoint::Dictionary;
    Kind badKind = Kind::NotJson;
    bool hostile = false;
    // When set, the endpoint that gives this error answer, whatever `hostile` says.
    std::optional<std::pair<Endpoint, ErrorAnswer>> failing;
    // The dictionary is answered in the language asked for.
    bool speaking = false;
    std::unique_ptr<QSignalSpy> statisticsHandled;

    static Endpoint endpointOf(const HttpRecorder::Request& r)
    {
        const QString path = r.path;
        if (path == QLatin1String("/service/lang/dictionary"))
            return Endpoint::Dictionary;
        if (path == QLatin1String("/service/closed"))
            return Endpoint::Hours;
        if (path == QLatin1String("/service/user/app_authorize"))
            return Endpoint::SignIn;
        if (path == QLatin1String("/service/fishing/get_rod"))
            return r.hasParam(QStringLiteral("rod")) ? Endpoint::Status : Endpoint::Rod;
        if (path == QLatin1String("/service/fishing/get_prices"))
            return Endpoint::Prices;
        if (path.startsWith(QLatin1String("/service/fishing/start")))
            return Endpoint::Purchase;
        return Endpoint::Statistics;
    }

    HttpRecorder::Answer answer(const HttpRecorder::Request& r) const
    {
        const Endpoint endpoint = endpointOf(r);
        if (hostile && endpoint == badEndpoint)
            return badAnswer(endpoint, badKind);
        if (failing && failing->first == endpoint)
            return errorAnswer(failing->second);
        HttpRecorder::Answer a;
        if (speaking && endpoint == Endpoint::Dictionary) {
            a.body =
                QJsonDocument(QJsonObject{{QStringLiteral("and_connection_error"),
                                           connectionErrorIn(r.param(QStringLiteral("lang")))}})
                    .toJson(QJsonDocument::Compact);
            return a;
        }
        a.body = goodAnswer(endpoint);
        return a;
    }

    // The service's refusal, with a coin in its words as the service writes it.
    static QString refusalText() { return QStringLiteral("Нужно 50 ") + ServiceAnswer::coinIcon(); }

    static HttpRecorder::Answer errorAnswer(ErrorAnswer kind)
    {
        HttpRecorder::Answer a;
        switch (kind) {
        case ErrorAnswer::Refusal:
            a.status = 403;
            a.body = QJsonDocument(QJsonObject{{"result", false}, {"message", refusalText()}})
                         .toJson(QJsonDocument::Compact);
            break;
        case ErrorAnswer::Page:
            a.status = 500;
            a.body = "<html><body><h1>Internal Server Error</h1></body></html>";
            break;
        case ErrorAnswer::Garbage:
            a.status = 400;
            a.body = "\x01\x02{\"message\":\"";
            break;
        case ErrorAnswer::Reset:
            a.cutAfter = 0;
            break;
        }
        return a;
    }

    void startAtLogin(const QString& lang = QStringLiteral("ru"))
    {
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        AppConfig::lang = lang;
        root->setCurrentState(new LoginState(root.get(), stage()));
    }

    bool formShown() const { return current<LoginState>() && current<LoginState>()->isFormShown(); }

    void enterGame()
    {
        DataState::roddata = QJsonDocument::fromJson(goodAnswer(Endpoint::Rod)).object();
        DataState::userdata = QJsonDocument::fromJson(goodAnswer(Endpoint::SignIn)).object();
        AppConfig::HASH_KEY = QStringLiteral("token");
        root = std::make_unique<vessara_android>(QSize(800, 480), false);
        root->initConfig();
        AppConfig::lang = QStringLiteral("ru");
        root->setCurrentState(new GameState(root.get(), stage()));
        // Sent as soon as the picture stands; heard from the start.
        statisticsHandled = std::make_unique<QSignalSpy>(game()->findChild<ProxyRequester*>(),
                                                         &ProxyLayer::finished);
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(QStringLiteral("rod3")), 10000);
        QTRY_VERIFY(game()->entryDialog());
    }

    bool subscribed(const QString& channel) const
    {
        PusherChannel* c = game()->pusher()->channels().value(channel);
        return c && c->isSubscribed();
    }

    void tapEntryDialog()
    {
        QVERIFY(game()->entryDialog());
        tap(game()->entryDialog());
    }

    // The user drives the screens up to the bad answer, which has been handled
    // when this returns.
    void reachBadAnswer(Endpoint endpoint)
    {
        switch (endpoint) {
        case Endpoint::Dictionary:
        case Endpoint::Hours:
            // Asked for at start; the outcome shows when it has been handled.
            startAtLogin();
            break;
        case Endpoint::SignIn: {
            startAtLogin();
            QTRY_VERIFY(formShown());
            // The start-up's requests have ended: the next that ends is the sign-in.
            std::vector<std::unique_ptr<QSignalSpy>> spies;
            for (ProxyLayer* layer : current<LoginState>()->findChildren<ProxyLayer*>())
                spies.push_back(std::make_unique<QSignalSpy>(layer, &ProxyLayer::finished));
            tap(current<LoginState>()->loginButtonForTest());
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(spies.begin(), spies.end(),
                                                 [](const auto& s) { return s->size() > 0; }),
                                     10000);
            break;
        }
        case Endpoint::Rod: {
            startAtLogin();
            QTRY_VERIFY(formShown());
            tap(current<LoginState>()->loginButtonForTest());
            QTRY_VERIFY(current<ChoosePlaceState>());
            QSignalSpy handled(current<ChoosePlaceState>(), &ChoosePlaceState::answerHandled);
            tap(current<ChoosePlaceState>()->button());
            QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000);
            break;
        }
        case Endpoint::Prices: {
            enterGame();
            QSignalSpy handled(game(), &GameState::pricesHandled);
            tapEntryDialog();
            QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000);
            break;
        }
        case Endpoint::Purchase: {
            enterGame();
            tapEntryDialog();
            QTRY_VERIFY(game()->buyDialog());
            QSignalSpy handled(game(), &GameState::purchaseHandled);
            tap(game()->buyDialog()->buyButton());
            QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000);
            break;
        }
        case Endpoint::Status: {
            enterGame();
            QSignalSpy handled(game()->statusRequests(), &ProxyLayer::finished);
            QCOMPARE(soketi.trigger(QStringLiteral("rod3"), QStringLiteral("change_status"),
                                    QStringLiteral("{}")),
                     200);
            QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000);
            break;
        }
        case Endpoint::Statistics:
            enterGame();
            QTRY_VERIFY_WITH_TIMEOUT(statisticsHandled->size() > 0, 10000);
            break;
        }
    }

    bool statusAskedAfterPurchase() const
    {
        bool purchased = false;
        for (const HttpRecorder::Request& r : service->requests()) {
            purchased = purchased || endpointOf(r) == Endpoint::Purchase;
            if (purchased && endpointOf(r) == Endpoint::Status)
                return true;
        }
        return false;
    }

    // The alert with `message` is up, whole on the screen, and its OK closes it.
    void alertClosesByOk(const QString& message)
    {
        QTRY_COMPARE_WITH_TIMEOUT(Alert::shownMessage(), message, 10000);
        const QRectF screen(0, 0, stage()->stageWidth(), stage()->stageHeight());
        QVERIFY(screen.contains(sceneRectOf(Alert::current()->box())));
        QVERIFY(screen.contains(sceneRectOf(Alert::current()->button())));
        tap(Alert::current()->button());
        QVERIFY(!Alert::isShown());
    }

    void checkOutcome(Endpoint endpoint, Outcome outcome)
    {
        switch (outcome) {
        case Outcome::Form:
            QTRY_VERIFY_WITH_TIMEOUT(formShown(), 10000);
            QVERIFY(!Alert::isShown());
            QVERIFY(!PopUpView::openPopUp());
            if (endpoint == Endpoint::Dictionary)
                QCOMPARE(current<LoginState>()->loginFieldForTest()->placeholderLabel()->text(),
                         LangObj::builtInText(QStringLiteral("and_login")));
            break;
        case Outcome::Retry:
            QTRY_VERIFY_WITH_TIMEOUT(Alert::isShown(), 10000);
            QVERIFY(!formShown());
            hostile = false;
            alertClosesByOk(LangObj::CONNECTION_ERROR);
            QTRY_VERIFY_WITH_TIMEOUT(formShown(), 10000);
            break;
        case Outcome::Refusal:
            alertClosesByOk(LangObj::get(QStringLiteral("and_refused")));
            if (endpoint == Endpoint::SignIn)
                QVERIFY(formShown());
            else
                QTRY_VERIFY(game()->entryDialog());
            break;
        case Outcome::Place:
            QVERIFY(current<ChoosePlaceState>());
            QVERIFY(!Alert::isShown());
            hostile = false;
            tap(current<ChoosePlaceState>()->button());
            QTRY_VERIFY_WITH_TIMEOUT(game(), 10000);
            break;
        case Outcome::Entry:
            QTRY_VERIFY(game()->entryDialog());
            QVERIFY(!game()->buyDialog());
            QVERIFY(!Alert::isShown());
            hostile = false;
            tapEntryDialog();
            QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), 10000);
            break;
        case Outcome::Buy:
            QTRY_VERIFY(game()->buyDialog());
            QVERIFY(game()->buyDialog()->group()->items().empty());
            tap(game()->buyDialog()->cancelButton());
            QTRY_VERIFY(game()->entryDialog());
            break;
        case Outcome::Told:
            alertClosesByOk(LangObj::get(QStringLiteral("and_connection_error")));
            hostile = false;
            // Asked again, the call goes out on a fresh connection and is answered.
            if (endpoint == Endpoint::SignIn) {
                QVERIFY(formShown());
                tap(current<LoginState>()->loginButtonForTest());
                QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), 10000);
            } else if (endpoint == Endpoint::Rod) {
                tap(current<ChoosePlaceState>()->button());
                QTRY_VERIFY_WITH_TIMEOUT(game(), 10000);
            } else {
                // Whether the period was bought is the rod's status to tell.
                QTRY_VERIFY(statusAskedAfterPurchase());
                QTRY_VERIFY(game()->entryDialog());
                QVERIFY(!game()->buyDialog());
                tapEntryDialog();
                QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), 10000);
            }
            break;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(soketi.start(), qPrintable(soketi.errorString()));
        QVERIFY2(rtmp.start(), qPrintable(rtmp.errorString()));
        QVERIFY2(rtmp.publish(QStringLiteral("rod_03")), qPrintable(rtmp.errorString()));
        QVERIFY2(rtmp.waitPlayable(QStringLiteral("rod_03")), qPrintable(rtmp.errorString()));
        // A byte a second goes on past this; the service's calls take milliseconds.
        ProxyLayer::defaultTimeoutMs = 2500;
    }

    void init()
    {
        KeyState::clear();
        EnterDialog::isReserve = 0;
        LangObj::reset();
        DataState::reset();
        AppConfig::HASH_KEY.clear();
        LoginState::closedRecheckMs = 0;
        hostile = false;
        failing.reset();
        speaking = false;
        service = std::make_unique<HttpRecorder>();
        service->setHandler([this](const HttpRecorder::Request& r) { return answer(r); });
        PeerSettings::apply(service->base(), peers::freePort(), rtmp.applicationUrl(), soketi);
    }

    void cleanup()
    {
        statisticsHandled.reset();
        closeClient();
        service.reset();
    }

    void badAnswers_data()
    {
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<Kind>("kind");
        const std::pair<Endpoint, const char*> endpoints[] = {
            {Endpoint::Dictionary, "dictionary"}, {Endpoint::Hours, "service hours"},
            {Endpoint::SignIn, "sign-in"},        {Endpoint::Rod, "rod"},
            {Endpoint::Prices, "prices"},         {Endpoint::Purchase, "purchase"},
            {Endpoint::Status, "status"},         {Endpoint::Statistics, "statistics"}};
        const std::pair<Kind, const char*> kinds[] = {
            {Kind::NotJson, "not JSON"},
            {Kind::WrongTypes, "wrong types"},
            {Kind::Null, "null"},
            {Kind::MissingFields, "missing fields"},
            {Kind::TenMegabytes, "ten megabytes"},
            {Kind::ByteASecond, "a byte a second"},
            {Kind::Http500, "HTTP 500"},
            {Kind::Reset, "reset"},
            {Kind::ClosedUnanswered, "closed unanswered"},
            {Kind::BrokenStatusLine, "broken status line"},
            {Kind::HeaderFlood, "header flood"}};
        for (const auto& [endpoint, endpointName] : endpoints)
            for (const auto& [kind, kindName] : kinds)
                QTest::addRow("%s: %s", endpointName, kindName) << endpoint << kind;
    }
    void badAnswers()
    {
        QFETCH(Endpoint, endpoint);
        QFETCH(Kind, kind);
        badEndpoint = endpoint;
        badKind = kind;
        hostile = true;
        reachBadAnswer(endpoint);
        const Outcome outcome = outcomeOf(endpoint, kind);
        checkOutcome(endpoint, outcome);
        // One tap, one request: a purchase that is not answered may still have
        // been made, and must not be made twice. The requests the check made
        // since have been answered, so all that went before has arrived.
        if (endpoint == Endpoint::SignIn || endpoint == Endpoint::Rod ||
            endpoint == Endpoint::Purchase) {
            const auto& all = service->requests();
            const auto calls = std::count_if(all.begin(), all.end(), [endpoint](const auto& r) {
                return endpointOf(r) == endpoint;
            });
            QCOMPARE(int(calls), tapsOn(endpoint, outcome));
        }
    }

    void errorAnswersAreSaid_data()
    {
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<ErrorAnswer>("kind");
        QTest::addColumn<QString>("lang");
        const std::pair<Endpoint, const char*> endpoints[] = {{Endpoint::SignIn, "sign-in"},
                                                              {Endpoint::Rod, "place choice"},
                                                              {Endpoint::Purchase, "purchase"}};
        for (const auto& [endpoint, name] : endpoints) {
            QTest::addRow("%s: refused with a message", name)
                << endpoint << ErrorAnswer::Refusal << QStringLiteral("ru");
            QTest::addRow("%s: garbage", name)
                << endpoint << ErrorAnswer::Garbage << QStringLiteral("ru");
            for (const char* lang : {"ru", "ua", "en"}) {
                QTest::addRow("%s: HTML page, %s", name, lang)
                    << endpoint << ErrorAnswer::Page << QString::fromLatin1(lang);
                QTest::addRow("%s: reset, %s", name, lang)
                    << endpoint << ErrorAnswer::Reset << QString::fromLatin1(lang);
            }
        }
    }
    // A call the user made that the service refused with an error status says
    // the service's words; any other failure says the connection-error text of
    // the user's language, from the dictionary the service gave at start. The
    // screen stays as it was, and the call went out once.
    void errorAnswersAreSaid()
    {
        QFETCH(Endpoint, endpoint);
        QFETCH(ErrorAnswer, kind);
        QFETCH(QString, lang);
        speaking = true;
        failing = std::make_pair(endpoint, kind);
        startAtLogin(lang);
        QTRY_VERIFY_WITH_TIMEOUT(formShown(), 10000);
        tap(current<LoginState>()->loginButtonForTest());
        if (endpoint != Endpoint::SignIn) {
            QTRY_VERIFY_WITH_TIMEOUT(current<ChoosePlaceState>(), 10000);
            tap(current<ChoosePlaceState>()->button());
        }
        if (endpoint == Endpoint::Purchase) {
            QTRY_VERIFY_WITH_TIMEOUT(game() && game()->screenBuilt(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(game()->entryDialog(), 10000);
            tapEntryDialog();
            QTRY_VERIFY_WITH_TIMEOUT(game()->buyDialog(), 10000);
            tap(game()->buyDialog()->buyButton());
        }
        const QString expected =
            kind == ErrorAnswer::Refusal
                ? (endpoint == Endpoint::Purchase ? ServiceAnswer::replaceCoinIcon(refusalText())
                                                  : refusalText())
                : connectionErrorIn(lang);
        alertClosesByOk(expected);
        switch (endpoint) {
        case Endpoint::SignIn:
            QVERIFY(formShown());
            break;
        case Endpoint::Rod:
            QVERIFY(current<ChoosePlaceState>());
            break;
        default:
            QTRY_VERIFY(game()->entryDialog());
            QVERIFY(!game()->fishing());
            break;
        }
        const auto& all = service->requests();
        QCOMPARE(
            int(std::count_if(all.begin(), all.end(),
                              [endpoint](const auto& r) { return endpointOf(r) == endpoint; })),
            1);
    }

    void screens_data() { ReviewScreens::sizes(); }
    // A refusal of the purchase whose message is long and points at a local
    // picture, as a hostile service would send it.
    void screens()
    {
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        QString message = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Недостаточно "
                                         "средств.</b><br>");
        message += QString(QStringLiteral("Пополните баланс и попробуйте снова. ")).repeated(80);
        badEndpoint = Endpoint::Purchase;
        badKind = Kind::WrongTypes;
        hostile = true;
        service->setHandler([this, message](const HttpRecorder::Request& r) {
            HttpRecorder::Answer a = answer(r);
            if (endpointOf(r) == Endpoint::Purchase)
                a.body = QJsonDocument(QJsonObject{{"result", false}, {"message", message}})
                             .toJson(QJsonDocument::Compact);
            return a;
        });
        DataState::roddata = QJsonDocument::fromJson(goodAnswer(Endpoint::Rod)).object();
        root = std::make_unique<vessara_android>(size, false);
        root->initConfig();
        root->setCurrentState(new GameState(root.get(), stage()));
        QTRY_VERIFY_WITH_TIMEOUT(game()->screenBuilt(), 20000);
        QTRY_VERIFY(game()->entryDialog());
        tapEntryDialog();
        QTRY_VERIFY(game()->buyDialog());
        tap(game()->buyDialog()->buyButton());
        QTRY_VERIFY(Alert::isShown());
        QVERIFY(ReviewScreens::save(*stage(), QStringLiteral("purchase_refused_long"), size, 300));
    }
};

QTEST_MAIN(tst_hostile)
#include "tst_hostile.moc"
