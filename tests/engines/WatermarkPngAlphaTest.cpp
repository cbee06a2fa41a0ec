// PNG watermarks with transparency read a row at a time (grey or RGB with alpha,
// 8 and 16 bits, a transparent grey, RGB colour or palette entries): each kind is
// written twice with the same pixels, as a plain PNG, which is split into colour
// and alpha without the decoder, and interlaced, which the decoder reads. Both are
// drawn on a page: the samples and soft masks must be alike, and so the drawn
// pages. Damaged files are left to the decoder, which refuses them.

#include "OutputProtectionTestSupport.h"

#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/Watermark.h"
#include "support/PictureFiles.h"
#include "support/RenderedPages.h"

#include <QtEndian>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <optional>
#include <vector>

using namespace finishing_test;

namespace {

// A picture as a PNG stores it: its samples at their depth, pixel after pixel.
struct PngPicture {
    int width = 0;
    int height = 0;
    int colourType = 6;
    int depth = 8;
    std::vector<int> samples;
    QByteArray palette;              // RGB triples
    std::optional<QByteArray> trns;  // the tRNS chunk's data

    int perPixel() const { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }
    int sample(int x, int y, int k) const { return samples[size_t((y * width + x) * perPixel() + k)]; }
};

// The pixels (x from x0 in steps of dx) of row y, packed at the picture's depth.
QByteArray packedRow(const PngPicture& p, int y, int x0, int dx)
{
    QByteArray row;
    int bits = 0, filled = 0;
    for (int x = x0; x < p.width; x += dx)
        for (int k = 0; k < p.perPixel(); ++k) {
            const int v = p.sample(x, y, k);
            if (p.depth == 16) {
                row.append(char(v >> 8)).append(char(v & 0xFF));
            } else if (p.depth == 8) {
                row.append(char(v));
            } else {
                bits = (bits << p.depth) | v;
                filled += p.depth;
                if (filled == 8) {
                    row.append(char(bits));
                    bits = filled = 0;
                }
            }
        }
    if (filled > 0)
        row.append(char(bits << (8 - filled)));
    return row;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Row y filtered with filter type y % 5, so that every type is undone.
QByteArray filtered(const QByteArray& row, const QByteArray& above, int type, int bpp)
{
    QByteArray out(1, char(type));
    for (qsizetype i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? uchar(row[i - bpp]) : 0, b = uchar(above[i]), c = i >= bpp ? uchar(above[i - bpp]) : 0;
        const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
        out.append(char(uchar(row[i]) - predicted));
    }
    return out;
}

// The rows of the image data, each led by its filter type.
QByteArray filteredRows(const PngPicture& p, bool interlaced)
{
    const int bpp = std::max(1, p.perPixel() * p.depth / 8);
    QByteArray rows;
    if (interlaced) {
        static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : passes) {
            if (pass[0] >= p.width)
                continue;
            for (int y = pass[1]; y < p.height; y += pass[3])
                rows += '\0' + packedRow(p, y, pass[0], pass[2]);
        }
    } else {
        QByteArray above;
        for (int y = 0; y < p.height; ++y) {
            const QByteArray row = packedRow(p, y, 0, 1);
            if (above.isEmpty())
                above = QByteArray(row.size(), '\0');
            rows += filtered(row, above, y % 5, bpp);
            above = row;
        }
    }
    return rows;
}

// The PNG file of p's header and these rows.
QByteArray pngOf(const PngPicture& p, bool interlaced, const QByteArray& rows)
{
    QByteArray header = bigEndian32(quint32(p.width)) + bigEndian32(quint32(p.height));
    header.append(char(p.depth)).append(char(p.colourType)).append('\0').append('\0').append(char(interlaced ? 1 : 0));
    QByteArray resolution = bigEndian32(2835) + bigEndian32(2835);  // 72 dpi
    resolution.append('\1');
    const QByteArray data = qCompress(rows).mid(4);  // a zlib stream after Qt's length
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("pHYs", resolution);
    if (!p.palette.isEmpty())
        png += pngChunk("PLTE", p.palette);
    if (p.trns)
        png += pngChunk("tRNS", *p.trns);
    const qsizetype half = data.size() / 2;  // in two IDAT chunks, as writers split it
    return png + pngChunk("IDAT", data.left(half)) + pngChunk("IDAT", data.mid(half)) + pngChunk("IEND", {});
}

QByteArray encodePng(const PngPicture& p, bool interlaced)
{
    return pngOf(p, interlaced, filteredRows(p, interlaced));
}

QByteArray keys(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v >> 8)).append(char(v & 0xFF));
    return out;
}

