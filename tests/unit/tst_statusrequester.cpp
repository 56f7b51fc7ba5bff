#include "app/proxy/ProxyLayer.h"
#include "app/proxy/RequestGate.h"
#include "app/state/StatusRequester.h"
#include "config/AppConfig.h"

#include "EventOrder.h"
#include "HttpRecorder.h"
#include "PeerProcess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QByteArray FREE = R"({"result":true,"rstatus":"free","rstart":null,"rend":null})";
// Shorter than the screen's, for the test's time: the schedule is the same.
constexpr int POLL_MS = 200;

} // namespace

// The fishing screen's status requests against a recording service: what
// cannot be read is asked again, with growing waits, until it can; and however
// many reasons to ask come at once, two requests at most are sent.
class tst_statusrequester : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> service;
    std::unique_ptr<StatusRequester> status;
    HttpRecorder::Answer answer;

    int asked() const { return int(service->requestsTo("/service/fishing/get_rod").size()); }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<HttpRecorder>();
        answer = {200, FREE};
        service->setHandler([this](const HttpRecorder::Request&) { return answer; });
        AppConfig::PHP_SERVER = service->base();
        AppConfig::HASH_KEY = QStringLiteral("token");
        AppConfig::lang = QStringLiteral("ru");
        status = std::make_unique<StatusRequester>([] { return QStringLiteral("p7"); });
    }

    void cleanup()
    {
        status.reset();
        service.reset();
    }

    void unreadableAnswersAreAskedAgain_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("answered 500") << 500 << FREE << false;
        QTest::newRow("an error page") << 502 << QByteArray("<html>bad gateway</html>") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << false;
        QTest::newRow("no rod status in it") << 200 << QByteArray(R"({"result":true})") << false;
        QTest::newRow("nobody listening") << 200 << FREE << true;
    }
    void unreadableAnswersAreAskedAgain()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(bool, unreachable);
        answer = {code, body};
        if (unreachable)
            AppConfig::PHP_SERVER = QStringLiteral("http://127.0.0.1:%1").arg(peers::freePort());
        QSignalSpy answered(status.get(), &StatusRequester::answered);
        QSignalSpy failed(status.get(), &StatusRequester::failed);
        QSignalSpy waits(status->gate(), &RequestGate::retryScheduled);
        status->ask();
        // Each failure is followed by a longer wait before the next try.
        QTRY_COMPARE_WITH_TIMEOUT(waits.size(), 2, 10000);
        QCOMPARE(waits.at(0).at(0).toInt(), StatusRequester::RETRY_FIRST_MS);
        QCOMPARE(waits.at(1).at(0).toInt(), 2 * StatusRequester::RETRY_FIRST_MS);
        QCOMPARE(failed.size(), 2);
        QVERIFY(answered.isEmpty());

        // The service answers again: the next try is read, and no more follow.
        answer = {200, FREE};
        AppConfig::PHP_SERVER = service->base();
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
        QCOMPARE(answered.at(0).at(0).toJsonObject().value("rstatus").toString(),
                 QStringLiteral("free"));
        QVERIFY(!status->gate()->isRetrying());
        QCOMPARE(waits.size(), 2);
        const QList<HttpRecorder::Request> sent = service->requestsTo("/service/fishing/get_rod");
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().param("rod"), QStringLiteral("p7"));
    }

    void theWaitGrowsUpToItsLongest()
    {
        // Worked out, not waited for: the back-off the requester asks of its gate.
        RequestGate gate([] {});
        gate.setRetry(StatusRequester::RETRY_FIRST_MS, StatusRequester::RETRY_MAX_MS);
        QList<int> waits;
        for (int i = 0; i < 6; ++i) {
            gate.ask();
            gate.answered(false);
            waits << gate.retryInMs();
        }
        QCOMPARE(waits, (QList<int>{1000, 2000, 4000, 8000, 8000, 8000}));
        // A readable answer starts it over.
        gate.ask();
        gate.answered(true);
        gate.ask();
        gate.answered(false);
        QCOMPARE(gate.retryInMs(), 1000);
    }

    // A reason to ask that comes while a try waits goes out at once, in its place.
    void aNewReasonToAskDoesNotWaitForTheRetry()
    {
        answer = {500, FREE};
        QSignalSpy waits(status->gate(), &RequestGate::retryScheduled);
        QSignalSpy done(status->requests(), &ProxyLayer::finished);
        status->ask();
        QTRY_COMPARE_WITH_TIMEOUT(waits.size(), 1, 5000);
        QVERIFY(status->gate()->isRetrying());
        answer = {200, FREE};
        QSignalSpy answered(status.get(), &StatusRequester::answered);
        status->ask();
        QVERIFY(!status->gate()->isRetrying());
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 5000);
        QCOMPARE(asked(), 2);
        QCOMPARE(waits.size(), 1);
    }

    // A purchase answered while a status was on its way: that status speaks of
    // the rod as it was before, and only the one asked after it is handed on.
    void anAnswerOlderThanTheScreensNewsIsNotHandedOn_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::newRow("readable") << FREE;
        QTest::newRow("unreadable") << QByteArray("<html>");
    }
    void anAnswerOlderThanTheScreensNewsIsNotHandedOn()
    {
        QFETCH(QByteArray, old);
        const QByteArray active = R"({"result":true,"rstatus":"active","guid":"t"})";
        answer = {200, old};
        answer.held = true;
        QSignalSpy answered(status.get(), &StatusRequester::answered);
        QSignalSpy failed(status.get(), &StatusRequester::failed);
        QSignalSpy done(status->requests(), &ProxyLayer::finished);
        status->ask();
        QTRY_COMPARE_WITH_TIMEOUT(service->heldCount(), 1, 5000);
        status->supersede();
        answer = {200, active};
        QCOMPARE(service->releaseHeld(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 5000);
        QCOMPARE(answered.at(0).at(0).toJsonObject().value("rstatus").toString(),
                 QStringLiteral("active"));
        QVERIFY(failed.isEmpty());
        QCOMPARE(asked(), 2);
        QCOMPARE(done.size(), 2);
        QVERIFY(!status->gate()->isRetrying());
        // Nothing on its way: nothing to supersede, and nothing more is asked.
        status->supersede();
        QVERIFY(!status->gate()->onItsWay());
        QCOMPARE(asked(), 2);
    }

    void pollAsksAfterEachAnswerUntilItEnds_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("code");
        QTest::newRow("a prompt service") << 0 << 200;
        // Slower than the poll: still one request on its way at a time.
        QTest::newRow("a service slower than the poll") << 2 * POLL_MS << 200;
        // The poll goes on beside the gate's back-off, which waits longer.
        QTest::newRow("a failing service") << 0 << 500;
    }
    // Nothing else would tell of a change: the service is asked on a short
    // period, one request on its way, until the poll ends.
    void pollAsksAfterEachAnswerUntilItEnds()
    {
        QFETCH(int, delayMs);
        QFETCH(int, code);
        QElapsedTimer clock;
        clock.start();
        // When each request came, and when each answer was handled.
        QList<qint64> came;
        QList<qint64> done;
        int onItsWay = 0;
        int mostOnItsWay = 0;
        service->setHandler([&](const HttpRecorder::Request&) {
            came << clock.elapsed();
            mostOnItsWay = std::max(mostOnItsWay, ++onItsWay);
            return HttpRecorder::Answer{code, FREE, delayMs};
        });
        connect(status->requests(), &ProxyLayer::finished, this, [&] {
            --onItsWay;
            done << clock.elapsed();
        });
        status->poll(POLL_MS);
        QVERIFY(status->polling());
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 4, 5000 + 4 * (POLL_MS + delayMs));
        QCOMPARE(mostOnItsWay, 1);
        // Within a poll's period of the answer before, and not at once
        // (timers may fire a little early).
        for (int i = 1; i < 4; ++i) {
            const qint64 gap = came.at(i) - done.at(i - 1);
            QVERIFY2(gap <= POLL_MS + 600, qPrintable(QString::number(gap)));
            QVERIFY2(gap >= POLL_MS * 9 / 10, qPrintable(QString::number(gap)));
        }

        status->poll(0);
        QVERIFY(!status->polling());
        if (code != 200)
            return;
        // Ended: what is on its way answers, and nothing more is asked.
        QTRY_COMPARE_WITH_TIMEOUT(onItsWay, 0, delayMs + 5000);
        const qsizetype asked = came.size();
        QVERIFY(eventOrder::periodsPassed(POLL_MS, 3));
        QCOMPARE(came.size(), asked);
    }

    void aBurstMakesTwoRequests()
    {
        QSignalSpy answered(status.get(), &StatusRequester::answered);
        for (int i = 0; i < 3000; ++i)
            status->ask();
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 5000);
        QCOMPARE(asked(), 2);
        // The second was sent after the first had answered.
        QVERIFY(!status->gate()->onItsWay());
    }
};

QTEST_MAIN(tst_statusrequester)
#include "tst_statusrequester.moc"
