// The pond against real clients of its own: HTTP requests signed here, a
// Pusher-protocol subscriber on soketi, and raw TCP packets to the rod server.
#include "support/PeerProcess.h"
#include "support/PondProcess.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

namespace {

using Params = QList<QPair<QString, QString>>;

// A ticket is 32 lower-case hex digits, which is 16 bytes, the width packet() gives it on the
// wire. Sign-in tokens are checked against the same pattern. Capitals do not match, so a ticket
// has to be tested here before a test changes its case.
const QRegularExpression TICKET(QStringLiteral("^[0-9a-f]{32}$"));

// Gives the request signature as lower-case hex. Callers pass the name=value pairs in alphabetical
// order with nothing between them, then the secret: for demo that is "login=demopassword=demo"
// followed by the secret. Another order gives another signature, which signIn_data() expects to be
// refused.
QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// One realtime connection that records every event of the channels it joined.
class Subscriber
{
public:
    // Opens the connection and returns true once the server has greeted it. Call it before
    // subscribe(). The handler is attached before open(), so the greeting cannot arrive
    // unrecorded.
    bool connectTo(quint16 port, const QString& key)
    {
        // The handler holds a pointer to this object and runs only while an event loop turns,
        // which waitFor() sees to. Text that is not a JSON object is stored as an empty object,
        // which matches no event name.
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            _messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        _socket.open(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=test&version=1")
                     .arg(port)
                     .arg(key)));
        // The greeting belongs to no channel. A missing "channel" reads as an empty string, so the
        // empty channel given here matches it.
        return waitFor({}, QStringLiteral("pusher:connection_established"), 10000);
    }

    // Returns only after the server has confirmed the channel, so an event caused after this call
    // cannot slip past the subscription. The confirmation is taken off the list and therefore
    // never shows up in count().
    bool subscribe(const QString& channel)
    {
        const QJsonObject message{
            {QStringLiteral("event"), QStringLiteral("pusher:subscribe")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("channel"), channel}}}};
        _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
        return waitFor(channel, QStringLiteral("pusher_internal:subscription_succeeded"), 10000);
    }

    // Waits for an event not yet taken, takes it and returns true.
    bool waitFor(const QString& channel, const QString& event, int timeoutMs,
                 QJsonObject* data = nullptr)
    {
        // The condition is tried before any waiting, so an event that came earlier is found at
        // once. Between tries the event loop runs, and that is when the socket's handler adds new
        // messages to the list being searched.
        return QTest::qWaitFor(
            [&] {
                // The search goes from the oldest message on and takes the first match, leaving
                // the others in their order. Tests can thus wait for events on several channels in
                // whatever order suits them.
                for (qsizetype i = 0; i < _messages.size(); ++i) {
                    // A copy, not a reference: the entry is removed from the list further down.
                    const QJsonObject m = _messages.at(i);
                    if (m.value(QStringLiteral("event")).toString() == event &&
                        m.value(QStringLiteral("channel")).toString() == channel) {
                        // The protocol sends "data" as a string that itself holds JSON, so it is
                        // parsed a second time: "{\"msg\":\"hi\"}" becomes an object with the key
                        // msg. Where the string is missing or is not an object, the caller gets an
                        // empty object, though the wait still succeeds.
                        if (data)
                            *data = QJsonDocument::fromJson(
                                        m.value(QStringLiteral("data")).toString().toUtf8())
                                        .object();
                        // A taken event cannot satisfy a later wait. Two waits for change_status
                        // therefore need two events, which is how the start and the end of one
                        // short period are told apart.
                        _messages.removeAt(i);
                        return true;
                    }
                }
                // Nothing yet: the messages of other channels stay on the list, and the next try
                // looks through all of it again.
                return false;
            },
            timeoutMs);
    }

    // Counts what is still untaken on the channel, whatever the event's name. It does not wait, so
    // a zero means something only after a later event on the same connection has been seen.
    int count(const QString& channel) const
    {
        int n = 0;
        for (const QJsonObject& m : _messages)
            n += m.value(QStringLiteral("channel")).toString() == channel ? 1 : 0;
        return n;
    }

private:
    QWebSocket _socket;
    // Events in order of arrival, without those that waitFor() has already taken.
    QList<QJsonObject> _messages;
};

} // namespace

// All tests share one soketi and one pond, started once; init() puts the pond back to its first
// state before each test and each data row. A test usually arranges the pond with admin(), gets a
// token from signIn(), acts through call() and then reads the result from the answer, from the
// admin state or from a Subscriber. Balances and counts written into the tests rest on that reset.
class tst_Pond : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void signIn_data();
    void signIn();
    void aCallWithoutLangIsAnsweredInTheCallersLanguage_data();
    void aCallWithoutLangIsAnsweredInTheCallersLanguage();
    void socialSignInNeedsTheSignatureAndTheNetworksToken();
    void callsAfterSignInNeedTheToken_data();
    void callsAfterSignInNeedTheToken();
    void registration_data();
    void registration();
    void purchaseDebitsTheBalanceAndGivesATicket();
    void reservationAndProlongation();
    void statisticsCountThePeriodsFish();
    void rodChoiceGivesTheUsersOwnRodOrAFreeOne();
    void lowBalanceIsRefusedWithTheCoinIcon_data();
    void lowBalanceIsRefusedWithTheCoinIcon();
    void toolOrdersAreRecordedUnderTheirPeriod_data();
    void toolOrdersAreRecordedUnderTheirPeriod();
    void baitsOnSaleAndServiceHours();
    void periodStartAndEndReachTheRodChannel();
    void reservationComesDueByItself();
    void chatLineReachesTheCommonChannelEscaped();
    void chatHistoryIsNewestFirstWithNamesAsTheyAre();
    void operatorMessageReachesTheTicketChannel();
    void operatorChatLineIsRecordedAndEchoed();
    void rodServerCountsOnlyGoodPackets_data();
    void rodServerCountsOnlyGoodPackets();
    void rodServerClosesWhenThePeriodEnds();
    void badInputGetsAJsonRefusal_data();
    void badInputGetsAJsonRefusal();
    void dictionaryIsTranslated_data();
    void dictionaryIsTranslated();
    void serviceHours();
    void fastTimeEndsPurchasedPeriods();
    void refusesToStartWithoutASecret();
    void oldSignInsLapse();

private:
    // Port 0 stands for the shared pond. Only the test that runs a second pond passes another one.
    QJsonObject call(const QString& path, const Params& params, bool post = false,
                     int* status = nullptr, quint16 port = 0);
    QJsonObject admin(const QString& path, Params params = {});
    // Shares its name with the test slot above but is not a slot itself, so QtTest does not run it
    // as a test.
    QString signIn(const QString& login, const QString& password, QJsonObject* record = nullptr);
    QByteArray packet(int device, const QString& ticket, int command) const;
    // The report is written to on every try, so it holds the last answer even when the wait fails.
    bool waitForRodReport(int packets, QJsonObject* report);

    // Declared before the pond that publishes through it, so that on destruction the pond goes
    // first, as in cleanupTestCase().
    SoketiProcess _soketi;
    PondProcess _pond;
    // Kept as bytes because it is appended to the UTF-8 text that gets signed.
    QByteArray _secret;
    QString _adminToken;
    quint16 _http = 0;
    quint16 _rod = 0;
    QNetworkAccessManager _network;
};

// Runs once before the first test. soketi comes first because the pond is started with it. If
// either fails to start, QtTest runs none of the tests, and the message holds the process's own
// account of the failure.
void tst_Pond::initTestCase()
{
    QVERIFY2(_soketi.start(), qPrintable(_soketi.errorString()));
    QVERIFY2(_pond.start(_soketi), qPrintable(_pond.errorString()));
    // Read once after the start and used by every helper below. These values belong to this pond
    // alone; a second one has to be asked for its own, as fastTimeEndsPurchasedPeriods() does.
    _secret = _pond.secret().toLatin1();
    _adminToken = _pond.adminToken();
    _http = _pond.httpPort();
    _rod = _pond.rodPort();
}

// The reverse of the start order: the pond stops while the server it publishes to is still there.
void tst_Pond::cleanupTestCase()
{
    _pond.stop();
    _soketi.stop();
}

// QtTest calls this before each test function and before each of its data rows. Without the reset,
// the orders, chat lines, accounts and spent money of one row would reach the next; a check such
// as 500 minus the cost would then depend on the order of the tests. If the reset is refused, the
// row fails here and is not run.
void tst_Pond::init()
{
    QCOMPARE(admin(QStringLiteral("/admin/reset")).value(QStringLiteral("result")),
             QJsonValue(true));
}

// Sends one request and waits for its JSON answer while the event loop runs. A body that is not a
// JSON object comes back under "not_json", so a test that looks for "result" finds it missing and
// fails, instead of taking broken output for a refusal.
QJsonObject tst_Pond::call(const QString& path, const Params& params, bool post, int* status,
                           quint16 port)
{
    // Names and values are percent-encoded before they go into the query, since QUrlQuery would
    // leave a plus sign as it is and a form decoder reads that as a space. The password
    // "a+b&c=d%20 e" travels as "a%2Bb%26c%3Dd%2520%20e" and so arrives unchanged.
    QUrlQuery query;
    for (const auto& [name, value] : params)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    // The same encoded text serves as the query of a GET and as the body of a POST.
    const QByteArray encoded = query.query(QUrl::FullyEncoded).toLatin1();
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(port ? port : _http).arg(path));
    // Strict mode keeps Qt from reinterpreting the escapes made above. With no parameters no query
    // is set, so the path of a picture is requested without a trailing question mark.
    if (!post && !encoded.isEmpty())
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    QNetworkRequest request(url);
    QNetworkReply* reply;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = _network.post(request, encoded);
    } else {
        reply = _network.get(request);
    }
    // Whichever comes first ends the loop: the finished reply or ten seconds. The timer is tied to
    // the loop, so it cannot fire into it after this function has returned.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Stays 0 when no HTTP answer arrived, for instance after the time ran out, so a comparison
    // with 200 fails.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // After a timeout this is whatever has arrived, possibly nothing. An empty body is no JSON
    // either and ends up under "not_json" too.
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Pictures also end up here; the tests that fetch them look at the status only.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {{QStringLiteral("not_json"), QString::fromUtf8(body)}};
    return document.object();
}

// The parameters are taken by value, so that the token can be appended without touching the
// caller's list.
QJsonObject tst_Pond::admin(const QString& path, Params params)
{
    params.append({QStringLiteral("token"), _adminToken});
    return call(path, params);
}

// Signs in on the shared pond and returns the token, or an empty string when refused. The optional
// record receives the whole answer in both cases; tests read the starting balance and the phone
// from it.
QString tst_Pond::signIn(const QString& login, const QString& password, QJsonObject* record)
{
    // The signature covers the plain UTF-8 values, while call() percent-encodes them for the
    // journey. A Cyrillic password is therefore signed as its UTF-8 bytes, not as its escapes.
    const QByteArray sig =
        md5Hex("login=" + login.toUtf8() + "password=" + password.toUtf8() + _secret);
    const QJsonObject answer = call(QStringLiteral("/service/user/app_authorize"),
                                    {{QStringLiteral("login"), login},
                                     {QStringLiteral("password"), password},
                                     {QStringLiteral("sig"), QString::fromLatin1(sig)}});
    if (record)
        *record = answer;
    return answer.value(QStringLiteral("auth_hash")).toString();
}