// A picture of the kind with some of everything: opaque, clear and half
// transparent parts, colours and greys.
PngPicture picture(int width, int height, int colourType, int depth, bool greyOnly = false, bool opaque = false)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.depth = depth;
    const int top = (1 << depth) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = p.perPixel();
            for (int k = 0; k < n; ++k) {
                int v = int((quint64(x * 37 + y * 11 + k * 101) * 2654435u) % quint64(top + 1));
                if (greyOnly && (colourType == 2 || colourType == 6) && k > 0 && k < 3)
                    v = p.samples[p.samples.size() - size_t(k)];
                if ((colourType == 4 || colourType == 6) && k == n - 1)
                    v = opaque || (x + y) % 3 == 0 ? top : (x + y) % 3 == 1 ? 0 : int(qint64(top) * (y + 1) / (height + 1));
                p.samples.push_back(v);
            }
        }
    return p;
}

PngPicture withTransparentColour(PngPicture p)
{
    // The colour of pixel (1, 0) is the transparent one; it is met on other pixels too.
    if (p.colourType == 0) {
        p.trns = keys({p.sample(1, 0, 0)});
    } else {
        p.trns = keys({p.sample(1, 0, 0), p.sample(1, 0, 1), p.sample(1, 0, 2)});
        for (int y = 1; y < p.height; y += 2)
            for (int k = 0; k < 3; ++k)
                p.samples[size_t((y * p.width + (y % p.width)) * 3 + k)] = p.sample(1, 0, k);
    }
    return p;
}

PngPicture palettePicture(int width, int height, int depth, bool grey = false)
{
    PngPicture p = picture(width, height, 3, depth);
    const int entries = std::min(1 << depth, 6);
    for (int i = 0; i < entries; ++i) {
        const int v = (i * 53) % 256;
        p.palette.append(char(v)).append(char(grey ? v : 255 - v)).append(char(grey ? v : (i * 97) % 256));
    }
    for (int& index : p.samples)
        index %= entries;
    QByteArray alphas;
    for (int i = 0; i < entries - 1; ++i)  // the last entry keeps its default: opaque
        alphas.append(char(i * 60));
    p.trns = alphas;
    return p;
}

struct AlphaCase {
    const char* name;
    PngPicture png;
    bool grey = false;          // drawn in DeviceGray
    bool softMask = true;       // some pixel is not opaque
    bool decoderAgrees = true;  // Qt decodes the interlaced copy right
};

void PrintTo(const AlphaCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<AlphaCase> alphaCases()
{
    return {
        {"Rgba8", picture(41, 23, 6, 8)},
        {"Rgba16", picture(19, 13, 6, 16)},
        {"GreyAlpha8", picture(17, 9, 4, 8), true},
        {"GreyAlpha16", picture(17, 9, 4, 16), true},
        {"OnePixelWide", picture(1, 21, 6, 8)},
        {"OnePixelHigh", picture(29, 1, 6, 8)},
        {"WidthNotAMultipleOfEight", picture(13, 7, 6, 8)},
        {"RgbaAllGrey", picture(15, 8, 6, 8, true), true},
        {"RgbaOpaque", picture(15, 8, 6, 8, false, true), false, false},
        {"Grey1TransparentValue", withTransparentColour(picture(13, 9, 0, 1)), true},
        {"Grey2TransparentValue", withTransparentColour(picture(13, 9, 0, 2)), true},
        {"Grey4TransparentValue", withTransparentColour(picture(7, 9, 0, 4)), true},
        {"Grey8TransparentValue", withTransparentColour(picture(13, 9, 0, 8)), true},
        {"Grey16TransparentValue", withTransparentColour(picture(13, 9, 0, 16)), true},
        {"Rgb8TransparentColour", withTransparentColour(picture(13, 9, 2, 8))},
        // Qt 6.4 misreads 16-bit RGB with a transparent colour: compared with the samples only.
        {"Rgb16TransparentColour", withTransparentColour(picture(13, 9, 2, 16)), false, true, false},
        {"Palette1TransparentEntries", palettePicture(11, 5, 1)},
        {"Palette2TransparentEntries", palettePicture(11, 5, 2)},
        {"Palette4TransparentEntries", palettePicture(11, 5, 4)},
        {"Palette8TransparentEntries", palettePicture(11, 5, 8)},
        {"GreyPaletteTransparentEntries", palettePicture(11, 5, 8, true), true},
    };
}

// 8-bit samples from the picture's own: 16 bits rounded, fewer bits scaled up.
int to8(int v, int depth)
{
    return depth == 16 ? (v * 255 + 32767) / 65535 : v * (255 / ((1 << depth) - 1));
}

// The colour (1 or 3 bytes a pixel) and alpha the picture draws.
std::pair<QByteArray, QByteArray> expectedSamples(const PngPicture& p, bool grey)
{
    QByteArray colour, alpha;
    const auto key = [&](int k) { return (uchar(p.trns->at(2 * k)) << 8) | uchar(p.trns->at(2 * k + 1)); };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int rgb[3] = {0, 0, 0};
            int a = 255;
            switch (p.colourType) {
            case 3: {
                const int index = p.sample(x, y, 0);
                for (int k = 0; k < 3; ++k)
                    rgb[k] = uchar(p.palette[3 * index + k]);
                a = index < p.trns->size() ? uchar(p.trns->at(index)) : 255;
                break;
            }
            case 0:
            case 4:
                rgb[0] = rgb[1] = rgb[2] = to8(p.sample(x, y, 0), p.depth);
                if (p.colourType == 4)
                    a = to8(p.sample(x, y, 1), p.depth);
                else if (p.sample(x, y, 0) == key(0))
                    a = 0;
                break;
            default:
                for (int k = 0; k < 3; ++k)
                    rgb[k] = to8(p.sample(x, y, k), p.depth);
                if (p.colourType == 6)
                    a = to8(p.sample(x, y, 3), p.depth);
                else if (p.sample(x, y, 0) == key(0) && p.sample(x, y, 1) == key(1) && p.sample(x, y, 2) == key(2))
                    a = 0;
            }
            for (int k = 0; k < (grey ? 1 : 3); ++k)
                colour.append(char(rgb[k]));
            alpha.append(char(a));
        }
    return {colour, alpha};
}

