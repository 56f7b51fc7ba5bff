#include "PondImages.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace {

quint32 crc32(const QByteArray& data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

// Pixel colour as RGBA for a square picture of the given size.
template <typename Paint> QByteArray png(int size, Paint paint)
{
    QByteArray raw;
    raw.reserve((size * 4 + 1) * size);
    for (int y = 0; y < size; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < size; ++x) {
            const quint32 rgba = paint(x, y);
            raw.append(char(rgba >> 24)).append(char(rgba >> 16));
            raw.append(char(rgba >> 8)).append(char(rgba));
        }
    }
    QByteArray header = be32(quint32(size)) + be32(quint32(size));
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // qCompress puts a 4-byte length before the zlib stream PNG wants.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

double distance(int x, int y, double cx, double cy)
{
    return std::hypot(x + 0.5 - cx, y + 0.5 - cy);
}

} // namespace

QByteArray PondImages::coin()
{
    return png(24, [](int x, int y) -> quint32 {
        const double d = distance(x, y, 12, 12);
        if (d > 11)
            return 0;
        if (d > 9.5)
            return 0xb8860bff;
        return d < 5 ? 0xffe066ff : 0xf5c400ff;
    });
}

QByteArray PondImages::avatar(int number)
{
    static const quint32 colours[] = {0x3d7ab8ff, 0x4f9d5aff, 0xc0683aff, 0x7a59a8ff};
    if (number < 1 || number > 4)
        return {};
    const quint32 background = colours[number - 1];
    return png(64, [background](int x, int y) -> quint32 {
        // A head and shoulders in white on the account's colour.
        if (distance(x, y, 32, 24) < 12)
            return 0xf2f2f2ff;
        if (y > 40 && distance(x, y, 32, 64) < 24)
            return 0xf2f2f2ff;
        return background;
    });
}