// Builds one packet of the rod server, 18 bytes: the device at offset 0, the ticket at offsets 1
// to 16 and the command at offset 17. For device 2 and command 10 it starts with 02 and ends with
// 0a.
QByteArray tst_Pond::packet(int device, const QString& ticket, int command) const
{
    QByteArray out;
    // Only the low byte goes out, so device 200 is sent as c8, and a number above 255 would lose
    // its upper bits.
    out.append(char(device));
    // The field has to be exactly 16 bytes or the command would move. A shorter ticket is filled
    // up with zero bytes and a longer one is cut. Hex digits of either case give the same bytes.
    out.append(QByteArray::fromHex(ticket.toLatin1()).leftJustified(16, '\0', true));
    out.append(char(command));
    return out;
}

// Packets get no answer that the tests could wait for, so the pond's counters are polled. Accepted
// and ignored ones are added together: a refused packet must end the wait as well, and the caller
// then checks which counter moved. The counts start from the reset in init().
bool tst_Pond::waitForRodReport(int packets, QJsonObject* report)
{
    return QTest::qWaitFor(
        [&] {
            *report = admin(QStringLiteral("/admin/rod_commands"));
            return report->value(QStringLiteral("accepted")).toInt() +
                       report->value(QStringLiteral("ignored")).toInt() >=
                   packets;
        },
        5000);
}

// The signed text is a column of its own, apart from the login and password that are sent, so that
// a row can sign something other than what it asks for. The refusal text tells which check stopped
// the request: the signature or the credentials.
void tst_Pond::signIn_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("signedText"); // the secret is appended here
    QTest::addColumn<bool>("withSecret");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("right signature")
        << "demo"
        << "demo" << QByteArray("login=demopassword=demo") << true << true << "";
    QTest::newRow("second account")
        << "angler"
        << "angler" << QByteArray("login=anglerpassword=angler") << true << true << "";
    QTest::newRow("signed without the secret")
        << "demo"
        << "demo" << QByteArray("login=demopassword=demo") << false << false
        << "The request signature is wrong";
    // The text is signed with the real secret, but for the password "guess", while "demo" is sent.
    // A signature is thus good only for the values it was made from.
    QTest::newRow("signature of another password")
        << "demo"
        << "demo" << QByteArray("login=demopassword=guess") << true << false
        << "The request signature is wrong";
    // Both pairs are right and so is the secret; only their order differs from the alphabetical
    // one.
    QTest::newRow("pairs in the other order") << "demo"
                                              << "demo" << QByteArray("password=demologin=demo")
                                              << true << false << "The request signature is wrong";
    // The signature is good, so the request gets as far as the password check and receives that
    // check's message.
    QTest::newRow("wrong password, right signature")
        << "demo"
        << "guess" << QByteArray("login=demopassword=guess") << true << false
        << "Wrong login or password";
    // Empty values, rightly signed, must be refused as credentials too, not accepted as some
    // nameless account.
    QTest::newRow("empty login and password")
        << ""
        << "" << QByteArray("login=password=") << true << false << "Wrong login or password";
}

void tst_Pond::signIn()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QByteArray, signedText);
    QFETCH(bool, withSecret);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);

    // A row without the secret sends the hash of the bare pairs, which anybody could compute from
    // the request itself.
    const QByteArray sig = md5Hex(withSecret ? signedText + _secret : signedText);
    // "lang" is sent but not signed, and the right signatures are still accepted. It fixes the
    // language of the refusal, which is compared word for word below.
    const QJsonObject answer = call(QStringLiteral("/service/user/app_authorize"),
                                    {{QStringLiteral("login"), login},
                                     {QStringLiteral("password"), password},
                                     {QStringLiteral("sig"), QString::fromLatin1(sig)},
                                     {QStringLiteral("lang"), QStringLiteral("en")}});
    if (accepted) {
        QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(true));
        QVERIFY(TICKET.match(answer.value(QStringLiteral("auth_hash")).toString()).hasMatch());
        QVERIFY(!answer.value(QStringLiteral("nickname")).toString().isEmpty());
        // The balance has to be a JSON number; the same digits in a string would fail here.
        QVERIFY(answer.value(QStringLiteral("balance")).isDouble());
        QVERIFY(answer.value(QStringLiteral("avatar")).toString().startsWith(QLatin1Char('/')));
        QVERIFY(answer.contains(QStringLiteral("phone")));
        // The avatar path is served by the same server.
        int status = 0;
        // The path from the answer is requested as it stands, so it must be valid on this very
        // port. Only the status counts, as the body is a picture and not JSON.
        call(answer.value(QStringLiteral("avatar")).toString(), {}, false, &status);
        QCOMPARE(status, 200);
    } else {
        QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(false));
        // A refusal must not carry a token, not even an empty one.
        QVERIFY(!answer.contains(QStringLiteral("auth_hash")));
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), refusal);
    }
}

// Each row gives a header, a lang parameter and the language expected. With no preference at all,
// which covers a missing header, an empty one and a lone star, the answer is Russian. When
// languages are named but none of them is spoken, it is English. An explicit lang goes before the
// header.
void tst_Pond::aCallWithoutLangIsAnsweredInTheCallersLanguage_data()
{
    QTest::addColumn<QByteArray>("acceptLanguage"); // null: no such header
    QTest::addColumn<QString>("lang");              // empty: no such parameter
    QTest::addColumn<QString>("message");
    const QString ru = QString::fromUtf8("Неверный логин или пароль");
    const QString ua = QString::fromUtf8("Невірний логін або пароль");
    const QString en = QStringLiteral("Wrong login or password");
    QTest::newRow("no header: the service's own") << QByteArray() << "" << ru;
    QTest::newRow("English") << QByteArray("en") << "" << en;
    QTest::newRow("a system without a language") << QByteArray("en,*") << "" << en;
    QTest::newRow("a Russian system") << QByteArray("ru-RU,en,*") << "" << ru;
    QTest::newRow("a Ukrainian system") << QByteArray("uk-UA,en,*") << "" << ua;
    QTest::newRow("the service's code for Ukrainian") << QByteArray("ua") << "" << ua;
    // German is not spoken here, so the next entry, English, decides before the star is looked at.
    QTest::newRow("a German system") << QByteArray("de-DE,en,*") << "" << en;
    QTest::newRow("only languages the service does not speak")
        << QByteArray("de-DE, fr;q=0.8") << "" << en;
    // The weights are 0.5 for English, 0.9 for Ukrainian and 0.7 for Russian, so Ukrainian wins
    // although it is listed second. Its odd capitals and its region part must not hinder the
    // match.
    QTest::newRow("weights") << QByteArray("en;q=0.5, UK-ua;q=0.9, ru;q=0.7") << "" << ua;
    QTest::newRow("equal weights: the first") << QByteArray("ru;q=0.6, en;q=0.6") << "" << ru;
    // A weight of 0 means "not this one". Russian comes first in the list, yet English wins with
    // no more than 0.1.
    QTest::newRow("a refused language") << QByteArray("ru;q=0, en;q=0.1") << "" << en;
    // A weight that cannot be read must not count as a full one: the Russian entry before it would
    // otherwise win the tie.
    QTest::newRow("a broken weight") << QByteArray("ru;q=x, en") << "" << en;
    QTest::newRow("any language") << QByteArray("*") << "" << ru;
    // Empty but not null, so the header is sent without a value. The first row's null array leaves
    // it out altogether.
    QTest::newRow("an empty header") << QByteArray("") << "" << ru;
    QTest::newRow("lang wins over the header") << QByteArray("uk-UA,en,*") << "en" << en;
    // The service's own code is "ua", but the standard code "uk" must work as a parameter just as
    // it does in the header.
    QTest::newRow("lang uk is Ukrainian") << QByteArray() << "uk" << ua;
}

// Sends a rightly signed request with a wrong password over a plain socket, and compares the
// refusal's text. That text is translated, so it shows which language the pond chose.
void tst_Pond::aCallWithoutLangIsAnsweredInTheCallersLanguage()
{
    QFETCH(QByteArray, acceptLanguage);
    QFETCH(QString, lang);
    QFETCH(QString, message);

    // A request of our own making: Qt's own client would add the header itself.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("login"), QStringLiteral("demo"));
    query.addQueryItem(QStringLiteral("password"), QStringLiteral("guess"));
    query.addQueryItem(QStringLiteral("sig"),
                       QString::fromLatin1(md5Hex("login=demopassword=guess" + _secret)));
    // An empty column means the parameter is absent, which is not the same as sending it empty.
    if (!lang.isEmpty())
        query.addQueryItem(QStringLiteral("lang"), lang);
    // The head is left open here, each line closed by its own line break, so that one more header
    // can follow. The blank line that ends it is added when it is written to the socket.
    QByteArray head = "GET /service/user/app_authorize?" +
                      query.query(QUrl::FullyEncoded).toLatin1() +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // The null check keeps the row with an empty header apart from the row with none.
    if (!acceptLanguage.isNull())
        head += "Accept-Language: " + acceptLanguage + "\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _http);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(head + "\r\n");
    // Read until the body the headers announce is whole.
    QByteArray answer;
    qsizetype bodyAt = -1;
    qsizetype length = -1;
    QDeadlineTimer deadline(10000);
    // Reads on until the blank line has been found and the announced body is complete. With the
    // blank line at offset 120 and a length of 80, the answer is whole at 120 + 4 + 80 = 204
    // bytes. Bytes already received are checked first, because waitForReadyRead() waits for new
    // ones only.
    while ((bodyAt < 0 || answer.size() < bodyAt + 4 + length) && !deadline.hasExpired() &&
           (socket.bytesAvailable() || socket.waitForReadyRead(1000))) {
        answer += socket.readAll();
        // Searched again over everything received so far, since the blank line may be split
        // between two reads.
        bodyAt = answer.indexOf("\r\n\r\n");
        // The leading line break makes the name match only at the start of a header line, and
        // header names may come in any case.
        static const QRegularExpression contentLength(
            QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
            QRegularExpression::CaseInsensitiveOption);
        const auto match = contentLength.match(QString::fromLatin1(answer.left(bodyAt)));
        length = match.hasMatch() ? match.captured(1).toLongLong() : -1;
        // The headers are complete but announce no length, so the loop could not tell when the
        // body ends. It stops here, and the check below fails with the answer as its message.
        if (bodyAt >= 0 && length < 0)
            break;
    }
    QVERIFY2(bodyAt > 0 && length >= 0, answer.constData());
    const QJsonObject refused = QJsonDocument::fromJson(answer.mid(bodyAt + 4, length)).object();
    QCOMPARE(refused.value(QStringLiteral("result")), QJsonValue(false));
    QCOMPARE(refused.value(QStringLiteral("message")).toString(), message);
}

