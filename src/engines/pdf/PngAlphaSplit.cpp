// A PNG with transparency split into colour and alpha, a row at a time.

#include "engines/pdf/PngAlphaSplit.h"

#include "engines/pdf/PngChunks.h"

#include <QByteArray>

#include <qpdf/Buffer.hh>

#include <zlib.h>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The zlib level of the colour and alpha streams, and the way of the alpha's.
// Measured on the samples of a 1190 x 1684 RGBA logo (6 MB of colour, 2 MB of
// alpha), on a quiet machine: colour at level 1 11 ms for 54 KB (level 4 about
// twice the time for 29 KB, level 6 2.5 times for 29 KB); alpha at level 1 4 ms
// for 32 KB, as runs only (Z_RLE) 4 ms for 21 KB, at level 6 11 ms for 22 KB.
constexpr int compressionLevel = 1;

// The image data is inflated this much at a time (whole rows, at least one).
constexpr size_t inflateBlockBytes = 64 * 1024;

// zlib's state (0.5 MB for the two compressions) straight from the system and
// back to it: the picture is read on a thread of its own while the job reads its
// pages, and what that thread frees the allocator keeps apart from the job's memory
// (a split of 200 picture pages with a 1190 x 1684 logo: 0.4 MB less at its peak).
void useMappedMemory(z_stream& z)
{
#if defined(Q_OS_UNIX)
    constexpr size_t header = alignof(std::max_align_t);  // keeps the mapped size
    z.zalloc = [](voidpf, uInt items, uInt size) -> voidpf {
        const size_t bytes = header + size_t(items) * size;
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return Z_NULL;
        *static_cast<size_t*>(mapped) = bytes;
        return static_cast<char*>(mapped) + header;
    };
    z.zfree = [](voidpf, voidpf address) {
        char* mapped = static_cast<char*>(address) - header;
        ::munmap(mapped, *reinterpret_cast<size_t*>(mapped));
    };
#else
    (void)z;
#endif
}

