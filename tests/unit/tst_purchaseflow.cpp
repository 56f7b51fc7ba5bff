/*
 * Feeds hand-written JSON answers to PurchaseFlow's static functions and compares the decision
 * that comes back, with no network, screen or stored state in between. The status tests start from
 * one fixed rod: an answer is checked for readability, merged into the rod, compared with it, and
 * turned into a next step. The purchase tests hand over the raw body text, because there the
 * parsing belongs to the code under test. Tables supply the rows, so a new case is usually one
 * more row and the test bodies stay as they are.
 */
#include "app/lang/LangObj.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/PurchaseFlow.h"
#include "config/AppConfig.h"

#include <QJsonDocument>
#include <QTest>

using Step = PurchaseFlow::StatusStep;
using Buy = PurchaseFlow::PurchaseStep;
// addColumn and QFETCH carry values through Qt's meta-type system, which has to know both enums.
// The macro must stand outside any namespace and ahead of the first addColumn that uses them.
Q_DECLARE_METATYPE(PurchaseFlow::StatusStep)
Q_DECLARE_METATYPE(PurchaseFlow::PurchaseStep)

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up as
// a puzzling mismatch in the test that uses it.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// The rod as known before the answer arrives. Its guid "old" differs from the tickets "new" and
// "next" in the status rows, so a row that passes cannot owe it to the rod's own guid.
const char* const ROD = R"({"rod_id":3,"guid":"old","rstatus":"free","rstart":100,"rend":200})";

} // namespace

