/*
 * Tests run ProxyLayer, the timer-driven ProxyRequester and OAuthRequest against a local HTTP
 * server that records what arrives and answers as each test sets it up. Results are collected from
 * the callbacks or signals, and the server's record shows what was really sent. Most checks first
 * wait for an outcome in the event loop; where something must not happen, a later request whose
 * own outcome is awaited marks the point by which it would have shown. Broken answers are built as
 * table rows, and one table serves both the proxy and the social request tests. Each test makes
 * its own objects, so the state carried between tests is the static default time limit, which one
 * test changes and puts back.
 */
#include "app/proxy/ProxyLayer.h"
#include "app/proxy/ProxyRequester.h"
#include "app/proxy/ServiceAnswer.h"
#include "social/OAuthRequest.h"

#include "EventOrder.h"
#include "HttpRecorder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Lets an answer be stored in a QVariant, which addColumn and QFETCH need to carry it from a _data
// slot to its test.
Q_DECLARE_METATYPE(HttpRecorder::Answer)

// Collects what reaches the two callbacks of one request object.
struct Outcome
{
    QStringList answers;
    QStringList failures;
    // The returned function holds a pointer to this object, so an Outcome must stay in place and
    // outlive the layer using it. The tests declare it before the layer, which makes it be
    // destroyed after.
    ProxyLayer::Success success()
    {
        return [this](const QString& b) { answers.append(b); };
    }
    ProxyLayer::Fail fail()
    {
        return [this](const QString& e) { failures.append(e); };
    }
    // Counts both kinds of callback together, so a test waiting for 1 also notices a success
    // followed by a failure, which would give 2.
    int total() const { return int(answers.size() + failures.size()); }
};

// A second request to the same place, with its own layer, has its outcome: what
// more the first would bring (a second callback) has come by then.
static bool roundTrip(const QString& url)
{
    Outcome marker;
    ProxyLayer layer(marker.success(), marker.fail());
    layer.request(url);
    // A failure ends the wait as well as a success, so this also works as a marker against a port
    // where nobody listens. False means that exactly one outcome was not seen within ten seconds.
    return QTest::qWaitFor([&marker] { return marker.total() == 1; }, 10000);
}

// How many requests other than a marker the server has had once `periods` of a
// timer's period went by and a marker request sent after them arrived: a tick
// still due would have come before it.
static int requestsBeforeMarker(HttpRecorder& server, int periodMs, int periods)
{
    // On a failed wait or marker the result is -1, which no expected count equals, so the caller's
    // comparison fails instead of passing on an incomplete record.
    if (!eventOrder::periodsPassed(periodMs, periods) || !roundTrip(server.base() + "/marker"))
        return -1;
    // Markers of earlier calls are left out too, so the result is the total since the server
    // started. A test that calls this twice compares against 1 and then 2, not against the
    // increase.
    int n = 0;
    for (const HttpRecorder::Request& r : server.requests())
        n += r.path != QLatin1String("/marker");
    return n;
}

