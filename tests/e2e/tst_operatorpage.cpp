// The operator's page of the pond in a real browser engine, against the pond
// and soketi: it opens only with the admin token, lists what the client orders,
// sends the operator's replies to the angler's ticket channel, shows users'
// words as text, and refuses calls that other sites make.
#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyPusher.h"
#include "app/proxy/ServiceRequests.h"
#include "config/AppConfig.h"

#include "BrowserTests.h"
#include "OperatorDesk.h"
#include "PageScripts.h"
#include "PeerProcess.h"
#include "PeerSettings.h"
#include "PondProcess.h"
#include "ReviewScreens.h"
#include "SocialApps.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <memory>

namespace {

// Every address the browser asks for, to show that the token travels in none.
class AddressLog : public QWebEngineUrlRequestInterceptor
{
public:
    // The engine calls this for each request it is about to make. The address is only written
    // down; the request goes on unchanged, so a case sees the same traffic it would without the
    // log. The lock keeps the list whole if the engine calls from another thread than the one that
    // reads it.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        QMutexLocker lock(&_mutex);
        _urls.append(info.requestUrl().toString());
    }
    // Gives a copy taken under the lock, so a caller can walk through it while further requests
    // are being logged.
    QStringList urls() const
    {
        QMutexLocker lock(&_mutex);
        return _urls;
    }

private:
    // Mutable because urls() is const and still has to lock.
    mutable QMutex _mutex;
    QStringList _urls;
};

using browser::literal;

// What a hostile word tries: run a script, load a picture, take over the look.
// Short enough for a nickname.
const QString HOSTILE =
    QStringLiteral("<img src=x onerror=\"hit=1\"><script>hit=2</script><i>b</i>&\"f\"");

// What httpCall() brings back. The defaults double as "nothing came": a status of 0 is no HTTP
// status, and a body that is not a JSON object leaves json empty, so a comparison with an expected
// value fails by itself.
struct HttpAnswer
{
    int status = 0;
    QByteArray location;
    QJsonObject json;
};

// Makes one HTTP call outside the browser and blocks, with an event loop running, until the answer
// is in or ten seconds have passed. The body is used by a POST only; with post false it is
// ignored. A timeout is not reported apart: the status attribute is then missing and reads as 0.
HttpAnswer httpCall(const QString& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                    const QByteArray& body = {}, bool post = true)
{
    // A new manager for each call, so no cookie or open connection passes from one call to the
    // next.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    // A redirect must come back as it is: signInWithVk() reads the access token from its Location
    // header. Were the redirect followed, the answer would be that of the target page and the
    // header would be lost.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Raw headers let a case set Host, Origin and Sec-Fetch-Site as it likes, which a script in a
    // browser page is not allowed to do.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = post ? network.post(request, body) : network.get(request);
    // Made after the call has started but before the event loop runs again, so the signal, which
    // comes out of that loop, is not missed.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    HttpAnswer out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.location = reply->rawHeader("Location");
    out.json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

} // namespace

// The cases share one soketi and one pond for the whole run, while init() resets the pond and
// builds a new browser, client and desk for each data row. A typical case drives one side, either
// the page through desk or the client through clientCall(), and polls the other side until the
// effect shows, since everything passes through separate processes. The client's settings in
// AppConfig are global: initTestCase() points them at this pond, signing in sets HASH_KEY, and
// cleanup() clears it.
class tst_operatorpage : public QObject
{
    Q_OBJECT

    SoketiProcess soketi;
    // Declared after soketi, which it is started with, so it is also destroyed before it.
    PondProcess pond;
    // Gives the pond its social settings in initTestCase() and the same application id to
    // signInWithVk(), so the two agree.
    SocialApps apps;
    // The browser's parts hold plain pointers to each other: the page uses the profile, the view
    // shows the page, the profile calls the address log. None owns another here, so cleanup() has
    // to take them down in the right order.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<AddressLog> addresses;
    std::unique_ptr<QWebEnginePage> page;
    std::unique_ptr<QWebEngineView> view;
    // The client's side: its answers land here.
    QStringList answers;
    // Both its success and its failure callback append to answers, which is what clientCall()
    // watches.
    std::unique_ptr<ProxyController> client;
    std::unique_ptr<QObject> receiver;
    std::unique_ptr<ProxyPusher> pusher;

    // Works on view through a plain pointer, so it must be gone before the view is.
    std::unique_ptr<OperatorDesk> desk;

    // The result is awaited in an event loop, so page loads, pushes and client answers can be
    // handled while a script runs.
    QVariant js(const QString& script) { return desk->js(script); }
    QString text(const QString& selector) { return desk->text(selector); }
    bool visible(const QString& id) { return desk->visible(id); }
    void submit(const QString& formId) { desk->submit(formId); }
    void setValue(const QString& selector, const QString& value)
    {
        desk->setValue(selector, value);
    }
    void typeText(const QString& typed) { desk->typeText(typed); }
    // Only loads an address, for the cases that look at the sign-in form; openDesk() is for those
    // that need the desk itself.
    bool openPage(const QString& url) { return desk->openPage(url); }
    bool openDesk() { return desk->open(pond.base(), pond.adminToken()); }

    // A user of the client, signed in as the client signs in; the token goes
    // where the client keeps it.
    QJsonObject signInClient(const QString& login, const QString& password)
    {
        // Filled by the callbacks below. After a failure body stays empty, so the record is an
        // empty object and HASH_KEY becomes empty too; after a timeout the function returns before
        // HASH_KEY is touched.
        QString body;
        bool done = false;
        // A layer of its own rather than the member client, so that this answer does not land in
        // answers and get counted by clientCall().
        ProxyLayer layer([&](const QString& b) { body = b, done = true; },
                         [&](const QString&) { done = true; });
        layer.request(AppConfig::AUTH_URL(), ServiceRequests::signIn(login, password),
                      QStringLiteral("POST"));
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return {};
        const QJsonObject record = QJsonDocument::fromJson(body.toUtf8()).object();
        // Later calls of the client go out as this user until another sign-in replaces the key or
        // cleanup() clears it.
        AppConfig::HASH_KEY = record.value(QStringLiteral("auth_hash")).toString();
        return record;
    }

