// The page comparison the fidelity tests rest on: it must tell pages apart that a
// reader shows differently, and match a page with itself in another file.

#include "support/PdfFixtures.h"
#include "support/RenderedPages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RenderedPages, MatchesAPageWithItselfAndTellsOtherPagesApart)
{
    if (!pageReadersInstalled())
        GTEST_SKIP() << "pdftoppm or mutool is not installed";
    QTemporaryDir dir;
    const QString first = makePdf(dir.filePath(QStringLiteral("a.pdf")), 3, QStringLiteral("Alpha"));
    const QString copy = makePdf(dir.filePath(QStringLiteral("b.pdf")), 3, QStringLiteral("Alpha"));
    const QString other = makePdf(dir.filePath(QStringLiteral("c.pdf")), 3, QStringLiteral("Omega wide text"));

    EXPECT_EQ(pageDrawnAsItsSource(copy, 2, first, 2), QString());
    // Page 2 and page 3 carry different labels; a different text must show too.
    EXPECT_NE(pageDrawnAsItsSource(first, 2, first, 3, 0.0), QString());
    EXPECT_NE(pageDrawnAsItsSource(other, 1, first, 1, 0.0), QString());
    for (const PageReader reader : {PageReader::Poppler, PageReader::Mupdf}) {
        const GreyPicture picture = drawPage(first, 1, reader);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixels.size(), qsizetype(picture.width) * picture.height);
        EXPECT_TRUE(drawPage(first, 9, reader).isNull()) << "a page the file does not have";
    }
    EXPECT_NE(pageDrawnAsItsSource(dir.filePath(QStringLiteral("missing.pdf")), 1, first, 1), QString());
}
