/*
 * Draws small square pictures pixel by pixel and packs them as PNG bytes. A painting function
 * gives each pixel as RGBA; png() asks it row by row, compresses the rows and wraps them in
 * checksummed chunks. The coin is plain rings around a centre, drawn afresh on each call. An
 * avatar is a table row of colours and a hat kind, painted as layered shapes on a unit square,
 * averaged over samples and then kept for later calls.
 */
#include "PondImages.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace {

// The checksum PNG wants after each chunk. The table holds the remainder for each possible byte,
// so the loop below takes one lookup per byte instead of eight shifts. It is built on the first
// call and shared afterwards.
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

// PNG stores its numbers high byte first whatever the host's order: 24 becomes 00 00 00 18.
QByteArray be32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    // The checksum covers the type and the data, while the length counts the data alone. An empty
    // chunk thus has length 0 but still a checksum over its four type letters.
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

// Pixel colour as RGBA for a square picture of the given size.
template <typename Paint> QByteArray png(int size, Paint paint)
{
    QByteArray raw;
    // Each row is one filter byte and four bytes per pixel: 97 bytes a row and 2328 in all for a
    // size of 24.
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
    // Eight bits per channel, colour with alpha, then the standard compression, filter and no
    // interlacing. This must agree with the four bytes per pixel written above.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // qCompress puts a 4-byte length before the zlib stream PNG wants.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

double distance(int x, int y, double cx, double cy)
{
    // Measured from the pixel's middle, hence the 0.5, so that a centre of 12 in a 24-pixel
    // picture leaves both halves alike.
    return std::hypot(x + 0.5 - cx, y + 0.5 - cy);
}

} // namespace

QByteArray PondImages::coin()
{
    return png(24, [](int x, int y) -> quint32 {
        const double d = distance(x, y, 12, 12);
        // Zero has zero alpha, so the corners are transparent: pixel (0, 0) lies about 16.3 from
        // the centre. The rim runs from 9.5 to 11.
        if (d > 11)
            return 0;
        if (d > 9.5)
            return 0xb8860bff;
        return d < 5 ? 0xffe066ff : 0xf5c400ff;
    });
}