    // Sends one call of the client and waits for its answer.
    QJsonObject clientCall(const std::function<void(ProxyController&)>& send)
    {
        // Counting from here keeps earlier answers from being taken for this one. With two answers
        // already there, the wait ends at the third. Only one call may be under way at a time,
        // because answers are told apart by their order alone.
        const qsizetype before = answers.size();
        send(*client);
        if (!QTest::qWaitFor([&] { return answers.size() > before; }, 10000))
            return {};
        // A failure is stored as "fail: ..." and is not JSON, so the caller gets an empty object,
        // as after a timeout, and its check of "result" fails.
        return QJsonDocument::fromJson(answers.last().toUtf8()).object();
    }

    // The ticket of a period the operator started for the user on the rod.
    QString startPeriod(const QString& login, int rod)
    {
        // Goes through the admin call, so the user neither pays nor has to be signed in. If the
        // pond refuses, there is no "guid" in its answer and the string is empty, which is why
        // callers check it before going on.
        return pond
            .admin(
                QStringLiteral("/admin/period/start"),
                {{QStringLiteral("rod"), QString::number(rod)}, {QStringLiteral("login"), login}})
            .value(QStringLiteral("guid"))
            .toString();
    }

    bool rodRuns(int rod)
    {
        // Asks the pond itself and not the page, so a case can tell what really happened from what
        // the desk shows.
        const QJsonArray rods =
            pond.admin(QStringLiteral("/admin/state")).value(QStringLiteral("rods")).toArray();
        // Rods are numbered from 1 and the array from 0: rod 2 is rods.at(1). The size is compared
        // first, because an answer without rods gives an empty array, and at() must not be called
        // beyond its end. A free rod has no object under "current".
        return rod <= rods.size() && rods.at(rod - 1).toObject().value("current").isObject();
    }

    // The angler's client listening on the period's ticket channel, as the
    // fishing screen does.
    QList<QJsonObject> ticketMessages;
    bool listenOnTicket(const QString& guid)
    {
        bool up = false;
        pusher = std::make_unique<ProxyPusher>([&up](const QString&) { up = true; },
                                               [](const QString&) {}, AppConfig::PUSHER_OPTIONS);
        // The messages are kept in order of arrival, so a test can tell the angler's own line, at
        // index 0, from the operator's reply at index 1.
        pusher->subscribeChannel(guid, ProxyPusher::PUSHER_MSG, receiver.get(),
                                 [this](const QJsonObject& data) { ticketMessages.append(data); });
        // Waits for the connection and for the confirmed subscription. Pusher channels do not
        // replay what was sent earlier, so a message pushed before the confirmation would be lost
        // to the test.
        return QTest::qWaitFor(
            [&] {
                // Looked up anew at each poll, since value() gives null as long as the channel is
                // not in the list.
                PusherChannel* channel = pusher->channels().value(guid);
                return up && channel && channel->isSubscribed();
            },
            10000);
    }

    // A VK user who signs in with this name through the stand-in network.
    QJsonObject signInWithVk(const QString& name)
    {
        // Goes through the sign-in in two steps without a browser: the grant form is posted to the
        // local social server, which answers with a redirect carrying the user's id and access
        // token, and these are handed to the pond as the client would do it. Unlike
        // signInClient(), it leaves HASH_KEY alone; the caller sets it from the record.
        const QString social = QStringLiteral("http://127.0.0.1:%1").arg(pond.socialPort());
        QUrlQuery grant;
        grant.addQueryItem(QStringLiteral("client_id"), apps.vkAppID);
        grant.addQueryItem(QStringLiteral("redirect_uri"),
                           social + QStringLiteral("/vk/oauth/blank.html"));
        // In OAuth 2.0 this asks for the token itself, which comes back in the redirect's
        // fragment, and not for a code to be exchanged later.
        grant.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
        grant.addQueryItem(QStringLiteral("decision"), QStringLiteral("allow"));
        const HttpAnswer granted = httpCall(social + QStringLiteral("/vk/oauth/grant"), {},
                                            grant.query(QUrl::FullyEncoded).toLatin1());
        // A fragment has the form of a query, so the same class can read it: from
        // "#access_token=abc&user_id=7" it gives "abc" and "7". Without a Location header both
        // values are empty.
        const QUrlQuery fragment(QUrl(QString::fromUtf8(granted.location)).fragment());
        QString body;
        bool done = false;
        // Separate from the member client for the same reason as in signInClient(): its answer
        // must not be counted among answers.
        ProxyController social_([&](const QString& b) { body = b, done = true; },
                                [&](const QString&) { done = true; });
        social_.authSocial(
            {{QStringLiteral("name"), name},
             {QStringLiteral("identifier"), fragment.queryItemValue(QStringLiteral("user_id"))},
             {QStringLiteral("provider"), QStringLiteral("Vkontakte")},
             {QStringLiteral("access_token"),
              fragment.queryItemValue(QStringLiteral("access_token"))}});
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return {};
        return QJsonDocument::fromJson(body.toUtf8()).object();
    }

private Q_SLOTS:
    // Runs once before all cases; a failed check here keeps the cases from running at all. Soketi
    // goes first because the pond is started with it, and the client's settings come last because
    // they take the address, port and secret of the running pond.
    void initTestCase()
    {
        browser::prepare();
        QVERIFY2(soketi.start(), qPrintable(soketi.errorString()));
        QVERIFY2(pond.start(soketi, {}, apps.pondConfig()), qPrintable(pond.errorString()));
        PeerSettings::apply(pond.base(), pond.rodPort(), QString(), soketi);
        AppConfig::SECRET_KEY = pond.secret();
        AppConfig::lang = QStringLiteral("ru");
    }

