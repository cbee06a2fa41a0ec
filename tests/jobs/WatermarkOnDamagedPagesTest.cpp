// The watermark on pages whose own content does not end cleanly: an array, a
// dictionary, a string or an inline image left open, saves and restores that do
// not pair. A merge puts such a page beside the same page undamaged, the output is
// drawn by poppler and mupdf: the picture is where it belongs on both, and the
// page's own drawing is what it was.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"
#include "support/RenderedPages.h"

#include <QImage>
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <tuple>

namespace {

// A 300 x 300 point page: a black square from (50, 50) to (250, 250), then `tail`.
// The content is split over two streams when `split` is set, the square in the
// first, so that the streams are read as one.
QString writePage(const QString& path, const std::string& tail, bool split = false)
{
    QPDF doc;
    doc.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 300] /Resources << >> >>");
    const std::string square = "0 g 50 50 200 200 re f\n";
    if (split) {
        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        contents.appendItem(QPDFObjectHandle::newStream(&doc, square));
        contents.appendItem(QPDFObjectHandle::newStream(&doc, tail));
        page.replaceKey("/Contents", contents);
    } else {
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&doc, square + tail));
    }
    QPDFPageDocumentHelper(doc).addPage(QPDFPageObjectHelper(doc.makeIndirectObject(page)), false);
    const std::string outputName = path.toStdString();  // the writer keeps the pointer until it writes
    QPDFWriter writer(doc, outputName.c_str());
    writer.setCompressStreams(false);
    writer.write();
    return path;
}

struct DamageCase {
    const char* name;
    std::string tail;  // what follows the square
    bool split;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

const DamageCase damageCases[] = {
    {"UnterminatedArray", "[1 2 3", false},
    {"UnterminatedDictionary", "<< /A 1 /B [2", false},
    {"InlineImageWithoutEnd", "BI /W 4 /H 4 /BPC 8 /CS /G ID " + std::string(6, '\x80'), false},
    {"InlineImageHeadWithoutData", "BI /W 4 /H 4 /BPC 8", false},
    {"UnterminatedString", "BT /F1 12 Tf (never closed", false},
    {"ArrayOpenInTheLastOfTwoStreams", "[1 2", true},
    // A restore of more than was saved, then a move: the picture must not move.
    {"RestoreWithoutSave", "Q 1 0 0 1 0 -200 cm", false},
    // Saves left open with a move inside: the picture must not move either.
    {"SaveLeftOpen", "q 1 0 0 1 0 -200 cm q", false},
};

class WatermarkOnDamagedPages : public ::testing::TestWithParam<std::tuple<const char*, DamageCase>> {};

// Dark at (x, y) pixels of a drawing at 72 dpi.
bool darkAt(const GreyPicture& page, int x, int y)
{
    return x >= 0 && y >= 0 && x < page.width && y < page.height
           && static_cast<unsigned char>(page.pixels[y * page.width + x]) < 64;
}

TEST_P(WatermarkOnDamagedPages, ThePictureIsDrawnAndThePageIsUnchanged)
{
    if (!pageReadersInstalled())
        GTEST_SKIP() << "pdftoppm or mutool is missing";
    const DamageCase& c = std::get<1>(GetParam());
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;

    // 30 x 30 points at 96 dpi, drawn at the top right, away from the square.
    const QString picture = folders.root.path() + "/mark.png";
    QImage mark(40, 40, QImage::Format_RGB32);
    mark.fill(Qt::black);
    ASSERT_TRUE(mark.save(picture));

    MergeInput input;
    input.files << sourceAt(writePage(folders.sources + "damaged.pdf", c.tail, c.split))
                << sourceAt(writePage(folders.sources + "sound.pdf", "", c.split));
    input.outputPath = folders.outputs + "merged.pdf";
    input.engine = QString::fromUtf8(std::get<0>(GetParam()));
    input.protection = testProtection();
    input.protection.watermarkPath = picture;
    input.protection.watermarkX = "260";
    input.protection.watermarkY = "5";
    ASSERT_NO_THROW(runMerge(input, engines, host));
    ASSERT_EQ(qpdfPageCount(input.outputPath), 2);

    for (const PageReader reader : {PageReader::Poppler, PageReader::Mupdf}) {
        SCOPED_TRACE(reader == PageReader::Poppler ? "poppler" : "mupdf");
        const GreyPicture damaged = drawDamagedPage(input.outputPath, 1, reader, 72);
        const GreyPicture sound = drawPage(input.outputPath, 2, reader, 72);
        ASSERT_FALSE(damaged.isNull());
        ASSERT_FALSE(sound.isNull());
        for (const GreyPicture* page : {&sound, &damaged}) {
            EXPECT_TRUE(darkAt(*page, 275, 20))
                << (page == &sound ? "sound page" : "damaged page") << ": no picture at its place";
            EXPECT_TRUE(darkAt(*page, 150, 150)) << "no square";
            EXPECT_FALSE(darkAt(*page, 20, 20)) << "drawn where nothing belongs";
            EXPECT_FALSE(darkAt(*page, 275, 250)) << "the picture moved";
        }
        EXPECT_LE(differingShare(damaged, sound), 0.002);
    }
    // The damaged source page draws as it did, the picture's place aside.
    const GreyPicture before = drawDamagedPage(folders.sources + "damaged.pdf", 1, PageReader::Mupdf, 72);
    GreyPicture after = drawDamagedPage(input.outputPath, 1, PageReader::Mupdf, 72);
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(after.width, before.width);
    for (int y = 0; y < 45; ++y)
        for (int x = 255; x < after.width; ++x)
            after.pixels[y * after.width + x] = before.pixels[y * before.width + x];
    EXPECT_LE(differingShare(before, after), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, WatermarkOnDamagedPages,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(damageCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).name;
                         });

}  // namespace
