// The watermark picture: how each kind is embedded, its own size, and the
// pictures that are refused, always before the document is changed.

#include "OutputProtectionTestSupport.h"

#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/Watermark.h"

#include <QImageReader>
#include <QStandardPaths>
#include <QTransform>

#include <cmath>

#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace finishing_test;

namespace {

// Checks how a watermark picture gets from its file into a finished PDF. Most tests generate a
// picture and a PDF, send them through finishToFile, then reopen the result to read the image
// dictionary and render it to compare pixels. Others call WatermarkImage::fromFile alone for sizes
// and refusals, or OutputFinishing::apply alone and compare the serialised document before and
// after. apply hands a failure back as an exception pointer, so an empty pointer means success,
// and one finishing can be applied to several documents in turn.
constexpr int kJpegWidth = 48;  // whole 8 x 8 blocks: crisp quadrants
constexpr int kJpegHeight = 32;

// The position stays text, so malformed values such as "12 " reach the finishing unparsed and its
// own number check is what gets tested.
ProtectionSettings watermarkSettings(const QString& picture, const QString& x = QStringLiteral("30"),
                                     const QString& y = QStringLiteral("50"))
{
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    settings.watermarkPath = picture;
    settings.watermarkX = x;
    settings.watermarkY = y;
    return settings;
}

// The image object drawn on the first page of the file.
QPDFObjectHandle drawnImage(QPDF& doc)
{
    // The handle returned from here points into doc, so doc must stay alive for as long as the
    // handle is used.
    QPDFObjectHandle page = QPDFPageDocumentHelper(doc).getAllPages().at(0).getObjectHandle();
    return page.getKey("/Resources").getKey("/XObject").getKey("/FwWm0");
}

// Runs the whole path of open, apply and write. A failure from apply is thrown again here, so no
// output is written after a refused picture and the calling test ends with that error.
QString finishToFile(const QString& input, const QString& output, const ProtectionSettings& settings)
{
    auto doc = openPdf(input);
    const OutputFinishing finishing(settings);
    std::exception_ptr failure = finishing.apply(*doc);
    if (failure)
        std::rethrow_exception(failure);
    // The same finishing that changed the pages also sets up the writer, so it has to outlive this
    // call along with the document.
    writePdfAtomically(*doc, output, [&](QPDFWriter& writer) { finishing.configureWriter(writer); });
    return output;
}

// Overwrites the width and height of a PNG's header, with a correct checksum.
void patchPngSize(const QString& path, quint32 width, quint32 height)
{
    QByteArray bytes = fileBytes(path);
    // A PNG starts with an 8-byte signature and a 4-byte chunk length, which puts the type of the
    // first chunk at offset 12 and its data, width then height, at 16 and 20.
    ASSERT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
    // Writes four bytes with the highest first, as PNG wants them: 20000 is 0x4E20 and becomes 00
    // 00 4E 20.
    auto put = [&](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    // The checksum covers the chunk's type and its 13 data bytes, offsets 12 to 28, and is stored
    // right behind them at 29. It has to match, or a decoder could reject the header as corrupt
    // before the announced size matters.
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= uchar(bytes[i]);
        // Handles one bit per round: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(12 + 4 + 13, crc ^ 0xFFFFFFFFu);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Adds an Exif block holding only the orientation tag after the JFIF header.
void addExifOrientation(const QString& path, int orientation)
{
    QByteArray bytes = fileBytes(path);
    // The insertion point is worked out from the JFIF header, so the file must begin with the
    // start marker followed directly by an APP0 segment.
    ASSERT_EQ(bytes.left(4), QByteArray("\xFF\xD8\xFF\xE0", 4));
    // The segment length is big-endian and counts its own two bytes but not the marker. With the
    // usual 00 10 it is 16, so the segment ends at 4 + 16 = 20, where the new block goes in.
    const int jfifLength = (uchar(bytes[4]) << 8) | uchar(bytes[5]);
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would stop. Its 28 bytes and the 8 appended ones make 36: the 2-byte marker and the
    // 34 that the length field states. The literal is split before "Exif" because \x22E would be
    // read as one longer hex escape. The orientation is a two-byte value at the front of a
    // four-byte field, hence one zero before it and two after.
    const QByteArray exif = QByteArray("\xFF\xE1\x00\x22"  // APP1, 34 bytes
                                       "Exif\0\0"
                                       "MM\x00\x2A\x00\x00\x00\x08"         // big-endian TIFF, first IFD at 8
                                       "\x00\x01"                           // one entry:
                                       "\x01\x12\x00\x03\x00\x00\x00\x01",  // Orientation, SHORT, 1 value
                                       4 + 6 + 8 + 2 + 8)
                            + QByteArray(1, '\0') + QByteArray(1, char(orientation)) + QByteArray(2, '\0')  // the value
                            + QByteArray(4, '\0');                                                          // no further IFD
    bytes.insert(4 + jfifLength, exif);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

TEST(OutputProtectionImage, PngTransparencyBecomesASoftMask)
{
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 128));  // half-transparent red
    // At 72 dpi one pixel is one point, so the picture covers 40 x 30 points and the probes below
    // can use pixel offsets.
    setResolution(picture, 72);
    const QString png = savePicture(picture, dir.filePath(QStringLiteral("alpha.png")));
    const QString out = finishToFile(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1), dir.filePath(QStringLiteral("out.pdf")),
                                     watermarkSettings(png));
    auto doc = openPdf(out);
    QPDFObjectHandle image = drawnImage(*doc);
    ASSERT_TRUE(image.isStream());
    QPDFObjectHandle dict = image.getDict();
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(dict.getKey("/Filter").getName(), "/FlateDecode");
    QPDFObjectHandle mask = dict.getKey("/SMask");
    ASSERT_TRUE(mask.isStream());
    EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
    EXPECT_EQ(mask.getDict().getKey("/Width").getIntValue(), 40);
    // getStreamData undoes the Flate compression, which leaves one byte per pixel in the mask and
    // three in the colour data.
    auto alpha = mask.getStreamData();
    ASSERT_EQ(alpha->getSize(), 40u * 30u);
    EXPECT_EQ(alpha->getBuffer()[0], 128);
    auto colour = image.getStreamData();  // the colour itself, not blended with black
    ASSERT_EQ(colour->getSize(), 40u * 30u * 3u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(colour->getBuffer()), 3), QByteArray("\xFF\x00\x00", 3));

