// A PNG's image data, checked and joined for embedding as it is.

#include "engines/pdf/PngImageData.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

quint32 bigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The CRC-32 of PNG chunks (ISO 3309), table-driven.
quint32 crc32Of(const uchar* data, size_t length)
{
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

// Counts the inflated rows and checks that each starts with a known filter type,
// keeping none of them.
class RowCheck : public Pipeline {
public:
    RowCheck(qint64 rowBytes, qint64 rows)
        : Pipeline("png rows", nullptr)
        , rowBytes_(rowBytes + 1)
        , rows_(rows)
    {}
    void write(const unsigned char* data, size_t length) override
    {
        for (size_t i = 0; i < length && sound_;) {
            const qint64 offset = seen_ % rowBytes_;
            if (offset == 0 && data[i] > 4)
                sound_ = false;
            const qint64 step = std::min<qint64>(qint64(length - i), rowBytes_ - offset);
            seen_ += step;
            i += size_t(step);
        }
        if (seen_ > rowBytes_ * rows_)
            sound_ = false;
    }
    void finish() override {}
    bool complete() const { return sound_ && seen_ == rowBytes_ * rows_; }

private:
    qint64 rowBytes_;
    qint64 rows_;
    qint64 seen_ = 0;
    bool sound_ = true;
};

bool allowedDepth(int colourType, int bits)
{
    switch (colourType) {
    case 0: return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    case 2: return bits == 8 || bits == 16;
    case 3: return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    default: return false;  // grey or RGB with alpha: decoded, the alpha kept as a soft mask
    }
}

}  // namespace

std::optional<PngImageData> pngImageDataAsStored(const QByteArray& bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 8 || std::memcmp(p, signature, 8) != 0)
        return std::nullopt;

    PngImageData image;
    int colourType = -1;
    std::vector<std::pair<qint64, qint64>> idat;  // offset and length of each IDAT's data
    bool idatEnded = false;
    bool ended = false;
    for (qint64 at = 8; !ended;) {
        if (at + 12 > size)
            return std::nullopt;  // cut short before IEND
        const qint64 length = bigEndian32(p + at);
        if (length > 0x7FFFFFFF || at + 12 + length > size)
            return std::nullopt;
        const char* type = reinterpret_cast<const char*>(p + at + 4);
        const uchar* data = p + at + 8;
        if (crc32Of(p + at + 4, size_t(length) + 4) != bigEndian32(data + length))
            return std::nullopt;
        const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (at == 8) {
            if (!is("IHDR") || length != 13)
                return std::nullopt;
            image.width = int(bigEndian32(data));
            image.height = int(bigEndian32(data + 4));
            image.bitsPerComponent = data[8];
            colourType = data[9];
            if (image.width <= 0 || image.height <= 0 || !allowedDepth(colourType, image.bitsPerComponent) || data[10] != 0
                || data[11] != 0 || data[12] != 0)  // deflate, adaptive filtering, not interlaced
                return std::nullopt;
            image.colours = colourType == 2 ? 3 : 1;
        } else if (is("IDAT")) {
            if (idatEnded)
                return std::nullopt;
            idat.emplace_back(at + 8, length);
        } else {
            if (!idat.empty())
                idatEnded = true;
            if (is("IEND")) {
                ended = true;
            } else if (is("PLTE")) {
                if (length == 0 || length % 3 != 0 || length > 768 || colourType == 0 || !idat.empty())
                    return std::nullopt;
                image.palette = QByteArray(reinterpret_cast<const char*>(data), length);
            } else if (is("tRNS") || is("eXIf") || !(type[0] & 0x20)) {
                return std::nullopt;  // transparency, an orientation, or a critical chunk not read here
            }
        }
        at += 12 + length;
    }
    if (idat.empty() || (colourType == 3 && (image.palette.isEmpty() || image.palette.size() > 3 << image.bitsPerComponent)))
        return std::nullopt;
    if (colourType != 3)
        image.palette.clear();  // a suggestion for viewers without true colour
    else                        // indices past the palette's end draw black, as the decoder draws them
        image.palette.append(QByteArray(3 * (1 << image.bitsPerComponent) - image.palette.size(), '\0'));

    qint64 total = 0;
    for (const auto& [offset, length] : idat)
        total += length;
    image.data = std::make_shared<Buffer>(size_t(total));
    uchar* to = image.data->getBuffer();
    for (const auto& [offset, length] : idat) {
        std::memcpy(to, p + offset, size_t(length));
        to += length;
    }

    const qint64 rowBytes = (qint64(image.width) * image.colours * image.bitsPerComponent + 7) / 8;
    RowCheck rows(rowBytes, image.height);
    try {
        Pl_Flate inflate("png data", &rows, Pl_Flate::a_inflate);
        inflate.write(image.data->getBuffer(), image.data->getSize());
        inflate.finish();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!rows.complete())
        return std::nullopt;
    return image;
}