// Qt Test runs each private slot as a test, and a slot with the same name plus _data fills the
// table of rows it is repeated for.
class tst_proxylayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formEncoding_data()
    {
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QByteArray>("encoded");
        // Each letter becomes its two UTF-8 bytes, and each byte a percent escape: the first
        // letter, U+041F, is D0 9F and so %D0%9F. Six letters give twelve escapes.
        QTest::newRow("cyrillic") << QVariantMap{{"msg", QString::fromUtf8("Привет")}}
                                  << QByteArray("msg=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82");
        QTest::newRow("space") << QVariantMap{{"name", "Ivan Petrov"}}
                               << QByteArray("name=Ivan%20Petrov");
        QTest::newRow("ampersand and equals")
            << QVariantMap{{"a&b", "c=d"}} << QByteArray("a%26b=c%3Dd");
        // A form decoder reads a bare plus as a space, so the plus of a phone number has to be
        // escaped as %2B, while the space itself is written %20.
        QTest::newRow("plus") << QVariantMap{{"tel", "+7 900"}} << QByteArray("tel=%2B7%20900");
        // QVariantMap iterates in key order, so "no" comes before "yes" however the map was
        // written. The expected bytes depend on that order.
        QTest::newRow("booleans") << QVariantMap{{"no", false}, {"yes", true}}
                                  << QByteArray("no=false&yes=true");
        // A double with no fraction is written like an integer: 4.0 gives rod=4, not rod=4.0.
        QTest::newRow("whole numbers")
            << QVariantMap{{"id", 12}, {"rod", 4.0}} << QByteArray("id=12&rod=4");
        QTest::newRow("empty value") << QVariantMap{{"login", ""}} << QByteArray("login=");
        QTest::newRow("nothing") << QVariantMap{} << QByteArray();
    }
    void formEncoding()
    {
        QFETCH(QVariantMap, params);
        QFETCH(QByteArray, encoded);
        QCOMPARE(ProxyLayer::encode(params), encoded);
    }

    void getAndPostReachTheServerDecoded()
    {
        HttpRecorder server;
        server.answerWith("{}");
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        // The value holds an ampersand, an equals sign and a percent sign, each of which would
        // split or distort the parameters if sent unescaped. The size check of 2 below catches
        // such a split.
        const QVariantMap params{{"msg", QString::fromUtf8("Клёв & рыба = 100%")}, {"sms", false}};
        layer.request(server.base() + "/service/user/get_chat", params);
        layer.request(server.base() + "/service/user/chat", params, "POST");
        QTRY_COMPARE(out.total(), 2);
        QCOMPARE(server.requests().size(), 2);
        const auto& get = server.requests().at(0);
        const auto& post = server.requests().at(1);
        QCOMPARE(get.method, "GET");
        QCOMPARE(post.method, "POST");
        QCOMPARE(post.contentType, QByteArray("application/x-www-form-urlencoded"));
        for (const auto& r : {get, post}) {
            QCOMPARE(r.param("msg"), QString::fromUtf8("Клёв & рыба = 100%"));
            QCOMPARE(r.param("sms"), "false");
            QCOMPARE(r.params.size(), 2);
        }
    }

    void getWithoutParametersKeepsTheAddress()
    {
        HttpRecorder server;
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        // The query is already part of the address and no parameters are passed, so it must arrive
        // byte for byte, with no separator or second query added.
        layer.request(server.base() + "/service/online/?auth_hash=abc");
        QTRY_COMPARE(out.total(), 1);
        QCOMPARE(server.requests().at(0).path, "/service/online/");
        QCOMPARE(server.requests().at(0).rawQuery, QByteArray("auth_hash=abc"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("ok") << 200 << QByteArray("{\"result\":true}");
        QTest::newRow("empty body") << 200 << QByteArray();
        // The limit is inclusive: a body of exactly MAX_BODY bytes still counts as an answer.
        QTest::newRow("the largest body") << 200 << QByteArray(ProxyLayer::MAX_BODY, ' ');
    }
    void answers()
    {
        // Whatever the body, an answer is text for the caller to read.
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpRecorder server;
        server.answerWith(body, status);
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        layer.request(server.base() + "/x");
        QTRY_COMPARE(out.total(), 1);
        QCOMPARE(out.answers, QStringList{QString::fromUtf8(body)});
        // The first check could pass just before a second callback came. The extra exchange gives
        // it time to arrive, and the count is then compared again.
        QVERIFY(roundTrip(server.base() + "/x"));
        QCOMPARE(out.total(), 1);
    }

    void errorStatusesFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // What a failure callback that hears the service's words is given.
        QTest::addColumn<QString>("message");
        const QString none;
        // A readable envelope does not make an error page the call's answer.
        QTest::newRow("server error with JSON") << 500 << QByteArray(R"({"result":true})") << none;
        QTest::newRow("server error page") << 500 << QByteArray("<html>Internal</html>") << none;
        QTest::newRow("not found") << 404 << QByteArray("<html>no</html>") << none;
        QTest::newRow("bad gateway, empty") << 502 << QByteArray() << none;
        // The service's refusal in its own words, whatever the status.
        QTest::newRow("forbidden, a refusal")
            << 403 << QByteArray(R"({"result":false,"message":"Неверный пароль"})")
            << QStringLiteral("Неверный пароль");
        // A missing result does not stop the message from being used, and the spaces around it are
        // trimmed before the callback gets it.
        QTest::newRow("payment required, no result")
            << 402 << QByteArray(R"({"message":" Недостаточно средств "})")
            << QStringLiteral("Недостаточно средств");
        // The number 0 counts as a false result, just as the literal false does.
        QTest::newRow("server error, a refusal")
            << 500 << QByteArray(R"({"result":0,"message":"Try later"})") << "Try later";
        // Not a refusal: a success claimed under an error status, no words, or
        // words that are no text.
        QTest::newRow("conflict, success with a message")
            << 409 << QByteArray(R"({"result":true,"message":"done"})") << none;
        QTest::newRow("bad request, no message")
            << 400 << QByteArray(R"({"result":false,"error_code":7})") << none;
        QTest::newRow("bad request, blank message")
            << 400 << QByteArray(R"({"result":false,"message":"  "})") << none;
        QTest::newRow("bad request, a number as message")
            << 400 << QByteArray(R"({"result":false,"message":5})") << none;
        QTest::newRow("bad request, an object as message")
            << 400 << QByteArray(R"({"result":false,"message":{"text":"x"}})") << none;
        // One character past the limit: the text is dropped whole rather than shortened, so the
        // callback gets an empty message.
        QTest::newRow("bad request, a message too long")
            << 400
            << (R"({"result":false,"message":")" +
                QByteArray(ServiceAnswer::SHORT_TEXT_MAX + 1, 'x') + R"("})")
            << none;
        QTest::newRow("bad request, garbage") << 400 << QByteArray("\x01{\"message\":") << none;
        QTest::newRow("bad request, an array") << 400 << QByteArray(R"([{"message":"x"}])") << none;
        QTest::newRow("gateway's HTML page") << 502 << QByteArray("<h1>message</h1>") << none;
    }
    void errorStatusesFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        HttpRecorder server;
        server.answerWith(body, status);
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        // The spy has to exist before the request is made, or wait() could miss the signal.
        QSignalSpy finished(&layer, &ProxyLayer::finished);
        layer.request(server.base() + "/service/fishing/lure");
        QVERIFY(finished.wait(10000));
        QVERIFY(out.answers.isEmpty());
        // A failure callback that takes a plain string is told the status alone, for example "HTTP
        // 403", even where the body held a readable message.
        QCOMPARE(out.failures, QStringList{QStringLiteral("HTTP %1").arg(status)});

        // The same failure, told with the service's words where it gave some.
        QList<ProxyLayer::Failure> heard;
        int answered = 0;
        // Here the failure callback takes a Failure, so it gets the reason and the service's
        // message as separate fields. The reason stays the same as in the plain form.
        ProxyLayer told([&](const QString&) { ++answered; },
                        [&](const ProxyLayer::Failure& f) { heard.append(f); });
        QSignalSpy toldFinished(&told, &ProxyLayer::finished);
        told.request(server.base() + "/service/fishing/lure");
        QVERIFY(toldFinished.wait(10000));
        QCOMPARE(answered, 0);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().reason, QStringLiteral("HTTP %1").arg(status));
        QCOMPARE(heard.first().message, message);
    }

    void transportFailureReachesTheFailureCallbackOnce()
    {
        // Port 0 makes the system pick a free port. The listener is destroyed when the lambda
        // returns, so connecting to that number afterwards is refused.
        const quint16 closed = [] {
            QTcpServer s;
            s.listen(QHostAddress::LocalHost, 0);
            return s.serverPort();
        }();
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        layer.request(QStringLiteral("http://127.0.0.1:%1/x").arg(closed));
        QTRY_COMPARE(out.total(), 1);
        QCOMPARE(out.failures.size(), 1);
        QVERIFY(roundTrip(QStringLiteral("http://127.0.0.1:%1/x").arg(closed)));
        QCOMPARE(out.total(), 1);
    }

    void brokenAnswersAreTransportFailures_data()
    {
        QTest::addColumn<HttpRecorder::Answer>("answer");
        const QByteArray json = R"({"result":true,"auth_hash":"h"})";
        HttpRecorder::Answer silent;
        silent.silent = true;
        HttpRecorder::Answer dripping;
        // The body is 31 bytes of JSON and 200 spaces. At one byte every 40 ms it takes about 9.2
        // seconds, far beyond the 1.5 second limit the tests set.
        dripping.body = json + QByteArray(200, ' ');
        dripping.dripMs = 40;
        HttpRecorder::Answer resetAtOnce;
        resetAtOnce.cutAfter = 0;
        HttpRecorder::Answer resetInTheBody;
        resetInTheBody.body = json + QByteArray(200, ' ');
        // The cut comes after 31 of 231 body bytes, exactly where the JSON ends.
        resetInTheBody.cutAfter = json.size();
        HttpRecorder::Answer closedInTheBody = resetInTheBody;
        // The same cut as above, but the connection is closed in the ordinary way instead of being
        // reset, so only the missing bytes tell that the answer is incomplete.
        closedInTheBody.reset = false;
        HttpRecorder::Answer tooLarge;
        tooLarge.body = json + QByteArray(10 * 1024 * 1024, ' ');
        HttpRecorder::Answer closed;
        closed.cutAfter = 0;
        closed.reset = false;
        HttpRecorder::Answer brokenStatus;
        // The status code is a 2 followed by two capital letters O. The length and body are
        // correct, so nothing but the status line can make this answer fail.
        brokenStatus.raw = "HTTP/1.1 2OO OK\r\nContent-Length: " + QByteArray::number(json.size()) +
                           "\r\n\r\n" + json;
        HttpRecorder::Answer flood;
        flood.body = json;
        flood.extraHeaderLines = 20000;
        QTest::newRow("no answer") << silent;
        QTest::newRow("closed without an answer") << closed;
        QTest::newRow("a broken status line") << brokenStatus;
        // Kept open afterwards, as a sound server keeps a connection.
        QTest::newRow("twenty thousand header lines") << flood;
        // Never silent for long, so only a limit on the whole request ends it.
        QTest::newRow("a byte at a time") << dripping;
        QTest::newRow("reset before answering") << resetAtOnce;
        // What arrived before the reset is whole JSON, but not the whole answer.
        QTest::newRow("reset in the middle of the body") << resetInTheBody;
        QTest::newRow("closed in the middle of the body") << closedInTheBody;
        QTest::newRow("ten megabytes") << tooLarge;
    }
    void brokenAnswersAreTransportFailures()
    {
        QFETCH(HttpRecorder::Answer, answer);
        HttpRecorder server;
        server.setHandler([answer](const HttpRecorder::Request&) { return answer; });
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        // Rows that never finish by themselves end through this limit. It has to stay well below
        // the ten second wait, or the wait would give up first.
        layer.setTimeout(1500);
        QSignalSpy finished(&layer, &ProxyLayer::finished);
        layer.request(server.base() + "/service/closed");
        QVERIFY(finished.wait(10000));
        QCOMPARE(out.failures.size(), 1);
        QVERIFY(out.answers.isEmpty());
    }

    // The social networks' requests keep to the same limits.
    void brokenAnswersFailSocialRequests_data() { brokenAnswersAreTransportFailures_data(); }
    void brokenAnswersFailSocialRequests()
    {
        QFETCH(HttpRecorder::Answer, answer);
        HttpRecorder server;
        server.setHandler([answer](const HttpRecorder::Request&) { return answer; });
        // The request is given its limit through the static default. The old value is put back
        // straight after get() and before the checks, because a failing check returns from the
        // function and would leave 1.5 seconds in force for later tests.
        const int before = ProxyLayer::defaultTimeoutMs;
        ProxyLayer::defaultTimeoutMs = 1500;
        OAuthRequest request;
        QSignalSpy answered(&request, &OAuthRequest::answered);
        QList<OAuthRequest::Failure> failures;
        connect(&request, &OAuthRequest::failed, this,
                [&failures](const OAuthRequest::Failure& f) { failures.append(f); });
        request.get(server.base() + "/method/users.get");
        ProxyLayer::defaultTimeoutMs = before;
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 10000);
        QCOMPARE(answered.size(), 0);
        QCOMPARE(failures.at(0).type, QStringLiteral("ioError"));
        // Bytes that came before the break are not handed on, even when they form complete JSON.
        QVERIFY(failures.at(0).body.isEmpty());
    }

    void aRequestGoesOutOnce_data()
    {
        QTest::addColumn<HttpRecorder::Answer>("answer");
        QTest::addColumn<QString>("method");
        HttpRecorder::Answer closed;
        closed.cutAfter = 0;
        closed.reset = false;
        HttpRecorder::Answer reset;
        reset.cutAfter = 0;
        HttpRecorder::Answer brokenStatus;
        brokenStatus.raw = "ICY 200 OK\r\n\r\n";
        HttpRecorder::Answer flood;
        flood.body = "{}";
        flood.extraHeaderLines = 20000;
        HttpRecorder::Answer cut;
        cut.body = R"({"result":true,"guid":"0123456789abcdef0123456789abcdef"})";
        // Only the first 10 of 57 bytes are sent, up to the colon after "result".
        cut.cutAfter = 10;
        cut.reset = false;
        const std::pair<const char*, HttpRecorder::Answer> answers[] = {
            {"closed without an answer", closed},
            {"reset without an answer", reset},
            {"a broken status line", brokenStatus},
            {"twenty thousand header lines", flood},
            {"closed in the middle of the body", cut}};
        // Five answers times two methods make ten rows. GET is included because HTTP lets a client
        // repeat it by itself after a lost connection, which must not happen here either.
        for (const auto& [name, answer] : answers)
            for (const char* method : {"GET", "POST"})
                QTest::addRow("%s, %s", name, method) << answer << QString::fromLatin1(method);
    }
    void aRequestGoesOutOnce()
    {
        // A purchase that reached the service may have been carried out, answer
        // or none: it must not reach it twice.
        QFETCH(HttpRecorder::Answer, answer);
        QFETCH(QString, method);
        HttpRecorder server;
        // Only the purchase path gets the broken answer. The witness request sent later goes to
        // another path and needs a sound one.
        server.setHandler([answer](const HttpRecorder::Request& r) {
            if (r.path == QLatin1String("/service/fishing/start"))
                return answer;
            return HttpRecorder::Answer{200, "{}", 0, false};
        });
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        QSignalSpy finished(&layer, &ProxyLayer::finished);
        layer.request(server.base() + "/service/fishing/start", {{"rod", 3}, {"id", 7}}, method);
        QVERIFY(finished.wait(10000));
        QCOMPARE(out.failures.size(), 1);
        // Anything sent again would have gone out before the failure was told;
        // a later request's answer shows that the server has read it all.
        Outcome witness;
        ProxyLayer other(witness.success(), witness.fail());
        other.request(server.base() + "/service/online");
        QTRY_COMPARE(witness.answers.size(), 1);
        QCOMPARE(server.requestsTo("/service/fishing/start").size(), 1);
    }

    void nothingLeftBehindByABrokenAnswer_data()
    {
        QTest::addColumn<HttpRecorder::Answer>("answer");
        HttpRecorder::Answer flood;
        flood.body = "{}";
        flood.extraHeaderLines = 20000;
        HttpRecorder::Answer brokenStatus;
        brokenStatus.raw = "HTTP/1.1 200 OK but not quite\r\n";
        HttpRecorder::Answer endless;
        // The header line has no line end, so a reader waiting for one would go on buffering up to
        // four megabytes.
        endless.raw = "HTTP/1.1 200 OK\r\nX-Endless: " + QByteArray(4 * 1024 * 1024, 'x');
        QTest::newRow("twenty thousand header lines") << flood;
        QTest::newRow("a header line of four megabytes") << endless;
        QTest::newRow("a broken status line") << brokenStatus;
    }
    void nothingLeftBehindByABrokenAnswer()
    {
        // The limits end the request, not the clock: the layer keeps its full
        // time limit here.
        QFETCH(HttpRecorder::Answer, answer);
        HttpRecorder server;
        bool hostile = true;
        // The flag is captured by reference, so clearing it between the two requests switches the
        // server to sound answers.
        server.setHandler([&hostile, answer](const HttpRecorder::Request&) {
            return hostile ? answer : HttpRecorder::Answer{200, R"({"auth_hash":"h"})", 0, false};
        });
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        QSignalSpy finished(&layer, &ProxyLayer::finished);
        layer.request(server.base() + "/service/user/app_authorize");
        QVERIFY(finished.wait(10000));
        QCOMPARE(out.failures.size(), 1);
        hostile = false;
        // The same layer is used again on purpose: a failed answer must not leave it unable to
        // make the next request. The final count of 2 also shows that neither request was
        // repeated.
        layer.request(server.base() + "/service/user/app_authorize");
        QVERIFY(finished.wait(10000));
        QCOMPARE(out.answers, QStringList{R"({"auth_hash":"h"})"});
        QCOMPARE(server.requests().size(), 2);
    }

    void twoRequestsInFlightAnswerInArrivalOrder()
    {
        HttpRecorder server;
        server.setHandler([](const HttpRecorder::Request& r) {
            // The slow answer is held back 400 ms, so the request sent second is answered first.
            // The layer neither queues requests nor restores their order.
            const bool slow = r.path == QLatin1String("/slow");
            return HttpRecorder::Answer{200, slow ? "slow" : "fast", slow ? 400 : 0, false};
        });
        Outcome out;
        ProxyLayer layer(out.success(), out.fail());
        layer.request(server.base() + "/slow");
        layer.request(server.base() + "/fast");
        QTRY_COMPARE(out.total(), 2);
        QCOMPARE(out.answers, QStringList({"fast", "slow"}));
    }

    void destroyedLayerCallsNothing_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("destroyed") << false;
        QTest::newRow("deleted") << true;
    }
    void destroyedLayerCallsNothing()
    {
        QFETCH(bool, deleted);
        HttpRecorder server;
        server.setHandler([](const HttpRecorder::Request& r) {
            const bool late = r.path == QLatin1String("/late");
            return HttpRecorder::Answer{200, late ? "late" : "later", late ? 200 : 600, false};
        });
        Outcome out;
        auto* layer = new ProxyLayer(out.success(), out.fail());
        layer->request(server.base() + "/late");
        // Waiting for the arrival makes sure the request is in flight when the layer goes away;
        // otherwise it might simply never have been sent.
        QTRY_COMPARE(server.requests().size(), 1);
        if (deleted) {
            delete layer;
        } else {
            // A second destroy() must do no harm. The object itself stays alive after it, which is
            // why the test deletes it at the end.
            layer->destroy();
            layer->destroy();
            // Nothing goes out any more.
            layer->request(server.base() + "/late");
        }
        // Answered after the abandoned one would have been.
        Outcome witness;
        ProxyLayer other(witness.success(), witness.fail());
        other.request(server.base() + "/later");
        QTRY_COMPARE_WITH_TIMEOUT(witness.answers, QStringList{"later"}, 5000);
        QCOMPARE(out.total(), 0);
        // The two are the abandoned request and the witness. A third would mean that the request
        // made after destroy() had gone out.
        QCOMPARE(server.requests().size(), 2);
        if (!deleted)
            delete layer;
    }

    void callbackMayDestroyItsLayer()
    {
        HttpRecorder server;
        server.answerWith("{}");
        QStringList seen;
        // Declared before the layer is created so that the callback can capture the variable by
        // reference and find the finished pointer in it when it runs.
        ProxyLayer* layer = nullptr;
        layer = new ProxyLayer(
            [&](const QString& body) {
                seen.append(body);
                layer->destroy();
                // The callback runs inside the layer's own code, so the object is deleted later
                // from the event loop; a direct delete would pull it away from under its caller.
                layer->deleteLater();
            },
            {});
        QSignalSpy finished(layer, &ProxyLayer::finished);
        layer->request(server.base() + "/a");
        layer->request(server.base() + "/b");
        QTRY_COMPARE(seen.size(), 1);
        QTRY_VERIFY(finished.count() >= 1);
        QCOMPARE(seen.size(), 1);
    }

    void requesterSendsAtOnceThenEveryInterval()
    {
        HttpRecorder server;
        QElapsedTimer clock;
        QList<qint64> arrivals;
        server.setHandler([&](const HttpRecorder::Request&) {
            arrivals.append(clock.elapsed());
            return HttpRecorder::Answer{};
        });
        Outcome out;
        ProxyRequester requester(out.success(), out.fail());
        clock.start();
        requester.startTimer(server.base() + "/service/online/?auth_hash=a", {}, 400);
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 3, 3000);
        QVERIFY2(arrivals.at(0) < 400, "the first request goes out at once");
        // Ideal arrivals are 0, 400 and 800 ms. The lower bounds leave room for timers that fire a
        // little early and for a late second arrival, which shortens the gap to the third.
        QVERIFY(arrivals.at(1) >= 350);
        QVERIFY(arrivals.at(2) - arrivals.at(1) >= 300);
        for (const auto& r : server.requests())
            QCOMPARE(r.path, "/service/online/");
    }

    void secondStartKeepsTheFirstInterval()
    {
        HttpRecorder server;
        Outcome out;
        ProxyRequester requester(out.success(), out.fail());
        requester.startTimer(server.base() + "/a", {}, 150);
        // Had this call replaced the interval, the next tick would be five seconds away and four
        // requests could not arrive within 1.5 seconds. At 150 ms they need about 450.
        requester.startTimer(server.base() + "/a", {}, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 4, 1500);
    }

    void sendTimerMovesLaterTicks()
    {
        HttpRecorder server;
        Outcome out;
        ProxyRequester requester(out.success(), out.fail());
        requester.startTimer(server.base() + "/first", {}, 150);
        // The first request must be in the record before the address changes, since the loop below
        // takes index 0 as the old address and everything after it as the new one.
        QTRY_COMPARE(server.requests().size(), 1);
        requester.sendTimer(server.base() + "/second", {{"lang", "ru"}, {"auth_hash", "h"}});
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 4, 1500);
        for (int i = 1; i < server.requests().size(); ++i) {
            QCOMPARE(server.requests().at(i).path, "/second");
            QCOMPARE(server.requests().at(i).param("lang"), "ru");
        }
    }

    void nothingAfterStopButSendTimerStillSends()
    {
        HttpRecorder server;
        Outcome out;
        ProxyRequester requester(out.success(), out.fail());
        requester.startTimer(server.base() + "/a", {}, 100);
        QTRY_COMPARE(server.requests().size(), 1);
        requester.stopTimer();
        // Three periods of 100 ms pass without another request, so the count stays at the one sent
        // on start.
        QCOMPARE(requestsBeforeMarker(server, 100, 3), 1);
        // After a stop this sends a single request and does not start the timer again: the total
        // becomes 2 and stays there for three more periods.
        requester.sendTimer(server.base() + "/b");
        QTRY_COMPARE(server.requests().last().path, QStringLiteral("/b"));
        QCOMPARE(requestsBeforeMarker(server, 100, 3), 2);
        QVERIFY(!requester.isRunning());
    }

    void failureDoesNotStopTheTimer()
    {
        const quint16 closed = [] {
            QTcpServer s;
            s.listen(QHostAddress::LocalHost, 0);
            return s.serverPort();
        }();
        Outcome out;
        ProxyRequester requester(out.success(), out.fail());
        requester.startTimer(QStringLiteral("http://127.0.0.1:%1/x").arg(closed), {}, 100);
        // With nobody listening each tick fails, so three failures show that ticks go on after the
        // first one.
        QTRY_VERIFY_WITH_TIMEOUT(out.failures.size() >= 3, 2000);
        QVERIFY(requester.isRunning());
    }
};

// Supplies main() with an application object, whose event loop the waits above rely on. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(tst_proxylayer)
#include "tst_proxylayer.moc"