    const QVector<QImage> pages = renderPages(out, dir.path());
    ASSERT_EQ(pages.size(), 1);
    // The middle of the picture. Alpha 128 over white leaves green and blue at 255 - 128 = 127
    // while red stays 255.
    const QRgb blended = pages[0].pixel(30 + 20, 50 + 15);
    EXPECT_TRUE(near(blended, qRgb(255, 127, 127), 20)) << describe(blended);  // red over white paper
    // The picture ends at x = 70, so x = 75 must still be bare paper.
    EXPECT_TRUE(near(pages[0].pixel(30 + 45, 50 + 15), qRgb(255, 255, 255), 5));
    EXPECT_EQ(qpdfCheck(out), 0);
}

TEST(OutputProtectionImage, OpaqueAndGrayPicturesNeedNoMask)
{
    QTemporaryDir dir;
    // An alpha channel alone is no reason for a mask: the first case has one, but each of its
    // pixels is opaque. The gray case must also stay in one channel and not be widened to RGB.
    const struct {
        const char* name;
        QImage::Format format;
        QRgb fill;
        const char* colourSpace;
    } cases[] = {{"opaque RGBA", QImage::Format_ARGB32, qRgba(0, 0, 255, 255), "/DeviceRGB"},
                 {"RGB", QImage::Format_RGB32, qRgb(0, 128, 0), "/DeviceRGB"},
                 {"gray", QImage::Format_Grayscale8, qRgb(90, 90, 90), "/DeviceGray"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(16, 8, c.format);
        picture.fill(c.fill);
        const QString png = savePicture(picture, dir.filePath(QStringLiteral("%1.png").arg(c.name)));
        const QString out = finishToFile(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1),
                                         dir.filePath(QStringLiteral("out.pdf")), watermarkSettings(png));
        auto doc = openPdf(out);
        QPDFObjectHandle dict = drawnImage(*doc).getDict();
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.colourSpace);
        EXPECT_FALSE(dict.hasKey("/SMask"));
        EXPECT_EQ(dict.getKey("/Width").getIntValue(), 16);
        EXPECT_EQ(dict.getKey("/Height").getIntValue(), 8);
    }
}

