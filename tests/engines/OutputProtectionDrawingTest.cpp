// The document server's picture and drawing-surface classes: the picture read
// once, one image object per document, drawn at (x, y) from the top-left corner
// of each page as shown.

#include "OutputProtectionTestSupport.h"

#include "base/EngineError.h"
#include "engines/facades/PdfServer.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <set>

using namespace finishing_test;

// Drives the document facade from end to end: a generated PDF is opened for modification, a
// picture is loaded, a surface is taken from a page and drawn on, and the document is saved before
// its content is checked. The saved file is then examined twice, through qpdf for the image
// objects in the page resources and as rendered pages for the pixels. Positions are in points, and
// the probes read the same numbers as pixels.
TEST(OutputProtectionDrawing, DrawsOneSharedPictureOnEveryPage)
{
    QTemporaryDir dir;
    FixtureSpec fixture;
    fixture.pages = 4;
    fixture.pageSizes = {QSizeF(595, 842), QSizeF(400, 300)};
    // The same (30, 50) has to be found from the displayed corner at each rotation, so drawing in
    // unrotated page coordinates would miss it on the turned pages.
    fixture.rotations = {0, 90, 180, 270};
    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), fixture);
    const QString picture = savePicture(quadrants(40, 30), dir.filePath(QStringLiteral("wm.png")));

    auto document = CoPdfReaderClass::Create()->Open(input, pdfModify);
    auto image = XImageClass::FromFile(picture);
    for (int i = 0; i < document->PageCount(); ++i) {
        auto surface = XGraphicsClass::FromPdfPage(document->Pages().Item(i));
        surface->DrawImage(*image, 30.0, 50.0);
    }
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    document->Save(output);
    EXPECT_EQ(qpdfCheck(output), 0);
    EXPECT_EQ(pageLabels(output), labelRange(QStringLiteral("P"), 1, 4));

    const QVector<QImage> pages = renderPages(output, dir.path());
    ASSERT_EQ(pages.size(), 4);
    for (int i = 0; i < 4; ++i)
        expectQuadrantsAt(pages[i], 30, 50, 40, 30, "page " + std::to_string(i + 1));

    auto result = openPdf(output);
    // Object identity is what counts here: four pages naming one indirect object leave one entry,
    // while a copy for each page would leave four.
    std::set<QPDFObjGen> images;
    for (auto& page : QPDFPageDocumentHelper(*result).getAllPages())
        images.insert(page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/FwWm0").getObjGen());
    EXPECT_EQ(images.size(), 1u);
}

TEST(OutputProtectionDrawing, SecondSurfaceOnAPageAddsASecondDrawing)
{
    QTemporaryDir dir;
    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 1);
    const QString picture = savePicture(quadrants(20, 10), dir.filePath(QStringLiteral("wm.png")));
    auto document = CoPdfReaderClass::Create()->Open(input, pdfModify);
    auto image = XImageClass::FromFile(picture);
    XGraphicsClass::FromPdfPage(document->Pages().Item(0))->DrawImage(*image, 10, 10);
    XGraphicsClass::FromPdfPage(document->Pages().Item(0))->DrawImage(*image, 300.5, 400.25);
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    document->Save(output);

    auto result = openPdf(output);
    QPDFObjectHandle xobjects =
        QPDFPageDocumentHelper(*result).getAllPages().at(0).getObjectHandle().getKey("/Resources").getKey("/XObject");
    // The second drawing gets its own resource name, yet both names lead to one image object.
    EXPECT_TRUE(xobjects.getKey("/FwWm0").isSameObjectAs(xobjects.getKey("/FwWm1")));
    const QVector<QImage> pages = renderPages(output, dir.path());
    ASSERT_EQ(pages.size(), 1);
    // In the 20 x 10 picture the offset (5, 2) lies in the red top-left quarter and (15, 7) in the
    // yellow bottom-right one. Both stay clear of the edges, so the fractional position 300.5,
    // 400.25 cannot shift the probe into another colour.
    EXPECT_TRUE(near(pages[0].pixel(10 + 5, 10 + 2), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(pages[0].pixel(300 + 15, 400 + 7), qRgb(255, 255, 0)));
}

TEST(OutputProtectionDrawing, MissingPictureIsTheServersError)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("moved.png"));
    try {
        XImageClass::FromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EOleException& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(missing))) << e.message().toStdString();
    }
}