// zlib compression of data written a piece at a time.
class Deflater {
public:
    explicit Deflater(int strategy = Z_DEFAULT_STRATEGY)
    {
        useMappedMemory(z_);
        if (deflateInit2(&z_, compressionLevel, Z_DEFLATED, MAX_WBITS, 8, strategy) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void write(const uchar* data, size_t length) { run(data, length, Z_NO_FLUSH); }

    std::shared_ptr<Buffer> finish()
    {
        run(nullptr, 0, Z_FINISH);
        auto buffer = std::make_shared<Buffer>(used_);
        if (used_ > 0)
            std::memcpy(buffer->getBuffer(), out_.data(), used_);
        out_ = {};
        return buffer;
    }

private:
    void run(const uchar* data, size_t length, int flush)
    {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = uInt(length);
        for (;;) {
            if (used_ == out_.size())
                out_.resize(std::max<size_t>(out_.size() * 2, 64 * 1024));
            z_.next_out = out_.data() + used_;
            z_.avail_out = uInt(out_.size() - used_);
            const int result = deflate(&z_, flush);
            used_ = out_.size() - z_.avail_out;
            if (result == Z_STREAM_END || result == Z_STREAM_ERROR)
                return;  // finished; an error cannot happen with a sound stream
            if (flush == Z_NO_FLUSH && z_.avail_in == 0 && z_.avail_out > 0)
                return;
        }
    }

    z_stream z_{};
    std::vector<uchar> out_;
    size_t used_ = 0;
};

// The image data, inflated from the IDAT chunks as it is asked for.
class RowInflater {
public:
    RowInflater(const QByteArray& bytes, const PngChunks& png)
        : bytes_(bytes)
        , png_(png)
    {
        useMappedMemory(z_);
        if (inflateInit(&z_) != Z_OK)
            throw std::bad_alloc();
    }
    ~RowInflater() { inflateEnd(&z_); }
    RowInflater(const RowInflater&) = delete;
    RowInflater& operator=(const RowInflater&) = delete;

    // One step of inflating; false when the data is not sound.
    bool inflateStep()
    {
        const int result = inflate(&z_, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        else if (result != Z_OK)
            return false;
        return true;
    }

    // Gives the inflater the next IDAT chunk; false when there is none.
    bool nextChunk()
    {
        if (next_ == png_.idat.size())
            return false;
        const auto& [offset, size] = png_.idat[next_++];
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes_.constData() + offset));
        z_.avail_in = uInt(size);
        return true;
    }

    // Fills `to` with the next `length` bytes; false when the data ends first or is
    // not sound.
    bool read(uchar* to, size_t length)
    {
        z_.next_out = to;
        z_.avail_out = uInt(length);
        while (z_.avail_out > 0) {
            if (ended_)
                return false;
            if (z_.avail_in == 0) {
                if (!nextChunk())
                    return false;
                continue;
            }
            if (!inflateStep())
                return false;
        }
        return true;
    }

    // After the last row: whether the data ends there, nothing left over.
    bool endsHere()
    {
        uchar extra = 0;
        while (!ended_) {
            if (z_.avail_in == 0) {
                if (!nextChunk())
                    return false;
                continue;
            }
            z_.next_out = &extra;
            z_.avail_out = 1;
            const bool sound = inflateStep();
            if (z_.avail_out == 0 || !sound)
                return false;  // more rows than the header says, or damaged
        }
        if (z_.avail_in > 0)
            return false;
        for (size_t i = next_; i < png_.idat.size(); ++i)
            if (png_.idat[i].second > 0)
                return false;
        return true;
    }

private:
    const QByteArray& bytes_;
    const PngChunks& png_;
    z_stream z_{};
    size_t next_ = 0;  // the next IDAT to feed
    bool ended_ = false;
};

// Undoes the row's PNG filter (its first byte) against the row above; false for
// an unknown filter type.
bool unfilter(uchar* row, const uchar* above, size_t length, size_t bpp)
{
    uchar* d = row + 1;
    const uchar* up = above + 1;
    switch (row[0]) {
    case 0: return true;
    case 1:
        for (size_t i = bpp; i < length; ++i)
            d[i] = uchar(d[i] + d[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            d[i] = uchar(d[i] + up[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp && i < length; ++i)
            d[i] = uchar(d[i] + up[i] / 2);
        for (size_t i = bpp; i < length; ++i)
            d[i] = uchar(d[i] + (d[i - bpp] + up[i]) / 2);
        return true;
    case 4:
        for (size_t i = 0; i < bpp && i < length; ++i)
            d[i] = uchar(d[i] + up[i]);
        for (size_t i = bpp; i < length; ++i) {
            const int a = d[i - bpp], b = up[i], c = up[i - bpp];
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            d[i] = uchar(d[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        return true;
    default: return false;
    }
}

// A 16-bit sample rounded to the nearest 8-bit one, as the picture reader rounds it.
inline uchar to8(const uchar* sample)
{
    const unsigned x = (unsigned(sample[0]) << 8) | sample[1];
    return uchar((x * 255 + 32767) / 65535);
}

struct Split {
    bool allGrey = true;
    bool translucent = false;
    std::shared_ptr<Buffer> colour;
    std::shared_ptr<Buffer> alpha;
};

// The picture's rows as 8-bit colour (grey when `grey`) and alpha; false when the
// data is not sound.
bool splitRows(const QByteArray& bytes, const PngChunks& png, bool grey, Split& out)
{
    const size_t width = size_t(png.width);
    const size_t length = size_t(png.rowBytes());
    const int depth = png.bitDepth;
    const size_t bpp = std::max<size_t>(1, size_t(png.samplesPerPixel() * depth / 8));
    const size_t step = depth == 16 ? 2 : 1;  // bytes a sample (8 and 16 bits)

    // The transparent colour of grey and RGB pictures, at the picture's depth.
    const QByteArray& trns = png.transparency ? *png.transparency : QByteArray();
    const auto key = [&](int i) {
        return 2 * i + 1 < trns.size() ? int((uchar(trns[2 * i]) << 8) | uchar(trns[2 * i + 1])) : -1;
    };
    const int keyGrey = png.colourType == 0 ? key(0) : -1;
    const int keyRed = png.colourType == 2 ? key(0) : -1, keyGreen = key(1), keyBlue = key(2);
    const int entries = int(png.palette.size() / 3);
    const auto* palette = reinterpret_cast<const uchar*>(png.palette.constData());
    const auto* paletteAlpha = reinterpret_cast<const uchar*>(trns.constData());
    const int paletteAlphas = png.colourType == 3 ? int(trns.size()) : 0;

    // Inflated many rows at a time: zlib keeps its window with fewer copies, and
    // takes its fast way for all but the end of each block. (Inflating, splitting
    // and compressing on threads of their own was slower on a loaded machine: 55 to
    // 73 ms against 45 to 62 ms for the 1190 x 1684 RGBA logo, while the job reads
    // its pages.)
    const size_t stride = length + 1;
    const size_t blockRows = std::max<size_t>(1, inflateBlockBytes / stride);
    std::vector<uchar> block;
    std::vector<uchar> above(stride, 0);  // the last row of the block before
    std::vector<uchar> colour(width * (grey ? 1 : 3)), alpha(width);
    Deflater colourOut;
    Deflater alphaOut(Z_RLE);  // alpha is mostly long runs of one value
    RowInflater rows(bytes, png);
    bool allGrey = true;
    bool translucent = false;
    // One RGB pixel (8 or 16 bits a sample) into the colour row at x.
    const auto putColour = [&](const uchar* pixel, uchar* row, size_t x) {
        const uchar r = step == 2 ? to8(pixel) : pixel[0];
        const uchar g = step == 2 ? to8(pixel + 2) : pixel[1];
        const uchar b = step == 2 ? to8(pixel + 4) : pixel[2];
        allGrey = allGrey && r == g && g == b;
        if (grey) {
            row[x] = r;
        } else {
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
    };
    for (int y = 0; y < png.height; ++y) {
        const size_t inBlock = size_t(y) % blockRows;
        if (inBlock == 0) {
            if (y > 0)
                std::memcpy(above.data(), block.data() + block.size() - stride, stride);
            block.resize(std::min(blockRows, size_t(png.height - y)) * stride);
            if (!rows.read(block.data(), block.size()))
                return false;
        }
        uchar* current = block.data() + inBlock * stride;
        if (!unfilter(current, inBlock == 0 ? above.data() : current - stride, length, bpp))
            return false;
        const uchar* s = current + 1;
        uchar* c = colour.data();
        uchar* a = alpha.data();
        switch (png.colourType) {
        case 6:                        // RGBA
            if (step == 1 && !grey) {  // the usual kind, in a loop of its own without branches
                unsigned differ = 0;
                for (size_t x = 0; x < width; ++x, s += 4, c += 3) {
                    c[0] = s[0];
                    c[1] = s[1];
                    c[2] = s[2];
                    a[x] = s[3];
                    differ |= unsigned(s[0] ^ s[1]) | unsigned(s[1] ^ s[2]);
                }
                allGrey = allGrey && differ == 0;
                break;
            }
            for (size_t x = 0; x < width; ++x, s += 4 * step) {
                a[x] = step == 2 ? to8(s + 6) : s[3];
                putColour(s, c, x);
            }
            break;
        case 4:  // grey + alpha
            for (size_t x = 0; x < width; ++x, s += 2 * step) {
                c[x] = step == 2 ? to8(s) : s[0];
                a[x] = step == 2 ? to8(s + step) : s[1];
            }
            break;
        case 2:  // RGB with a transparent colour
            for (size_t x = 0; x < width; ++x, s += 3 * step) {
                const bool transparent = step == 2 ? (((s[0] << 8) | s[1]) == keyRed && ((s[2] << 8) | s[3]) == keyGreen
                                                      && ((s[4] << 8) | s[5]) == keyBlue)
                                                   : (s[0] == keyRed && s[1] == keyGreen && s[2] == keyBlue);
                a[x] = transparent ? 0 : 255;
                putColour(s, c, x);
            }
            break;
        case 0:  // grey with a transparent value
            if (depth == 16) {
                for (size_t x = 0; x < width; ++x, s += 2) {
                    c[x] = to8(s);
                    a[x] = ((s[0] << 8) | s[1]) == keyGrey ? 0 : 255;
                }
            } else {
                const int mask = (1 << depth) - 1;
                const int scale = 255 / mask;
                for (size_t x = 0; x < width; ++x) {
                    const size_t bit = x * size_t(depth);
                    const int v = (s[bit / 8] >> (8 - depth - int(bit % 8))) & mask;
                    c[x] = uchar(v * scale);
                    a[x] = v == keyGrey ? 0 : 255;
                }
            }
            break;
        case 3: {  // palette with transparent entries
            const int mask = (1 << depth) - 1;
            for (size_t x = 0; x < width; ++x) {
                const size_t bit = x * size_t(depth);
                const int index = (s[bit / 8] >> (8 - depth - int(bit % 8))) & mask;
                if (index >= entries)
                    return false;  // left to the decoder, which says how it draws it
                const uchar* rgb = palette + 3 * index;
                a[x] = index < paletteAlphas ? paletteAlpha[index] : 255;
                allGrey = allGrey && rgb[0] == rgb[1] && rgb[1] == rgb[2];
                if (grey) {
                    c[x] = rgb[0];
                } else {
                    c[3 * x] = rgb[0];
                    c[3 * x + 1] = rgb[1];
                    c[3 * x + 2] = rgb[2];
                }
            }
            break;
        }
        default: return false;
        }
        if (!translucent)
            translucent = std::any_of(alpha.begin(), alpha.end(), [](uchar v) { return v != 255; });
        colourOut.write(colour.data(), colour.size());
        alphaOut.write(alpha.data(), alpha.size());
    }
    if (!rows.endsHere())
        return false;
    out.allGrey = allGrey;
    out.translucent = translucent;
    out.colour = colourOut.finish();
    if (translucent)
        out.alpha = alphaOut.finish();
    return true;
}

}  // namespace

bool pngSplitsIntoColourAndAlpha(const PngChunks& png)
{
    if (png.interlaced || png.orientation || png.unknownCritical)
        return false;
    // A transparent colour past the picture's depth is read differently by decoders.
    const auto keysFit = [&png](qsizetype count) {
        const QByteArray& t = *png.transparency;
        if (t.size() != 2 * count)
            return false;
        for (qsizetype i = 0; i < count; ++i)
            if (((uchar(t[2 * i]) << 8) | uchar(t[2 * i + 1])) >= 1 << png.bitDepth)
                return false;
        return true;
    };
    switch (png.colourType) {
    case 4:
    case 6: return !png.transparency;  // tRNS is not allowed with an alpha channel
    case 0: return png.transparency && keysFit(1);
    case 2: return png.transparency && keysFit(3);
    case 3:
        return png.transparency && !png.palette.isEmpty() && png.palette.size() <= 3 << png.bitDepth
               && png.transparency->size() <= png.palette.size() / 3;
    default: return false;
    }
}

std::optional<PngSplitPicture> splitPngColourAndAlpha(const QByteArray& bytes, const PngChunks& png)
{
    if (!pngSplitsIntoColourAndAlpha(png))
        return std::nullopt;
    const bool grey = png.colourType == 0 || png.colourType == 4;
    Split split;
    if (!splitRows(bytes, png, grey, split))
        return std::nullopt;
    if (!grey && split.allGrey) {  // kept as grey, as the decoded picture is: read again
        if (!splitRows(bytes, png, true, split))
            return std::nullopt;
    }
    PngSplitPicture picture;
    picture.grey = grey || split.allGrey;
    picture.colour = std::move(split.colour);
    picture.alpha = std::move(split.alpha);
    return picture;
}
