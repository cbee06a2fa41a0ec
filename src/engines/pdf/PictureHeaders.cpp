/*
 * Walks the raw bytes of PNG and JPEG pictures without decoding them. Both formats are chains of
 * blocks that state their own length, so each function keeps an offset, checks it against the size
 * of the data and jumps from block to block. Data that is cut off or malformed ends the walk
 * early: the resolution is then absent, the JPEG header keeps what was found so far, and the end
 * check answers false. Nothing is shared between calls.
 */
#include "engines/pdf/PictureHeaders.h"

#include <cstring>

namespace {

constexpr double metresPerInch = 0.0254;

quint32 bigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}

}  // namespace

std::optional<QSizeF> pngResolution(const QByteArray& bytes)
{
    // Unsigned bytes matter here: a plain char may be signed, and a byte of 0x80 or more would
    // then spoil the shifts and comparisons.
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 8;  // after the signature
    while (at + 8 <= size) {
        const quint32 length = bigEndian32(p + at);
        const char* type = bytes.constData() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;  // pHYs must come before the image data
        // The nine bytes are two 32-bit densities and the unit. Stored densities of 2835 by 2835
        // with unit 1 come back as they are, about 72 dots per inch.
        if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && at + 8 + 9 <= size) {
            const uchar* data = p + at + 8;
            if (data[8] != 1)  // unit 1 = metre; 0 = aspect ratio only
                return std::nullopt;
            return QSizeF(bigEndian32(data), bigEndian32(data + 4));
        }
        if (length > quint32(size))
            break;
        // Twelve bytes surround the data: length, type and checksum, four each. An IHDR of 13
        // bytes at offset 8 puts the next chunk at 33.
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

JpegHeader readJpegHeader(const QByteArray& bytes)
{
    JpegHeader header;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return header;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (p[at] != 0xFF) {
            ++at;  // tolerate stray bytes between segments
            continue;
        }
        const int marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)  // end of image, start of scan
            break;
        const int length = bigEndian16(p + at + 2);
        // The length counts its own two bytes but not the marker, so less than 2 is malformed.
        // With length 16, the data is 14 bytes and the next marker is 18 bytes on.
        if (length < 2 || at + 2 + length > size)
            break;
        const uchar* data = p + at + 4;
        const int dataLength = length - 2;
        // C4, C8 and CC lie in the range of the frame markers but do not start a frame. Only the
        // first frame counts.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (dataLength >= 6 && !header.frameFound) {
                header.frameFound = true;
                header.frameType = marker;
                header.precision = data[0];
                header.height = bigEndian16(data + 1);
                header.width = bigEndian16(data + 3);
                header.components = data[5];
            }
        } else if (marker == 0xE0 && dataLength >= 12 && std::memcmp(data, "JFIF\0", 5) == 0) {
            const int unit = data[7];
            const double x = bigEndian16(data + 8);
            const double y = bigEndian16(data + 10);
            // A zero density says nothing usable. Unit 1 is per inch (300 becomes about 11811 per
            // metre), unit 2 per centimetre (118 becomes 11800); unit 0 gives only a ratio, so the
            // resolution stays unset.
            if (x > 0 && y > 0) {
                if (unit == 1)
                    header.dotsPerMetre = QSizeF(x / metresPerInch, y / metresPerInch);
                else if (unit == 2)
                    header.dotsPerMetre = QSizeF(x * 100, y * 100);
            }
        } else if (marker == 0xEE && dataLength >= 5 && std::memcmp(data, "Adobe", 5) == 0) {
            header.adobe = true;
        }
        at += 2 + length;
    }
    return header;
}

bool jpegReachesItsEnd(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 2 <= size) {
        if (p[at] != 0xFF) {
            ++at;  // stray bytes between segments
            continue;
        }
        const int marker = p[at + 1];
        if (marker == 0xD9)
            return true;
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2;  // fill byte, or a marker without a length
            continue;
        }
        if (at + 4 > size)
            return false;
        at += 2 + bigEndian16(p + at + 2);
        if (at > size)
            return false;
        // Only a scan header is followed by coded data without a length, which has to be searched
        // byte by byte. The outer loop then takes the marker found, so further tables and scans
        // are followed too.
        if (marker != 0xDA)
            continue;
        // The scan's coded data: it ends at the first marker other than a stuffed
        // zero (FF 00) or a restart marker (FF D0 to FF D7).
        while (at + 1 < size) {
            // FF FF is stepped over one byte at a time, so that the last FF is still paired with
            // the marker code after it.
            if (p[at] == 0xFF && p[at + 1] != 0x00 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7) && p[at + 1] != 0xFF)
                break;
            ++at;
        }
    }
    return false;
}
