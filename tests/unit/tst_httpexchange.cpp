/*
 * Runs HttpExchange against small local servers and checks what it reports, what it sends and
 * which connections it uses. The scripted servers hand out prepared bytes or ways of ending a
 * connection; an Ending records the signals of one exchange, and exchanged() runs one call to its
 * end. The early tests cover answers, requests and redirects, the middle ones reuse of connections
 * through the shared HttpConnectionPool, the last ones timeouts, aborts and TLS. Reports arrive
 * through the event loop, so a test starts an exchange, waits for its report count to rise, and
 * only then looks at the answer. The TLS tests need the openssl program and change the
 * process-wide default QSslConfiguration while they run.
 */
#include "platform/http/HttpExchange.h"

#include "platform/http/HttpConnectionPool.h"

#include "HttpRecorder.h"
#include "KeepAliveServer.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// QTest carries table columns as QVariant values, so these types are declared to Qt's metatype
// system for addColumn and QFETCH. The macro has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(HttpRecorder::Answer)
Q_DECLARE_METATYPE(KeepAliveServer::Ending)
Q_DECLARE_METATYPE(HttpExchange::Call)
Q_DECLARE_METATYPE(HttpExchange::Redirects)

namespace {

// Wraps a complete answer, status line and framing included, so that a row can hold malformed or
// truncated HTTP that the other fields of an Answer could not express.
HttpRecorder::Answer raw(const QByteArray& bytes)
{
    HttpRecorder::Answer a;
    a.raw = bytes;
    return a;
}

QByteArray headerLines(int count, int length)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        QByteArray line = "X-Line-" + QByteArray::number(i) + ": ";
        out += line + QByteArray(length - line.size() - 2, 'v') + "\r\n";
    }
    return out;
}

// The rows of answersRead and badAnswersFail are built around these numbers, 65536 bytes and 100
// lines, so a change here has to be carried over to them. The 60 s timeout is longer than the
// tests' own waits, which keeps it from ending an exchange in place of the limit under test.
HttpExchange::Limits smallLimits()
{
    HttpExchange::Limits limits;
    limits.headerLines = 100;
    limits.headerBytes = 64 * 1024;
    limits.bodyBytes = 64 * 1024;
    limits.timeoutMs = 60000;
    return limits;
}

// What one exchange came to.
struct Ending
{
    // The slots connected below capture `this`, so an Ending must stay where it was built. That is
    // why exchanged() and connectionsPerHostCapped() keep theirs behind a unique_ptr instead of
    // moving them. The connections go away with the exchange, which the Ending owns.
    std::unique_ptr<HttpExchange> exchange = std::make_unique<HttpExchange>();
    std::optional<HttpExchange::Answer> answer;
    QStringList failures;
    // Counts answers and failures together, so a wait on it ends whichever way the exchange goes.
    int reports = 0;

    Ending()
    {
        QObject::connect(exchange.get(), &HttpExchange::answered,
                         [this](const HttpExchange::Answer& a) {
                             answer = a;
                             ++reports;
                         });
        QObject::connect(exchange.get(), &HttpExchange::failed, [this](const QString& reason) {
            failures.append(reason);
            ++reports;
        });
    }
};

