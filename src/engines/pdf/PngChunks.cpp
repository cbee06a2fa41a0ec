// The chunks of a PNG file, checked and noted.

#include "engines/pdf/PngChunks.h"

#include <array>
#include <cstring>

namespace {

// Each byte is widened before its shift: a plain uchar becomes an int, and a byte of 0x80 or more
// shifted by 24 would not fit one. The caller makes sure that four bytes can be read.
quint32 bigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The CRC-32 of PNG chunks (ISO 3309), table-driven.
quint32 crc32Of(const uchar* data, size_t length)
{
    // Built once, on the first call. Entry n is what eight shifts of the byte n leave, so the loop
    // below takes a whole byte at a step.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool allowedDepth(int colourType, int bits)
{
    switch (colourType) {
    case 0: return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    case 3: return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    case 2:
    case 4:
    case 6: return bits == 8 || bits == 16;
    default: return false;
    }
}

}  // namespace

int PngChunks::samplesPerPixel() const
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

qint64 PngChunks::rowBytes() const
{
    // Widened before multiplying, as a large width times samples and depth overflows an int.
    // Adding 7 rounds up to whole bytes: 5 grey pixels of 1 bit give (5 + 7) / 8 = 1, and 9 give
    // 2.
    return (qint64(width) * samplesPerPixel() * bitDepth + 7) / 8;
}

bool isPng(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

std::optional<PngChunks> readPngChunks(const QByteArray& bytes)
{
    if (!isPng(bytes))
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();

    PngChunks png;
    bool idatEnded = false;
    for (qint64 at = 8;;) {
        // 12 bytes are the least a chunk takes: length, type and CRC of 4 each. Only past this
        // test may the length and type be read.
        if (at + 12 > size)
            return std::nullopt;  // cut short before IEND
        const qint64 length = bigEndian32(p + at);
        if (length > 0x7FFFFFFF || at + 12 + length > size)
            return std::nullopt;
        const char* type = reinterpret_cast<const char*>(p + at + 4);
        const uchar* data = p + at + 8;
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the 4 bytes more.
        if (crc32Of(p + at + 4, size_t(length) + 4) != bigEndian32(data + length))
            return std::nullopt;
        const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (at == 8) {
            if (!is("IHDR") || length != 13)
                return std::nullopt;
            // A size above 0x7FFFFFFF turns negative here and is refused below with zero.
            png.width = int(bigEndian32(data));
            png.height = int(bigEndian32(data + 4));
            png.bitDepth = data[8];
            png.colourType = data[9];
            if (png.width <= 0 || png.height <= 0 || !allowedDepth(png.colourType, png.bitDepth) || data[10] != 0 || data[11] != 0
                || data[12] > 1)  // deflate, adaptive filtering, none or Adam7
                return std::nullopt;
            png.interlaced = data[12] == 1;
        } else if (is("IDAT")) {
            if (idatEnded)
                return std::nullopt;
            // Only the place is noted, so the offsets hold just for these same bytes.
            png.idat.emplace_back(at + 8, length);
        } else {
            if (!png.idat.empty())
                idatEnded = true;
            if (is("IEND"))
                break;
            if (is("PLTE")) {
                if (length == 0 || length % 3 != 0 || length > 768 || png.colourType == 0 || png.colourType == 4
                    || !png.idat.empty())
                    return std::nullopt;
                png.palette = QByteArray(reinterpret_cast<const char*>(data), length);
            } else if (is("tRNS")) {
                if (png.transparency || !png.idat.empty())
                    return std::nullopt;
                png.transparency = QByteArray(reinterpret_cast<const char*>(data), length);
            } else if (is("eXIf")) {
                png.orientation = true;
            } else if (!(type[0] & 0x20)) {
                // Bit 0x20 is clear in a capital first letter, which marks a chunk as critical. A
                // second IHDR ends up here too.
                png.unknownCritical = true;
            }
        }
        at += 12 + length;
    }
    if (png.idat.empty())
        return std::nullopt;
    return png;
}