QByteArray decoded(QPDFObjectHandle stream)
{
    auto data = stream.getStreamData(qpdf_dl_generalized);
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

struct Drawn {
    std::string colorSpace;
    QByteArray colour;
    QByteArray alpha;  // empty without a soft mask
};

Drawn drawnImage(const QString& pdf)
{
    auto doc = openPdf(pdf);
    QPDFObjectHandle page = QPDFPageDocumentHelper(*doc).getAllPages().at(0).getObjectHandle();
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/FwWm0");
    Drawn drawn;
    drawn.colorSpace = image.getDict().getKey("/ColorSpace").unparse();
    drawn.colour = decoded(image);
    QPDFObjectHandle mask = image.getDict().getKey("/SMask");
    if (mask.isStream())
        drawn.alpha = decoded(mask);
    return drawn;
}

// The colour of pixels the alpha shows (some decoders keep none under full transparency).
QByteArray shownColour(const QByteArray& colour, const QByteArray& alpha, int perPixel)
{
    QByteArray shown = colour;
    for (qsizetype i = 0; i < alpha.size() && (i + 1) * perPixel <= shown.size(); ++i)
        if (alpha[i] == '\0')
            for (int k = 0; k < perPixel; ++k)
                shown[i * perPixel + k] = '\0';
    return shown;
}

class WatermarkPngAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(WatermarkPngAlpha, IsSplitRowByRowAndDrawnAsTheDecodedPicture)
{
    const AlphaCase& c = GetParam();
    QTemporaryDir dir;
    const QString plain = picture_files::writeFile(dir.filePath(QStringLiteral("mark.png")), encodePng(c.png, false));
    const QString interlaced = picture_files::writeFile(dir.filePath(QStringLiteral("interlaced.png")), encodePng(c.png, true));
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_FALSE(interlaced.isEmpty());

    const WatermarkImage split = WatermarkImage::fromFile(plain);
    EXPECT_TRUE(split.splitsPngAlpha());
    EXPECT_FALSE(split.embedsPngData());
    EXPECT_EQ(split.hasSoftMask(), c.softMask);
    EXPECT_EQ(split.pixelWidth(), c.png.width);
    EXPECT_EQ(split.pixelHeight(), c.png.height);
    EXPECT_NEAR(split.sizeInPoints().width(), c.png.width, 0.05);
    EXPECT_NEAR(split.sizeInPoints().height(), c.png.height, 0.05);
    const WatermarkImage decodedPicture = WatermarkImage::fromFile(interlaced);
    EXPECT_FALSE(decodedPicture.splitsPngAlpha());

    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 1);
    const QString fromSplit = finishWithWatermarkAt30x40(input, dir.filePath(QStringLiteral("split.pdf")), plain);
    const QString fromDecoder = finishWithWatermarkAt30x40(input, dir.filePath(QStringLiteral("decoded.pdf")), interlaced);
    EXPECT_EQ(qpdfCheck(fromSplit), 0);
    const Drawn s = drawnImage(fromSplit);
    EXPECT_EQ(s.colorSpace, c.grey ? "/DeviceGray" : "/DeviceRGB");
    const auto [colour, alpha] = expectedSamples(c.png, c.grey);
    EXPECT_EQ(s.colour, colour);
    EXPECT_EQ(s.alpha, c.softMask ? alpha : QByteArray());
    if (!c.decoderAgrees)
        return;
    const Drawn d = drawnImage(fromDecoder);
    EXPECT_EQ(s.colorSpace, d.colorSpace);
    EXPECT_EQ(s.alpha, d.alpha);
    const int perPixel = c.grey ? 1 : 3;
    EXPECT_EQ(shownColour(s.colour, s.alpha, perPixel), shownColour(d.colour, d.alpha, perPixel));

    if (!pageReadersInstalled())
        GTEST_SKIP() << "pdftoppm or mutool is missing";
    const GreyPicture plainPage = drawPage(input, 1, PageReader::Poppler, 72);
    for (const PageReader reader : {PageReader::Poppler, PageReader::Mupdf}) {
        SCOPED_TRACE(reader == PageReader::Poppler ? "poppler" : "mupdf");
        const GreyPicture a = drawPage(fromSplit, 1, reader, 72);
        const GreyPicture b = drawPage(fromDecoder, 1, reader, 72);
        ASSERT_FALSE(a.isNull());
        EXPECT_LE(differingShare(a, b, 1), 0.0);
    }
    if (c.png.width * c.png.height >= 100) {  // large enough to be seen at 72 dpi
        EXPECT_GT(differingShare(drawPage(fromSplit, 1, PageReader::Poppler, 72), plainPage, 8), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WatermarkPngAlpha, ::testing::ValuesIn(alphaCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A damaged PNG with transparency is never split: the decoder reads it and refuses
// it with its own words, or draws what it makes of it.
TEST(WatermarkPngAlphaDamaged, IsLeftToTheDecoder)
{
    QTemporaryDir dir;
    const PngPicture good = picture(60, 40, 6, 8);
    const QByteArray bytes = encodePng(good, false);
    const qsizetype idat = bytes.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    const qint64 length = qFromBigEndian<quint32>(bytes.constData() + idat - 4);

    // The first IDAT chunk's data replaced, its CRC made right.
    const auto withIdatData = [&](const QByteArray& data) {
        return bytes.left(idat - 4) + pngChunk("IDAT", data) + bytes.mid(idat + 4 + length + 4);
    };
    const QByteArray firstData = bytes.mid(idat + 4, length);
    QByteArray flipped = bytes;
    flipped[idat + 4 + length / 2] = char(flipped[idat + 4 + length / 2] ^ 0x5A);
    QByteArray flippedData = firstData;
    flippedData[length / 2] = char(flippedData[length / 2] ^ 0x5A);
    QByteArray unknownFilter = filteredRows(good, false);
    unknownFilter[5 * (1 + 4 * good.width)] = char(9);  // the sixth row's filter type
    PngPicture shorter = good;
    shorter.height = good.height - 1;

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a byte changed, the checksum wrong", flipped},
        {"a byte changed, the checksum made right", withIdatData(flippedData)},
        {"its data cut short", withIdatData(firstData.left(length / 2))},
        {"the file cut in half", bytes.left(bytes.size() / 2)},
        {"the file without its end chunk", bytes.left(bytes.size() - 12)},
        {"more rows than the header says", pngOf(shorter, false, filteredRows(good, false))},
        {"fewer rows than the header says", pngOf(good, false, filteredRows(shorter, false))},
        {"a row of an unknown filter type", pngOf(good, false, unknownFilter)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = picture_files::writeFile(dir.filePath(QStringLiteral("damaged.png")), c.bytes);
        ASSERT_FALSE(path.isEmpty());
        try {
            EXPECT_FALSE(WatermarkImage::fromFile(path).splitsPngAlpha());
        } catch (const EOleException& error) {
            EXPECT_TRUE(error.message().startsWith(picture_files::damagedStart(path))) << error.message().toStdString();
        }
    }
}

}  // namespace
