/*
 * Fills the fixed-size command packet field by field; the writers grow the buffer first, so they
 * work in any order and after clear().
 */
#include "net/packets/PacketByteArray.h"

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

void PacketByteArray::ensureSize()
{
    // Existing bytes are kept, so fields written earlier survive.
    if (_bytes.size() < PACKET_SIZE)
        _bytes.append(PACKET_SIZE - _bytes.size(), '\0');
}

void PacketByteArray::packCommandProtocol(unsigned devId, const QString& ticket, int cmd)
{
    writeDevId(devId);
    writeTicket(ticket);
    writeCmd(cmd);
}

void PacketByteArray::writeDevId(unsigned devId)
{
    ensureSize();
    // Only the low byte fits: 260 becomes 4.
    _bytes[DEV_POS] = char(devId & 0xFFu);
}

void PacketByteArray::writeTicket(const QString& ticket)
{
    ensureSize();
    for (int i = 0; i < TICKET_SIZE; ++i) {
        const int at = 2 * i;
        int value = 0;
        // Needs both characters of the pair: "1fA" gives 31 for the first byte and 0 for the
        // second.
        if (at + 1 < ticket.size()) {
            const int high = hexDigit(ticket.at(at));
            const int low = hexDigit(ticket.at(at + 1));
            if (high >= 0 && low >= 0)
                value = high * 16 + low;
        }
        _bytes[TICKET_POS + i] = char(value);
    }
}

void PacketByteArray::writeCmd(int cmd)
{
    ensureSize();
    _bytes[CMD_POS] = char(cmd & 0xFF);
}
