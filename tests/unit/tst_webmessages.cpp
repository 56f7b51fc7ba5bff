/*
 * Feeds bytes to a WebMessages reader in chosen pieces and checks which JSON objects come out
 * after each one. A message is one JSON object on a line of its own, and the reader keeps an
 * unfinished line until the piece with its line break arrives. Encoding is checked by reading its
 * result back, and a line beyond MAX_LINE must end the reading for good.
 */
#include "platform/web/WebMessages.h"

#include <QJsonDocument>
#include <QtTest>

// The client and its browser program read each other's lines as they arrive
// through a pipe: in pieces of any size, a message split anywhere.
class tst_webmessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pieces_data();
    void pieces();
    void textsKeepTheirLineBreaks();
    void anOverlongLineStopsTheReading();
};

void tst_webmessages::pieces_data()
{
    QTest::addColumn<QByteArrayList>("arriving");
    QTest::addColumn<QStringList>("taken"); // after each piece, compact JSON joined by " "

    QTest::newRow("one message") << QByteArrayList{"{\"on\":\"loaded\"}\n"}
                                 << QStringList{R"({"on":"loaded"})"};
    QTest::newRow("two in one piece")
        << QByteArrayList{"{\"on\":\"location\",\"url\":\"a\"}\n{\"on\":\"loaded\"}\n"}
        << QStringList{R"({"on":"location","url":"a"} {"on":"loaded"})"};
    // The closing brace in the second piece is not enough; the message is released only by the
    // line break in the third.
    QTest::newRow("split inside a text")
        << QByteArrayList{"{\"on\":\"location\",\"ur", "l\":\"http://x/\"}", "\n"}
        << QStringList{"", "", R"({"on":"location","url":"http://x/"})"};
    // The bytes D0 AF together form one letter, so text decoded piece by piece would be damaged.
    QTest::newRow("split inside a UTF-8 character")
        << QByteArrayList{"{\"text\":\"\xd0", "\xaf\"}\n"}
        << QStringList{"", QString::fromUtf8(R"({"text":"Я"})")};
    QTest::newRow("a line that is not JSON is skipped, the next taken")
        << QByteArrayList{"[12345:ERROR:gpu] oops\n{\"on\":\"loaded\"}\n"}
        << QStringList{R"({"on":"loaded"})"};
    QTest::newRow("an array is not a message")
        << QByteArrayList{"[\"on\",\"loaded\"]\n"} << QStringList{""};
    QTest::newRow("an unfinished line waits")
        << QByteArrayList{"{\"on\":\"loaded\"}"} << QStringList{""};
}

void tst_webmessages::pieces()
{
    QFETCH(QByteArrayList, arriving);
    QFETCH(QStringList, taken);
    // One reader serves the whole row, since the tail of one piece has to be joined to the next.
    WebMessages reader;
    for (qsizetype i = 0; i < arriving.size(); ++i) {
        QStringList got;
        for (const QJsonObject& m : reader.take(arriving.at(i)))
            got << QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
        // Compared after every piece, so a message that comes too early fails as surely as one
        // that is lost. No message joins to an empty string.
        QCOMPARE(got.join(QLatin1Char(' ')), taken.at(i));
    }
    QVERIFY(!reader.overflowed());
}

void tst_webmessages::textsKeepTheirLineBreaks()
{
    const QJsonObject sent{{QStringLiteral("do"), QStringLiteral("html")},
                           {QStringLiteral("html"), QStringLiteral("<p>\none\r\ntwo</p>\n")}};
    const QByteArray line = WebMessages::encode(sent);
    // The breaks inside the text must travel escaped; a raw one would end the message early.
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.endsWith('\n'));
    WebMessages reader;
    const QList<QJsonObject> got = reader.take(line);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first(), sent);
}

void tst_webmessages::anOverlongLineStopsTheReading()
{
    WebMessages reader;
    // The first message is taken normally, and the second line is left open for the pieces below
    // to lengthen.
    QVERIFY(reader.take("{\"on\":\"loaded\"}\n{\"text\":\"").size() == 1);
    const QByteArray piece(1024 * 1024, 'x');
    // The loop also runs when sent equals MAX_LINE, so the pieces alone add up to more than the
    // limit.
    for (qsizetype sent = 0; sent <= WebMessages::MAX_LINE; sent += piece.size())
        QVERIFY(reader.take(piece).isEmpty());
    QVERIFY(reader.overflowed());
    // Whatever comes after is not taken for a message.
    QVERIFY(reader.take("\"}\n{\"on\":\"loaded\"}\n").isEmpty());
}

QTEST_APPLESS_MAIN(tst_webmessages)
#include "tst_webmessages.moc"