    // Runs before every data row. The pond is reset first, so the new browser meets a pond without
    // the periods, orders and chat of the row before. Comparing with a JSON true also catches a
    // call that failed, as a missing value is not equal to it.
    void init()
    {
        QCOMPARE(pond.admin(QStringLiteral("/admin/reset")).value(QStringLiteral("result")),
                 QJsonValue(true));
        // Off the record: nothing of one case's session is left for the next.
        profile = std::make_unique<QWebEngineProfile>();
        // Set on the profile before there is a page, so that the very first request is logged as
        // well. The profile does not take ownership of the interceptor.
        addresses = std::make_unique<AddressLog>();
        profile->setUrlRequestInterceptor(addresses.get());
        page = std::make_unique<QWebEnginePage>(profile.get());
        view = std::make_unique<QWebEngineView>();
        view->setPage(page.get());
        view->resize(1366, 768);
        view->show();
        desk = std::make_unique<OperatorDesk>(view.get());
        answers.clear();
        // A failure is recorded like an answer, so that clientCall() ends its wait at once instead
        // of running into its timeout.
        client = std::make_unique<ProxyController>(
            [this](const QString& body) { answers.append(body); },
            [this](const QString& error) { answers.append(QStringLiteral("fail: ") + error); });
        receiver = std::make_unique<QObject>();
        ticketMessages.clear();
    }

    // Runs after every data row, so each case, whatever it is about, also checks the addresses its
    // browser asked for. This has to come before the resets, which destroy the log.
    void cleanup()
    {
        // No address the browser asked for carries the token.
        for (const QString& url : addresses->urls())
            QVERIFY2(!url.contains(pond.adminToken()), qPrintable(url));
        // The order matters. The pusher goes before the receiver it was given, the desk before the
        // view it points to, the view before its page, and the page before its profile, as Qt
        // requires. The address log is last because the profile holds a plain pointer to it.
        pusher.reset();
        receiver.reset();
        client.reset();
        desk.reset();
        view.reset();
        page.reset();
        profile.reset();
        addresses.reset();
        // The key is global, and left in place it would make the next case's client act as this
        // case's user.
        AppConfig::HASH_KEY.clear();
    }