TEST(OutputProtectionImage, JpegIsEmbeddedByteForByte)
{
    QTemporaryDir dir;
    // The gray case starts from the same quadrants, so the two cases differ only in the number of
    // channels the JPEG stores.
    const struct {
        const char* name;
        QImage picture;
        const char* colourSpace;
    } cases[] = {{"colour", quadrants(kJpegWidth, kJpegHeight), "/DeviceRGB"},
                 {"gray", quadrants(kJpegWidth, kJpegHeight).convertToFormat(QImage::Format_Grayscale8), "/DeviceGray"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = c.picture;
        setResolution(picture, 72);
        const QString jpeg = savePicture(picture, dir.filePath(QStringLiteral("%1.jpg").arg(c.name)), "JPEG", 90);
        const QString out = finishToFile(makePdf(dir.filePath(QStringLiteral("in.pdf")), 2),
                                         dir.filePath(QStringLiteral("%1.pdf").arg(c.name)), watermarkSettings(jpeg));
        auto doc = openPdf(out);
        QPDFObjectHandle image = drawnImage(*doc);
        QPDFObjectHandle dict = image.getDict();
        EXPECT_EQ(dict.getKey("/Filter").getName(), "/DCTDecode");
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.colourSpace);
        EXPECT_EQ(dict.getKey("/Width").getIntValue(), kJpegWidth);
        EXPECT_EQ(dict.getKey("/Height").getIntValue(), kJpegHeight);
        // Raw data is the stream before its filter is undone, so it can be compared with the file
        // itself. Decoding and compressing again would give other bytes, even if the picture
        // looked the same.
        auto raw = image.getRawStreamData();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())), fileBytes(jpeg));
        EXPECT_EQ(qpdfCheck(out), 0);
        const QVector<QImage> pages = renderPages(out, dir.path());
        ASSERT_EQ(pages.size(), 2);
        // The expected quadrants are coloured, so the gray case cannot be compared with them. Page
        // 2 is probed to show that pages after the first get the picture too.
        if (std::string(c.name) == "colour")
            expectQuadrantsAt(pages[1], 30, 50, kJpegWidth, kJpegHeight, "JPEG on page 2");
    }
}