void tst_Pond::socialSignInNeedsTheSignatureAndTheNetworksToken()
{
    // Signed rightly, but no network stands behind the user: refused. A sign-in
    // with a network's token is tested with the stand-in networks.
    const QByteArray sig = md5Hex("identifier=4711name=Ivan Petrovprovider=Vkontakte" + _secret);
    // The pairs are sent in an order other than the one they were signed in. The signature goes by
    // the alphabetical order of the names: identifier, name, provider.
    const Params params{{QStringLiteral("name"), QStringLiteral("Ivan Petrov")},
                        {QStringLiteral("identifier"), QStringLiteral("4711")},
                        {QStringLiteral("provider"), QStringLiteral("Vkontakte")}};
    // The access token is not part of the signed text, so the signature holds and the made-up
    // token is what gets refused.
    const QJsonObject withoutToken =
        call(QStringLiteral("/service/user/ext_authorize"),
             params + Params{{QStringLiteral("sig"), QString::fromLatin1(sig)},
                             {QStringLiteral("access_token"), QStringLiteral("made-up")}});
    QCOMPARE(withoutToken.value(QStringLiteral("result")), QJsonValue(false));
    QVERIFY(!withoutToken.contains(QStringLiteral("auth_hash")));
    QVERIFY(!withoutToken.value(QStringLiteral("message")).toString().isEmpty());

    // Here the name is signed in its percent-encoded form. The signature must cover the decoded
    // value, so this one is wrong although the secret is right.
    const QByteArray unsigned_ =
        md5Hex("identifier=4711name=Ivan%20Petrovprovider=Vkontakte" + _secret);
    const QJsonObject refused =
        call(QStringLiteral("/service/user/ext_authorize"),
             params + Params{{QStringLiteral("sig"), QString::fromLatin1(unsigned_)}});
    QCOMPARE(refused.value(QStringLiteral("result")), QJsonValue(false));
    // Different messages show that the two requests failed at different checks. Were they the
    // same, the first refusal might come from its signature and would prove nothing about the
    // token.
    QVERIFY(refused.value(QStringLiteral("message")).toString() !=
            withoutToken.value(QStringLiteral("message")).toString());
}

// Every path is tried twice: with an empty token, and with a random one of the right shape, so
// that a check of the form alone would not pass. The online call is listed with and without its
// final slash because clients of both kinds must be refused alike.
void tst_Pond::callsAfterSignInNeedTheToken_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    const char* paths[] = {"/service/fishing/get_rod", "/service/fishing/get_prices",
                           "/service/fishing/start",   "/service/fishing/more",
                           "/service/fishing/bait",    "/service/fishing/lure",
                           "/service/user/get_chat",   "/service/online",
                           "/service/online/"};
    for (const char* path : paths) {
        QTest::addRow("%s without token", path) << QString::fromLatin1(path) << QString();
        QTest::addRow("%s with a made-up token", path)
            << QString::fromLatin1(path) << peers::randomHex(32);
    }
}

void tst_Pond::callsAfterSignInNeedTheToken()
{
    QFETCH(QString, path);
    QFETCH(QString, token);
    // Rod and price are valid values, so the token is the thing left to refuse. One set of
    // parameters serves all the paths, whether a path uses them or not.
    const QJsonObject answer = call(path, {{QStringLiteral("auth_hash"), token},
                                           {QStringLiteral("rod"), QStringLiteral("1")},
                                           {QStringLiteral("id"), QStringLiteral("1")},
                                           {QStringLiteral("lang"), QStringLiteral("ru")}});
    QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(false));
    QVERIFY(!answer.value(QStringLiteral("message")).toString().isEmpty());
    // A refused call must not give away what it would have answered: no price list and no ticket.
    QVERIFY(!answer.contains(QStringLiteral("prices")));
    QVERIFY(!answer.contains(QStringLiteral("guid")));
}

// The refused rows can use the login "newbie" again because the reset before each row removes the
// account an earlier row made. Each of them therefore fails for the reason in its name and not
// because the login is taken.
void tst_Pond::registration_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("new account") << "newbie"
                                 << "secret1"
                                 << "secret1"
                                 << "newbie@example.org" << true;
    QTest::newRow("cyrillic password") << "rybak"
                                       << "пароль1"
                                       << "пароль1"
                                       << "rybak@example.org" << true;
    // The characters that separate and escape form fields must reach the stored password
    // unchanged. The sign-in that follows shows whether they did.
    QTest::newRow("password with form characters") << "formchars"
                                                   << "a+b&c=d%20 e"
                                                   << "a+b&c=d%20 e"
                                                   << "f@example.org" << true;
    QTest::newRow("login taken") << "demo"
                                 << "secret1"
                                 << "secret1"
                                 << "x@example.org" << false;
    // Logins are compared without regard to case, or two accounts could be told apart by capitals
    // alone.
    QTest::newRow("login taken in other case") << "DEMO"
                                               << "secret1"
                                               << "secret1"
                                               << "x@example.org" << false;
    QTest::newRow("passwords differ") << "newbie"
                                      << "secret1"
                                      << "secret2"
                                      << "x@example.org" << false;
    QTest::newRow("bad e-mail") << "newbie"
                                << "secret1"
                                << "secret1"
                                << "not-an-address" << false;
    QTest::newRow("markup in login") << "<b>x</b>"
                                     << "secret1"
                                     << "secret1"
                                     << "x@example.org" << false;
}

void tst_Pond::registration()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, email);
    QFETCH(bool, accepted);

    const QJsonObject answer = call(QStringLiteral("/service/user/registrate"),
                                    {{QStringLiteral("name"), name},
                                     {QStringLiteral("password"), password},
                                     {QStringLiteral("confirm_password"), confirm},
                                     {QStringLiteral("email"), email},
                                     {QStringLiteral("phone"), QStringLiteral("+7 900 000-00-00")},
                                     {QStringLiteral("platform"), QStringLiteral("mobile")}});
    // A missing result reads as false here. The message is therefore checked for both outcomes: a
    // broken answer without one fails even in a row that expects a refusal.
    QCOMPARE(answer.value(QStringLiteral("result")).toBool(), accepted);
    QVERIFY(!answer.value(QStringLiteral("message")).toString().isEmpty());
    if (accepted) {
        // Signing in with the same values shows that the account exists and that the password was
        // kept exactly as typed. The login also serves as the nickname.
        QJsonObject record;
        QVERIFY(!signIn(name, password, &record).isEmpty());
        QCOMPARE(record.value(QStringLiteral("nickname")).toString(), name);
    }
}

// Follows one purchase from the choice of a rod to the ticket, then looks at the same rod as its
// owner, as another angler and through the online statistics.
void tst_Pond::purchaseDebitsTheBalanceAndGivesATicket()
{
    QJsonObject record;
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"), &record);
    QVERIFY(!token.isEmpty());
    const int balance = record.value(QStringLiteral("balance")).toInt();

    // No rod is named, so the pond picks one. Nobody is fishing after the reset, which is why it
    // has to be free.
    const QJsonObject rod =
        call(QStringLiteral("/service/fishing/get_rod"), {{QStringLiteral("auth_hash"), token}});
    QCOMPARE(rod.value(QStringLiteral("rstatus")).toString(), QStringLiteral("free"));
    const int rodId = rod.value(QStringLiteral("rod_id")).toInt();
    QVERIFY(rodId >= 1);
    // The stream's name pads the number to two digits: rod 1 has the stream "rod_01".
    QCOMPARE(rod.value(QStringLiteral("stream_name")).toString(),
             QStringLiteral("rod_%1").arg(rodId, 2, 10, QLatin1Char('0')));

    // The half-hour entry: fractional periods are part of the price list.
    const QJsonArray prices =
        call(QStringLiteral("/service/fishing/get_prices"), {{QStringLiteral("auth_hash"), token}})
            .value(QStringLiteral("prices"))
            .toArray();
    // Found by its length and not by its id, so that the list may be renumbered. Comparing with
    // 0.5 is exact because a double holds that value without rounding.
    QJsonObject half;
    for (const QJsonValue& entry : prices) {
        if (entry.toObject().value(QStringLiteral("period")).toDouble() == 0.5)
            half = entry.toObject();
    }
    // If the list has no such entry, or the call was refused, the test stops here and does not go
    // on to buy with price 0.
    QVERIFY(!half.isEmpty());
    const int price = half.value(QStringLiteral("price")).toInt();

    const QJsonObject bought =
        call(QStringLiteral("/service/fishing/start"),
             {{QStringLiteral("rod"), QString::number(rodId)},
              {QStringLiteral("id"), QString::number(half.value(QStringLiteral("id")).toInt())},
              {QStringLiteral("reserve"), QStringLiteral("0")},
              {QStringLiteral("sms"), QStringLiteral("false")},
              {QStringLiteral("tel"), record.value(QStringLiteral("phone")).toString()},
              {QStringLiteral("lang"), QStringLiteral("ru")},
              {QStringLiteral("auth_hash"), token}});
    QCOMPARE(bought.value(QStringLiteral("result")), QJsonValue(true));
    const QString guid = bought.value(QStringLiteral("guid")).toString();
    QVERIFY2(TICKET.match(guid).hasMatch(), qPrintable(guid));
    // The answer to the purchase already carries the new balance, lower by exactly the listed
    // price.
    QCOMPARE(bought.value(QStringLiteral("balance")).toInt(), balance - price);

    const QJsonObject status = call(
        QStringLiteral("/service/fishing/get_rod"),
        {{QStringLiteral("rod"), QString::number(rodId)}, {QStringLiteral("auth_hash"), token}});
    QCOMPARE(status.value(QStringLiteral("rstatus")).toString(), QStringLiteral("active"));
    QCOMPARE(status.value(QStringLiteral("guid")).toString(), guid);
    // Both times are in seconds, so half an hour is exactly 1800, whatever the clock showed at the
    // purchase.
    QCOMPARE(status.value(QStringLiteral("rend")).toInteger() -
                 status.value(QStringLiteral("rstart")).toInteger(),
             qint64(30 * 60));

    // Another angler sees the rod taken, without its ticket.
    const QString other = signIn(QStringLiteral("angler"), QStringLiteral("angler"));
    // The same question with another user's token: "busy" in place of "active", and no ticket,
    // since the ticket is what opens the rod's controls and channel.
    const QJsonObject seen = call(
        QStringLiteral("/service/fishing/get_rod"),
        {{QStringLiteral("rod"), QString::number(rodId)}, {QStringLiteral("auth_hash"), other}});
    QCOMPARE(seen.value(QStringLiteral("rstatus")).toString(), QStringLiteral("busy"));
    QVERIFY(!seen.contains(QStringLiteral("guid")));

    const QJsonObject online =
        call(QStringLiteral("/service/online/"), {{QStringLiteral("auth_hash"), token}});
    QCOMPARE(online.value(QStringLiteral("result")), QJsonValue(true));
    // Three free rods: there are four, and one has just been taken.
    QCOMPARE(online.value(QStringLiteral("rods")).toObject().value(QStringLiteral("num")).toInt(),
             3);
    // Lower bounds only. Two users have signed in within this test, and at least the three
    // accounts the tests use are registered.
    QVERIFY(
        online.value(QStringLiteral("fishers")).toObject().value(QStringLiteral("num")).toInt() >=
        2);
    QVERIFY(online.value(QStringLiteral("registred")).toInt() >= 3);
    const QJsonObject catchBlock = online.value(QStringLiteral("catch")).toObject();
    QCOMPARE(catchBlock.value(QStringLiteral("type")).toString(), QStringLiteral("active"));
    QCOMPARE(catchBlock.value(QStringLiteral("id")).toInt(), rodId);
    // The seconds left of 1800. More than 1740 must remain, which gives a slow machine up to a
    // minute between the purchase and this call.
    QVERIFY(catchBlock.value(QStringLiteral("left")).toInt() > 29 * 60);
}

