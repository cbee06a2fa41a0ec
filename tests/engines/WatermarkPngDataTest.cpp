// PNG watermarks embedded with their own data: grey, RGB and palette pictures
// without transparency go in undecoded, with the PNG predictors; pictures with
// alpha, a transparent colour or interlacing are decoded. Each kind is drawn on a
// page and the page compared with the same pixels embedded from a BMP, which is
// always decoded.

#include "OutputProtectionTestSupport.h"

#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/Watermark.h"
#include "support/RenderedPages.h"

#include <QtEndian>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>

using namespace finishing_test;

namespace {

// At 72 dpi one pixel is one point, so these are also the size in points that the test expects.
// The width is a multiple of 8, which lets a 1-bit row fill exactly 5 bytes.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// An interlaced (Adam7) 8-bit grey PNG of `image`, which Qt does not write.
QByteArray interlacedGreyPng(const QImage& image)
{
    // Filling with zeros also sets bytes 10 and 11, the compression and filter methods, for which
    // PNG defines no value but 0.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(image.width()), header.data());
    qToBigEndian<quint32>(quint32(image.height()), header.data() + 4);
    header[8] = 8;                   // bits
    header[9] = 0;                   // grey
    header[12] = 1;                  // Adam7
    QByteArray resolution(9, '\0');  // 72 dpi, in dots per metre
    qToBigEndian<quint32>(quint32(image.dotsPerMeterX()), resolution.data());
    qToBigEndian<quint32>(quint32(image.dotsPerMeterY()), resolution.data() + 4);
    resolution[8] = 1;
    // Each pass is first column, first row, column step, row step. Pass 2, {4, 0, 8, 8}, takes
    // columns 4, 12, 20, 28 and 36 of rows 0, 8, 16 and 24.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray rows;
    for (const auto& pass : passes) {
        // A pass without columns must add nothing. A picture 4 pixels wide would otherwise get
        // stray filter bytes for pass 2, and the decoder would read later passes out of step.
        if (pass[0] >= image.width())
            continue;
        for (int y = pass[1]; y < image.height(); y += pass[3]) {
            // Each row of a pass starts with its filter type; 0 means the samples follow
            // unfiltered.
            rows.append('\0');
            for (int x = pass[0]; x < image.width(); x += pass[2])
                rows.append(char(image.constScanLine(y)[x]));
        }
    }
    // qCompress puts a 4-byte length before the zlib stream. IDAT holds the bare stream, so those
    // bytes are cut off.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("pHYs", resolution)
           + pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

// The left half is flat, red over blue; the right half changes from pixel to pixel, so a shifted
// row or swapped channel shows. Pixel (20, 1) is (204, 41, 17). All pixels are opaque, whatever
// the format asked for.
QImage pattern(QImage::Format format)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y,
                           x < kWidth / 2 ? (y < kHeight / 2 ? qRgb(220, 30, 30) : qRgb(20, 20, 200))
                                          : qRgb((x * 23) % 256, (y * 41) % 256, ((x + y) * 13) % 256));
    return image.convertToFormat(format);
}

// Needs at least one colour, because the index is taken modulo the count. The colour table is set
// before the pixels since setPixel refuses an index outside it. Blocks are 5 by 3 pixels: with 5
// colours, (12, 7) gives 2 + 2 = entry 4, and (15, 6) gives 3 + 2 = 5, back to entry 0.
QImage paletteOf(int colours, bool transparent)
{
    QImage image(kWidth, kHeight, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table << qRgb((i * 70) % 256, (i * 150) % 256, 255 - i * 40);
    // Replacing one entry makes every block that uses it transparent while the pixels stay
    // indices.
    if (transparent)
        table[0] = qRgba(0, 0, 0, 0);
    image.setColorTable(table);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, uint(((x / 5) + (y / 3)) % colours));
    return image;
}

QImage monochrome()
{
    QImage image(kWidth, kHeight, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, uint(((x / 4) + (y / 4)) % 2));
    return image;
}