TEST(OutputProtectionImage, CmykJpegKeepsItsColours)
{
    // The CMYK file is made by an external tool, and without it the test is skipped, not failed.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is needed to make a CMYK JPEG";
    QTemporaryDir dir;
    const QString rgb = savePicture(quadrants(40, 30), dir.filePath(QStringLiteral("rgb.png")));
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.jpg"));
    // The density is set to 72 so that the 40 x 30 pixels cover 40 x 30 points and the probes
    // below land in the intended quarters.
    ASSERT_EQ(run(convert, {rgb, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), QStringLiteral("-density"),
                            QStringLiteral("72"), QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                            QStringLiteral("-quality"), QStringLiteral("95"), cmyk})
                  .exitCode,
              0);
    const QString out = finishToFile(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1), dir.filePath(QStringLiteral("out.pdf")),
                                     watermarkSettings(cmyk));
    auto doc = openPdf(out);
    QPDFObjectHandle image = drawnImage(*doc);
    EXPECT_EQ(image.getDict().getKey("/ColorSpace").getName(), "/DeviceCMYK");
    EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
    auto raw = image.getRawStreamData();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())), fileBytes(cmyk));
    const QVector<QImage> pages = renderPages(out, dir.path());
    ASSERT_EQ(pages.size(), 1);
    // Renderers convert CMYK to screen colours each in their own way, but a picture
    // whose inks were read inverted would show the complementary colours.
    const QImage decoded = QImage(cmyk).convertToFormat(QImage::Format_RGB32);
    const auto distance = [](QRgb a, QRgb b) {
        return std::hypot(qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b));
    };
    // The middle of each quarter: the quarters are 20 x 15 pixels, so edge blur and JPEG ringing
    // stay away from the probes.
    for (const QPoint probe : {QPoint(10, 7), QPoint(30, 7), QPoint(10, 22), QPoint(30, 22)}) {
        const QRgb expected = decoded.pixel(probe);
        const QRgb inverse = qRgb(255 - qRed(expected), 255 - qGreen(expected), 255 - qBlue(expected));
        const QRgb shown = pages[0].pixel(30 + probe.x(), 50 + probe.y());
        // The limit is loose on purpose, as colour conversions differ between renderers. For
        // scale, pure red and its inverse, cyan, are about 441 apart.
        EXPECT_LT(distance(shown, expected), 130) << describe(shown) << " vs " << describe(expected);
        // The stricter test for inverted inks: the shown colour must be more than twice as close
        // to the expected colour as to its complement.
        EXPECT_LT(distance(shown, expected), distance(shown, inverse) / 2) << describe(shown);
    }
}

TEST(OutputProtectionImage, OwnSizeFromTheStoredResolution)
{
    QTemporaryDir dir;
    // Points are pixels * 72 / dpi: 80 pixels at 144 dpi give 40, and 20 pixels at 36 dpi give 40.
    // A file that stores no resolution is taken as 96 dpi, so 48 pixels give 48 * 72 / 96 = 36.
    const struct {
        const char* name;
        QSize pixels;
        double dpi;  // 0: the file stores none
        const char* format;
        QSizeF points;
    } cases[] = {{"PNG at 144 dpi", QSize(80, 60), 144, "PNG", QSizeF(40, 30)},
                 {"PNG at 72 dpi", QSize(40, 30), 72, "PNG", QSizeF(40, 30)},
                 {"PNG storing none", QSize(48, 40), 0, "PNG", QSizeF(36, 30)},
                 {"JPEG at 300 dpi", QSize(300, 150), 300, "JPEG", QSizeF(72, 36)},
                 {"BMP at 36 dpi", QSize(20, 10), 36, "BMP", QSizeF(40, 20)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = quadrants(c.pixels.width(), c.pixels.height(), c.dpi > 0 ? c.dpi : 72);
        const QString path = savePicture(picture, dir.filePath(QStringLiteral("%1.%2").arg(c.name, c.format)), c.format);
        // The picture is saved with a resolution first and loses it afterwards, so the case rests
        // on what the file holds and not on what the saving code does by default.
        if (c.dpi == 0)
            stripPngResolution(path);
        const WatermarkImage image = WatermarkImage::fromFile(path);
        // The tolerance takes up rounding in the file: PNG stores whole dots per metre, so 144
        // dpi, about 5669.3, is kept as 5669.
        EXPECT_NEAR(image.sizeInPoints().width(), c.points.width(), 0.05);
        EXPECT_NEAR(image.sizeInPoints().height(), c.points.height(), 0.05);
        EXPECT_EQ(image.pixelWidth(), c.pixels.width());
    }
    // And drawn at that size.
    const QString png = savePicture(quadrants(80, 60, 144), dir.filePath(QStringLiteral("hidpi.png")));
    const QString out = finishToFile(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1), dir.filePath(QStringLiteral("out.pdf")),
                                     watermarkSettings(png));
    const QVector<QImage> pages = renderPages(out, dir.path());
    ASSERT_EQ(pages.size(), 1);
    // The 80 x 60 pixels must fill only 40 x 30 points; drawn at one point per pixel they would
    // reach twice as far each way.
    expectQuadrantsAt(pages[0], 30, 50, 40, 30, "144 dpi picture");
}