// The fish of the user's period, running or the last one ended, by its ticket.
void tst_Pond::statisticsCountThePeriodsFish()
{
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    // Asks afresh each time, because the test compares the answers before and after each change.
    auto statistics = [&] {
        return call(QStringLiteral("/service/online"), {{QStringLiteral("auth_hash"), token}});
    };
    // The whole object is compared, so an extra field, or a count under another period's ticket,
    // fails as well.
    auto caught = [&](const QString& guid, int fish) {
        return QJsonObject{{QStringLiteral("guid"), guid}, {QStringLiteral("num"), fish}};
    };
    // The period is started by the operator, which needs no price and no free choice of rod. A
    // refusal gives an empty string.
    auto startPeriod = [this] {
        return admin(QStringLiteral("/admin/period/start"),
                     {{QStringLiteral("rod"), QStringLiteral("1")},
                      {QStringLiteral("login"), QStringLiteral("demo")}})
            .value(QStringLiteral("guid"))
            .toString();
    };
    const Params rodOne{{QStringLiteral("rod"), QStringLiteral("1")}};
    // Before the first period the block is absent. A zero would mean that a period exists and
    // nothing has been caught in it.
    QVERIFY(!statistics().contains(QStringLiteral("caught")));

    const QString first = startPeriod();
    QVERIFY(!first.isEmpty());
    QCOMPARE(statistics().value(QStringLiteral("caught")).toObject(), caught(first, 0));
    QCOMPARE(admin(QStringLiteral("/admin/catch"), rodOne).value(QStringLiteral("result")),
             QJsonValue(true));
    QCOMPARE(statistics().value(QStringLiteral("caught")).toObject(), caught(first, 1));
    // Another angler's statistics tell nothing of it.
    const QString other = signIn(QStringLiteral("angler"), QStringLiteral("angler"));
    QVERIFY(!call(QStringLiteral("/service/online"), {{QStringLiteral("auth_hash"), other}})
                 .contains(QStringLiteral("caught")));

    // The end takes the fish off the line; the period's count stays to be told.
    QCOMPARE(admin(QStringLiteral("/admin/period/end"), rodOne).value(QStringLiteral("result")),
             QJsonValue(true));
    // After the end "catch", which describes the running period, is gone, while "caught" stays
    // with the ended period's ticket and its one fish.
    const QJsonObject after = statistics();
    QVERIFY(!after.contains(QStringLiteral("catch")));
    QCOMPARE(after.value(QStringLiteral("caught")).toObject(), caught(first, 1));

    // A new period on the same rod gets a new ticket and counts from zero, so the first period's
    // fish is not carried over.
    const QString second = startPeriod();
    QVERIFY(second != first);
    QCOMPARE(statistics().value(QStringLiteral("caught")).toObject(), caught(second, 0));
}

// Demo takes rod 2 and prolongs, then angler reserves the time after that. From then on demo
// cannot prolong and a third user cannot reserve. The order of the steps matters, because the
// reservation is what closes the rod to both.
void tst_Pond::reservationAndProlongation()
{
    QJsonObject demoRecord;
    const QString demo = signIn(QStringLiteral("demo"), QStringLiteral("demo"), &demoRecord);
    QJsonObject anglerRecord;
    const QString angler =
        signIn(QStringLiteral("angler"), QStringLiteral("angler"), &anglerRecord);
    // Every purchase here is for rod 2. Id 1 adds 30 minutes for 30 and id 2 costs 50, as the
    // checks below show.
    auto buy = [this](const QString& path, const QString& token, const char* id,
                      const char* reserve) {
        return call(path, {{QStringLiteral("rod"), QStringLiteral("2")},
                           {QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("reserve"), QLatin1String(reserve)},
                           {QStringLiteral("sms"), QStringLiteral("false")},
                           {QStringLiteral("tel"), QString()},
                           {QStringLiteral("lang"), QStringLiteral("en")},
                           {QStringLiteral("auth_hash"), token}});
    };
    const QString start = QStringLiteral("/service/fishing/start");
    const QString more = QStringLiteral("/service/fishing/more");

    const QJsonObject first = buy(start, demo, "2", "0");
    QCOMPARE(first.value(QStringLiteral("result")), QJsonValue(true));
    // Kept as the base for later times: the prolonged end and the start of the reservation are
    // both measured from it.
    const qint64 firstEnd = first.value(QStringLiteral("rend")).toInteger();

    // Buying a taken rod outright is refused; reserving it is the way.
    const QJsonObject taken = buy(start, angler, "1", "0");
    QCOMPARE(taken.value(QStringLiteral("result")), QJsonValue(false));
    QVERIFY(!taken.value(QStringLiteral("message")).toString().isEmpty());

    // Prolonging keeps the ticket and moves the end by 1800 seconds. Both purchases come off the
    // starting balance, so 500 would become 500 - 50 - 30 = 420.
    const QJsonObject prolonged = buy(more, demo, "1", "0");
    QCOMPARE(prolonged.value(QStringLiteral("result")), QJsonValue(true));
    QCOMPARE(prolonged.value(QStringLiteral("guid")), first.value(QStringLiteral("guid")));
    QCOMPARE(prolonged.value(QStringLiteral("rend")).toInteger(), firstEnd + 30 * 60);
    const int demoBalance = demoRecord.value(QStringLiteral("balance")).toInt();
    QCOMPARE(prolonged.value(QStringLiteral("balance")).toInt(), demoBalance - 50 - 30);

    // A reservation is paid for at once and gets its own ticket, different from that of the
    // running period.
    const QJsonObject reserved = buy(start, angler, "1", "1");
    QCOMPARE(reserved.value(QStringLiteral("result")), QJsonValue(true));
    QVERIFY(TICKET.match(reserved.value(QStringLiteral("guid")).toString()).hasMatch());
    QVERIFY(reserved.value(QStringLiteral("guid")) != first.value(QStringLiteral("guid")));
    QCOMPARE(reserved.value(QStringLiteral("balance")).toInt(),
             anglerRecord.value(QStringLiteral("balance")).toInt() - 30);

    // The reserved period begins when the prolonged one ends. While it waits, the rod's status
    // does not repeat the ticket, although the purchase has already returned it.
    const QJsonObject waiting =
        call(QStringLiteral("/service/fishing/get_rod"),
             {{QStringLiteral("rod"), QStringLiteral("2")}, {QStringLiteral("auth_hash"), angler}});
    QCOMPARE(waiting.value(QStringLiteral("rstatus")).toString(), QStringLiteral("waiting"));
    QCOMPARE(waiting.value(QStringLiteral("rstart")).toInteger(), firstEnd + 30 * 60);
    QVERIFY(!waiting.contains(QStringLiteral("guid")));
    const QJsonObject catchBlock =
        call(QStringLiteral("/service/online"), {{QStringLiteral("lang"), QStringLiteral("en")},
                                                 {QStringLiteral("auth_hash"), angler}})
            .value(QStringLiteral("catch"))
            .toObject();
    QVERIFY(catchBlock.value(QStringLiteral("type")).toString() != QLatin1String("active"));
    // The start is more than 4800 seconds away: the wait covers the rest of the first period and
    // the half hour added to it.
    QVERIFY(catchBlock.value(QStringLiteral("to_start")).toInt() > 80 * 60);
    QCOMPARE(catchBlock.value(QStringLiteral("id")).toInt(), 2);

    // The rod is promised to the next angler now: no more time for the first one,
    // and nobody else can reserve it too.
    const QJsonObject refused = buy(more, demo, "1", "0");
    QCOMPARE(refused.value(QStringLiteral("result")), QJsonValue(false));
    QVERIFY(!refused.value(QStringLiteral("message")).toString().isEmpty());
    // The third account tries a reservation rather than a purchase, so it is the earlier
    // reservation that stands in its way and not merely the taken rod.
    const QString poor = signIn(QStringLiteral("poor"), QStringLiteral("poor"));
    QCOMPARE(buy(start, poor, "1", "1").value(QStringLiteral("result")), QJsonValue(false));
}