// Clears the pixels right of the diagonal, 735 of the 1200. Alpha is thus either 0 or 255, and
// both kinds occur in the picture.
QImage translucent()
{
    QImage image = pattern(QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x > y)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

// The table below fills this by position, so a field added or moved here shifts the meaning of its
// rows.
struct PngCase {
    const char* name;
    std::function<QImage()> picture;
    bool interlaced = false;
    bool asStored = false;  // embedded undecoded
    int bits = 8;           // /BitsPerComponent of the image (when as stored)
    int colours = 1;        // /Colors of its predictor (when as stored)
    bool indexed = false;   // /Indexed colour space (when as stored)
    bool softMask = false;  // decoded with a soft mask
};

// GoogleTest finds this by argument type and shows the name in place of the raw bytes of the
// struct.
void PrintTo(const PngCase& c, std::ostream* os)
{
    *os << c.name;
}

// The pictures are given as functions, so each is made when its test runs and not during static
// initialisation. InterlacedGrey has the same pixels as Grey8; the interlacing alone moves it to
// the decoded path.
const PngCase pngCases[] = {
    {"Grey8", [] { return pattern(QImage::Format_Grayscale8); }, false, true, 8, 1},
    {"Grey16", [] { return pattern(QImage::Format_Grayscale16); }, false, true, 16, 1},
    {"Rgb8", [] { return pattern(QImage::Format_RGB32); }, false, true, 8, 3},
    {"Rgb16", [] { return pattern(QImage::Format_RGBX64); }, false, true, 16, 3},
    {"Palette", [] { return paletteOf(5, false); }, false, true, 8, 1, true},
    {"Monochrome", monochrome, false, true, 1, 1, true},  // Qt writes it with a palette
    {"RgbWithAlpha", translucent, false, false, 8, 3, false, true},
    {"PaletteWithTransparentColour", [] { return paletteOf(5, true); }, false, false, 8, 1, false, true},
    {"InterlacedGrey", [] { return pattern(QImage::Format_Grayscale8); }, true, false},
};

// The handle belongs to `doc`, which must outlive it.
QPDFObjectHandle drawnImage(QPDF& doc)
{
    QPDFObjectHandle page = QPDFPageDocumentHelper(doc).getAllPages().at(0).getObjectHandle();
    return page.getKey("/Resources").getKey("/XObject").getKey("/FwWm0");
}

// The samples qpdf decodes from the image: what a reader gets.
QByteArray decodedSamples(QPDFObjectHandle image)
{
    // This level undoes Flate together with its predictor, so wrong /DecodeParms show up as wrong
    // samples. The buffer is freed on return, hence the copy.
    auto data = image.getStreamData(qpdf_dl_generalized);
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

// The samples the picture's own pixels make, 8 bits, for the kinds compared exactly.
QByteArray expectedSamples(const QImage& picture, const PngCase& c)
{
    // One byte is written per sample, so this fits 8-bit pictures and not the 1-bit or 16-bit
    // ones. An indexed picture gives its palette indices, because the image stream stores those
    // and not colours.
    QByteArray samples;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (c.indexed) {
                samples.append(char(picture.pixelIndex(x, y)));
            } else if (c.colours == 1) {
                samples.append(char(picture.constScanLine(y)[x]));
            } else {
                const QRgb rgb = picture.pixel(x, y);
                samples.append(char(qRed(rgb))).append(char(qGreen(rgb))).append(char(qBlue(rgb)));
            }
        }
    return samples;
}

class WatermarkPngData : public ::testing::TestWithParam<PngCase> {};

TEST_P(WatermarkPngData, IsEmbeddedAndDrawnAsTheDecodedPicture)
{
    const PngCase& c = GetParam();
    QTemporaryDir dir;
    QImage picture = c.picture();
    setResolution(picture, 72);  // one picture pixel a page pixel at 72 dpi
    const QString png = dir.filePath(QStringLiteral("mark.png"));
    // The file is closed at the end of this block, which flushes it before fromFile reads it.
    if (c.interlaced) {
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(interlacedGreyPng(picture));
    } else {
        ASSERT_FALSE(savePicture(picture, png, "PNG").isEmpty());
    }

    const WatermarkImage image = WatermarkImage::fromFile(png);
    EXPECT_EQ(image.embedsPngData(), c.asStored);
    EXPECT_EQ(image.hasSoftMask(), c.softMask);
    EXPECT_EQ(image.pixelWidth(), kWidth);
    EXPECT_EQ(image.pixelHeight(), kHeight);
    // PNG stores whole dots per metre and 72 dpi is 2834.6 of them, so the size cannot come back
    // exact: 2835 gives about 39.995 points.
    EXPECT_NEAR(image.sizeInPoints().width(), kWidth, 0.05);
    EXPECT_NEAR(image.sizeInPoints().height(), kHeight, 0.05);

    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 1);
    const QString out = finishWithWatermarkAt30x40(input, dir.filePath(QStringLiteral("png.pdf")), png);
    EXPECT_EQ(qpdfCheck(out), 0);
    auto doc = openPdf(out);
    QPDFObjectHandle embedded = drawnImage(*doc);
    QPDFObjectHandle dict = embedded.getDict();
    QPDFObjectHandle parameters = dict.getKey("/DecodeParms");
    if (c.asStored) {
        ASSERT_TRUE(parameters.isDictionary());
        // 15 stands for PNG prediction with the filter named at the start of each row, which is
        // how IDAT data is laid out. Colours, bits and columns together give the row length: 8-bit
        // RGB has 40 * 3 = 120 bytes after the filter byte.
        EXPECT_EQ(parameters.getKey("/Predictor").getIntValue(), 15);
        EXPECT_EQ(parameters.getKey("/Colors").getIntValue(), c.colours);
        EXPECT_EQ(parameters.getKey("/BitsPerComponent").getIntValue(), c.bits);
        EXPECT_EQ(parameters.getKey("/Columns").getIntValue(), kWidth);
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), c.bits);
        // An indexed colour space is an array holding its base and lookup table; for grey and RGB
        // the test expects no array.
        EXPECT_EQ(dict.getKey("/ColorSpace").isArray(), c.indexed);
        if (c.bits == 8) {
            EXPECT_EQ(decodedSamples(embedded), expectedSamples(picture, c));
        }
    } else {
        EXPECT_FALSE(parameters.isDictionary());
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    }
    EXPECT_EQ(dict.hasKey("/SMask"), c.softMask);

    // The checks on the file's structure have run by now, and a failure among them still counts
    // after the skip.
    if (!pageReadersInstalled())
        GTEST_SKIP() << "pdftoppm or mutool is missing";
    // The same pixels from a BMP, decoded and encoded again, draw alike (a BMP keeps
    // no transparency: the pictures with some are only seen drawn).
    const QString bmp = savePicture(picture, dir.filePath(QStringLiteral("mark.bmp")), "BMP");
    ASSERT_FALSE(bmp.isEmpty());
    // The comparison means something only if the BMP really took the decoding path.
    ASSERT_FALSE(WatermarkImage::fromFile(bmp).embedsPngData());
    const QString decoded = finishWithWatermarkAt30x40(input, dir.filePath(QStringLiteral("bmp.pdf")), bmp);
    for (const PageReader reader : {PageReader::Poppler, PageReader::Mupdf}) {
        SCOPED_TRACE(reader == PageReader::Poppler ? "poppler" : "mupdf");
        const GreyPicture fromPng = drawPage(out, 1, reader, 72);
        const GreyPicture fromBmp = drawPage(decoded, 1, reader, 72);
        const GreyPicture plain = drawPage(input, 1, reader, 72);
        ASSERT_FALSE(fromPng.isNull());
        if (!c.softMask) {
            EXPECT_LE(differingShare(fromPng, fromBmp, 24), 0.0);
        }
        // Without this, two pages that both lack the watermark would pass the comparison above.
        EXPECT_GT(differingShare(fromPng, plain, 24), 0.0005);  // the picture is there
    }
}