TEST(OutputProtectionImage, PhotoOrientationIsShownUpright)
{
    // Stored pixels turned against the orientation the file records: shown as the
    // recorded orientation asks, the quadrants must come out upright, at 40 x 30.
    const QImage shown = quadrants(kJpegWidth, kJpegHeight);
    // Pairs each Exif orientation number with the transformation Qt reports for it. The two number
    // the cases differently, so both are kept side by side.
    const struct {
        const char* name;
        int exifOrientation;
        QImageIOHandler::Transformations transformation;
    } cases[] = {{"quarter turn", 6, QImageIOHandler::TransformationRotate90},
                 {"half turn", 3, QImageIOHandler::TransformationRotate180},
                 {"three quarters", 8, QImageIOHandler::TransformationRotate270},
                 {"mirrored", 2, QImageIOHandler::TransformationMirror},
                 {"flipped", 4, QImageIOHandler::TransformationFlip},
                 {"mirrored and turned", 7, QImageIOHandler::TransformationMirrorAndRotate90},
                 {"flipped and turned", 5, QImageIOHandler::TransformationFlipAndRotate90}};
    QTemporaryDir dir;
    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage stored = shown;
        // Qt's transformations are bit flags, and this bit is set in each case that includes a
        // quarter turn, three quarters among them. Qt applies the mirroring first and the turn
        // second, so the stored picture is made by undoing them in reverse: first turn back, then
        // mirror.
        if (c.transformation & QImageIOHandler::TransformationRotate90)
            stored = stored.transformed(QTransform().rotate(-90));
        // A half turn is the mirror and flip bits together, so it needs no branch of its own.
        stored = stored.mirrored(c.transformation & QImageIOHandler::TransformationMirror,
                                 c.transformation & QImageIOHandler::TransformationFlip);
        setResolution(stored, 72);
        const QString jpeg = savePicture(stored, dir.filePath(QStringLiteral("%1.jpg").arg(c.name)), "JPEG", 95);
        addExifOrientation(jpeg, c.exifOrientation);
        QImageReader check(jpeg);
        // Makes sure the tag patched in above is really understood. Otherwise a mistake in the
        // patching would look like a mistake in the watermark code.
        ASSERT_EQ(check.transformation(), c.transformation);

        const WatermarkImage image = WatermarkImage::fromFile(jpeg);
        // The JPEG data is still embedded as it is, so the turning has to come from how the image
        // is placed on the page and not from recompressed pixels.
        EXPECT_TRUE(image.embedsJpegData());
        // The size is that of the picture as shown: a quarter-turned file stores 32 x 48 pixels
        // but must report 48 x 32 points.
        EXPECT_NEAR(image.sizeInPoints().width(), kJpegWidth, 0.05);
        EXPECT_NEAR(image.sizeInPoints().height(), kJpegHeight, 0.05);
        const QString out = finishToFile(input, dir.filePath(QStringLiteral("%1.pdf").arg(c.name)), watermarkSettings(jpeg));
        const QVector<QImage> pages = renderPages(out, dir.path());
        ASSERT_EQ(pages.size(), 1);
        expectQuadrantsAt(pages[0], 30, 50, kJpegWidth, kJpegHeight, c.name);
    }
}