// A certificate for 127.0.0.1 and its key, made for the test.
bool makeCertificate(const QTemporaryDir& dir)
{
    // The address is given as a subjectAltName because the client connects to an IP address and
    // checks it against the certificate. -nodes leaves the key unencrypted, so it can be loaded
    // without a passphrase.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    // False too when openssl cannot be started, since waitForFinished() then fails.
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

// One exchange of the given kind, run to its end.
std::unique_ptr<Ending> exchanged(const QString& url, HttpExchange::Call call,
                                  const QByteArray& method = "GET")
{
    // Turns the signals into a plain call: it sets the kind of call before start(), then runs the
    // event loop until a report comes. A POST gets the body "a=1", other methods an empty one.
    auto end = std::make_unique<Ending>();
    end->exchange->setCall(call);
    end->exchange->start(method, QUrl(url), smallLimits(), method == "POST" ? "a=1" : "",
                         "application/x-www-form-urlencoded");
    // After 10 s without a signal a failure is added by hand, so a caller that prints
    // failures.value(0) has a reason to show. `reports` stays 0 in that case.
    if (!QTest::qWaitFor([&] { return end->reports > 0; }, 10000))
        end->failures.append(QStringLiteral("no report"));
    return end;
}

// A server that speaks TLS with a certificate made for the test, and answers
// every request with one small JSON body.
class TlsServer : public QTcpServer
{
public:
    // The certificate and key are copied into each socket as its connection comes in, so both must
    // be set before listen().
    QSslCertificate certificate;
    QSslKey key;
    // Counts requests whose header block arrived decrypted. A client that gives up during the
    // handshake leaves it at 0.
    int requests = 0;

protected:
    // Overridden because the stock QTcpServer would make a plain QTcpSocket. The QSslSocket takes
    // over the descriptor here and is not queued as a pending connection, so it is served entirely
    // by the slots below.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // A request may arrive in several pieces, so each connection gathers them in a buffer of
        // its own. The slot's capture keeps the buffer alive and frees it with the connection.
        auto in = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, in] {
            *in += socket->readAll();
            if (!in->contains("\r\n\r\n"))
                return;
            // The blank line ends a request here and no body is waited for, which suits the GET
            // that tls() sends.
            ++requests;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"result\":true}");
            // disconnectFromHost() still writes out what is pending before it closes, so the
            // answer just queued is not lost.
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Comes after the certificate and key are set, as the handshake needs them. readyRead then
        // delivers decrypted bytes only.
        socket->startServerEncryption();
    }
};

} // namespace