// A PNG whose data is damaged is never embedded as it is: the decoder reads it and
// refuses it, or draws what it makes of it.
TEST(WatermarkPngDataDamaged, IsLeftToTheDecoder)
{
    QTemporaryDir dir;
    QImage picture = pattern(QImage::Format_RGB32);
    const QString intact = savePicture(picture, dir.filePath(QStringLiteral("intact.png")), "PNG");
    ASSERT_FALSE(intact.isEmpty());
    // Shows that the undamaged file is embedded as it is, so a different result below comes from
    // the damage.
    ASSERT_TRUE(WatermarkImage::fromFile(intact).embedsPngData());
    const QByteArray bytes = fileBytes(intact);
    const qsizetype idat = bytes.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    // A chunk is a 4-byte big-endian length, the 4-byte type, the data and a 4-byte checksum. The
    // length therefore sits just before the type that was found.
    const qint64 length = qFromBigEndian<quint32>(bytes.constData() + idat - 4);
    const struct {
        const char* name;
        bool fixCrc;
    } cases[] = {{"a byte changed, the checksum wrong", false}, {"a byte changed, the checksum made right", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = bytes;
        // Hits the middle of the chunk's data: with a length of 1000, byte 500. XOR with a value
        // other than zero is certain to change the byte.
        damaged[idat + 4 + length / 2] = char(damaged[idat + 4 + length / 2] ^ 0x5A);
        // The checksum covers type and data but not the length field. Once it is right again, the
        // damage can be noticed only in the compressed data itself.
        if (c.fixCrc)
            qToBigEndian<quint32>(pngCrc32(damaged.mid(idat, 4 + length)), damaged.data() + idat + 4 + length);
        const QString path = dir.filePath(QStringLiteral("damaged.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        // Both outcomes are accepted: an image that is not embedded as stored, or this one
        // exception. An exception of another type fails the test.
        try {
            EXPECT_FALSE(WatermarkImage::fromFile(path).embedsPngData());
        } catch (const EOleException& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("is damaged or cannot be read")))
                << error.message().toStdString();
        }
    }
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, WatermarkPngData, ::testing::ValuesIn(pngCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