TEST(OutputProtectionImage, UnusablePicturesAreRefusedNamingTheFile)
{
    QTemporaryDir dir;
    const QString good = savePicture(quadrants(64, 64), dir.filePath(QStringLiteral("good.png")));
    const QByteArray goodBytes = fileBytes(good);
    // The file is closed when the lambda returns, so its bytes are on disk before the picture is
    // read by name.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The first half keeps the PNG signature and header, so the file is recognised as a picture
    // and fails only when its pixels are read. That is why it must be called damaged, while the
    // text under a .png name is not a picture at all.
    const QString truncated = write(QStringLiteral("truncated.png"), goodBytes.left(goodBytes.size() / 2));
    const QString text = write(QStringLiteral("notes.png"), "just some words, not a picture");
    const QString empty = write(QStringLiteral("empty.png"), QByteArray());
    const QString huge = savePicture(quadrants(8, 8), dir.filePath(QStringLiteral("huge.png")));
    // The checksum is corrected along with the size, so what gets the file refused is its
    // announced dimensions and not a corrupt header.
    patchPngSize(huge, 20000, 20000);  // 400 megapixels announced by an 8 x 8 file
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));

    // Each case gives a fragment of the reason. The message must also contain the full path in the
    // platform's own separators, so the user can tell which file is meant.
    const struct {
        QString path;
        const char* says;
    } cases[] = {{dir.filePath(QStringLiteral("moved away.png")), "does not exist"},
                 {truncated, "damaged"},
                 {text, "not a picture"},
                 {empty, "not a picture"},
                 {huge, "too large"},
                 {dir.filePath(QStringLiteral("folder.png")), "folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            WatermarkImage::fromFile(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const EOleException& e) {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.says))) << e.message().toStdString();
        }
    }
}

TEST(OutputProtectionImage, FailuresComeInOrderAndChangeNothing)
{
    QTemporaryDir dir;
    const QString good = savePicture(quadrants(20, 20), dir.filePath(QStringLiteral("good.png")));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    // The table fixes the order of the checks: picture, then X, then Y. In the first case all
    // three are bad, yet the picture is the one reported. It also fixes the number format: leading
    // blanks, a plus sign and negative values are accepted, while an empty text, a trailing blank
    // and a decimal point are refused.
    const struct {
        const char* name;
        QString picture;
        const char* x;
        const char* y;
        const char* errorClass;  // nullptr: accepted
        const char* message;
    } cases[] = {
        {"missing picture before a bad position", missing, "", "abc", "EOleException", nullptr},
        {"empty X", good, "", "10", "EConvertError", "'' is not a valid integer value"},
        {"X with a trailing blank", good, "12 ", "10", "EConvertError", "'12 ' is not a valid integer value"},
        {"non-numeric Y", good, "10", "abc", "EConvertError", "'abc' is not a valid integer value"},
        {"decimal Y", good, "10", "1.5", "EConvertError", "'1.5' is not a valid integer value"},
        {"X checked before Y", good, "x", "y", "EConvertError", "'x' is not a valid integer value"},
        {"leading blanks and signs", good, " 12", "+3", nullptr, nullptr},
        {"negative position", good, "-10", "-5", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 3));
        // The serialised form stands for the whole document, so a change anywhere in it shows up
        // in the comparison below.
        const QByteArray before = serialised(*doc);
        const OutputFinishing finishing(watermarkSettings(c.picture, QString::fromLatin1(c.x), QString::fromLatin1(c.y)));
        std::exception_ptr failure = finishing.apply(*doc);
        if (!c.errorClass) {
            EXPECT_FALSE(failure);
            // An accepted case must change the document. This also shows that the comparison used
            // for the refused cases can notice a difference.
            EXPECT_NE(serialised(*doc), before);
            continue;
        }
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const FolioweaveError& e) {
            EXPECT_EQ(e.className(), QString::fromLatin1(c.errorClass));
            // Without a fixed text the message must at least name the picture's path.
            if (c.message)
                EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
            else
                EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.picture))) << e.message().toStdString();
        }
        // Three pages make a late check visible: had the drawing started before X or Y was parsed,
        // some content would already be there.
        EXPECT_EQ(serialised(*doc), before) << "the document was changed";
    }
}

