/*
 * Makes service calls through ProxyController and ProxyRequester to HTTP servers on the local
 * machine, then checks what arrived and how often. The target address, language, token and signing
 * secret are global values in AppConfig, which init() sets afresh before each test and each data
 * row. The callbacks just raise _answers or _failures, and the tests wait on these counters with
 * QTRY macros, which keep the event loop running. Tests that need a failing, redirecting or
 * connection-counting service start a server of their own and point AppConfig::PHP_SERVER at it.
 */
#include "app/proxy/ProxyController.h"
#include "app/proxy/ProxyRequester.h"
#include "app/proxy/ServiceRequests.h"
#include "app/state/DataState.h"
#include "config/AppConfig.h"

#include "HttpRecorder.h"
#include "KeepAliveServer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QtTest>

#include <functional>

// Every service call as the service's web server receives it: method, path and the
// exact parameter set. The server is a real HTTP server on a loopback port that
// records what arrives and answers {"result":true}.
namespace {

// Digests computed outside the client (printf '%s' TEXT | md5sum) for the secret
// "t3st-Secret":
//   "login=password=t3st-Secret"
const QString emptySignInSig = QStringLiteral("b8e72816a8cb4111478cefc883ef25ed");
//   "login=demo_userpassword=Пароль 7t3st-Secret"
const QString signInSig = QStringLiteral("de23182c24b90f3a5cb63afeb5a8af7d");
//   "identifier=100500name=Иван Петровprovider=vkt3st-Secret"
const QString socialSig = QStringLiteral("a91e277bdbc9acb3e442dcbc3075581c");

const QString secret = QStringLiteral("t3st-Secret");
const QString token = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

// One recorded request. The decoded params serve to compare content, while rawQuery and body keep
// the form in which it travelled, so a test can also check where a value was put and how it was
// escaped.
struct Received
{
    QString method;
    QString path;
    QStringList params; // "name=value", decoded, sorted
    QString rawQuery;
    QByteArray body;
    QByteArray contentType;
};

// Sorting makes the comparison independent of the order of sending. Repeated names are kept, so a
// parameter sent twice shows up as an extra entry.
QStringList decodedPairs(const QUrlQuery& query)
{
    QStringList pairs;
    // Full decoding turns %20 into a space and %2B into a plus, but QUrlQuery leaves a bare plus
    // as it is. A space sent as a plus would therefore fail the comparison.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        pairs.append(name + QLatin1Char('=') + value);
    pairs.sort();
    return pairs;
}

class RecordingServer
{
public:
    bool start()
    {
        // No routes are registered, so the missing handler receives whatever path is asked for. A
        // call to a wrong path is recorded and answered like a right one, and fails later in the
        // comparison of paths.
        _server.setMissingHandler([this](const QHttpServerRequest& request,
                                         QHttpServerResponder&& responder) {
            Received r;
            r.method = request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST")
                       : request.method() == QHttpServerRequest::Method::Get
                           ? QStringLiteral("GET")
                           : QStringLiteral("OTHER");
            r.path = request.url().path();
            r.rawQuery = request.url().query(QUrl::FullyEncoded);
            r.body = request.body();
            r.contentType = request.value("Content-Type");
            // A form carries its parameters in the body, other requests in the address; params
            // hides this difference, so tests look at rawQuery and body to tell the two apart.
            if (r.method == QLatin1String("POST"))
                r.params = decodedPairs(QUrlQuery(QString::fromUtf8(r.body)));
            else
                r.params = decodedPairs(request.query());
            // Recorded before the answer is written: once a test has seen _answers rise, the entry
            // is in the list.
            received.append(r);
            responder.write(QByteArray("{\"result\":true}"), "application/json");
        });
        // Port 0 lets the system choose a free one, so parallel runs do not collide. The chosen
        // port is returned, or 0 when listening failed.
        _port = _server.listen(QHostAddress::LocalHost, 0);
        return _port != 0;
    }
    quint16 port() const { return _port; }

    // Grows with each request in order of arrival; init() empties it, so within a test the first
    // entry belongs to that test's first call.
    QList<Received> received;

private:
    QHttpServer _server;
    quint16 _port = 0;
};

using Operation = std::function<void(ProxyController&)>;

} // namespace

// Lets a std::function be the type of a test data column. It stands outside the unnamed namespace
// because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(Operation)

