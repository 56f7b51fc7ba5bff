/*
 * Packs a device number, a ticket text and a command code into a PacketByteArray and compares the
 * bytes with hexadecimal text. layout_data() supplies the rows and layout() runs once for each, so
 * a new case needs just a new row. A row spells its expectation as one device byte, sixteen ticket
 * bytes and one command byte, in that order.
 */
#include "config/AppConfig.h"
#include "net/packets/PacketByteArray.h"

#include <QtTest>

namespace {

// A packet written out as hexadecimal text, field by field.
QByteArray hex(const char* dev, const char* ticket, const char* cmd)
{
    // Starts from a QByteArray because two plain char pointers cannot be added.
    return QByteArray(dev) + ticket + cmd;
}

} // namespace

// The rod-control server reads packets byte by byte at fixed offsets: a wrong
// byte moves the wrong rod, or is refused as a wrong ticket.
class tst_packet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
};

void tst_packet::layout_data()
{
    // The values of a row must follow this order and these types, hence 4u and not 4 for the
    // device.
    QTest::addColumn<uint>("devId");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("expected"); // hex

    const QString ticket = QStringLiteral("0123456789abcdef0f1e2d3c4b5a6978");
    QTest::newRow("device 4, full ticket, MOVE_N")
        << 4u << ticket << AppConfig::MOVE_N << hex("04", "0123456789abcdef0f1e2d3c4b5a6978", "01");
    QTest::newRow("capital pair A0")
        << 4u << QStringLiteral("A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0") << AppConfig::STATUS
        << hex("04", "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0", "00");
    QTest::newRow("small pair a0")
        << 4u << QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0") << AppConfig::STATUS
        << hex("04", "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0", "00");
    // The bad pair keeps its place as 00, so the fifteen pairs after it and the command byte do
    // not shift.
    QTest::newRow("pair zz gives 0")
        << 4u << QStringLiteral("zz112233445566778899aabbccddeeff") << AppConfig::MOVE_S
        << hex("04", "00112233445566778899aabbccddeeff", "05");
    // A pair counts as a whole: 1z gives 00, not 01 or 10.
    QTest::newRow("half-hex pair gives 0")
        << 4u << QStringLiteral("1z112233445566778899aabbccddeeFF") << AppConfig::MOVE_S
        << hex("04", "00112233445566778899aabbccddeeff", "05");
    // U+0663 is an Arabic-Indic three, a digit to Unicode but not a hexadecimal one, so the pair
    // gives 00 and not 33.
    QTest::newRow("non-Latin digits give 0")
        << 4u << QString::fromUtf8("\u0663\u0663112233445566778899aabbccddeeff") << AppConfig::PULL
        << hex("04", "00112233445566778899aabbccddeeff", "09");
    // 260 is 0x104, and the one device byte keeps the low 0x04.
    QTest::newRow("rod 260 gives device 4") << 260u << ticket << AppConfig::MOVE_N
                                            << hex("04", "0123456789abcdef0f1e2d3c4b5a6978", "01");
    QTest::newRow("rod 255") << 255u << ticket << AppConfig::RELEASE
                             << hex("ff", "0123456789abcdef0f1e2d3c4b5a6978", "0a");
    QTest::newRow("short ticket padded with zeros")
        << 7u << QStringLiteral("abcd") << AppConfig::MOVE_NW
        << hex("07", "abcd0000000000000000000000000000", "08");
    // ab is packed, and the c left without a partner gives 00, not 0c or c0.
    QTest::newRow("odd-length ticket: the lone digit gives 0")
        << 7u << QStringLiteral("abc") << AppConfig::MOVE_NW
        << hex("07", "ab000000000000000000000000000000", "08");
    QTest::newRow("empty ticket") << 1u << QString() << AppConfig::STATUS
                                  << hex("01", "00000000000000000000000000000000", "00");
    // 40 digits would make 20 bytes; the last four are dropped and the command byte stays 03.
    QTest::newRow("long ticket cut at 16 bytes")
        << 4u << ticket + QStringLiteral("ffeeddcc") << AppConfig::MOVE_E
        << hex("04", "0123456789abcdef0f1e2d3c4b5a6978", "03");
}

void tst_packet::layout()
{
    QFETCH(uint, devId);
    QFETCH(QString, ticket);
    QFETCH(int, cmd);
    QFETCH(QByteArray, expected);

    PacketByteArray packet;
    // Laid over an earlier packet: nothing of it may show through.
    packet.packCommandProtocol(0xFFu, QStringLiteral("ffffffffffffffffffffffffffffffff"), 0xFF);
    packet.packCommandProtocol(devId, ticket, cmd);

    QCOMPARE(packet.bytes().size(), PacketByteArray::PACKET_SIZE);
    QCOMPARE(packet.bytes().toHex(), expected.toLower());
    // Ties CMD_POS to the layout: the command must be found through the constant too.
    QCOMPARE(quint8(packet.bytes().at(PacketByteArray::CMD_POS)), quint8(cmd));
}

// Packing needs no event loop, so no application object is made.
QTEST_APPLESS_MAIN(tst_packet)
#include "tst_packet.moc"