TEST(OutputProtectionImage, PictureChangedBetweenOutputsIsReadAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wm.png"));
    savePicture(quadrants(20, 10), path);
    // One finishing serves all three documents below, so anything it kept from the first picture
    // would show up in the later ones.
    const OutputFinishing finishing(watermarkSettings(path));
    auto first = openPdf(makePdf(dir.filePath(QStringLiteral("a.pdf")), 1));
    ASSERT_FALSE(finishing.apply(*first));
    EXPECT_EQ(drawnImage(*first).getDict().getKey("/Width").getIntValue(), 20);

    // Same path, other size: the width must become 30, and a picture remembered by path alone
    // would still give 20.
    savePicture(quadrants(30, 12), path);
    auto second = openPdf(makePdf(dir.filePath(QStringLiteral("b.pdf")), 1));
    ASSERT_FALSE(finishing.apply(*second));
    EXPECT_EQ(drawnImage(*second).getDict().getKey("/Width").getIntValue(), 30);

    // With the file gone, the picture read earlier must not stand in for it: apply fails and
    // leaves the third document as it was.
    QFile::remove(path);
    auto third = openPdf(makePdf(dir.filePath(QStringLiteral("c.pdf")), 1));
    const QByteArray before = serialised(*third);
    EXPECT_TRUE(finishing.apply(*third));
    EXPECT_EQ(serialised(*third), before);
}

namespace {

// Gives the message of an EOleException, or an empty text when there was no failure. An exception
// of another type passes through and fails the test.
QString failureMessage(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const EOleException& e) {
        return e.message();
    }
    return {};
}

}  // namespace

// A picture read ahead (while a job reads its pages) is the one drawn only while
// its file is unchanged; one that cannot be read fails with the message it fails
// with when it is not read ahead.
TEST(OutputProtectionImage, PictureReadAheadIsCheckedAgainWhenDrawn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wm.png"));
    savePicture(quadrants(20, 10), path);
    {
        const OutputFinishing finishing(watermarkSettings(path));
        finishing.readPictureAhead();
        auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("a.pdf")), 1));
        ASSERT_FALSE(finishing.apply(*doc));
        EXPECT_EQ(drawnImage(*doc).getDict().getKey("/Width").getIntValue(), 20);
    }
    {
        const OutputFinishing finishing(watermarkSettings(path));
        finishing.readPictureAhead();
        // Whether the early reading saw the old file, the new one or a half-written mixture, the
        // picture drawn must be the 30 pixels wide one now on disk.
        savePicture(quadrants(30, 12), path);  // perhaps while it is read
        auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("b.pdf")), 1));
        ASSERT_FALSE(finishing.apply(*doc));
        EXPECT_EQ(drawnImage(*doc).getDict().getKey("/Width").getIntValue(), 30);
    }

    const QByteArray png = fileBytes(path);
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png.left(png.size() / 2));
    // Closing flushes the bytes; otherwise the finishing could find a shorter file than intended.
    file.close();
    for (const QString& refused : {dir.filePath(QStringLiteral("missing.png")), cut}) {
        SCOPED_TRACE(refused.toStdString());
        // The expected message comes from a finishing that does not read ahead, so the test needs
        // no wording of its own and still notices when the two ways drift apart.
        const OutputFinishing plain(watermarkSettings(refused));
        auto first = openPdf(makePdf(dir.filePath(QStringLiteral("c.pdf")), 1));
        const QString expected = failureMessage(plain.apply(*first));
        // Without this, two runs that both succeeded would give two empty messages and pass as
        // equal.
        ASSERT_FALSE(expected.isEmpty());

        const OutputFinishing ahead(watermarkSettings(refused));
        ahead.readPictureAhead();
        auto second = openPdf(makePdf(dir.filePath(QStringLiteral("d.pdf")), 1));
        const QByteArray before = serialised(*second);
        EXPECT_EQ(failureMessage(ahead.apply(*second)), expected);
        EXPECT_EQ(serialised(*second), before);
    }

    // A finishing read ahead and never applied goes without waiting for anything but its reading.
    const OutputFinishing unused(watermarkSettings(path));
    unused.readPictureAhead();
}