class TestProxyController : public QObject
{
    Q_OBJECT

    RecordingServer _server;
    // Raised by the callbacks of the controllers and requesters made here. The text handed over is
    // ignored: these tests judge the request, not the answer.
    int _answers = 0;
    int _failures = 0;

    // The callbacks hold a pointer to this test object, which outlives the controller, a local of
    // the test that asked for it.
    std::unique_ptr<ProxyController> controller()
    {
        return std::make_unique<ProxyController>([this](const QString&) { ++_answers; },
                                                 [this](const QString&) { ++_failures; });
    }

    // What a signed-in user's call carries besides its own parameters.
    static QStringList withCommon(QStringList params, const QString& hash = token)
    {
        // An empty hash still gives the entry "auth_hash=", as the call made before sign-in
        // expects. With rod=7 and the defaults the list becomes auth_hash, lang=ru, rod=7, the
        // order decodedPairs() gives.
        params << QStringLiteral("lang=ru") << QStringLiteral("auth_hash=") + hash;
        params.sort();
        return params;
    }

    // For calls that carry neither the language nor the token: puts the expected list in the order
    // of decodedPairs() and adds nothing.
    static QStringList sorted(QStringList params)
    {
        params.sort();
        return params;
    }

private slots:
    // A failure here makes Qt Test skip all the tests, which would have no server to call.
    void initTestCase() { QVERIFY(_server.start()); }

    // Qt Test runs this before each data row too, so a row may change the global values freely.
    // Within one test function nothing is set back, and a loop over several services must reset
    // the counters itself.
    void init()
    {
        // The port is known only after initTestCase() has started the server.
        AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:%1").arg(_server.port());
        AppConfig::SECRET_KEY = secret;
        AppConfig::lang = QStringLiteral("ru");
        AppConfig::HASH_KEY = token;
        DataState::reset();
        _server.received.clear();
        _answers = 0;
        _failures = 0;
    }

    // Each row holds a call, the token to put into AppConfig::HASH_KEY before it, and the request
    // expected from it. The token column is an input, not an expectation: whether the token is
    // sent is told by params. everyCallGoesOutOnce() runs over the same rows, so a call added here
    // is tested for repetition as well.
    void operations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("params");

        using C = ProxyController;
        const QString none;

        // Before sign-in.
        QTest::newRow("checkClosed") << Operation([](C& c) { c.checkClosed(); }) << none << "GET"
                                     << "/service/closed" << QStringList{"lang=ru"};
        // The token is set, yet the expected list holds the language alone.
        QTest::newRow("checkClosed sends no token")
            << Operation([](C& c) { c.checkClosed(); }) << token << "GET"
            << "/service/closed" << QStringList{"lang=ru"};
        // Empty values are still sent and still signed: the signed text is each name, an equals
        // sign and its value, run together without separators, with the secret at the end. Neither
        // language nor token goes with a sign-in.
        QTest::newRow("sign in, empty login and password")
            << Operation(
                   [](C& c) { c.request(AppConfig::AUTH_URL(), ServiceRequests::signIn({}, {})); })
            << none << "GET"
            << "/service/user/app_authorize"
            << sorted({"login=", "password=", "sig=" + emptySignInSig});
        // The digest is taken over the UTF-8 text as typed, with its space and Cyrillic letters,
        // not over the percent-encoded form.
        QTest::newRow("sign in") << Operation([](C& c) {
            c.request(AppConfig::AUTH_URL(), ServiceRequests::signIn("demo_user", "Пароль 7"));
        }) << none << "GET"
                                 << "/service/user/app_authorize"
                                 << sorted({"login=demo_user", "password=Пароль 7",
                                            "sig=" + signInSig});
        // Given as name, identifier, provider, but signed in the order identifier, name, provider:
        // the digest follows the sorted names, not the order of the caller.
        QTest::newRow("authSocial, name with a space and Cyrillic letters") << Operation([](C& c) {
            c.authSocial({{"name", "Иван Петров"}, {"identifier", "100500"}, {"provider", "vk"}});
        }) << none << "GET"
                                                                            << "/service/user/"
                                                                               "ext_authorize"
                                                                            << sorted(
                                                                                   {"name=Иван "
                                                                                    "Петров",
                                                                                    "identifier="
                                                                                    "100500",
                                                                                    "provider=vk",
                                                                                    "sig=" +
                                                                                        socialSig});
        // A JSON number must be written as 100500, without exponent or fraction, both in the
        // address and in the signed text; the digest is the same as for the text identifier.
        QTest::newRow("authSocial, identifier as a number from a provider's answer")
            << Operation([](C& c) {
                   c.authSocial({{"name", "Иван Петров"},
                                 {"identifier", QJsonValue(100500).toVariant()},
                                 {"provider", "vk"}});
               })
            << none << "GET"
            << "/service/user/ext_authorize"
            << sorted({"name=Иван Петров", "identifier=100500", "provider=vk", "sig=" + socialSig});
        // The expected digest is that of the three real parameters, so the given sig is neither
        // sent nor counted among the signed values.
        QTest::newRow("authSocial replaces a given sig")
            << Operation([](C& c) {
                   c.authSocial({{"name", "Иван Петров"},
                                 {"identifier", "100500"},
                                 {"provider", "vk"},
                                 {"sig", "forged"}});
               })
            << none << "GET"
            << "/service/user/ext_authorize"
            << sorted({"name=Иван Петров", "identifier=100500", "provider=vk", "sig=" + socialSig});
        // Two different passwords go out unchanged and without a signature: the client does not
        // compare them. The plus and the spaces of the phone must survive as well.
        QTest::newRow("register, passwords sent as typed")
            << Operation([](C& c) {
                   c.request(AppConfig::REGISTER_URL(),
                             ServiceRequests::registration("Рыбак", "one", "two", "a@b.c",
                                                           "+7 900 000-00-00"));
               })
            << none << "GET"
            << "/service/user/registrate"
            << sorted({"name=Рыбак", "password=one", "confirm_password=two", "email=a@b.c",
                       "phone=+7 900 000-00-00", "platform=mobile"});