// The fishing screen's decisions on the service's word, case by case; the
// screen itself carrying them out is tested against real peers.
class tst_purchaseflow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A row gives the answer, the situation on the screen and the step expected. Two things decide
    // when nobody is fishing: whether the answer differs from ROD, and whether a dialog or a
    // pending purchase is already there.
    void status_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("fishing");
        QTest::addColumn<bool>("dialogUp");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<Step>("step");

        // Same word and same times as ROD, so this answer brings no news; busy, waiting and active
        // differ from it at least in the word.
        const QByteArray free = R"({"result":true,"rstatus":"free","rstart":100,"rend":200})";
        const QByteArray busy = R"({"result":true,"rstatus":"busy","rstart":300,"rend":400})";
        const QByteArray waiting = R"({"result":true,"rstatus":"waiting","rstart":300,"rend":400})";
        const QByteArray active = R"({"result":true,"rstatus":"active","guid":"new"})";
        const QByteArray refused = R"({"result":false,"message":"no"})";
        // The answer equals ROD and fishing still ends: while fishing, the word itself counts and
        // not whether it changed.
        QTest::newRow("free while fishing") << free << true << false << false << Step::StopFishing;
        QTest::newRow("busy while fishing") << busy << true << false << false << Step::StopFishing;
        QTest::newRow("waiting while fishing")
            << waiting << true << false << false << Step::StopFishing;
        // Guid "new" is the ticket status() passes for a running session, so there is nothing to
        // restart.
        QTest::newRow("active while fishing") << active << true << false << false << Step::Nothing;
        // "next" is not the running "new", so fishing begins again on the other ticket.
        QTest::newRow("active with another ticket while fishing")
            << QByteArray(R"({"result":true,"rstatus":"active","guid":"next"})") << true << false
            << false << Step::BeginFishing;
        // Without a guid there is no ticket to compare or switch to, and the session goes on
        // undisturbed.
        QTest::newRow("active without a ticket while fishing")
            << QByteArray(R"({"result":true,"rstatus":"active"})") << true << false << false
            << Step::Nothing;
        // A ticket in hand outranks the open dialog.
        QTest::newRow("active while not fishing")
            << active << false << true << false << Step::BeginFishing;
        // Active, but with no ticket to fish on: the entry dialog is the way forward.
        QTest::newRow("active without a ticket")
            << QByteArray(R"({"result":true,"rstatus":"active"})") << false << false << false
            << Step::ShowEntryDialog;
        QTest::newRow("refused while fishing")
            << refused << true << true << false << Step::StopFishing;
        QTest::newRow("refused, no dialog")
            << refused << false << false << false << Step::ShowEntryDialog;
        QTest::newRow("refused, dialog up") << refused << false << true << false << Step::Nothing;
        // An answer with no "result" counts as a refusal, not as a yes.
        QTest::newRow("refused without result while fishing")
            << QByteArray(R"({"message":"no"})") << true << false << false << Step::StopFishing;
        QTest::newRow("free with empty times while fishing")
            << QByteArray(R"({"result":true,"rstatus":"free","rstart":"","rend":""})") << true
            << false << false << Step::StopFishing;
        // The next three rows send the same unchanged answer. An open dialog or a pending purchase
        // is enough to leave things alone; with neither, the dialog has to be shown.
        QTest::newRow("nothing new, dialog up") << free << false << true << false << Step::Nothing;
        QTest::newRow("nothing new, purchase under way")
            << free << false << false << true << Step::Nothing;
        QTest::newRow("nothing new, nothing shown")
            << free << false << false << false << Step::ShowEntryDialog;
        // A changed status shows the dialog anew even though one is up and a purchase is pending,
        // since what it was opened for no longer holds.
        QTest::newRow("rod taken meanwhile, dialog up")
            << busy << false << true << true << Step::ShowEntryDialog;
        // The word matches and rend alone moves from 200 to 250, which is already a change.
        QTest::newRow("same word, other time")
            << QByteArray(R"({"result":true,"rstatus":"free","rstart":100,"rend":250})") << false
            << true << false << Step::ShowEntryDialog;
    }
    void status()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, fishing);
        QFETCH(bool, dialogUp);
        QFETCH(bool, pending);
        QFETCH(Step, step);
        // The braces fill the situation by position: fishing, dialog up, purchase pending, current
        // ticket. The ticket is "new" while fishing and empty otherwise, which the rows with a
        // guid rely on.
        QCOMPARE(PurchaseFlow::afterStatus(
                     QJsonDocument::fromJson(answer).object(), json(ROD),
                     {fishing, dialogUp, pending, fishing ? QStringLiteral("new") : QString()}),
                 step);
    }

    // A refusal is readable whatever else is missing. A yes needs a non-empty text in rstatus, a
    // guid that is a text if present, and times that are numbers, numeric texts or blank.
    void readableStatus_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("readable");
        QTest::newRow("free") << QByteArray(
                                     R"({"result":true,"rstatus":"free","rstart":0,"rend":0})")
                              << true;
        QTest::newRow("active with a ticket")
            << QByteArray(R"({"result":true,"rstatus":"active","guid":"ab","rend":"1767628800"})")
            << true;
        // The number 1 does not spoil the answer, while 2 in a later row does.
        QTest::newRow("times null")
            << QByteArray(R"({"result":1,"rstatus":"free","rstart":null})") << true;
        QTest::newRow("refused") << QByteArray(R"({"result":false,"message":"no"})") << true;
        QTest::newRow("refused with 0") << QByteArray(R"({"result":0})") << true;
        QTest::newRow("no rstatus") << QByteArray(R"({"result":true,"rend":200})") << false;
        QTest::newRow("rstatus a number") << QByteArray(R"({"result":true,"rstatus":5})") << false;
        QTest::newRow("rstatus null") << QByteArray(R"({"result":true,"rstatus":null})") << false;
        QTest::newRow("rstatus empty") << QByteArray(R"({"result":true,"rstatus":""})") << false;
        QTest::newRow("rstatus an object")
            << QByteArray(R"({"result":true,"rstatus":{"word":"free"}})") << false;
        QTest::newRow("guid a number")
            << QByteArray(R"({"result":true,"rstatus":"active","guid":123})") << false;
        // A text is accepted as a time when it holds a number, as "1767628800" does above; "soon"
        // does not.
        QTest::newRow("rend not a time")
            << QByteArray(R"({"result":true,"rstatus":"busy","rend":"soon"})") << false;
        QTest::newRow("rstart an array")
            << QByteArray(R"({"result":true,"rstatus":"busy","rstart":[1]})") << false;
        // A loosely typed service: "" for no time, and its ways of saying no.
        QTest::newRow("times empty texts")
            << QByteArray(R"({"result":true,"rstatus":"free","rstart":"","rend":""})") << true;
        QTest::newRow("refused with a text 0") << QByteArray(R"({"result":"0"})") << true;
        QTest::newRow("refused with null") << QByteArray(R"({"result":null})") << true;
        QTest::newRow("refused without result")
            << QByteArray(R"({"message":"no such rod"})") << true;
        QTest::newRow("no result, a status") << QByteArray(R"({"rstatus":"free"})") << true;
        QTest::newRow("result a text false")
            << QByteArray(R"({"result":"false","rstatus":"free"})") << true;
        // Unparsable text also becomes an empty object in readableStatus(), so this check alone
        // cannot tell a broken body from a bare refusal.
        QTest::newRow("empty object") << QByteArray("{}") << true;
        // Yes, maybe; the client does not guess.
        QTest::newRow("result a text 1")
            << QByteArray(R"({"result":"1","rstatus":"free"})") << false;
        QTest::newRow("result 2") << QByteArray(R"({"result":2,"rstatus":"free"})") << false;
        QTest::newRow("result an object")
            << QByteArray(R"({"result":{"ok":1},"rstatus":"free"})") << false;
        QTest::newRow("rend spaces, no number")
            << QByteArray(R"({"result":true,"rstatus":"busy","rend":"  "})") << true;
    }
    void readableStatus()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, readable);
        QCOMPARE(PurchaseFlow::isReadableStatus(QJsonDocument::fromJson(answer).object()),
                 readable);
    }

    // The three status fields are replaced as a set: rstart 100 disappears because the answer has
    // none, rather than surviving beside the new rend 900. The guid stays "old", and "result" is
    // not copied into the rod.
    void statusFieldsReplaceTheRods()
    {
        const QJsonObject rod = PurchaseFlow::withStatus(
            json(ROD), json(R"({"result":true,"rstatus":"busy","rend":900,"guid":"other"})"));
        QCOMPARE(rod, json(R"({"rod_id":3,"guid":"old","rstatus":"busy","rend":900})"));
    }

    // "" is no time, as null is: it replaces a time, and the same word with no
    // time in either form is nothing new.
    void anEmptyTimeIsNoTime()
    {
        const QJsonObject rod = PurchaseFlow::withStatus(
            json(ROD), json(R"({"result":true,"rstatus":"free","rstart":"","rend":null})"));
        // Both forms end up as null with the key kept, unlike a field the answer leaves out, which
        // is removed.
        QCOMPARE(rod,
                 json(R"({"rod_id":3,"guid":"old","rstatus":"free","rstart":null,"rend":null})"));
        QVERIFY(!PurchaseFlow::changesStatus(
            rod, json(R"({"result":true,"rstatus":"free","rstart":null,"rend":""})")));
        // Here real times, 100 and 200, give way to none, so the unchanged word "free" does not
        // hide the change.
        QVERIFY(PurchaseFlow::changesStatus(
            json(ROD), json(R"({"result":true,"rstatus":"free","rstart":"","rend":""})")));
    }

    // The same successful body leads to different steps depending on the reserve and prolong
    // flags, which come from the request and not from the answer.
    void purchase_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("prolong");
        QTest::addColumn<Buy>("step");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<bool>("keep");

        const QByteArray bought = R"({"result":true,"guid":"t1","balance":70})";
        QTest::newRow("bought") << bought << 0 << 0 << Buy::BeginFishing << "t1" << true;
        // A reservation starts no fishing, so the guid in the body is not handed on as a ticket.
        QTest::newRow("reserved") << bought << 1 << 0 << Buy::RefreshStatistics << "" << true;
        QTest::newRow("prolonged") << bought << 0 << 1 << Buy::RefreshStatistics << "" << false;
        // The purchase went through but brought nothing to fish on, so the status is asked for;
        // the place is kept all the same.
        QTest::newRow("bought without a ticket") << QByteArray(R"({"result":true,"balance":70})")
                                                 << 0 << 0 << Buy::AskStatus << "" << true;
        // A body that cannot be read leaves the outcome open. Asking for the status settles it,
        // where reporting a refusal might deny a purchase that was made.
        QTest::newRow("unreadable")
            << QByteArray("<html>") << 0 << 0 << Buy::AskStatus << "" << false;
        QTest::newRow("no answer at all")
            << QByteArray() << 0 << 1 << Buy::AskStatus << "" << false;
        QTest::newRow("refused") << QByteArray(R"({"result":false,"message":"no"})") << 1 << 0
                                 << Buy::ShowRefusal << "" << false;
    }
    void purchase()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, reserve);
        QFETCH(int, prolong);
        QFETCH(Buy, step);
        QFETCH(QString, ticket);
        QFETCH(bool, keep);
        const PurchaseFlow::Purchase p =
            PurchaseFlow::afterPurchase(QString::fromUtf8(answer), reserve, prolong);
        QCOMPARE(p.step, step);
        QCOMPARE(p.ticket, ticket);
        QCOMPARE(p.keepAsPlace, keep);
    }

    // The text shown is chosen in order: a usable message, then error_code, then the general
    // refusal text.
    void refusalMessage_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << json(R"({"result":false,"message":"мало"})") << "мало";
        QTest::newRow("code") << json(R"({"result":false,"error_code":"LOW"})") << "LOW";
        // Fetched by key rather than spelled out, so the rows do not depend on the wording.
        const QString refused = LangObj::get(QStringLiteral("and_refused"));
        QTest::newRow("nothing") << json(R"({"result":false})") << refused;
        QTest::newRow("empty message, no code")
            << json(R"({"result":false,"message":"","error_code":null})") << refused;
        QTest::newRow("message not a text")
            << json(R"({"result":false,"message":["x"]})") << refused;
        // One character over the limit: the message is passed over whole, not cut, and the code
        // "LOW" takes its place.
        QTest::newRow("message too long for a message")
            << QJsonObject{{"result", false},
                           {"message",
                            QString(ServiceAnswer::SHORT_TEXT_MAX + 1, QLatin1Char('x'))},
                           {"error_code", "LOW"}}
            << "LOW";
        QTest::newRow("coin icon")
            << QJsonObject{{"result", false},
                           {"message", QStringLiteral("нужно 30 ") + ServiceAnswer::coinIcon()}}
            << QStringLiteral("нужно 30 ") + AppConfig::FISHING_CURRENCY;
    }
    void refusalMessage()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, message);
        // Goes through UTF-8 text and back, so the Cyrillic rows also cover the decoding of the
        // body.
        const QString body = QString::fromUtf8(QJsonDocument(answer).toJson());
        QCOMPARE(PurchaseFlow::afterPurchase(body, 0, 0).message, message);
    }
};

QTEST_MAIN(tst_purchaseflow)
#include "tst_purchaseflow.moc"