namespace {

struct Rgb
{
    double r, g, b;
};

Rgb rgb(quint32 hex)
{
    return {double((hex >> 16) & 0xff), double((hex >> 8) & 0xff), double(hex & 0xff)};
}

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

bool inEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

// One demo account's look: a dusk sky behind a fisher in a jacket and a hat.
struct Portrait
{
    quint32 skyTop, skyFoot, sun, jacket, collar, skin, headwear, trim;
    int hat; // 0 hair, 1 bucket hat, 2 cap and beard, 3 beanie
};

// Avatar n is row n - 1, so the order here decides which number shows which face.
const Portrait PORTRAITS[] = {
    {0x2f6f8f, 0x173a52, 0xf4b25e, 0xe08a2e, 0xf3efe4, 0xf1c7a1, 0x5b7a3a, 0x3e5727, 1},
    {0x3f7d5a, 0x1c3d2c, 0xf0d27a, 0x2a4a73, 0xd9e5ea, 0xe0b089, 0xb5532e, 0x6b4a2e, 2},
    {0xd9884a, 0x7a3b2a, 0xffe0a0, 0x2f8f8a, 0xf3efe4, 0xc98e62, 0x24476b, 0xf4b25e, 3},
    {0x6a5a9a, 0x2e2450, 0xf4b25e, 0x7c8a94, 0xf3efe4, 0xf3d2b5, 0x4a3222, 0x4a3222, 0},
};

// The colour at a point of the unit square, drawn back to front.
Rgb paint(const Portrait& p, double x, double y)
{
    Rgb c = mix(rgb(p.skyTop), rgb(p.skyFoot), y);
    if (std::hypot(x - 0.83, y - 0.19) < 0.085)
        c = mix(c, rgb(p.sun), 0.75);
    // Shoulders and the shirt's collar.
    if (inEllipse(x, y, 0.5, 1.1, 0.44, 0.38)) {
        c = rgb(p.jacket);
        // A V that narrows downwards: half-width 0.054 at y = 0.80, and a point at 0.86.
        if (y < 0.86 && std::abs(x - 0.5) < (0.86 - y) * 0.9)
            c = rgb(p.collar);
    }
    const Rgb skin = rgb(p.skin);
    // The neck, a little darker than the face. The face is painted later and covers its upper end.
    if (std::abs(x - 0.5) < 0.065 && y > 0.55 && y < 0.74)
        c = mix(skin, rgb(0x000000), 0.12);
    const bool hairBack = p.hat == 0 && inEllipse(x, y, 0.5, 0.4, 0.19, 0.19) && y < 0.5;
    if (hairBack)
        c = rgb(p.headwear);
    if (inEllipse(x, y, 0.5, 0.46, 0.16, 0.19))
        c = skin;
    if (p.hat == 2 && inEllipse(x, y, 0.5, 0.56, 0.15, 0.11) && y > 0.53)
        c = rgb(p.trim); // beard
    // Eyes and a smile.
    if (std::hypot(x - 0.44, y - 0.45) < 0.018 || std::hypot(x - 0.56, y - 0.45) < 0.018)
        c = rgb(0x1d2b3a);
    const double smile = std::hypot(x - 0.5, y - 0.5);
    // The lower arc of a thin ring; the bearded portrait goes without it.
    if (p.hat != 2 && smile > 0.06 && smile < 0.078 && y > 0.535)
        c = mix(skin, rgb(0x7a3b2a), 0.7);
    switch (p.hat) {
    case 0:
        if (inEllipse(x, y, 0.5, 0.33, 0.17, 0.09) && y < 0.36)
            c = rgb(p.headwear);
        break;
    case 1:
        if (inEllipse(x, y, 0.5, 0.3, 0.17, 0.13) && y < 0.32)
            c = y > 0.27 ? rgb(p.trim) : rgb(p.headwear);
        if (inEllipse(x, y, 0.5, 0.32, 0.29, 0.05))
            c = rgb(p.headwear);
        break;
    case 2:
        if (inEllipse(x, y, 0.5, 0.33, 0.17, 0.13) && y < 0.34)
            c = rgb(p.headwear);
        if (inEllipse(x, y, 0.63, 0.335, 0.15, 0.035) && y > 0.32)
            c = mix(rgb(p.headwear), rgb(0x000000), 0.25);
        break;
    case 3:
        if (inEllipse(x, y, 0.5, 0.33, 0.175, 0.17) && y < 0.35)
            c = y > 0.3 ? rgb(p.trim) : rgb(p.headwear);
        if (std::hypot(x - 0.5, y - 0.15) < 0.045)
            c = rgb(p.trim);
        break;
    }
    return c;
}

} // namespace

QByteArray PondImages::avatar(int number)
{
    if (number < 1 || number > 4)
        return {};
    // An empty entry means not drawn yet; a finished picture is never empty.
    static QByteArray drawn[4];
    QByteArray& picture = drawn[number - 1];
    if (!picture.isEmpty())
        return picture;
    const Portrait& portrait = PORTRAITS[number - 1];
    constexpr int SIZE = 128;
    constexpr int SAMPLES = 4;
    picture = png(SIZE, [&portrait](int x, int y) -> quint32 {
        // Each pixel is the mean of a few samples, so edges come out smooth.
        double r = 0, g = 0, b = 0;
        for (int sy = 0; sy < SAMPLES; ++sy) {
            for (int sx = 0; sx < SAMPLES; ++sx) {
                // Sample points sit at 0.125, 0.375, 0.625 and 0.875 of the pixel each way, then
                // are scaled to the unit square that paint() works in.
                const Rgb c = paint(portrait, (x + (sx + 0.5) / SAMPLES) / SIZE,
                                    (y + (sy + 0.5) / SAMPLES) / SIZE);
                r += c.r;
                g += c.g;
                b += c.b;
            }
        }
        const double n = SAMPLES * SAMPLES;
        // The mean of 16 values within 0..255 stays in that range, so each fits its byte. Alpha is
        // full throughout.
        return quint32(std::lround(r / n)) << 24 | quint32(std::lround(g / n)) << 16 |
               quint32(std::lround(b / n)) << 8 | 0xffu;
    });
    return picture;
}