    // TOKEN and TOKEN-1 are marks that the test replaces with the pond's token and with that token
    // less its last character. The shortened one shows that a matching beginning is not enough.
    // The error column has no use in rows that open the desk.
    void theDeskOpensOnlyWithTheToken_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        QTest::newRow("the token") << "TOKEN" << true << "";
        QTest::newRow("the token as pasted, with blanks") << "  TOKEN\n" << true << "";
        QTest::newRow("a wrong token")
            << "0123456789abcdef0123456789abcdef" << false << "The pond did not accept this token.";
        QTest::newRow("the token cut short")
            << "TOKEN-1" << false << "The pond did not accept this token.";
    }

    void theDeskOpensOnlyWithTheToken()
    {
        QFETCH(QString, given);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        // The longer mark must go first. With the token "abcd", "TOKEN-1" becomes "abc"; were
        // TOKEN replaced first, it would become "abcd-1", which is a token made longer and not cut
        // short.
        given.replace(QStringLiteral("TOKEN-1"), pond.adminToken().chopped(1));
        given.replace(QStringLiteral("TOKEN"), pond.adminToken());

        QVERIFY(openPage(pond.base() + QStringLiteral("/operator/")));
        QVERIFY(visible(QStringLiteral("signin-form")));
        QVERIFY(!visible(QStringLiteral("desk")));
        // Nothing of the pond's state is in the page before the token.
        QCOMPARE(text(QStringLiteral("#rods tbody")), QString());

        setValue(QStringLiteral("#token"), given);
        submit(QStringLiteral("signin-form"));
        if (opens) {
            QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("desk")), 10000);
            // The desk may be visible before the list of rods has arrived, so the rows are waited
            // for separately.
            QTRY_VERIFY(text(QStringLiteral("#rods tbody")).contains(QStringLiteral("rod_04")));
            QVERIFY(!visible(QStringLiteral("signin-form")));
            // A reload of the tab keeps the desk open; signing out forgets the token.
            QVERIFY(openPage(pond.base() + QStringLiteral("/operator/")));
            QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("desk")), 10000);
            QVERIFY(browser::click(page.get(), QStringLiteral("signout")));
            QTRY_VERIFY(visible(QStringLiteral("signin-form")));
            QVERIFY(openPage(pond.base() + QStringLiteral("/operator/")));
            QVERIFY(visible(QStringLiteral("signin-form")));
        } else {
            // The message is also the sign that the pond's answer is back. Only from then on do
            // the checks below, that nothing opened and nothing was stored, mean anything.
            QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("#signin-error")), error, 10000);
            QVERIFY(!visible(QStringLiteral("desk")));
            // A refused token must not stay in the tab's storage, where an accepted one is kept
            // for a reload.
            QCOMPARE(js(QStringLiteral("sessionStorage.length")).toInt(), 0);
            QCOMPARE(text(QStringLiteral("#rods tbody")), QString());
        }
    }

    void anOrderOfTheClientIsListed_data()
    {
        using Send = std::function<void(ProxyController&)>;
        // The calls are wrapped in Send in each row because a row's values must have exactly the
        // type of their column, and every lambda has a type of its own.
        QTest::addColumn<Send>("send");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("call"); // set apart as a call for the operator

        QTest::newRow("ground-bait")
            << Send([](ProxyController& c) { c.lure(); }) << "Ground-bait" << false;
        QTest::newRow("bait") << Send([](ProxyController& c) { c.bait(2); }) << "Bait: Maggot"
                              << false;
        // "less" is what the client's "increase the depth" sends.
        QTest::newRow("deeper") << Send([](ProxyController& c) {
            c.deepChange(ProxyController::LESS);
        }) << "Depth: deeper" << false;
        QTest::newRow("shallower")
            << Send([](ProxyController& c) { c.deepChange(ProxyController::MORE); })
            << "Depth: shallower" << false;
        QTest::newRow("take off") << Send([](ProxyController& c) { c.takeFishOff(); })
                                  << "Take the catch off" << false;
        QTest::newRow("tangled line")
            << Send([](ProxyController& c) { c.attention(ProxyController::TANGLED); })
            << "Call: the line is tangled" << true;
        QTest::newRow("attention")
            << Send([](ProxyController& c) { c.attention(ProxyController::ATTENTION); })
            << "Call: attention" << true;
        QTest::newRow("message to the operator")
            << Send([](ProxyController& c) { c.send_log(QStringLiteral("Клюёт!")); })
            << "Message: Клюёт!" << true;
        // The only row that starts its own period. The test knows it by the word "Bought" at the
        // start of the expected text, so that word must stay there if the text is changed.
        QTest::newRow("bought half an hour")
            << Send([](ProxyController& c) { c.startFishing(2, 1, QString(), 0, 0); })
            << "Bought 30 min for 30 VSC" << false;
    }

    void anOrderOfTheClientIsListed()
    {
        QFETCH(std::function<void(ProxyController&)>, send);
        QFETCH(QString, shown);
        QFETCH(bool, call);
        QVERIFY(openDesk());
        const QJsonObject record = signInClient(QStringLiteral("angler"), QStringLiteral("angler"));
        // Shows that the sign-in worked; otherwise a refused order further down would be hard to
        // explain.
        QVERIFY(!AppConfig::HASH_KEY.isEmpty());
        // Buying has to begin without a period, and the purchase names rod 2. The other orders
        // need a running period first, which the operator starts on rod 3, so the rod expected in
        // the row differs as well.
        const bool buying = shown.startsWith(QLatin1String("Bought"));
        if (!buying)
            QVERIFY(!startPeriod(QStringLiteral("angler"), 3).isEmpty());

        QCOMPARE(clientCall(send).value(QStringLiteral("result")), QJsonValue(true));
        const QString rod = buying ? QStringLiteral("Rod 2") : QStringLiteral("Rod 3");
        // The order reaches the desk on its own way, later than the client's answer, and so it is
        // waited for. The checks after it read the same row once, without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("#orders li")).contains(shown), 10000);
        const QString row = text(QStringLiteral("#orders li"));
        QVERIFY2(row.contains(rod), qPrintable(row));
        QVERIFY2(row.contains(record.value(QStringLiteral("nickname")).toString()),
                 qPrintable(row));
        QCOMPARE(js(QStringLiteral("document.querySelector('#orders li').classList"
                                   ".contains('call')"))
                     .toBool(),
                 call);
        // Exactly one entry: neither the sign-in nor the period started by the operator may add to
        // the count.
        QCOMPARE(text(QStringLiteral("#orders-count")), QStringLiteral("1"));
    }

    // Needs no client, since both the period and the catch come from admin calls. The expected
    // name is taken from the answer to the catch, so the test does not depend on which fish it is.
    void aCatchIsListed()
    {
        QVERIFY(openDesk());
        QVERIFY(!startPeriod(QStringLiteral("demo"), 1).isEmpty());
        const QJsonObject scene =
            pond.admin(QStringLiteral("/admin/catch"), {{QStringLiteral("rod"), "1"}});
        const QString kind =
            scene.value(QStringLiteral("fish")).toObject().value(QStringLiteral("kind")).toString();
        // With an empty kind the check below would look for "Catch: " alone and accept any catch.
        QVERIFY2(!kind.isEmpty(), QJsonDocument(scene).toJson().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            text(QStringLiteral("#orders li")).contains(QStringLiteral("Catch: ") + kind), 10000);
        QVERIFY(text(QStringLiteral("#orders li")).contains(QStringLiteral("Rod 1")));
    }

    void aResetOfThePondEmptiesTheDesk()
    {
        QVERIFY(openDesk());
        signInClient(QStringLiteral("demo"), QStringLiteral("demo"));
        QVERIFY(!startPeriod(QStringLiteral("demo"), 1).isEmpty());
        // Sent and answered before the chat message, so once "before" is on the page, the
        // ground-bait is expected there too and is checked without a wait.
        clientCall([](ProxyController& c) { c.lure(); });
        clientCall([](ProxyController& c) { c.send_msg(QStringLiteral("before")); });
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("#chat-lines")).contains("before"), 10000);
        QVERIFY(text(QStringLiteral("#orders")).contains(QStringLiteral("Ground-bait")));

        pond.admin(QStringLiteral("/admin/reset"));
        // A marker sent after the reset. When "after" shows, the desk has dealt with what came
        // before it, so the missing old lines are a result of the reset and not of looking too
        // early.
        pond.admin(QStringLiteral("/admin/chat"),
                   {{QStringLiteral("msg"), QStringLiteral("after")}});
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("#chat-lines")).contains("after"), 10000);
        QVERIFY(!text(QStringLiteral("#chat-lines")).contains("before"));
        QCOMPARE(text(QStringLiteral("#orders")), QString());
        QVERIFY(visible(QStringLiteral("orders-empty")));
        // With no orders the count is blank, not "0".
        QCOMPARE(text(QStringLiteral("#orders-count")), QString());
        QVERIFY(text(QStringLiteral("#rods tr[data-rod=\"1\"]")).contains(QStringLiteral("Free")));
    }

    // The operator's words go in as typed and reach the angler as HTML. Only the words are
    // escaped, the bold label is not: "<i>" arrives as "&lt;i&gt;", "&" as "&amp;" and the double
    // quote as "&quot;".
    void aReplyReachesTheAnglersChannel_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("pushed"); // the line as the client's chat gets it
        QTest::newRow("plain") << QString::fromUtf8("Сейчас распутаю, минуту")
                               << QString::fromUtf8("<b>Оператор</b>: Сейчас распутаю, минуту");
        QTest::newRow("with markup")
            << QStringLiteral("<i>big</i> & \"fish\"")
            << QString::fromUtf8("<b>Оператор</b>: &lt;i&gt;big&lt;/i&gt; &amp; &quot;fish&quot;");
    }

    void aReplyReachesTheAnglersChannel()
    {
        QFETCH(QString, reply);
        QFETCH(QString, pushed);
        QVERIFY(openDesk());
        signInClient(QStringLiteral("demo"), QStringLiteral("demo"));
        const QString guid = startPeriod(QStringLiteral("demo"), 2);
        QVERIFY(!guid.isEmpty());
        // Must come before the angler writes, or the first message could pass unheard and the
        // count of 1 below would not be reached.
        QVERIFY(listenOnTicket(guid));

        // The angler writes first; the desk opens that period's chat with it.
        QCOMPARE(clientCall([](ProxyController& c) {
                     c.send_log(QString::fromUtf8("Леска запуталась"));
                 }).value(QStringLiteral("result")),
                 QJsonValue(true));
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("#talk-lines"))
                                     .contains(QString::fromUtf8("Demo: Леска запуталась")),
                                 10000);
        // The selected tab must belong to this very period, because the reply typed below goes to
        // the chat that is selected.
        QCOMPARE(js(QStringLiteral("document.querySelector('#talks .selected').dataset.guid"))
                     .toString(),
                 guid);
        // The angler's own line comes back on the ticket channel as well. Waiting for it here
        // fixes the order, so that the reply is the message at index 1.
        QTRY_COMPARE(ticketMessages.size(), 1);

        // Typed into the reply box, as the operator types.
        js(QStringLiteral("document.getElementById('reply-text').focus()"));
        typeText(reply);
        // Keystrokes reach the page's process one by one. Clicking before the box holds the whole
        // text would send only a part of the reply.
        QTRY_COMPARE(js(QStringLiteral("document.getElementById('reply-text').value")).toString(),
                     reply);
        QVERIFY(browser::click(page.get(), QStringLiteral("reply-send")));
        QTRY_COMPARE_WITH_TIMEOUT(ticketMessages.size(), 2, 10000);
        // Compared in full, so a missing escape, a second escaping or a changed label all fail.
        QCOMPARE(ticketMessages.at(1).value(QStringLiteral("msg")).toString(), pushed);

        // The desk shows the reply as the angler's chat does, newest on top.
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("#talk-lines li"))
                                     .contains(QString::fromUtf8("Оператор: ") + reply),
                                 10000);
        QCOMPARE(js(QStringLiteral("document.querySelector('#talk-lines li').classList"
                                   ".contains('from-operator')"))
                     .toBool(),
                 true);
        // After sending, the box is empty again, so a second press cannot repeat the same reply.
        QCOMPARE(js(QStringLiteral("document.getElementById('reply-text').value")).toString(),
                 QString());
    }

    void aReplyAfterThePeriodEndedIsNotOffered()
    {
        QVERIFY(openDesk());
        QVERIFY(!startPeriod(QStringLiteral("demo"), 1).isEmpty());
        // The box has to be seen enabled first. Otherwise the disabled state checked below could
        // be the one the page began with and would say nothing about the end of the period.
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("!document.getElementById('reply-text').disabled")).toBool(), 10000);
        pond.admin(QStringLiteral("/admin/period/end"), {{QStringLiteral("rod"), "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("document.getElementById('reply-text').disabled")).toBool(), 10000);
        // Read once without waiting, so the button must be disabled no later than the box.
        QVERIFY(js(QStringLiteral("document.getElementById('reply-send').disabled")).toBool());
    }

    // Each row takes the same hostile words to another place where the page writes them out. The
    // first column chooses how they get there, the second the part of the page that is searched.
    void usersWordsShowAsText_data()
    {
        QTest::addColumn<QString>("where");    // the part of the page
        QTest::addColumn<QString>("selector"); // where the words must show
        QTest::newRow("a line of the common chat") << "chat"
                                                   << "#chat-lines";
        QTest::newRow("a nickname in the common chat") << "chat-nickname"
                                                       << "#chat-lines";
        QTest::newRow("a line to the operator") << "talk"
                                                << "#talk-lines";
        QTest::newRow("a message among the orders") << "orders"
                                                    << "#orders";
        QTest::newRow("a social nickname on the rod") << "rods"
                                                      << "#rods tbody";
        QTest::newRow("a social nickname on the chat's tab") << "tabs"
                                                             << "#talks";
        QTest::newRow("a social nickname in its line") << "talk-nickname"
                                                       << "#talk-lines";
    }

    void usersWordsShowAsText()
    {
        QFETCH(QString, where);
        QFETCH(QString, selector);
        QVERIFY(openDesk());
        // In these rows the hostile words are the user's nickname, which comes from the social
        // sign-in. In the others the demo user sends them as a message, or an admin call gives
        // them as a chat nickname.
        const bool social = where == QLatin1String("rods") || where == QLatin1String("tabs") ||
                            where == QLatin1String("talk-nickname");
        if (social) {
            const QJsonObject record = signInWithVk(HOSTILE);
            QVERIFY2(record.value(QStringLiteral("result")).toBool(),
                     QJsonDocument(record).toJson().constData());
            AppConfig::HASH_KEY = record.value(QStringLiteral("auth_hash")).toString();
            // The login is taken from the record, because the test gave only a name and the pond
            // decides what login belongs to it.
            QVERIFY(!startPeriod(record.value(QStringLiteral("login")).toString(), 4).isEmpty());
            // The nickname stands in front of a line, so there must be a line for it to show; its
            // text does not matter.
            if (where == QLatin1String("talk-nickname"))
                clientCall([](ProxyController& c) { c.send_log(QStringLiteral("hello")); });
        } else {
            signInClient(QStringLiteral("demo"), QStringLiteral("demo"));
            QVERIFY(!startPeriod(QStringLiteral("demo"), 1).isEmpty());
            if (where == QLatin1String("chat"))
                clientCall([](ProxyController& c) { c.send_msg(HOSTILE); });
            else if (where == QLatin1String("chat-nickname"))
                pond.admin(QStringLiteral("/admin/chat"),
                           {{QStringLiteral("msg"), QStringLiteral("hi")},
                            {QStringLiteral("nickname"), HOSTILE}});
            else
                clientCall([](ProxyController& c) { c.send_log(HOSTILE); });
        }
        // The text must hold the words with all their brackets and quotes. Had the page read them
        // as HTML, the tags would have become elements and be missing from the text.
        QTRY_VERIFY_WITH_TIMEOUT(text(selector).contains(HOSTILE), 10000);
        // Nothing of it became an element, nothing ran, nothing was fetched.
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('%1 img, %1 script, %1 i').length")
                        .arg(selector))
                     .toInt(),
                 0);
        // The picture's error handler would set hit to 1 and the script would set it to 2.
        // String() turns a variable that was never set into the word "undefined", which can be
        // compared.
        QCOMPARE(js(QStringLiteral("String(window.hit)")).toString(), QStringLiteral("undefined"));
        // The picture's source is the relative address "x", so an attempt to load it from the desk
        // would ask for an address ending in "/x".
        for (const QString& url : addresses->urls())
            QVERIFY2(!url.endsWith(QLatin1String("/x")), qPrintable(url));
    }

    // The scripts use END and TOKEN, which the test defines in front of them. The rows from other
    // sites carry the valid token, so a refusal there cannot be put down to a wrong one.
    void callsOfOtherSitesAreRefused_data()
    {
        QTest::addColumn<QString>("site");   // the page that makes the call
        QTest::addColumn<QString>("script"); // the call; sets window.seen to what it saw
        QTest::addColumn<QString>("seen");
        // A form may be posted to any site without the browser asking that site first, and its
        // answer replaces the page. Such a call does reach the pond, which has to refuse it.
        const QString form = QStringLiteral(
            "var f=document.createElement('form');f.method='POST';f.action=END;"
            "for(var k of ['rod','token']){var i=document.createElement('input');i.name=k;"
            "i.value=k==='rod'?'1':TOKEN;f.appendChild(i);}document.body.appendChild(f);"
            "f.submit();");
        // In "no-cors" mode the browser sends the call but hides the answer, so "opaque" only
        // tells that something came back. That the call had no effect is shown by the period still
        // running at the end of the test.
        const QString blind = QStringLiteral(
            "fetch(END,{method:'POST',mode:'no-cors',body:new URLSearchParams({rod:'1',"
            "token:TOKEN})}).then(function(r){seen=r.type;},function(){seen='failed';});");
        // A header of one's own makes the browser ask the pond for permission beforehand. Without
        // that permission the POST is not sent and the fetch fails, which the script notes as
        // "blocked".
        const QString header = QStringLiteral(
            "fetch(END,{method:'POST',headers:{'X-Admin-Token':TOKEN},body:new URLSearchParams("
            "{rod:'1'})}).then(function(r){seen='read '+r.status;},function(){seen='blocked';});");
        // From the desk's own page the status can be read. A 403 here shows that the browser does
        // not add the token to a call by itself, as it would a cookie.
        const QString bare =
            QStringLiteral("fetch(END,{method:'POST',body:new URLSearchParams({rod:'1'})})"
                           ".then(function(r){seen='status '+r.status;});");
        QTest::newRow("a form of a page on another port, with the token")
            << "other-port" << form << "refused";
        QTest::newRow("a form of a page under another name of this host, with the token")
            << "other-name" << form << "refused";
        QTest::newRow("a blind fetch of another site, with the token")
            << "other-port" << blind << "opaque";
        QTest::newRow("a fetch of another site with the token's header")
            << "other-port" << header << "blocked";
        QTest::newRow("the desk's own page without the token") << "desk" << bare << "status 403";
    }

    void callsOfOtherSitesAreRefused()
    {
        QFETCH(QString, site);
        QFETCH(QString, script);
        QFETCH(QString, seen);
        // The period is what each call tries to end; it has to exist for the last check to have a
        // meaning.
        QVERIFY(!startPeriod(QStringLiteral("demo"), 1).isEmpty());
        if (site == QLatin1String("desk")) {
            QVERIFY(openDesk());
        } else {
            // One base differs from the pond only in its port, the other only in its name,
            // localhost instead of 127.0.0.1. For a browser each is another origin.
            const QString base = site == QLatin1String("other-port")
                                     ? QStringLiteral("http://127.0.0.1:%1/").arg(peers::freePort())
                                     : QStringLiteral("http://localhost:%1/").arg(pond.httpPort());
            QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
            // The base address gives this page its foreign origin, so no server has to run there.
            page->setHtml(QStringLiteral("<html><body><p>elsewhere</p></body></html>"), QUrl(base));
            QVERIFY(loaded.wait(10000));
        }
        // All three values are filled in by one call of arg(), so a percent sign inside one of
        // them is not taken for a place to fill. literal() turns the address and the token into
        // quoted script strings.
        const QString call = QStringLiteral("var END=%1, TOKEN=%2; window.seen=''; %3")
                                 .arg(literal(pond.base() + QStringLiteral("/admin/period/end")),
                                      literal(pond.adminToken()), script);
        if (seen == QLatin1String("refused")) {
            // The form's answer replaces the page: the pond's own words are read there.
            QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
            // The script's result is waited for in an event loop: the new
            // page may have loaded by then.
            js(call);
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 10000);
            QTRY_VERIFY(text(QStringLiteral("body"))
                            .contains(QStringLiteral("calls from another site are refused")));
        } else {
            js(call);
            // The fetch ends after the script has returned, so the variable is polled; until then
            // it is the empty string set above.
            QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.seen")).toString(), seen, 10000);
        }
        // The answer has come back, and the period still runs.
        QVERIFY(rodRuns(1));
    }

    // Each row gets the valid token from the test, so the headers alone decide between 200 and
    // 403. PORT is a mark for the pond's port, filled in there.
    void forgedBrowserHeadersAreRefused_data()
    {
        using Headers = QList<QPair<QByteArray, QByteArray>>;
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("status");
        const QByteArray self = "http://127.0.0.1:PORT";
        // Programs other than browsers send neither Origin nor Sec-Fetch-Site, and the lack of
        // them must not be held against the call.
        QTest::newRow("a program: no browser's headers") << Headers{} << 200;
        QTest::newRow("the desk's own origin")
            << Headers{{"Origin", self}, {"Sec-Fetch-Site", "same-origin"}} << 200;
        QTest::newRow("localhost, as an SSH tunnel brings it")
            << Headers{{"Host", "localhost:PORT"}, {"Origin", "http://localhost:PORT"}} << 200;
        QTest::newRow("another site's origin") << Headers{{"Origin", "http://example.org"}} << 403;
        QTest::newRow("another port's origin") << Headers{{"Origin", "http://127.0.0.1:1"}} << 403;
        // Name and port are the pond's own; only the scheme differs, and that already makes it
        // another origin.
        QTest::newRow("an origin of https") << Headers{{"Origin", "https://127.0.0.1:PORT"}} << 403;
        // Browsers send the word "null" for pages without an origin of their own, such as
        // sandboxed frames, so it must not be treated like a missing header.
        QTest::newRow("a null origin") << Headers{{"Origin", "null"}} << 403;
        QTest::newRow("a cross-site fetch") << Headers{{"Sec-Fetch-Site", "cross-site"}} << 403;
        // A browser's "site" leaves out the port, so a page on another port of this host is
        // "same-site" without being the same origin. Only the latter will do.
        QTest::newRow("a same-site fetch of another port")
            << Headers{{"Sec-Fetch-Site", "same-site"}} << 403;
        // Host and Origin agree with each other here, so comparing the two would let the call
        // through. It is the name in Host that has to be refused.
        QTest::newRow("a name someone's DNS points here")
            << Headers{{"Host", "pond.example:PORT"}, {"Origin", "http://pond.example:PORT"}}
            << 403;
    }

    void forgedBrowserHeadersAreRefused()
    {
        using Headers = QList<QPair<QByteArray, QByteArray>>;
        QFETCH(Headers, headers);
        QFETCH(int, status);
        // Changes the row's own copy. Headers without the mark, such as "null", stay as they are.
        for (auto& header : headers)
            header.second.replace("PORT", QByteArray::number(pond.httpPort()));
        headers.append({"X-Admin-Token", pond.adminToken().toLatin1()});
        QVERIFY(!startPeriod(QStringLiteral("demo"), 1).isEmpty());
        const HttpAnswer answer =
            httpCall(pond.base() + QStringLiteral("/admin/period/end"), headers, "rod=1");
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.json.value(QStringLiteral("result")).toBool(), status == 200);
        // The effect has to match the status: after a 200 the period is over, after a 403 it still
        // runs. A refusal that ended the period all the same would fail here.
        QCOMPARE(rodRuns(1), status != 200);
    }

    void periodsFromTheButtons()
    {
        QVERIFY(openDesk());
        const QString row = QStringLiteral("#rods tr[data-rod=\"2\"]");
        QTRY_VERIFY_WITH_TIMEOUT(text(row).contains(QStringLiteral("Free")), 10000);
        setValue(row + QStringLiteral(" select"), QStringLiteral("angler"));
        setValue(row + QStringLiteral(" input.minutes"), QStringLiteral("5"));
        // Unlike submit(), requestSubmit() runs the form's checks and its submit handler, as a
        // press of the button would. literal() takes care of the quotes inside the selector.
        js(QStringLiteral("document.querySelector(%1).requestSubmit()")
               .arg(literal(row + QStringLiteral(" form"))));
        QTRY_VERIFY_WITH_TIMEOUT(rodRuns(2), 10000);
        // Index 1 is rod 2, the one started from the row.
        const QJsonObject period = pond.admin(QStringLiteral("/admin/state"))
                                       .value(QStringLiteral("rods"))
                                       .toArray()
                                       .at(1)
                                       .toObject()
                                       .value(QStringLiteral("current"))
                                       .toObject();
        QCOMPARE(period.value(QStringLiteral("login")).toString(), QStringLiteral("angler"));
        // The times are in seconds: the 5 minutes entered make 5 * 60 = 300.
        QCOMPARE(period.value(QStringLiteral("rend")).toInteger() -
                     period.value(QStringLiteral("rstart")).toInteger(),
                 300);
        // The pond already has the period, but the page hears of it a little later.
        QTRY_VERIFY_WITH_TIMEOUT(text(row).contains(QStringLiteral("Angler")), 10000);
        QVERIFY(text(row).contains(QStringLiteral("Fishing")));

        // Ending takes a second press; "Keep" leaves the period alone.
        js(QStringLiteral("document.querySelector(%1).click()")
               .arg(literal(row + QStringLiteral(" button.end"))));
        QTRY_VERIFY(text(row).contains(QStringLiteral("End it?")));
        js(QStringLiteral("document.querySelector(%1).click()")
               .arg(literal(row + QStringLiteral(" button.keep"))));
        QTRY_VERIFY(!text(row).contains(QStringLiteral("End it?")));
        // Asked of the pond, since the question disappearing from the page would not prove that
        // the period was kept.
        QVERIFY(rodRuns(2));
        js(QStringLiteral("document.querySelector(%1).click()")
               .arg(literal(row + QStringLiteral(" button.end"))));
        QTRY_VERIFY(text(row).contains(QStringLiteral("End it?")));
        js(QStringLiteral("document.querySelector(%1).click()")
               .arg(literal(row + QStringLiteral(" button.confirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(!rodRuns(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(text(row).contains(QStringLiteral("Free")), 10000);

        // A refusal of the pond is shown: the user already fishes on another rod.
        QVERIFY(!startPeriod(QStringLiteral("angler"), 1).isEmpty());
        // Waits until the desk itself shows the period on rod 1, so the second start is tried from
        // a page that is up to date.
        QTRY_VERIFY_WITH_TIMEOUT(
            text(QStringLiteral("#rods tr[data-rod=\"1\"]")).contains(QStringLiteral("Fishing")),
            10000);
        setValue(row + QStringLiteral(" select"), QStringLiteral("angler"));
        js(QStringLiteral("document.querySelector(%1).requestSubmit()")
               .arg(literal(row + QStringLiteral(" form"))));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("notice")), 10000);
        QVERIFY(!text(QStringLiteral("#notice-text")).isEmpty());
        // The refused start must leave rod 2 free, and not just show a notice.
        QVERIFY(!rodRuns(2));
    }

    // The two states exclude each other in what the client is told: closing sets only "closed", an
    // outage only "broken".
    void serviceHoursFromTheButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("shown");
        QTest::newRow("closed for 90 minutes") << "service-close" << true << false << "Closed";
        QTest::newRow("an outage") << "service-outage" << false << true << "Outage";
    }

    void serviceHoursFromTheButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, closed);
        QFETCH(bool, broken);
        QFETCH(QString, shown);
        QVERIFY(openDesk());
        // The wait makes sure the page has loaded the state of the service before a button is
        // pressed.
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("#service-state")),
                                  QStringLiteral("Service open"), 10000);
        // Filled in for both rows, but only the closed one checks what became of it.
        setValue(QStringLiteral("#close-minutes"), QStringLiteral("90"));
        QVERIFY(browser::click(page.get(), button));
        // What the client asks before its sign-in form.
        const auto hours = [this] {
            return httpCall(pond.base() + QStringLiteral("/service/closed"), {}, {}, false).json;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hours().value(QStringLiteral("broken")).toBool() == broken &&
                                     hours().value(QStringLiteral("closed")).toBool() == closed,
                                 10000);
        if (closed) {
            // One answer is kept, so that both times compared come from the same moment.
            const QJsonObject now = hours();
            // Opening time less present time should be 90 * 60 = 5400 seconds. With 1000 as the
            // present time, anything from 6398 to 6402 is accepted, which leaves room for a second
            // turning between the press and the question.
            QVERIFY(qAbs(now.value(QStringLiteral("start_time")).toInteger() -
                         now.value(QStringLiteral("current_time")).toInteger() - 90 * 60) <= 2);
        }
        // Only the beginning is compared, so the page may add more after the word.
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("#service-state")).startsWith(shown), 10000);

        // Both rows end through the same button, so it has to lift a closing as well as an outage.
        QVERIFY(browser::click(page.get(), QStringLiteral("service-open")));
        QTRY_VERIFY_WITH_TIMEOUT(!hours().value(QStringLiteral("closed")).toBool() &&
                                     !hours().value(QStringLiteral("broken")).toBool(),
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("#service-state")),
                                  QStringLiteral("Service open"), 10000);
    }

    void screens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }

    void screens()
    {
        // Stands before everything else, so that a skipped run does no work and writes no
        // pictures.
        VESSARA_REVIEW_OR_SKIP();
        QFETCH(QSize, size);
        view->resize(size);
        QVERIFY(openPage(pond.base() + QStringLiteral("/operator/")));
        // The page paints in its own process, in its own time.
        ReviewScreens::settle(300);
        const QString folder = ReviewScreens::folder();
        // For the first size the sign-in picture is named "operator_signin_1366x768.png". The size
        // in the name keeps the rows from overwriting each other.
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        QVERIFY(
            view->grab().save(QDir(folder).filePath(QStringLiteral("operator_signin") + suffix)));

        // From here the desk is filled so that every part has something to show: two rods in use,
        // orders and calls, a talk with a reply, lines in the common chat and a catch.
        QVERIFY(openDesk());
        signInClient(QStringLiteral("demo"), QStringLiteral("demo"));
        const QString guid = startPeriod(QStringLiteral("demo"), 1);
        // Serves twice: the catch below is on this rod, and the angler being busy here is what
        // makes the start on rod 2 fail later.
        startPeriod(QStringLiteral("angler"), 3);
        clientCall([](ProxyController& c) { c.lure(); });
        clientCall([](ProxyController& c) { c.bait(1); });
        clientCall([](ProxyController& c) { c.attention(ProxyController::TANGLED); });
        clientCall([](ProxyController& c) { c.send_log(QString::fromUtf8("Леска запуталась")); });
        clientCall([](ProxyController& c) { c.send_msg(QString::fromUtf8("Всем привет!")); });
        pond.admin(QStringLiteral("/admin/operator"),
                   {{QStringLiteral("guid"), guid},
                    {QStringLiteral("msg"), QString::fromUtf8("Сейчас распутаю")}});
        pond.admin(QStringLiteral("/admin/chat"),
                   {{QStringLiteral("msg"), QString::fromUtf8("Клёв начинается")}});
        pond.admin(QStringLiteral("/admin/catch"), {{QStringLiteral("rod"), "3"}});
        // Waits for the operator's reply and then for the chat line, which come by push, so the
        // picture is not taken of a half-filled desk.
        QTRY_VERIFY_WITH_TIMEOUT(
            text(QStringLiteral("#talk-lines")).contains(QString::fromUtf8("Сейчас распутаю")),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            text(QStringLiteral("#chat-lines")).contains(QString::fromUtf8("Клёв")), 10000);
        ReviewScreens::settle(300);
        QVERIFY(view->grab().save(QDir(folder).filePath(QStringLiteral("operator_desk") + suffix)));

        // The same desk mid-action: an end to confirm, the service closed, a refusal shown.
        js(QStringLiteral("document.querySelector('#rods tr[data-rod=\"1\"] button.end').click()"));
        QVERIFY(browser::click(page.get(), QStringLiteral("service-close")));
        QTRY_VERIFY_WITH_TIMEOUT(
            text(QStringLiteral("#service-state")).startsWith(QStringLiteral("Closed")), 10000);
        // The angler already fishes on rod 3, so the pond refuses this start and the notice
        // appears for the picture.
        setValue(QStringLiteral("#rods tr[data-rod=\"2\"] select"), QStringLiteral("angler"));
        js(QStringLiteral(
            "document.querySelector('#rods tr[data-rod=\"2\"] form').requestSubmit()"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("notice")), 10000);
        ReviewScreens::settle(300);
        QVERIFY(view->grab().save(
            QDir(folder).filePath(QStringLiteral("operator_desk_actions") + suffix)));
    }
};

// Creates the application object, which the browser view needs, and runs the slots. The moc output
// is included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_operatorpage)
#include "tst_operatorpage.moc"