// Rods 1 and 3 are taken and 2 and 4 are free. Without a rod in the request, a user who is fishing
// is given the own rod, here 3, and another user the first free one, here 2.
void tst_Pond::rodChoiceGivesTheUsersOwnRodOrAFreeOne()
{
    QCOMPARE(admin(QStringLiteral("/admin/period/start"),
                   {{QStringLiteral("rod"), QStringLiteral("1")},
                    {QStringLiteral("login"), QStringLiteral("angler")}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    QCOMPARE(admin(QStringLiteral("/admin/period/start"),
                   {{QStringLiteral("rod"), QStringLiteral("3")},
                    {QStringLiteral("login"), QStringLiteral("demo")}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    const QString demo = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    const QString poor = signIn(QStringLiteral("poor"), QStringLiteral("poor"));
    const QJsonObject own =
        call(QStringLiteral("/service/fishing/get_rod"), {{QStringLiteral("auth_hash"), demo}});
    QCOMPARE(own.value(QStringLiteral("rod_id")).toInt(), 3);
    QCOMPARE(own.value(QStringLiteral("rstatus")).toString(), QStringLiteral("active"));
    QVERIFY(TICKET.match(own.value(QStringLiteral("guid")).toString()).hasMatch());
    // The first free rod lies between two taken ones, so an answer that merely counted the
    // periods, or took the rod after the last one, would be wrong.
    const QJsonObject free =
        call(QStringLiteral("/service/fishing/get_rod"), {{QStringLiteral("auth_hash"), poor}});
    QCOMPARE(free.value(QStringLiteral("rod_id")).toInt(), 2);
    QCOMPARE(free.value(QStringLiteral("rstatus")).toString(), QStringLiteral("free"));
}

// The rows differ in what has to be true beforehand, so that the money is the one thing missing: a
// free rod for a purchase, a taken one for a reservation and a running period for bait.
void tst_Pond::lowBalanceIsRefusedWithTheCoinIcon_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reserve");
    QTest::addColumn<bool>("fishing"); // whether the user already fishes (bait needs it)

    QTest::newRow("period") << "/service/fishing/start"
                            << "0" << false;
    QTest::newRow("reservation") << "/service/fishing/start"
                                 << "1" << false;
    QTest::newRow("bait") << "/service/fishing/bait"
                          << "0" << true;
}

void tst_Pond::lowBalanceIsRefusedWithTheCoinIcon()
{
    QFETCH(QString, path);
    QFETCH(QString, reserve);
    QFETCH(bool, fishing);

    // The balance is set to 2, below the half hour's 30 and the worm's 5, so that no row can be
    // paid for.
    const QString token = signIn(QStringLiteral("poor"), QStringLiteral("poor"));
    QCOMPARE(
        admin(QStringLiteral("/admin/balance"), {{QStringLiteral("login"), QStringLiteral("poor")},
                                                 {QStringLiteral("balance"), QStringLiteral("2")}})
            .value(QStringLiteral("result")),
        QJsonValue(true));
    // Bait needs a period of the buyer's own, a reservation one of somebody else's. For a plain
    // purchase the rod is left free, or the refusal would be about the rod and not about the
    // money.
    if (fishing || reserve == QLatin1String("1")) {
        const QString holder = fishing ? QStringLiteral("poor") : QStringLiteral("angler");
        QCOMPARE(
            admin(QStringLiteral("/admin/period/start"),
                  {{QStringLiteral("rod"), QStringLiteral("1")}, {QStringLiteral("login"), holder}})
                .value(QStringLiteral("result")),
            QJsonValue(true));
    }

    // One set of parameters for all three paths: "id" names the price of a period and "bait_id"
    // the bait.
    const QJsonObject answer = call(path, {{QStringLiteral("rod"), QStringLiteral("1")},
                                           {QStringLiteral("id"), QStringLiteral("1")},
                                           {QStringLiteral("bait_id"), QStringLiteral("1")},
                                           {QStringLiteral("reserve"), reserve},
                                           {QStringLiteral("sms"), QStringLiteral("false")},
                                           {QStringLiteral("lang"), QStringLiteral("ru")},
                                           {QStringLiteral("auth_hash"), token}});
    QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(false));
    // The picture's address is absolute and carries the pond's actual port, so that the message
    // can be shown outside a page of the service. The markup is compared to the letter, quotes and
    // spaces included.
    const QString icon = QStringLiteral("<img class=\"vsc\" src=\"http://127.0.0.1:%1"
                                        "/web/frontend/img/vsc24.png\" />")
                             .arg(_http);
    QVERIFY2(answer.value(QStringLiteral("message")).toString().contains(icon),
             qPrintable(answer.value(QStringLiteral("message")).toString()));
    // A refused bait says what the balance is, so that the client shows it right.
    if (path.endsWith(QLatin1String("/bait")))
        QCOMPARE(answer.value(QStringLiteral("balance")), QJsonValue(2));

    // The balance is read back from the pond itself, to show that the refused order took nothing.
    const QJsonObject users =
        admin(QStringLiteral("/admin/state")).value(QStringLiteral("users")).toObject();
    QCOMPARE(
        users.value(QStringLiteral("poor")).toObject().value(QStringLiteral("balance")).toInt(), 2);

    int status = 0;
    // The address in the message must lead to a real picture. The body is not JSON, so only the
    // status is looked at.
    call(QStringLiteral("/web/frontend/img/vsc24.png"), {}, false, &status);
    QCOMPARE(status, 200);
}

// Each row names the call, the kind and detail under which the operator should find it, and its
// cost. The detail is always text, so a bait's id is expected as "1". Tools cost nothing; of the
// baits, 1 costs 5 and 3 costs 3.
void tst_Pond::toolOrdersAreRecordedUnderTheirPeriod_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Params>("params");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("cost");

    const QString type = QStringLiteral("type");
    QTest::newRow("lure") << "/service/fishing/lure" << Params{} << "lure"
                          << "" << 0;
    QTest::newRow("take off") << "/service/fishing/take_off" << Params{} << "take_off"
                              << "" << 0;
    QTest::newRow("deeper") << "/service/fishing/deep_change" << Params{{type, "less"}}
                            << "deep_change"
                            << "less" << 0;
    QTest::newRow("shallower") << "/service/fishing/deep_change" << Params{{type, "more"}}
                               << "deep_change"
                               << "more" << 0;
    QTest::newRow("tangled line") << "/service/fishing/attention" << Params{{type, "tangled"}}
                                  << "attention"
                                  << "tangled" << 0;
    QTest::newRow("attention") << "/service/fishing/attention" << Params{{type, "attention"}}
                               << "attention"
                               << "attention" << 0;
    QTest::newRow("worm") << "/service/fishing/bait" << Params{{"bait_id", "1"}} << "bait"
                          << "1" << 5;
    QTest::newRow("sweetcorn") << "/service/fishing/bait" << Params{{"bait_id", "3"}} << "bait"
                               << "3" << 3;
}

// Every order lands on the operator's list under the period it was given in,
// and a bait is paid for; without a period nothing is ordered.
void tst_Pond::toolOrdersAreRecordedUnderTheirPeriod()
{
    QFETCH(QString, path);
    QFETCH(Params, params);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QFETCH(int, cost);

    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    // The same parameters are sent three times: before a period, in the first one and in the
    // second one. The outcomes can differ only through the period.
    const Params asked = params + Params{{QStringLiteral("auth_hash"), token},
                                         {QStringLiteral("lang"), QStringLiteral("en")}};
    // The message is checked as well, to show that the order failed for want of a period and not
    // because of its parameters.
    const QJsonObject early = call(path, asked);
    QCOMPARE(early.value(QStringLiteral("result")), QJsonValue(false));
    QCOMPARE(early.value(QStringLiteral("message")).toString(),
             QStringLiteral("You are not fishing now"));
    // Without a filter the list holds all orders since the reset.
    const auto orders = [this](const Params& filter) {
        return admin(QStringLiteral("/admin/orders"), filter)
            .value(QStringLiteral("orders"))
            .toArray();
    };
    // The refused order must not have been recorded.
    QVERIFY(orders({}).isEmpty());

    // Returns the new period's ticket, or an empty string if it was not started.
    const auto startOnRod2 = [this] {
        return admin(QStringLiteral("/admin/period/start"),
                     {{QStringLiteral("rod"), QStringLiteral("2")},
                      {QStringLiteral("login"), QStringLiteral("demo")}})
            .value(QStringLiteral("guid"))
            .toString();
    };
    const QString first = startOnRod2();
    QVERIFY(TICKET.match(first).hasMatch());
    const QJsonObject answer = call(path, asked);
    QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(true));
    // The accounts start with 500, so after a worm the answer says 495. The free tools are not
    // expected to report a balance.
    if (cost)
        QCOMPARE(answer.value(QStringLiteral("balance")), QJsonValue(500 - cost));

    // Asked for by ticket, so this shows both that the order was recorded once and that it is
    // filed under the right period.
    const QJsonArray recorded = orders({{QStringLiteral("guid"), first}});
    QCOMPARE(recorded.size(), 1);
    const QJsonObject order = recorded.at(0).toObject();
    QCOMPARE(order.value(QStringLiteral("login")).toString(), QStringLiteral("demo"));
    QCOMPARE(order.value(QStringLiteral("rod")).toInt(), 2);
    QCOMPARE(order.value(QStringLiteral("kind")).toString(), kind);
    QCOMPARE(order.value(QStringLiteral("detail")).toString(), detail);
    QCOMPARE(order.value(QStringLiteral("price")).toInt(), cost);

    // The next period's orders are its own.
    QCOMPARE(
        admin(QStringLiteral("/admin/period/end"), {{QStringLiteral("rod"), QStringLiteral("2")}})
            .value(QStringLiteral("result")),
        QJsonValue(true));
    const QString second = startOnRod2();
    // Were both periods to share a ticket, the counts per ticket below could not tell them apart.
    QVERIFY(!second.isEmpty() && second != first);
    QCOMPARE(call(path, asked).value(QStringLiteral("result")), QJsonValue(true));
    QCOMPARE(orders({{QStringLiteral("guid"), first}}).size(), 1);
    QCOMPARE(orders({{QStringLiteral("guid"), second}}).size(), 1);
    // By rod and kind, the orders of both periods are found together: one from each.
    QCOMPARE(orders({{QStringLiteral("rod"), QStringLiteral("2")}, {QStringLiteral("kind"), kind}})
                 .size(),
             2);
    QVERIFY(orders({{QStringLiteral("login"), QStringLiteral("angler")}}).isEmpty());
}

// The bait list holds what is on sale, and neither it nor a bait order goes
// through while the service is not open.
void tst_Pond::baitsOnSaleAndServiceHours()
{
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    QVERIFY(!admin(QStringLiteral("/admin/period/start"),
                   {{QStringLiteral("rod"), QStringLiteral("1")},
                    {QStringLiteral("login"), QStringLiteral("demo")}})
                 .value(QStringLiteral("guid"))
                 .toString()
                 .isEmpty());
    const Params auth{{QStringLiteral("auth_hash"), token}};
    // Returns the ids on offer, or a single -1 when the call is refused. A closed service and an
    // empty list would otherwise look the same.
    const auto listed = [this, &auth] {
        QList<int> ids;
        const QJsonObject list = call(QStringLiteral("/service/fishing/get_bait_prices"), auth);
        for (const QJsonValue& bait : list.value(QStringLiteral("baits")).toArray())
            ids << bait.toObject().value(QStringLiteral("id")).toInt();
        return list.value(QStringLiteral("result")) == QJsonValue(true) ? ids : QList<int>{-1};
    };
    // Orders a bait for the period started above and returns only the result. A missing result
    // stays distinct from false, so a broken answer fails the comparison.
    const auto order = [this, &auth](const char* id) {
        return call(QStringLiteral("/service/fishing/bait"),
                    auth + Params{{QStringLiteral("bait_id"), QLatin1String(id)}})
            .value(QStringLiteral("result"));
    };
    QCOMPARE(listed(), (QList<int>{1, 2, 3, 4}));

    // The operator's report keeps all four baits and marks each one, while the users' list leaves
    // out those not on sale. Index 1 is bait 2 and index 0 is bait 1.
    const QJsonObject report =
        admin(QStringLiteral("/admin/baits"), {{QStringLiteral("on_sale"), QStringLiteral("2,4")}});
    QCOMPARE(report.value(QStringLiteral("baits")).toArray().size(), 4);
    QCOMPARE(report.value(QStringLiteral("baits")).toArray().at(1)[QStringLiteral("on_sale")],
             QJsonValue(true));
    QCOMPARE(report.value(QStringLiteral("baits")).toArray().at(0)[QStringLiteral("on_sale")],
             QJsonValue(false));
    QCOMPARE(listed(), (QList<int>{2, 4}));
    // Bait 1 is refused although the user could pay for it and is fishing. Bait 2 goes through and
    // is the first of the two orders counted at the end.
    QCOMPARE(order("1"), QJsonValue(false));
    QCOMPARE(order("2"), QJsonValue(true));

    // An empty value takes everything off sale. Leaving the parameter out, as after the reset
    // below, only asks for the report.
    admin(QStringLiteral("/admin/baits"), {{QStringLiteral("on_sale"), QString()}});
    QCOMPARE(listed(), QList<int>{});
    QVERIFY(
        !admin(QStringLiteral("/admin/baits"), {{QStringLiteral("on_sale"), QStringLiteral("x")}})
             .contains(QStringLiteral("baits")));

    // Everything is put back on sale first, so that the refusals in the loop come from the state
    // of the service alone.
    admin(QStringLiteral("/admin/baits"), {{QStringLiteral("on_sale"), QStringLiteral("1,2,3,4")}});
    // In both states the list and the order are refused outright, which is not the same as an
    // empty list.
    for (const char* state : {"broken", "closed"}) {
        admin(QStringLiteral("/admin/service"), {{QStringLiteral("state"), QLatin1String(state)}});
        QCOMPARE(listed(), QList<int>{-1});
        QCOMPARE(order("1"), QJsonValue(false));
    }
    admin(QStringLiteral("/admin/service"), {{QStringLiteral("state"), QStringLiteral("open")}});
    // The period started at the beginning has outlived both states, so the order is accepted again
    // as soon as the service opens.
    QCOMPARE(order("1"), QJsonValue(true));
    // One bait of each price was paid for.
    QCOMPARE(admin(QStringLiteral("/admin/state"))
                 .value(QStringLiteral("users"))
                 .toObject()
                 .value(QStringLiteral("demo"))
                 .toObject()
                 .value(QStringLiteral("balance"))
                 .toInt(),
             490);
    // The accepted orders were for baits 2 and 1. Together they took 10 from the 500, which leaves
    // 490, and the refused ones left no entry here.
    QCOMPARE(
        admin(QStringLiteral("/admin/orders"), {{QStringLiteral("kind"), QStringLiteral("bait")}})
            .value(QStringLiteral("orders"))
            .toArray()
            .size(),
        2);

    // The reset is called within the test to show that it restores the sale too. At this point all
    // baits are on sale already, and the report afterwards must say the same.
    admin(QStringLiteral("/admin/reset"));
    QCOMPARE(admin(QStringLiteral("/admin/baits"))
                 .value(QStringLiteral("baits"))
                 .toArray()
                 .at(0)[QStringLiteral("on_sale")],
             QJsonValue(true));
}

// Watches the channel of a rod while its periods start and end in three ways: by a purchase, by
// the operator and by running out of time. Each change must give its own event.
void tst_Pond::periodStartAndEndReachTheRodChannel()
{
    Subscriber subscriber;
    QVERIFY(subscriber.connectTo(_soketi.port(), _soketi.key()));
    QVERIFY(subscriber.subscribe(QStringLiteral("rod4")));
    // Rod 1 is only a witness. Nothing happens on it, so whatever arrives on its channel was
    // published to the wrong place.
    QVERIFY(subscriber.subscribe(QStringLiteral("rod1")));

    // Bought through the API: the start is announced.
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    QCOMPARE(call(QStringLiteral("/service/fishing/start"),
                  {{QStringLiteral("rod"), QStringLiteral("4")},
                   {QStringLiteral("id"), QStringLiteral("1")},
                   {QStringLiteral("auth_hash"), token}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    QVERIFY(subscriber.waitFor(QStringLiteral("rod4"), QStringLiteral("change_status"), 5000));
    QCOMPARE(
        admin(QStringLiteral("/admin/period/end"), {{QStringLiteral("rod"), QStringLiteral("4")}})
            .value(QStringLiteral("result")),
        QJsonValue(true));
    // The event of the purchase was taken by the wait before, so this one can only be satisfied by
    // a second.
    QVERIFY(subscriber.waitFor(QStringLiteral("rod4"), QStringLiteral("change_status"), 5000));

    // A short period ends on time without anyone asking.
    QCOMPARE(admin(QStringLiteral("/admin/period/start"),
                   {{QStringLiteral("rod"), QStringLiteral("4")},
                    {QStringLiteral("login"), QStringLiteral("angler")},
                    {QStringLiteral("seconds"), QStringLiteral("1")}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    // Two waits in a row: the first takes the event of the start, the second that of the end about
    // a second later. No request is made in between, so the pond has to end the period by its own
    // clock.
    QVERIFY(subscriber.waitFor(QStringLiteral("rod4"), QStringLiteral("change_status"), 5000));
    QVERIFY(subscriber.waitFor(QStringLiteral("rod4"), QStringLiteral("change_status"), 5000));
    // Index 3 is rod 4. The current period must be null once its end has been announced.
    QCOMPARE(admin(QStringLiteral("/admin/state"))
                 .value(QStringLiteral("rods"))
                 .toArray()
                 .at(3)
                 .toObject()
                 .value(QStringLiteral("current")),
             QJsonValue(QJsonValue::Null));
    // Looked at last, when five events for rod 4 have already come through the same connection.
    QCOMPARE(subscriber.count(QStringLiteral("rod1")), 0);
}

// A period of two seconds runs on rod 3 while another angler reserves the time after it. When it
// ends, the reserved period must begin without any request.
void tst_Pond::reservationComesDueByItself()
{
    Subscriber subscriber;
    QVERIFY(subscriber.connectTo(_soketi.port(), _soketi.key()));
    QVERIFY(subscriber.subscribe(QStringLiteral("rod3")));
    QCOMPARE(admin(QStringLiteral("/admin/period/start"),
                   {{QStringLiteral("rod"), QStringLiteral("3")},
                    {QStringLiteral("login"), QStringLiteral("poor")},
                    {QStringLiteral("seconds"), QStringLiteral("2")}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    // The event of the start is taken here, so that the wait after the reservation needs a new
    // one.
    QVERIFY(subscriber.waitFor(QStringLiteral("rod3"), QStringLiteral("change_status"), 5000));
    const QString angler = signIn(QStringLiteral("angler"), QStringLiteral("angler"));
    // Has to reach the pond within the two seconds of the running period, since it reserves the
    // time after it.
    const QJsonObject reserved = call(QStringLiteral("/service/fishing/start"),
                                      {{QStringLiteral("rod"), QStringLiteral("3")},
                                       {QStringLiteral("id"), QStringLiteral("1")},
                                       {QStringLiteral("reserve"), QStringLiteral("1")},
                                       {QStringLiteral("auth_hash"), angler}});
    QCOMPARE(reserved.value(QStringLiteral("result")), QJsonValue(true));

    // The limit leaves several seconds beyond the end of the short period, for a slow machine.
    QVERIFY(subscriber.waitFor(QStringLiteral("rod3"), QStringLiteral("change_status"), 6000));
    const QJsonObject status =
        call(QStringLiteral("/service/fishing/get_rod"),
             {{QStringLiteral("rod"), QStringLiteral("3")}, {QStringLiteral("auth_hash"), angler}});
    QCOMPARE(status.value(QStringLiteral("rstatus")).toString(), QStringLiteral("active"));
    // The ticket promised at the reservation is the one that becomes active, so a client can keep
    // using what the purchase returned.
    QCOMPARE(status.value(QStringLiteral("guid")), reserved.value(QStringLiteral("guid")));
}

void tst_Pond::chatLineReachesTheCommonChannelEscaped()
{
    Subscriber subscriber;
    QVERIFY(subscriber.connectTo(_soketi.port(), _soketi.key()));
    QVERIFY(subscriber.subscribe(QStringLiteral("fishing")));
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    // Holds a tag, an ampersand and Cyrillic letters: the first two must come out escaped, the
    // last unchanged.
    const QString text = QStringLiteral("Клюёт! <img src=x onerror=alert(1)> & co");
    // Sent as a form body, the way chat lines are posted here, where the other calls use the
    // query.
    const QJsonObject answer = call(QStringLiteral("/service/user/chat"),
                                    {{QStringLiteral("msg"), text},
                                     {QStringLiteral("lang"), QStringLiteral("ru")},
                                     {QStringLiteral("auth_hash"), token}},
                                    true);
    QCOMPARE(answer.value(QStringLiteral("result")), QJsonValue(true));

    QJsonObject data;
    // The event's content is handed back through the last argument, so the line can be compared as
    // the subscribers receive it.
    QVERIFY(subscriber.waitFor(QStringLiteral("fishing"), QStringLiteral("msg"), 5000, &data));
    const QString line = data.value(QStringLiteral("msg")).toString();
    QVERIFY2(line.contains(QLatin1String("Demo")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("Клюёт! &lt;img src=x onerror=alert(1)&gt; &amp; co")),
             qPrintable(line));
    // The escaped text could be there together with the raw one, so the absence of the tag is
    // checked separately.
    QVERIFY(!line.contains(QLatin1String("<img")));

    const QJsonArray history =
        call(QStringLiteral("/service/user/get_chat"), {{QStringLiteral("auth_hash"), token}})
            .value(QStringLiteral("messages"))
            .toArray();
    // Exactly one line, because the history is emptied by the reset before the test.
    QCOMPARE(history.size(), 1);
    const QJsonObject entry = history.at(0).toObject();
    QCOMPARE(entry.value(QStringLiteral("nickname")).toString(), QStringLiteral("Demo"));
    QVERIFY(entry.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("Клюёт!")));
    // Only a lower bound, which catches a missing or zero time. It does not compare with the clock
    // of the test.
    QVERIFY(entry.value(QStringLiteral("ctime")).toInteger() > 1600000000);
}

// Five lines are written and the last four are asked for, so the order, the limit and the
// treatment of markup are checked on one list.
void tst_Pond::chatHistoryIsNewestFirstWithNamesAsTheyAre()
{
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    for (const char* text : {"first", "second", "third"})
        QVERIFY(call(QStringLiteral("/service/user/chat"),
                     {{QStringLiteral("msg"), QString::fromLatin1(text)},
                      {QStringLiteral("auth_hash"), token}},
                     true)
                    .value(QStringLiteral("result"))
                    .toBool());
    // A name with markup in it, and a line of the service's own markup.
    QVERIFY(admin(QStringLiteral("/admin/chat"), {{QStringLiteral("nickname"), "<b>Anna</b>"},
                                                  {QStringLiteral("msg"), "hi <i>all</i>"}})
                .value(QStringLiteral("result"))
                .toBool());
    // With "markup" set the line is kept as written. The operator's line before it has no such
    // flag and must come out escaped.
    QVERIFY(admin(QStringLiteral("/admin/chat"),
                  {{QStringLiteral("msg"), "<i>open</i> till 9"}, {QStringLiteral("markup"), "1"}})
                .value(QStringLiteral("result"))
                .toBool());

    // The limit counts from the newest line back, so "first", the oldest of the five, is the one
    // left out.
    const QJsonArray history =
        call(QStringLiteral("/service/user/get_chat"),
             {{QStringLiteral("limit"), QStringLiteral("4")}, {QStringLiteral("auth_hash"), token}})
            .value(QStringLiteral("messages"))
            .toArray();
    QCOMPARE(history.size(), 4);
    const auto entry = [&history](int i, const char* field) {
        return history.at(i).toObject().value(QLatin1String(field)).toString();
    };
    // Index 0 is the newest line, which was written last and with its own markup allowed.
    QCOMPARE(entry(0, "message"), QStringLiteral("<i>open</i> till 9"));
    // The name comes back unescaped while the message of the same line is escaped. Whoever shows
    // the history therefore has to treat the two differently.
    QCOMPARE(entry(1, "nickname"), QStringLiteral("<b>Anna</b>"));
    QCOMPARE(entry(1, "message"), QStringLiteral("hi &lt;i&gt;all&lt;/i&gt;"));
    QCOMPARE(entry(2, "message"), QStringLiteral("third"));
    QCOMPARE(entry(3, "message"), QStringLiteral("second"));
    QCOMPARE(entry(3, "nickname"), QStringLiteral("Demo"));
}

// A line to the operator must come back on the ticket's channel for the sender to see, and also be
// recorded among the orders. The two copies differ: the echo is made for display, the record keeps
// the plain text.
void tst_Pond::operatorChatLineIsRecordedAndEchoed()
{
    const QJsonObject period = admin(QStringLiteral("/admin/period/start"),
                                     {{QStringLiteral("rod"), QStringLiteral("3")},
                                      {QStringLiteral("login"), QStringLiteral("angler")}});
    const QString guid = period.value(QStringLiteral("guid")).toString();
    QVERIFY(TICKET.match(guid).hasMatch());
    Subscriber subscriber;
    QVERIFY(subscriber.connectTo(_soketi.port(), _soketi.key()));
    // The channel is named after the ticket itself, so knowing the ticket is what lets a client
    // find it. It has to be joined before the line is sent.
    QVERIFY(subscriber.subscribe(guid));
    const QString token = signIn(QStringLiteral("angler"), QStringLiteral("angler"));
    // The text has spaces at both ends and a tag in the middle, to tell trimming and escaping
    // apart in the two copies.
    QVERIFY(call(QStringLiteral("/service/user/log"),
                 {{QStringLiteral("msg"), QStringLiteral("  line <tangled>  ")},
                  {QStringLiteral("auth_hash"), token}},
                 true)
                .value(QStringLiteral("result"))
                .toBool());

    QJsonObject data;
    QVERIFY(subscriber.waitFor(guid, QStringLiteral("msg"), 5000, &data));
    const QString line = data.value(QStringLiteral("msg")).toString();
    // The echo puts the sender's name in bold before the text; that markup is the service's own,
    // while the tag in the text is escaped.
    QVERIFY2(line.startsWith(QStringLiteral("<b>Angler</b>: ")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("line &lt;tangled&gt;")), qPrintable(line));

    // Stays empty if no order of this kind is found, and the comparisons below then fail.
    QJsonObject recorded;
    for (const QJsonValue& order :
         admin(QStringLiteral("/admin/orders")).value(QStringLiteral("orders")).toArray())
        if (order.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("log"))
            recorded = order.toObject();
    QCOMPARE(recorded.value(QStringLiteral("login")).toString(), QStringLiteral("angler"));
    QCOMPARE(recorded.value(QStringLiteral("rod")).toInt(), 3);
    // The record is trimmed but not escaped: "  line <tangled>  " is kept as "line <tangled>".
    QCOMPARE(recorded.value(QStringLiteral("detail")).toString(), QStringLiteral("line <tangled>"));
}

// The operator names only the rod, and the pond has to find the ticket of the period running on it
// and publish to that channel.
void tst_Pond::operatorMessageReachesTheTicketChannel()
{
    const QJsonObject period = admin(QStringLiteral("/admin/period/start"),
                                     {{QStringLiteral("rod"), QStringLiteral("2")},
                                      {QStringLiteral("login"), QStringLiteral("demo")}});
    const QString guid = period.value(QStringLiteral("guid")).toString();
    QVERIFY(TICKET.match(guid).hasMatch());
    Subscriber subscriber;
    QVERIFY(subscriber.connectTo(_soketi.port(), _soketi.key()));
    QVERIFY(subscriber.subscribe(guid));

    // "ext_data" travels beside the text as a field of its own and must arrive unchanged.
    QCOMPARE(admin(QStringLiteral("/admin/operator"),
                   {{QStringLiteral("rod"), QStringLiteral("2")},
                    {QStringLiteral("msg"), QStringLiteral("Рыба на крючке")},
                    {QStringLiteral("ext_data"), QStringLiteral("take_off")}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    QJsonObject data;
    QVERIFY(subscriber.waitFor(guid, QStringLiteral("msg"), 5000, &data));
    QVERIFY(
        data.value(QStringLiteral("msg")).toString().contains(QStringLiteral("Рыба на крючке")));
    QCOMPARE(data.value(QStringLiteral("ext_data")).toString(), QStringLiteral("take_off"));
}

// The period is always on rod 2, so each refused row has just one thing wrong: the ticket, the
// device or the command. Command 11 is the last one counted and 12 the first one ignored; 255 is
// the highest a byte can hold.
void tst_Pond::rodServerCountsOnlyGoodPackets_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("rightTicket");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("counted");

    QTest::newRow("status") << 2 << true << 0 << true;
    QTest::newRow("move north") << 2 << true << 1 << true;
    QTest::newRow("release") << 2 << true << 10 << true;
    QTest::newRow("service") << 2 << true << 11 << true;
    QTest::newRow("wrong ticket") << 2 << false << 1 << false;
    QTest::newRow("another rod's device") << 3 << true << 1 << false;
    QTest::newRow("device of no rod") << 200 << true << 1 << false;
    QTest::newRow("unknown command") << 2 << true << 12 << false;
    QTest::newRow("command byte 255") << 2 << true << 255 << false;
}

void tst_Pond::rodServerCountsOnlyGoodPackets()
{
    QFETCH(int, device);
    QFETCH(bool, rightTicket);
    QFETCH(int, command);
    QFETCH(bool, counted);

    const QString guid = admin(QStringLiteral("/admin/period/start"),
                               {{QStringLiteral("rod"), QStringLiteral("2")},
                                {QStringLiteral("login"), QStringLiteral("demo")}})
                             .value(QStringLiteral("guid"))
                             .toString();
    QVERIFY(TICKET.match(guid).hasMatch());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _rod);
    QVERIFY(socket.waitForConnected(3000));
    // The ticket in capitals is the same ticket.
    const QString ticket = rightTicket ? guid.toUpper() : peers::randomHex(32);
    // The pattern check on the ticket was made before its case was changed; the bytes in the
    // packet are the same either way.
    socket.write(packet(device, ticket, command));
    QVERIFY(socket.waitForBytesWritten(3000));

    QJsonObject report;
    // Waits for one packet of either kind. Waiting for an accepted one would only run out of time
    // in the rows that expect a refusal.
    QVERIFY(waitForRodReport(1, &report));
    QCOMPARE(report.value(QStringLiteral("accepted")).toInt(), counted ? 1 : 0);
    QCOMPARE(report.value(QStringLiteral("ignored")).toInt(), counted ? 0 : 1);
    const QJsonObject rods = report.value(QStringLiteral("rods")).toObject();
    // An accepted packet is counted under its rod and its command: for "release" the report holds
    // 1 at "2" and then "10". An ignored one must leave no trace under any rod.
    if (counted)
        QCOMPARE(rods.value(QStringLiteral("2")).toObject().value(QString::number(command)).toInt(),
                 1);
    else
        QVERIFY(rods.isEmpty());
    // A bad packet is dropped without closing the connection, so a client may go on after one.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

// Checks two things on one connection: that packets are put together from the byte stream whatever
// the size of the writes, and that the end of the period closes the connection.
void tst_Pond::rodServerClosesWhenThePeriodEnds()
{
    const QString guid = admin(QStringLiteral("/admin/period/start"),
                               {{QStringLiteral("rod"), QStringLiteral("1")},
                                {QStringLiteral("login"), QStringLiteral("angler")}})
                             .value(QStringLiteral("guid"))
                             .toString();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _rod);
    QVERIFY(socket.waitForConnected(3000));
    // A packet split across two writes is still one packet.
    const QByteArray bytes = packet(1, guid, 5) + packet(1, guid, 9);
    // The two packets make 36 bytes. The first write carries bytes 0 to 8, half of the first
    // packet; the second carries the other half and the whole second packet.
    socket.write(bytes.left(9));
    QVERIFY(socket.waitForBytesWritten(3000));
    // The pond answers an admin call once it has read what reached it before.
    QVERIFY(admin(QStringLiteral("/admin/rod_commands")).contains(QStringLiteral("accepted")));
    // The admin call in between had the pond read the first nine bytes by themselves. Without it
    // both writes could arrive as one piece, and the split would not be tested.
    socket.write(bytes.mid(9));
    QJsonObject report;
    QVERIFY(waitForRodReport(2, &report));
    QCOMPARE(report.value(QStringLiteral("accepted")).toInt(), 2);

    // Set up before the period is ended, because the connection may close while the admin call is
    // still waiting for its answer.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    QCOMPARE(
        admin(QStringLiteral("/admin/period/end"), {{QStringLiteral("rod"), QStringLiteral("1")}})
            .value(QStringLiteral("result")),
        QJsonValue(true));
    // wait() notices only signals that come after it is called. If the connection closed during
    // the admin call, the wait runs out and the state of the socket decides.
    QVERIFY(closed.wait(3000) || socket.state() == QAbstractSocket::UnconnectedState);
}

// The queries are written as they go over the wire, since several of them are broken on purpose.
// They range from missing and unknown values to numbers that do not fit and text that cannot be
// decoded.
void tst_Pond::badInputGetsAJsonRefusal_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query"); // the token is added
    QTest::addColumn<bool>("post");

    QTest::newRow("rod not a number") << "/service/fishing/start"
                                      << "rod=abc&id=1" << false;
    // Twenty digits, more than a 64-bit integer holds. The number must be refused, not wrapped
    // round to some valid rod.
    QTest::newRow("rod out of range") << "/service/fishing/start"
                                      << "rod=99999999999999999999&id=1" << false;
    QTest::newRow("rod negative") << "/service/fishing/start"
                                  << "rod=-1&id=1" << false;
    QTest::newRow("rod of no rod") << "/service/fishing/start"
                                   << "rod=42&id=1" << false;
    QTest::newRow("price missing") << "/service/fishing/start"
                                   << "rod=1" << false;
    QTest::newRow("price unknown") << "/service/fishing/start"
                                   << "rod=1&id=77" << false;
    QTest::newRow("reserve not a flag") << "/service/fishing/start"
                                        << "rod=1&id=1&reserve=maybe" << false;
    QTest::newRow("prolong without a period") << "/service/fishing/more"
                                              << "rod=1&id=1" << false;
    // Read as hexadecimal this would be rod 1, which exists. Only decimal digits may count as a
    // number.
    QTest::newRow("status of a hex rod") << "/service/fishing/get_rod"
                                         << "rod=0x1" << false;
    QTest::newRow("chat limit not a number") << "/service/user/get_chat"
                                             << "limit=ten" << false;
    QTest::newRow("chat limit negative") << "/service/user/get_chat"
                                         << "limit=-5" << false;
    QTest::newRow("bait missing") << "/service/fishing/bait"
                                  << "" << false;
    QTest::newRow("depth sideways") << "/service/fishing/deep_change"
                                    << "type=sideways" << false;
    QTest::newRow("attention of no kind") << "/service/fishing/attention"
                                          << "type=" << false;
    QTest::newRow("lure without a period") << "/service/fishing/lure"
                                           << "" << false;
    // Two escaped spaces: the line is not empty as sent, but nothing is left of it after trimming.
    QTest::newRow("empty chat line") << "/service/user/chat"
                                     << "msg=%20%20" << true;
    QTest::newRow("huge chat line") << "/service/user/chat"
                                    << "msg=" + QString(20000, 'x') << true;
    // The two escaped bytes begin a three-byte UTF-8 character that never ends, and the last
    // percent sign has no digits after it.
    QTest::newRow("broken percent escape") << "/service/user/chat"
                                           << "msg=%E0%A4%" << true;
    QTest::newRow("sign-in without anything") << "/service/user/app_authorize"
                                              << "" << false;
    QTest::newRow("registration without fields") << "/service/user/registrate"
                                                 << "name=x" << false;
    QTest::newRow("unknown operation") << "/service/fishing/teleport"
                                       << "" << false;
    // The row sends a user's valid token under "auth_hash". That must not stand in for the
    // operator's token.
    QTest::newRow("admin without token") << "/admin/reset"
                                         << "" << false;
}

// Every row must get a JSON object with a false result and a message, whatever was wrong with it.
// Afterwards the pond is asked for its state, to show that it is still running and unchanged.
void tst_Pond::badInputGetsAJsonRefusal()
{
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(bool, post);

    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    // Joined by hand and not through call(), which would encode the text again and so repair the
    // broken rows. An empty query leaves a leading ampersand, an empty pair that the pond has to
    // put up with.
    const QByteArray body = query.toLatin1() + "&auth_hash=" + token.toLatin1();
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(_http).arg(path));
    QNetworkRequest request(url);
    if (!post) {
        // Tolerant parsing lets Qt accept a query that is not perfectly formed, where strict mode
        // could leave the address without one.
        url.setQuery(QString::fromLatin1(body), QUrl::TolerantMode);
        request.setUrl(url);
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = post ? _network.post(request, body) : _network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    // Checked separately, because an answer that is no JSON would otherwise show up only as a
    // missing result.
    QVERIFY(answer.isObject());
    QCOMPARE(answer.object().value(QStringLiteral("result")), QJsonValue(false));
    QVERIFY(!answer.object().value(QStringLiteral("message")).toString().isEmpty());

    // Still serving, and nothing was bought or posted.
    const QJsonObject state = admin(QStringLiteral("/admin/state"));
    QCOMPARE(state.value(QStringLiteral("result")), QJsonValue(true));
    // Covers the rows that try to buy: no rod may have a running period.
    for (const QJsonValue& rod : state.value(QStringLiteral("rods")).toArray())
        QCOMPARE(rod.toObject().value(QStringLiteral("current")), QJsonValue(QJsonValue::Null));
    // Covers the chat rows: neither the blank line, the huge one nor the broken one may be in the
    // history.
    QVERIFY(call(QStringLiteral("/service/user/get_chat"), {{QStringLiteral("auth_hash"), token}})
                .value(QStringLiteral("messages"))
                .toArray()
                .isEmpty());
}

void tst_Pond::dictionaryIsTranslated_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("ru") << "ru";
    QTest::newRow("ua") << "ua";
    QTest::newRow("en") << "en";
}

// The Russian texts are the reference for the other languages. In the "ru" row both dictionaries
// are the same, so there only the checks on the texts themselves say anything.
void tst_Pond::dictionaryIsTranslated()
{
    QFETCH(QString, lang);
    const QJsonObject russian = call(QStringLiteral("/service/lang/dictionary"),
                                     {{QStringLiteral("lang"), QStringLiteral("ru")}});
    const QJsonObject texts =
        call(QStringLiteral("/service/lang/dictionary"), {{QStringLiteral("lang"), lang}});
    // QJsonObject gives its keys in sorted order, so this compares the two sets whatever order the
    // pond sent them in. A text missing in one language fails here.
    QCOMPARE(texts.keys(), russian.keys());
    // A few of the client's keys, with its own Russian texts.
    QCOMPARE(russian.value(QStringLiteral("and_login")).toString(), QStringLiteral("логин"));
    QCOMPARE(russian.value(QStringLiteral("and_minutes")).toString(), QStringLiteral(" минут"));
    QCOMPARE(russian.value(QStringLiteral("and_rod_free")).toString(),
             QStringLiteral("Удочка №{0} Свободна"));
    QVERIFY(texts.contains(QStringLiteral("service_error")));
    // An exact number, so a text added to or removed from the dictionary means changing it here as
    // well.
    QCOMPARE(texts.size(), 69);

    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    int differing = 0;
    for (const QString& key : russian.keys()) {
        const QString own = texts.value(key).toString();
        const QString ru = russian.value(key).toString();
        // A text of nothing but spaces counts as missing; the key is shown so that it can be
        // found.
        QVERIFY2(!own.trimmed().isEmpty(), qPrintable(key));
        // Placeholders, line breaks and the spaces around labels survive translation.
        QCOMPARE(own.contains(QLatin1String("{0}")), ru.contains(QLatin1String("{0}")));
        QCOMPARE(own.contains(QLatin1String("{1}")), ru.contains(QLatin1String("{1}")));
        // The client fills the placeholders and sets these texts beside its own values, as in "
        // минут", whose leading space keeps it off the number. A translation that drops such a
        // detail would spoil the display without any error.
        QCOMPARE(own.count(QLatin1Char('\n')), ru.count(QLatin1Char('\n')));
        QCOMPARE(own.startsWith(QLatin1Char(' ')), ru.startsWith(QLatin1Char(' ')));
        QCOMPARE(own.endsWith(QLatin1Char(' ')), ru.endsWith(QLatin1Char(' ')));
        // Any Cyrillic letter in an English text means that it was left untranslated or only
        // partly done.
        if (lang == QLatin1String("en"))
            QVERIFY2(!own.contains(cyrillic), qPrintable(key));
        differing += own != ru ? 1 : 0;
    }
    // More than 40 of the 69 must differ from the Russian. Some may rightly be the same, above all
    // in Ukrainian, but a mere copy of the Russian dictionary gives 0 and fails.
    if (lang != QLatin1String("ru"))
        QVERIFY(differing > 40);
}

// Takes the service through open, closed, broken and open again. The call for its hours needs no
// sign-in and must succeed in each state, or a client could not learn why nothing else works.
void tst_Pond::serviceHours()
{
    QJsonObject hours =
        call(QStringLiteral("/service/closed"), {{QStringLiteral("lang"), QStringLiteral("ru")}});
    QCOMPARE(hours.value(QStringLiteral("result")), QJsonValue(true));
    QCOMPARE(hours.value(QStringLiteral("closed")), QJsonValue(false));
    QCOMPARE(hours.value(QStringLiteral("broken")), QJsonValue(false));

    QCOMPARE(admin(QStringLiteral("/admin/service"),
                   {{QStringLiteral("state"), QStringLiteral("closed")},
                    {QStringLiteral("opens_in"), QStringLiteral("600")}})
                 .value(QStringLiteral("result")),
             QJsonValue(true));
    hours =
        call(QStringLiteral("/service/closed"), {{QStringLiteral("lang"), QStringLiteral("ru")}});
    QCOMPARE(hours.value(QStringLiteral("closed")), QJsonValue(true));
    // Both times come from the same answer, so the clock of the test plays no part. One second
    // either way allows for rounding: 600 may come out as 599 or 601.
    const qint64 wait = hours.value(QStringLiteral("start_time")).toInteger() -
                        hours.value(QStringLiteral("current_time")).toInteger();
    QVERIFY2(wait >= 599 && wait <= 601, qPrintable(QString::number(wait)));
    // No fishing while closed.
    const QString token = signIn(QStringLiteral("demo"), QStringLiteral("demo"));
    // Signing in still works while the service is closed; it is the purchase that is refused.
    const QJsonObject refused = call(QStringLiteral("/service/fishing/start"),
                                     {{QStringLiteral("rod"), QStringLiteral("1")},
                                      {QStringLiteral("id"), QStringLiteral("1")},
                                      {QStringLiteral("auth_hash"), token}});
    QCOMPARE(refused.value(QStringLiteral("result")), QJsonValue(false));
    QVERIFY(!refused.value(QStringLiteral("message")).toString().isEmpty());

    admin(QStringLiteral("/admin/service"), {{QStringLiteral("state"), QStringLiteral("broken")}});
    // No language is given here, as only the two flags are looked at.
    hours = call(QStringLiteral("/service/closed"), {});
    QCOMPARE(hours.value(QStringLiteral("broken")), QJsonValue(true));
    // Opening clears both flags, the broken one just set and the closed one from before.
    admin(QStringLiteral("/admin/service"), {{QStringLiteral("state"), QStringLiteral("open")}});
    hours = call(QStringLiteral("/service/closed"), {});
    QCOMPARE(hours.value(QStringLiteral("broken")), QJsonValue(false));
    QCOMPARE(hours.value(QStringLiteral("closed")), QJsonValue(false));
}

void tst_Pond::fastTimeEndsPurchasedPeriods()
{
    // A second pond whose minutes last 20 ms: half an hour of fishing is 0.6 s.
    PondProcess fast;
    // Uses the shared soketi but is a pond of its own, with its own port and its own accounts. The
    // shared one keeps normal minutes for the other tests.
    QVERIFY2(fast.start(_soketi, {QStringLiteral("--minute-seconds"), QStringLiteral("0.02")}),
             qPrintable(fast.errorString()));
    const quint16 http = fast.httpPort();
    // Signed by hand with this pond's secret, because the signIn() helper uses the shared pond's
    // secret and port.
    const QByteArray sig = md5Hex("login=demopassword=demo" + fast.secret().toLatin1());
    const QString token = call(QStringLiteral("/service/user/app_authorize"),
                               {{QStringLiteral("login"), QStringLiteral("demo")},
                                {QStringLiteral("password"), QStringLiteral("demo")},
                                {QStringLiteral("sig"), QString::fromLatin1(sig)}},
                               false, nullptr, http)
                              .value(QStringLiteral("auth_hash"))
                              .toString();
    // Price 1 is the half hour: 30 minutes of 0.02 seconds each make 0.6 seconds.
    const QJsonObject bought = call(QStringLiteral("/service/fishing/start"),
                                    {{QStringLiteral("rod"), QStringLiteral("1")},
                                     {QStringLiteral("id"), QStringLiteral("1")},
                                     {QStringLiteral("auth_hash"), token}},
                                    false, nullptr, http);
    QCOMPARE(bought.value(QStringLiteral("result")), QJsonValue(true));
    // Asks again and again until the rod is free. The limit of 5 seconds is far above the 0.6
    // expected but far below a real half hour, so it fails if the scale were ignored.
    QTRY_COMPARE_WITH_TIMEOUT(
        call(QStringLiteral("/service/fishing/get_rod"),
             {{QStringLiteral("rod"), QStringLiteral("1")}, {QStringLiteral("auth_hash"), token}},
             false, nullptr, http)
            .value(QStringLiteral("rstatus"))
            .toString(),
        QStringLiteral("free"), 5000);
    // The second pond is ended here and must go within 3 seconds of being asked, even though it
    // has just had a period on its timers.
    QVERIFY(fast.endsWhenAsked(3000));
}

void tst_Pond::refusesToStartWithoutASecret()
{
    // Without a secret anyone could sign a sign-in.
    QProcess pond;
    // Set before the start. A pond that wrongly keeps running is thereby tied to this process and
    // does not outlive it.
    peers::dieWithParent(pond);
    pond.start(peers::binaryPath(QStringLiteral("pond/pond")), {QStringLiteral("--print-ports")});
    // A pond that started after all would go on serving, and the wait would run out.
    QVERIFY(pond.waitForFinished(5000));
    // An exit code means something only after a normal end, so a crash is ruled out before the
    // code is looked at.
    QCOMPARE(pond.exitStatus(), QProcess::NormalExit);
    QVERIFY(pond.exitCode() != 0);
    // The option asks for the ports to be printed; no output shows that it gave up before it had
    // any to tell.
    QVERIFY(pond.readAllStandardOutput().isEmpty());
}

// Signs the same user in 21 times. The newest token must work and the oldest must not, so at most
// the last 20 sign-ins of an account are kept, and a client that stays signed in can be pushed out
// by newer ones.
void tst_Pond::oldSignInsLapse()
{
    const QString first = signIn(QStringLiteral("angler"), QStringLiteral("angler"));
    QString latest;
    for (int i = 0; i < 20; ++i)
        latest = signIn(QStringLiteral("angler"), QStringLiteral("angler"));
    // The price list serves as a cheap test of a token: it changes nothing and, as shown above, is
    // refused without a valid one.
    auto prices = [this](const QString& token) {
        return call(QStringLiteral("/service/fishing/get_prices"),
                    {{QStringLiteral("auth_hash"), token}})
            .value(QStringLiteral("result"));
    };
    QCOMPARE(prices(latest), QJsonValue(true));
    QCOMPARE(prices(first), QJsonValue(false));
}

// Supplies main() with an application object, whose event loop the sockets and network replies
// need, and runs the slots in the order of their declaration.
QTEST_MAIN(tst_Pond)
#include "tst_pond.moc"