        // After sign-in.
        QTest::newRow("getFreeRod before sign-in: empty token")
            << Operation([](C& c) { c.getFreeRod(); }) << none << "GET"
            << "/service/fishing/get_rod" << withCommon({}, none);
        QTest::newRow("getFreeRod") << Operation([](C& c) { c.getFreeRod(); }) << token << "GET"
                                    << "/service/fishing/get_rod" << withCommon({});
        // Same path as getFreeRod(); the rod parameter alone tells the two requests apart.
        QTest::newRow("update_status")
            << Operation([](C& c) { c.update_status(7); }) << token << "GET"
            << "/service/fishing/get_rod" << withCommon({"rod=7"});
        // 3000000000 is above 2147483647, the largest 32-bit signed integer, so a rod number
        // forced into an int would arrive changed.
        QTest::newRow("update_status, the rod as the service wrote it")
            << Operation([](C& c) { c.update_status(QStringLiteral("3000000000")); }) << token
            << "GET"
            << "/service/fishing/get_rod" << withCommon({"rod=3000000000"});
        QTest::newRow("getFishingPrices")
            << Operation([](C& c) { c.getFishingPrices(); }) << token << "GET"
            << "/service/fishing/get_prices" << withCommon({});
        // The first argument is the rod and the second the id: 7, 3 gives rod=7 and id=3. The
        // request also carries sms=false, for which the call has no argument.
        QTest::newRow("startFishing")
            << Operation([](C& c) { c.startFishing(7, 3, "+79001234567", 0, 0); }) << token << "GET"
            << "/service/fishing/start"
            << withCommon({"rod=7", "id=3", "reserve=0", "sms=false", "tel=+79001234567"});
        // The last argument changes the path from start to more and leaves the parameters alone;
        // it is not sent itself.
        QTest::newRow("startFishing, prolong 1")
            << Operation([](C& c) { c.startFishing(7, 3, "+79001234567", 0, 1); }) << token << "GET"
            << "/service/fishing/more"
            << withCommon({"rod=7", "id=3", "reserve=0", "sms=false", "tel=+79001234567"});
        // An empty phone is sent as "tel=", not left out.
        QTest::newRow("startFishing, reserve 1")
            << Operation([](C& c) { c.startFishing(2, 1, "", 1, 0); }) << token << "GET"
            << "/service/fishing/start"
            << withCommon({"rod=2", "id=1", "reserve=1", "sms=false", "tel="});
        // Ids may be text that is no number at all, such as p7, and must pass through untouched.
        QTest::newRow("startFishing, ids as the service wrote them")
            << Operation([](C& c) {
                   c.startFishing(QStringLiteral("3000000000"), QStringLiteral("p7"),
                                  "+79001234567", 0, 0);
               })
            << token << "GET"
            << "/service/fishing/start"
            << withCommon(
                   {"rod=3000000000", "id=p7", "reserve=0", "sms=false", "tel=+79001234567"});
        // The record is filled inside the operation because init() resets DataState before the row
        // runs. userPhone() reads that record and gives an empty text when it has no phone.
        QTest::newRow("startFishing, no phone in the user record")
            << Operation([](C& c) {
                   DataState::userdata = {{"nickname", "Рыбак"}};
                   c.startFishing(7, 3, ServiceRequests::userPhone(), 0, 0);
               })
            << token << "GET"
            << "/service/fishing/start"
            << withCommon({"rod=7", "id=3", "reserve=0", "sms=false", "tel="});
        QTest::newRow("getBaitPrices")
            << Operation([](C& c) { c.getBaitPrices(); }) << token << "GET"
            << "/service/fishing/get_bait_prices" << withCommon({});
        QTest::newRow("bait") << Operation([](C& c) { c.bait(12); }) << token << "GET"
                              << "/service/fishing/bait" << withCommon({"bait_id=12"});
        QTest::newRow("bait named by text")
            << Operation([](C& c) { c.bait(QStringLiteral("worm 2")); }) << token << "GET"
            << "/service/fishing/bait" << withCommon({"bait_id=worm 2"});
        QTest::newRow("lure") << Operation([](C& c) { c.lure(); }) << token << "GET"
                              << "/service/fishing/lure" << withCommon({});
        QTest::newRow("deepChange less")
            << Operation([](C& c) { c.deepChange(C::LESS); }) << token << "GET"
            << "/service/fishing/deep_change" << withCommon({"type=less"});
        QTest::newRow("deepChange more")
            << Operation([](C& c) { c.deepChange(C::MORE); }) << token << "GET"
            << "/service/fishing/deep_change" << withCommon({"type=more"});
        QTest::newRow("takeFishOff") << Operation([](C& c) { c.takeFishOff(); }) << token << "GET"
                                     << "/service/fishing/take_off" << withCommon({});
        QTest::newRow("attention tangled")
            << Operation([](C& c) { c.attention(C::TANGLED); }) << token << "GET"
            << "/service/fishing/attention" << withCommon({"type=tangled"});
        QTest::newRow("attention attention")
            << Operation([](C& c) { c.attention(C::ATTENTION); }) << token << "GET"
            << "/service/fishing/attention" << withCommon({"type=attention"});
        // In a form, an unescaped & would end msg early and start another pair, and an unescaped %
        // could be read as the start of an escape. Getting the line back whole, with language and
        // token beside it, shows that it was escaped.
        QTest::newRow("send_msg") << Operation([](C& c) { c.send_msg("Клюёт! 100% & a=b + c"); })
                                  << token << "POST"
                                  << "/service/user/chat"
                                  << withCommon({"msg=Клюёт! 100% & a=b + c"});
        QTest::newRow("send_log") << Operation([](C& c) { c.send_log("Леска запуталась"); })
                                  << token << "POST"
                                  << "/service/user/log" << withCommon({"msg=Леска запуталась"});
        // Called without an argument, it asks for 10 lines.
        QTest::newRow("getHistoryCommonChat default")
            << Operation([](C& c) { c.getHistoryCommonChat(); }) << token << "GET"
            << "/service/user/get_chat" << withCommon({"limit=10"});
        QTest::newRow("getHistoryCommonChat 25")
            << Operation([](C& c) { c.getHistoryCommonChat(25); }) << token << "GET"
            << "/service/user/get_chat" << withCommon({"limit=25"});
    }

    void operations()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, hash);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QStringList, params);

        // Replaces the token set by init(); it must be in place before the call, which builds its
        // parameters from it.
        AppConfig::HASH_KEY = hash;
        auto c = controller();
        operation(*c);
        QTRY_COMPARE(_answers, 1);
        QCOMPARE(_failures, 0);

        // A second request would mean that one call went out twice.
        QCOMPARE(_server.received.size(), 1);
        const Received& r = _server.received.first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        // Whole lists are compared, so an extra parameter fails just as a lost one does.
        QCOMPARE(r.params, params);
        if (method == QLatin1String("POST")) {
            // With an empty query, neither the message nor the token of a POST stands in the
            // address.
            QVERIFY(r.rawQuery.isEmpty());
            QCOMPARE(r.contentType, QByteArray("application/x-www-form-urlencoded"));
        } else {
            QVERIFY(r.body.isEmpty());
        }
        // The test secret consists of letters, digits and a hyphen, which percent-encoding leaves
        // alone, so searching the raw text is enough to find it.
        QVERIFY(!r.rawQuery.contains(secret));
        QVERIFY(!r.body.contains(secret.toUtf8()));
    }

    void everyCallGoesOutOnce_data() { operations_data(); }
    void everyCallGoesOutOnce()
    {
        // However the service fails to answer, a call reaches it once: a
        // purchase, an order or a chat line may have been carried out although
        // no answer came.
        QFETCH(Operation, operation);
        QFETCH(QString, hash);
        QFETCH(QString, path);
        // Two bad answers are tried: this one and a status line with no empty line after it to end
        // the headers.
        HttpRecorder::Answer closed;
        closed.cutAfter = 0;
        closed.reset = false;
        HttpRecorder::Answer brokenStatus;
        brokenStatus.raw = "HTTP/1.1 200\r\n";
        // Each pass has its own service, so its count of requests starts from nothing.
        for (const HttpRecorder::Answer& bad : {closed, brokenStatus}) {
            HttpRecorder service;
            // Takes a copy of the answer, since the handler is kept by the service beyond this
            // statement.
            service.setHandler([bad](const HttpRecorder::Request& r) {
                // The witness call must succeed, or there would be no answer to wait for below.
                if (r.path == QLatin1String("/witness"))
                    return HttpRecorder::Answer{200, "{}", 0, false};
                return bad;
            });
            AppConfig::PHP_SERVER = service.base();
            AppConfig::HASH_KEY = hash;
            // init() does not run between the passes, so the counters are set back by hand: this
            // one here, _answers after the witness.
            _failures = 0;
            auto c = controller();
            operation(*c);
            QTRY_COMPARE(_failures, 1);
            // Anything sent again would have gone out before the failure was
            // told; the witness's answer shows the service has read it all.
            c->request(service.base() + "/witness");
            QTRY_COMPARE(_answers, 1);
            _answers = 0;
            // Counts requests to the tested path alone, which leaves the witness out.
            QCOMPARE(service.requestsTo(path).size(), 1);
        }
    }

    void socialNameSentPercentEncoded()
    {
        auto c = controller();
        c->authSocial({{"name", "Иван Петров"}, {"identifier", "100500"}, {"provider", "vk"}});
        // The request itself is wanted here, so the test waits for its arrival and not for the
        // answer.
        QTRY_COMPARE(_server.received.size(), 1);
        const QString raw = _server.received.first().rawQuery;
        // Looks at the raw query, because decoded parameters would hide the encoding. The first
        // letter И is D0 98 in UTF-8 and must appear as %D0%98, and the space as %20, not as a
        // plus.
        QVERIFY2(raw.contains(QLatin1String(
                     "name=%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2")),
                 qPrintable(raw));
        // The digest equals that of the unencoded name, so signing comes before encoding.
        QVERIFY(raw.contains(QLatin1String("sig=") + socialSig));
    }

    void signatureFollowsTheSecret()
    {
        // The same values under another secret give another digest: the secret
        // takes part, although it is never sent.
        const QString withTestSecret = ServiceRequests::loginSignature({}, {});
        // Needs no restoring: init() sets the test secret again before the next test.
        AppConfig::SECRET_KEY = QStringLiteral("other");
        QVERIFY(ServiceRequests::loginSignature({}, {}) != withTestSecret);
        QCOMPARE(withTestSecret, emptySignInSig);
    }

    // Starts from de and expects en in all three requests, so the unsupported code never reaches
    // the service. The dictionary request comes first; the two later calls, which get no language
    // from the test, must carry en too.
    void languageNormalisedForLaterRequests()
    {
        AppConfig::lang = QStringLiteral("de");
        AppConfig::HASH_KEY.clear();
        auto c = controller();
        c->request(AppConfig::getLangUrl());
        // Waiting after each call keeps received in the order of the calls, on which the indexes
        // below rely.
        QTRY_COMPARE(_answers, 1);
        c->checkClosed();
        QTRY_COMPARE(_answers, 2);
        // Set just before getFreeRod(), the one call of the three that carries a token.
        AppConfig::HASH_KEY = token;
        c->getFreeRod();
        QTRY_COMPARE(_answers, 3);

        QCOMPARE(_server.received.size(), 3);
        QCOMPARE(_server.received[0].path, QStringLiteral("/service/lang/dictionary"));
        QCOMPARE(_server.received[0].params, QStringList{"lang=en"});
        QCOMPARE(_server.received[1].params, QStringList{"lang=en"});
        QCOMPARE(_server.received[2].params, sorted({"lang=en", "auth_hash=" + token}));
    }

    // The two ways to report being online differ in more than parameters: with the token in the
    // address the path ends in a slash, with a parameter set it does not, and the language is sent
    // as well.
    void statisticsForms_data()
    {
        QTest::addColumn<bool>("withParams");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rawQuery");
        QTest::addColumn<QStringList>("params");

        QTest::newRow("token in the address")
            << false << "/service/online/"
            << "auth_hash=" + token << QStringList{"auth_hash=" + token};
        QTest::newRow("with parameters")
            << true << "/service/online" << QString() << withCommon({});
    }

    void statisticsForms()
    {
        QFETCH(bool, withParams);
        QFETCH(QString, path);
        QFETCH(QString, rawQuery);
        QFETCH(QStringList, params);

        // sendTimer() is called on a ProxyRequester directly, without a controller around it, so
        // the counting callbacks are given here.
        ProxyRequester requester([this](const QString&) { ++_answers; },
                                 [this](const QString&) { ++_failures; });
        if (withParams)
            requester.sendTimer(AppConfig::ONLINE_URL(), ServiceRequests::onlineParams());
        else
            requester.sendTimer(AppConfig::getOnlineUrl());
        QTRY_COMPARE(_answers, 1);
        const Received& r = _server.received.first();
        QCOMPARE(r.method, QStringLiteral("GET"));
        QCOMPARE(r.path, path);
        // An empty rawQuery in a row means that the raw form is not checked, not that the query
        // must be empty.
        if (!rawQuery.isEmpty())
            QCOMPARE(r.rawQuery, rawQuery);
        QCOMPARE(r.params, params);
    }

    void statisticsTokenCannotAddParameters()
    {
        // Put into the address unescaped, this token would be read as auth_hash=abc and lang=xx,
        // and the part from # on would be a fragment, which is not sent. Escaped, it arrives as
        // one parameter with its full text.
        AppConfig::HASH_KEY = QStringLiteral("abc&lang=xx#frag");
        ProxyRequester requester([this](const QString&) { ++_answers; },
                                 [this](const QString&) { ++_failures; });
        requester.sendTimer(AppConfig::getOnlineUrl());
        QTRY_COMPARE(_answers, 1);
        QCOMPARE(_server.received.first().params, QStringList{"auth_hash=abc&lang=xx#frag"});
    }

    void userPhone_data()
    {
        QTest::addColumn<QJsonObject>("userdata");
        QTest::addColumn<QString>("tel");

        QTest::newRow("no record") << QJsonObject() << "";
        QTest::newRow("no phone") << QJsonObject{{"nickname", "Рыбак"}} << "";
        // A phone present but null counts as no phone; it must not become text of its own.
        QTest::newRow("null phone") << QJsonObject{{"phone", QJsonValue()}} << "";
        QTest::newRow("text") << QJsonObject{{"phone", "+79001234567"}} << "+79001234567";
        // JSON numbers are doubles. This one has eleven digits, so a default format of six
        // significant digits would give 7.9e+10 and not the phone.
        QTest::newRow("number") << QJsonObject{{"phone", 79001234567.0}} << "79001234567";
    }

    void userPhone()
    {
        QFETCH(QJsonObject, userdata);
        QFETCH(QString, tel);
        DataState::userdata = userdata;
        QCOMPARE(ServiceRequests::userPhone(), tel);
    }

    // The rows cover a signed call, two GETs with the token and a POST form, since each could leak
    // something different.
    void redirectedToAnotherHost_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        using C = ProxyController;
        QTest::newRow("sign-in") << Operation([](C& c) {
            c.request(AppConfig::AUTH_URL(),
                      ServiceRequests::signIn(QStringLiteral("demo_user"), QStringLiteral("pw")));
        }) << "/service/user/app_authorize";
        QTest::newRow("a purchase")
            << Operation([](C& c) { c.startFishing(3, 7, QStringLiteral("+70000000000"), 0, 0); })
            << "/service/fishing/start";
        QTest::newRow("a chat line")
            << Operation([](C& c) { c.send_msg(QStringLiteral("hi")); }) << "/service/user/chat";
        QTest::newRow("the status")
            << Operation([](C& c) { c.update_status(3); }) << "/service/fishing/get_rod";
    }
    void redirectedToAnotherHost()
    {
        // Nothing of the call (a password, the token, a signature, a form) may
        // reach a host the service names: the call fails as unreadable.
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        KeepAliveServer elsewhere;
        KeepAliveServer service;
        // The redirect names the same path on the other server, so a client that followed it would
        // make a complete, valid call there.
        const QByteArray location = elsewhere.base().toLatin1() + path.toLatin1();
        service.setHandler([location](const KeepAliveServer::Request&) {
            KeepAliveServer::Reply reply;
            // 307 tells a client to repeat the request with the same method and body, so following
            // it would hand over a POST form as well.
            reply.status = 307;
            reply.body.clear();
            reply.extraHeaders = "Location: " + location + "\r\n";
            return reply;
        });
        AppConfig::PHP_SERVER = service.base();
        auto c = controller();
        operation(*c);
        QTRY_COMPARE(_failures, 1);
        QCOMPARE(_answers, 0);
        // The refused redirect must not make the client try the service again.
        QCOMPARE(service.requestsTo(path.toLatin1()), 1);
        // Connections are counted, not requests: the other host must not even be contacted.
        QCOMPARE(elsewhere.accepted(), 0);
    }

    void walkKeepsOneConnection()
    {
        // The calls of a walk from the sign-in form to a purchase and the
        // fishing screen, one after another as the screens make them: they share
        // one connection, where each used to open its own.
        KeepAliveServer service;
        AppConfig::PHP_SERVER = service.base();
        auto c = controller();
        // A requester apart from the controller: its call must use the same connection, so the
        // connection cannot belong to one of the two objects.
        ProxyRequester statistics([this](const QString&) { ++_answers; },
                                  [this](const QString&) { ++_failures; });
        // The steps capture locals by reference, so they are valid only inside this function.
        const std::function<void()> walk[] = {
            [&] {
                c->request(AppConfig::getLangUrl(), {}, QStringLiteral("GET"),
                           ProxyLayer::Call::Reading);
            },
            [&] { c->checkClosed(); },
            [&] { c->request(AppConfig::AUTH_URL(), ServiceRequests::signIn("demo_user", "pw")); },
            [&] { c->getFreeRod(); },
            [&] { c->update_status(3); },
            [&] { c->getFishingPrices(); },
            [&] { c->startFishing(3, 7, QString(), 0, 0); },
            [&] { c->update_status(3); },
            [&] { statistics.sendTimer(AppConfig::getOnlineUrl()); },
            [&] { c->getHistoryCommonChat(); },
            [&] { c->getBaitPrices(); },
            [&] { c->bait(2); },
            [&] { c->send_msg(QStringLiteral("hi")); },
            [&] { c->startFishing(3, 7, QString(), 0, 1); },
            [&] { c->update_status(3); },
        };
        int step = 0;
        for (const auto& call : walk) {
            call();
            ++step;
            // Each call is answered before the next one starts; two calls under way at once could
            // need a second connection. _answers is never set back here, so it must equal the
            // number of steps made.
            QTRY_COMPARE(_answers, step);
        }
        QCOMPARE(_failures, 0);
        // After the loop step is 15, the number of calls: a repeated call would make the service
        // count more.
        QCOMPARE(service.requests().size(), step);
        // Printed before the comparison, so the number of connections is in the log when the test
        // fails too.
        qInfo("%d calls of a walk on %d connection(s)", step, service.accepted());
        QCOMPARE(service.accepted(), 1);
    }

    // Runs once after the last test, to leave no test secret, token or user record in the global
    // state.
    void cleanupTestCase()
    {
        AppConfig::SECRET_KEY.clear();
        AppConfig::HASH_KEY.clear();
        DataState::reset();
    }
};

// The network calls need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestProxyController)
#include "tst_proxycontroller.moc"
