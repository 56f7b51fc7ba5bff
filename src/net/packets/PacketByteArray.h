#pragma once

#include <QByteArray>
#include <QString>

// One command packet of the rod-control connection: 18 single-byte fields, no
// length and no checksum. Byte order does not matter, as no field is wider than
// a byte.
//
//   DEV_POS     the device number (the rod number, its low 8 bits)
//   TICKET_POS  16 bytes of the fishing period's ticket, two hex digits a byte
//   CMD_POS     the command code
class PacketByteArray
{
public:
    static constexpr int DEV_POS = 0;
    static constexpr int TICKET_POS = 1;
    static constexpr int TICKET_SIZE = 16;
    static constexpr int CMD_POS = 17;
    static constexpr int PACKET_SIZE = 18;

    // Lays out a whole packet; fields the arguments leave unset stay 0.
    void packCommandProtocol(unsigned devId, const QString& ticket, int cmd);
    void writeDevId(unsigned devId);
    // A pair of characters that is not hexadecimal gives 0, and so do the bytes
    // beyond a short ticket; a ticket longer than 32 characters is cut there.
    void writeTicket(const QString& ticket);
    void writeCmd(int cmd);

    void clear() { _bytes.clear(); }
    const QByteArray& bytes() const { return _bytes; }

private:
    // Grows the buffer to a full packet, zero-filled, before a field is written.
    void ensureSize();

    QByteArray _bytes;
};