// The slots share one process and thus one connection pool. Tests that count connections or
// requests do so on a server made for that row, so what earlier rows left in the pool does not
// enter their numbers.
class tst_httpexchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the exact bytes the server sends and the status and body that must come out
    // of them.
    void answersRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("length announced")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << 200
            << QByteArray("hello");
        QTest::newRow("no reason phrase")
            << QByteArray("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok") << 200 << QByteArray("ok");
        QTest::newRow("line feeds alone")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << 200 << QByteArray("ok");
        // The chunks of 5 and 6 bytes join to the 11 of "hello world". The extension after the
        // size and the trailer after the last chunk must leave no trace in the body.
        QTest::newRow("chunked, with an extension and a trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n")
            << 200 << QByteArray("hello world");
        // If the length counted, the exchange would wait for 99 bytes that never come and end as
        // cut short.
        QTest::newRow("chunked wins over a length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: "
                          "chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
            << 200 << QByteArray("ok");
        // With neither a length nor chunks, the close is what marks the body as complete, so here
        // it must not be taken for a cut answer.
        QTest::newRow("until the server closes")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}")
            << 200 << QByteArray("{\"a\":1}");
        // The 100 is skipped along with its empty header block, and the status reported is that of
        // the answer behind it.
        QTest::newRow("an interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
                          "2\r\n\r\nok")
            << 200 << QByteArray("ok");
        // The continuation line " b" has no colon of its own; it belongs to X-Long and must not
        // fail as a broken header.
        QTest::newRow("a folded header")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Long: a\r\n b\r\nContent-Length: 2\r\n\r\nok")
            << 200 << QByteArray("ok");
        // A 204 has no body by definition, so the missing length does not mean a body that runs
        // until the close.
        QTest::newRow("no content")
            << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray();
        // An HTTP error status is still an answer: it goes out through answered() with its body,
        // not through failed().
        QTest::newRow("an error status with its page")
            << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad") << 500
            << QByteArray("bad");
        // The limits leave room for a real server's header block.
        QTest::newRow("a hundred header lines of 600 bytes")
            << "HTTP/1.1 200 OK\r\n" + headerLines(99, 600) + "Content-Length: 2\r\n\r\nok" << 200
            << QByteArray("ok");
        // 65536 is exactly limits.bodyBytes, so the limit itself is still allowed; badAnswersFail
        // tries 65537.
        QTest::newRow("the largest body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n" + QByteArray(65536, 'b') << 200
            << QByteArray(65536, 'b');
    }
    void answersRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpRecorder server;
        server.setHandler([bytes](const HttpRecorder::Request&) { return raw(bytes); });
        Ending end;
        end.exchange->start("GET", QUrl(server.base() + "/service/closed?lang=ru"), smallLimits());
        QTRY_COMPARE(end.reports, 1);
        // Checked before the answer is read, because `answer` is an empty optional after a
        // failure. value(0) gives an empty string when the list has no entries.
        QVERIFY2(end.failures.isEmpty(), qPrintable(end.failures.value(0)));
        QCOMPARE(end.answer->status, status);
        QCOMPARE(end.answer->body, body);
    }

    // Each row pairs an answer with the exact reason that failed() must give, so a row that fails
    // for another cause than the intended one is noticed.
    void badAnswersFail_data()
    {
        QTest::addColumn<HttpRecorder::Answer>("answer");
        QTest::addColumn<QString>("reason");

        HttpRecorder::Answer closed;
        closed.cutAfter = 0;
        closed.reset = false;
        HttpRecorder::Answer flood;
        flood.body = "{\"result\":true}";
        flood.extraHeaderLines = 20000;

        QTest::newRow("closed without an answer") << closed << "closed without an answer";
        QTest::newRow("a broken status line")
            << raw("HTPT/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << "broken status line";
        // The line feed at the end matters: it completes the first line, which can then be judged
        // as a status line. The next row has no line end and counts as cut short instead.
        QTest::newRow("a body without a status line")
            << raw("{\"result\":true,\"auth_hash\":\"h\"}\n") << "broken status line";
        QTest::newRow("a status line cut short") << raw("HTTP/1.1 20") << "answer cut short";
        QTest::newRow("a header without a colon")
            << raw("HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\nok") << "broken header";
        // Kept open after the flood: only the limit ends the exchange.
        QTest::newRow("twenty thousand header lines") << flood << "too many header lines";
        // 100 made lines and Content-Length come to 101, one over the limit, while about 4 KB stay
        // far below the byte limit. The row of 99 made lines in answersRead reaches exactly 100
        // and passes.
        QTest::newRow("a hundred and one header lines")
            << raw("HTTP/1.1 200 OK\r\n" + headerLines(100, 40) + "Content-Length: 2\r\n\r\nok")
            << "too many header lines";
        // Ten lines of 7000 bytes make 70000, over the 65536 allowed, with only 11 lines, so the
        // byte limit alone can end this one.
        QTest::newRow("a header block over 64 KiB")
            << raw("HTTP/1.1 200 OK\r\n" + headerLines(10, 7000) + "Content-Length: 2\r\n\r\nok")
            << "header block too large";
        // No line is ever completed here, so the limit has to count the bytes of an unfinished
        // line as well.
        QTest::newRow("a header line that never ends")
            << raw("HTTP/1.1 200 OK\r\nX-Endless: " + QByteArray(70000, 'x'))
            << "header block too large";
        QTest::newRow("two lengths that disagree")
            << raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok")
            << "broken Content-Length";
        // -2 would pass as a signed integer, yet a length may consist of digits only.
        QTest::newRow("a length that is no number")
            << raw("HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nok") << "broken Content-Length";
        QTest::newRow("a compressed body")
            << raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\nok")
            << "answer encoded";
        // The body is framed correctly as chunks, but its content would still be compressed, so
        // the chunked coding at the end does not save it.
        QTest::newRow("a transfer coding other than chunked")
            << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, "
                   "chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
            << "answer encoded";
        QTest::newRow("shorter than announced")
            << raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << "answer cut short";
        QTest::newRow("chunked, cut short")
            << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel")
            << "answer cut short";
        QTest::newRow("a broken chunk size")
            << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n")
            << "broken chunk";
        // The size 2 takes the first "ok"; where the line end should follow stands the second one.
        QTest::newRow("no line end after a chunk")
            << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokok\r\n0\r\n\r\n")
            << "broken chunk";
        // No byte of the body is sent: the announced length alone, one over 65536, must end the
        // exchange.
        QTest::newRow("a length over the limit")
            << raw("HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n") << "answer too large";
        // Hexadecimal 8000 is 32768 and 8001 is 32769, together 65537. The second chunk's data is
        // not sent, so its size line must be enough to fail on, added to what came before.
        QTest::newRow("chunks over the limit")
            << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000\r\n" +
                   QByteArray(0x8000, 'a') + "\r\n8001\r\n")
            << "answer too large";
        QTest::newRow("no length, over the limit")
            << raw("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(70000, 'a')) << "answer too large";
        // Though a 1xx status, 101 must not be skipped like the 100 in answersRead, since what
        // follows it would no longer be HTTP/1.1.
        QTest::newRow("a protocol switch")
            << raw("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n")
            << "protocol switch";
    }
    void badAnswersFail()
    {
        QFETCH(HttpRecorder::Answer, answer);
        QFETCH(QString, reason);
        HttpRecorder server;
        server.setHandler([answer](const HttpRecorder::Request&) { return answer; });
        Ending end;
        end.exchange->start("GET", QUrl(server.base() + "/service/fishing/start?rod=3"),
                            smallLimits());
        QVERIFY(QTest::qWaitFor([&] { return end.reports > 0; }, 10000));
        // Compares the whole list, so a second failure reported by then would show up too.
        QCOMPARE(end.failures, QStringList{reason});
        QVERIFY(!end.answer);
    }

    void requestAsSent_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("msg=%D0%9F&lang=ru");
        QTest::newRow("POST without a body") << QByteArray("POST") << QByteArray();
    }
    void requestAsSent()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        HttpRecorder server;
        server.answerWith("{}");
        Ending end;
        // %26 is an encoded ampersand. Decoded on the way it would split the query in two, so the
        // raw query is compared below.
        end.exchange->start(method, QUrl(server.base() + "/service/user/chat?a=%26b"),
                            smallLimits(), body, "application/x-www-form-urlencoded");
        QTRY_COMPARE(end.reports, 1);
        QCOMPARE(server.requests().size(), 1);
        const HttpRecorder::Request& r = server.requests().first();
        QCOMPARE(r.method.toLatin1(), method);
        QCOMPARE(r.path, QStringLiteral("/service/user/chat"));
        QCOMPARE(r.rawQuery, QByteArray("a=%26b"));
        QCOMPARE(r.body, body);
        // The content type is handed to start() for both methods but may go out only with a POST,
        // and does so even when the body is empty.
        QCOMPARE(r.contentType.isEmpty(), method != "POST");
    }

    void languageAskedForAsQtAsksForIt()
    {
        // The service answers in the language the request asks for when it is
        // given no `lang`; it has always been asked by Qt's own HTTP layer.
        HttpRecorder server;
        server.answerWith("{}");
        Ending end;
        end.exchange->start("GET", QUrl(server.base() + "/ours"), smallLimits());
        QNetworkAccessManager network;
        // The caller owns the reply that get() returns, hence the unique_ptr.
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(server.base() + "/qts"))));
        QTRY_COMPARE(end.reports, 1);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(server.requestsTo("/ours").value(0).acceptLanguage,
                 server.requestsTo("/qts").value(0).acceptLanguage);
        // Needed beside the comparison above: if neither request had arrived, value(0) would give
        // two default ones with equal, empty languages.
        QVERIFY(!server.requestsTo("/ours").value(0).acceptLanguage.isEmpty());
    }

    // 301 and 303 turn a POST into a GET and drop its body; 307 and 308 repeat method and body
    // unchanged.
    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("methodAfter");
        QTest::addColumn<bool>("bodyAfter");
        QTest::newRow("found, GET") << 302 << QByteArray("GET") << QByteArray("GET") << false;
        QTest::newRow("see other turns a POST into a GET")
            << 303 << QByteArray("POST") << QByteArray("GET") << false;
        QTest::newRow("moved turns a POST into a GET")
            << 301 << QByteArray("POST") << QByteArray("GET") << false;
        QTest::newRow("temporary keeps the POST")
            << 307 << QByteArray("POST") << QByteArray("POST") << true;
        QTest::newRow("permanent keeps the POST")
            << 308 << QByteArray("POST") << QByteArray("POST") << true;
    }
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, methodAfter);
        QFETCH(bool, bodyAfter);
        HttpRecorder server;
        // One handler plays both ends: the first path answers with the redirect, /moved with the
        // final page.
        server.setHandler([status](const HttpRecorder::Request& r) {
            if (r.path == QLatin1String("/moved"))
                return HttpRecorder::Answer{200, "there", 0, false};
            return raw("HTTP/1.1 " + QByteArray::number(status) +
                       " Elsewhere\r\nLocation: /moved?x=1\r\nContent-Length: 0\r\n\r\n");
        });
        Ending end;
        // The body is passed for the GET row as well; after the redirect it must be gone there
        // too.
        end.exchange->start(method, QUrl(server.base() + "/service/user/chat"), smallLimits(),
                            "msg=hi", "application/x-www-form-urlencoded");
        QTRY_COMPARE(end.reports, 1);
        QCOMPARE(end.answer->body, QByteArray("there"));
        QCOMPARE(server.requests().size(), 2);
        const HttpRecorder::Request& after = server.requests().at(1);
        QCOMPARE(after.method.toLatin1(), methodAfter);
        // The query comes from Location alone; the relative address is resolved against the server
        // first asked.
        QCOMPARE(after.rawQuery, QByteArray("x=1"));
        QCOMPARE(after.body, bodyAfter ? QByteArray("msg=hi") : QByteArray());
    }

    void redirectsEnd_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("requests");
        // The first request plus one for each redirect followed; after that the exchange stops and
        // hands over the last 302.
        QTest::newRow("in a circle") << QByteArray("/again") << 1 + HttpExchange::MAX_REDIRECTS;
        QTest::newRow("to another protocol") << QByteArray("ftp://127.0.0.1/x") << 1;
        QTest::newRow("to nowhere") << QByteArray("http://") << 1;
    }
    void redirectsEnd()
    {
        // The redirect itself is the answer then.
        QFETCH(QByteArray, location);
        QFETCH(int, requests);
        HttpRecorder server;
        server.setHandler([location](const HttpRecorder::Request&) {
            return raw("HTTP/1.1 302 Found\r\nLocation: " + location +
                       "\r\nContent-Length: 0\r\n\r\n");
        });
        Ending end;
        end.exchange->start("GET", QUrl(server.base() + "/again"), smallLimits());
        QTRY_COMPARE(end.reports, 1);
        QCOMPARE(end.answer->status, 302);
        QCOMPARE(server.requests().size(), requests);
    }

    // Each call ends before the next one starts, so the connection lies idle in the pool and can
    // be taken again. Five requests on one accepted connection prove the reuse.
    void readsShareOneConnection()
    {
        KeepAliveServer server;
        for (const char* path :
             {"/service/lang", "/service/closed", "/service/get_rod", "/service/fishing/prices"}) {
            const auto end = exchanged(server.base() + path, HttpExchange::Call::Reading);
            QVERIFY2(end->failures.isEmpty(), qPrintable(end->failures.value(0)));
        }
        // A call that changes something, right after an answer on the
        // connection: the server has had no time to close it.
        const auto buy =
            exchanged(server.base() + "/service/fishing/start?rod=3", HttpExchange::Call::Changing);
        QVERIFY(buy->answer);
        QCOMPARE(server.requests().size(), 5);
        QCOMPARE(server.accepted(), 1);
        QVERIFY(!server.requests().last().head.contains("Connection: close"));
    }

    // Each row is a different way for the first connection to become unusable. The next call must
    // then open a second one and succeed.
    void connectionNotKept_data()
    {
        QTest::addColumn<KeepAliveServer::Ending>("ending");
        QTest::newRow("the server says Connection: close")
            << KeepAliveServer::Ending::ConnectionClose;
        QTest::newRow("an HTTP/1.0 answer") << KeepAliveServer::Ending::Http10;
        QTest::newRow("a body without a length") << KeepAliveServer::Ending::NoLength;
        QTest::newRow("the server closes between calls") << KeepAliveServer::Ending::CloseAfter;
    }
    void connectionNotKept()
    {
        QFETCH(KeepAliveServer::Ending, ending);
        KeepAliveServer server;
        server.setHandler([ending](const KeepAliveServer::Request& r) {
            KeepAliveServer::Reply reply;
            // Only the first connection ends in the row's way; the second gets a default reply, so
            // the follow-up call has nothing to trip over.
            if (r.connection == 1)
                reply.ending = ending;
            return reply;
        });
        const auto first =
            exchanged(server.base() + "/service/get_rod", HttpExchange::Call::Reading);
        QVERIFY(first->answer);
        QCOMPARE(first->answer->body, QByteArray("{\"result\":true}"));
        // The next call must find the connection already closed; started earlier, it could race
        // with the close.
        QTRY_COMPARE(server.closed(), 1);
        const auto next =
            exchanged(server.base() + "/service/get_rod", HttpExchange::Call::Reading);
        QVERIFY2(next->answer, qPrintable(next->failures.value(0)));
        QCOMPARE(server.accepted(), 2);
        // Two requests for two calls: neither was quietly repeated.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).connection, 2);
    }

    void changingCallWrittenOnce_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("on a kept connection, GET") << true << QByteArray("GET");
        QTest::newRow("on a kept connection, POST") << true << QByteArray("POST");
        QTest::newRow("on a new connection, GET") << false << QByteArray("GET");
    }
    void changingCallWrittenOnce()
    {
        // The server reads the purchase and closes without a word: it may have
        // been carried out, so it is not sent again, on this connection or any.
        QFETCH(bool, kept);
        QFETCH(QByteArray, method);
        KeepAliveServer server;
        server.setHandler([](const KeepAliveServer::Request& r) {
            KeepAliveServer::Reply reply;
            if (r.target.startsWith("/service/fishing/start"))
                reply.ending = KeepAliveServer::Ending::CloseUnanswered;
            return reply;
        });
        // The reading call leaves its connection in the pool, where it outlives the exchange that
        // opened it, so the purchase goes out on a used connection.
        if (kept)
            QVERIFY(
                exchanged(server.base() + "/service/get_rod", HttpExchange::Call::Reading)->answer);
        const auto buy = exchanged(server.base() + "/service/fishing/start?rod=3",
                                   HttpExchange::Call::Changing, method);
        QCOMPARE(buy->failures.size(), 1);
        // One connection in each row: the kept one is reused, or a single new one is opened. It is
        // checked before the witness, which needs a connection of its own because the server
        // closed this one.
        QCOMPARE(server.accepted(), 1);
        // Anything sent again would have gone out before the failure was told;
        // the witness's answer shows that the server has read it all.
        QVERIFY(exchanged(server.base() + "/witness", HttpExchange::Call::Reading)->answer);
        QCOMPARE(server.requestsTo("/service/fishing/start"), 1);
    }

    void changingCallAfterTheServerClosed()
    {
        // Found closed before a byte was written: the call goes on a new
        // connection, once.
        KeepAliveServer server;
        server.setHandler([](const KeepAliveServer::Request& r) {
            KeepAliveServer::Reply reply;
            if (r.connection == 1)
                reply.ending = KeepAliveServer::Ending::CloseAfter;
            return reply;
        });
        QVERIFY(exchanged(server.base() + "/service/get_rod", HttpExchange::Call::Reading)->answer);
        // Waiting for the close makes this the case where nothing was written yet. Without the
        // wait the purchase might go out on the dying connection, which is the case of
        // changingCallWrittenOnce.
        QTRY_COMPARE(server.closed(), 1);
        const auto buy =
            exchanged(server.base() + "/service/fishing/start?rod=3", HttpExchange::Call::Changing);
        QVERIFY2(buy->answer, qPrintable(buy->failures.value(0)));
        QCOMPARE(server.requestsTo("/service/fishing/start"), 1);
        QCOMPARE(server.accepted(), 2);
    }

    void connectionsPerHostCapped()
    {
        KeepAliveServer server;
        std::vector<std::unique_ptr<Ending>> ends;
        // One more than the pool keeps. The calls are all started before the event loop runs
        // again, so no connection is idle yet and each call opens its own.
        const int calls = HttpConnectionPool::MAX_PER_ORIGIN + 1;
        for (int i = 0; i < calls; ++i) {
            ends.push_back(std::make_unique<Ending>());
            ends.back()->exchange->setCall(HttpExchange::Call::Reading);
            ends.back()->exchange->start("GET", QUrl(server.base() + "/service/online"),
                                         smallLimits());
        }
        for (const auto& end : ends)
            QTRY_VERIFY(end->answer);
        QCOMPARE(server.accepted(), calls);
        int closing = 0;
        // Adds 1 for each request that asked for a close. Only the call over the cap may, as its
        // connection will not be kept.
        for (const KeepAliveServer::Request& r : server.requests())
            closing += r.head.contains("Connection: close");
        QCOMPARE(closing, 1);
        QCOMPARE(HttpConnectionPool::shared()->idleCount(QUrl(server.base())),
                 HttpConnectionPool::MAX_PER_ORIGIN);
        // The one over the cap was closed; the kept ones serve what follows.
        QTRY_COMPARE(server.closed(), 1);
        QVERIFY(exchanged(server.base() + "/service/online", HttpExchange::Call::Reading)->answer);
        QCOMPARE(server.accepted(), calls);
    }

    // Two servers run at once, and the first redirects to the second. The policy decides whether
    // the exchange goes there or fails.
    void redirectToAnotherHost_data()
    {
        QTest::addColumn<HttpExchange::Redirects>("policy");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("followed");
        QTest::newRow("a service call, GET")
            << HttpExchange::Redirects::SameOrigin << QByteArray("GET") << false;
        QTest::newRow("a service call, POST")
            << HttpExchange::Redirects::SameOrigin << QByteArray("POST") << false;
        QTest::newRow("a social network's call, another port")
            << HttpExchange::Redirects::SameHost << QByteArray("GET") << false;
        QTest::newRow("a picture")
            << HttpExchange::Redirects::NoLessSafe << QByteArray("GET") << true;
    }
    void redirectToAnotherHost()
    {
        QFETCH(HttpExchange::Redirects, policy);
        QFETCH(QByteArray, method);
        QFETCH(bool, followed);
        KeepAliveServer elsewhere;
        KeepAliveServer server;
        const QByteArray location = elsewhere.base().toLatin1() + "/collect";
        server.setHandler([location](const KeepAliveServer::Request&) {
            KeepAliveServer::Reply reply;
            // A 307 repeats the method and body, so a redirect wrongly followed would carry the
            // POST's "msg=hi" to the other server.
            reply.status = 307;
            reply.body.clear();
            reply.extraHeaders = "Location: " + location + "\r\n";
            return reply;
        });
        Ending end;
        end.exchange->setRedirects(policy);
        end.exchange->start(method,
                            QUrl(server.base() + "/service/user/app_authorize?login=a&password=b"),
                            smallLimits(), "msg=hi", "application/x-www-form-urlencoded");
        QTRY_COMPARE(end.reports, 1);
        QCOMPARE(bool(end.answer), followed);
        QCOMPARE(elsewhere.requests().size(), followed ? 1 : 0);
        if (!followed) {
            QCOMPARE(end.failures, QStringList{QStringLiteral("redirect to another host")});
            // Stronger than having no request there: the refusal comes before a connection is even
            // opened.
            QCOMPARE(elsewhere.accepted(), 0);
        }
    }

    void noAnswerInTime()
    {
        HttpRecorder server;
        HttpRecorder::Answer drip;
        drip.body = QByteArray(100, ' ');
        // The body trickles in with pauses of 50 ms, well under the 500 ms limit. A timer
        // restarted by each arrival would not fire while the body lasts, so the limit has to cover
        // the exchange as a whole.
        drip.dripMs = 50;
        server.setHandler([drip](const HttpRecorder::Request&) { return drip; });
        HttpExchange::Limits limits = smallLimits();
        limits.timeoutMs = 500;
        Ending end;
        end.exchange->start("GET", QUrl(server.base() + "/service/online"), limits);
        QTRY_COMPARE(end.reports, 1);
        QCOMPARE(end.failures, QStringList{QStringLiteral("no answer in time")});
    }

    void noServer_data()
    {
        QTest::addColumn<QString>("address");
        // The system picks a free port, and the listener is gone when the lambda returns, so a
        // connection to that port is refused.
        const quint16 closed = [] {
            QTcpServer s;
            s.listen(QHostAddress::LocalHost, 0);
            return s.serverPort();
        }();
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x").arg(closed);
        QTest::newRow("no host") << QStringLiteral("http:///x");
        QTest::newRow("another protocol") << QStringLiteral("ftp://127.0.0.1/x");
    }
    void noServer()
    {
        QFETCH(QString, address);
        Ending end;
        end.exchange->start("GET", QUrl(address), smallLimits());
        // Reported later, never within start().
        QCOMPARE(end.reports, 0);
        QTRY_COMPARE(end.reports, 1);
        QCOMPARE(end.failures.size(), 1);
    }

    void abortedReportsNothing()
    {
        HttpRecorder server;
        HttpRecorder::Answer late;
        late.body = "{}";
        // The delay leaves time to abort between the arrival of the request and its answer.
        late.delayMs = 200;
        server.setHandler([late](const HttpRecorder::Request&) { return late; });
        Ending end;
        end.exchange->start("GET", QUrl(server.base() + "/late"), smallLimits());
        // Ensures that the abort hits an exchange already under way and not one still connecting.
        QTRY_COMPARE(server.requests().size(), 1);
        end.exchange->abort();
        // Answered after the abandoned one would have been.
        Ending witness;
        witness.exchange->start("GET", QUrl(server.base() + "/later"), smallLimits());
        QTRY_COMPARE_WITH_TIMEOUT(witness.reports, 1, 5000);
        QCOMPARE(end.reports, 0);
    }

    void tlsSessionResumed()
    {
        // openssl's own server says on its status page whether the connection
        // resumed a session; it answers in HTTP/1.0, so every call is a new
        // connection and a new handshake.
        QTemporaryDir dir;
        QVERIFY(makeCertificate(dir));
        // A port number is needed before s_server starts, so a short-lived listener finds a free
        // one.
        const quint16 port = [] {
            QTcpServer s;
            s.listen(QHostAddress::LocalHost, 0);
            return s.serverPort();
        }();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("openssl"),
                     {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert",
                      dir.filePath("cert.pem"), "-key", dir.filePath("key.pem"), "-www", "-quiet"});
        QVERIFY(server.waitForStarted(10000));
        QFile certFile(dir.filePath("cert.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly));
        // The exchanges are given no TLS settings of their own here, so the test certificate is
        // made known through the process-wide default, and the old value is kept to be put back.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration withOurs = before;
        withOurs.addCaCertificate(QSslCertificate(&certFile, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(withOurs);
        const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(port);
        // Until the server listens.
        std::unique_ptr<Ending> first;
        // s_server is started but may not accept connections yet. An attempt that fails is
        // replaced by a fresh one until an answer comes, and `first` keeps the exchange that got
        // it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                first = exchanged(url, HttpExchange::Call::Reading);
                return bool(first->answer);
            },
            10000));
        const auto second = exchanged(url, HttpExchange::Call::Reading);
        // Put back before the remaining checks, because a failing QVERIFY returns from the
        // function at once.
        QSslConfiguration::setDefaultConfiguration(before);
        server.kill();
        server.waitForFinished();
        QVERIFY2(second->answer, qPrintable(second->failures.value(0)));
        // The first answer must come from a full handshake, or the second would prove nothing.
        // Each call has an exchange of its own, so the session has to be shared between exchanges.
        QVERIFY(first->answer->body.contains("New, "));
        QVERIFY2(second->answer->body.contains("Reused, "), second->answer->body.constData());
    }

    void tls_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("a certificate the client trusts") << true;
        QTest::newRow("a certificate it does not") << false;
    }
    void tls()
    {
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        // openssl is run here directly and not through makeCertificate(), which lets a failure
        // show what it wrote to its error output.
        QVERIFY2(openssl.waitForFinished(30000) && openssl.exitCode() == 0,
                 openssl.readAllStandardError().constData());
        QFile certFile(dir.filePath("cert.pem"));
        QFile keyFile(dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        TlsServer server;
        server.certificate = QSslCertificate(&certFile, QSsl::Pem);
        server.key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        // In the other row the certificate is self-signed and unknown to the client, so
        // verification has to fail.
        if (trusted) {
            QSslConfiguration withOurs = before;
            withOurs.addCaCertificate(server.certificate);
            QSslConfiguration::setDefaultConfiguration(withOurs);
        }
        Ending end;
        end.exchange->start(
            "GET",
            QUrl(QStringLiteral("https://127.0.0.1:%1/service/closed").arg(server.serverPort())),
            smallLimits());
        QTRY_COMPARE_WITH_TIMEOUT(end.reports, 1, 10000);
        QSslConfiguration::setDefaultConfiguration(before);
        QCOMPARE(bool(end.answer), trusted);
        // Without a verified certificate not even the request may be sent, so the server must have
        // seen none.
        QCOMPARE(server.requests, trusted ? 1 : 0);
        if (trusted)
            QCOMPARE(end.answer->body, QByteArray("{\"result\":true}"));
    }
};

// The macro's main() creates the application object whose event loop drives sockets and timers.
// The moc output is included after it because a Q_OBJECT class defined in a .cpp file is visible
// to moc's code only there.
QTEST_MAIN(tst_httpexchange)
#include "tst_httpexchange.moc"
