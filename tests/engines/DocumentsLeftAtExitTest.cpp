// Large documents held until the process ends, when it ends with its job.

#include "engines/pdf/DocumentsLeftAtExit.h"
#include "engines/pdf/PdfSourceFile.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <qpdf/QPDF.hh>

#include <memory>

namespace {

class DocumentsLeftAtExitTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DocumentsLeftAtExit::leaveDocumentsAtExit(false);
        DocumentsLeftAtExit::freeHeld();
    }
};

std::shared_ptr<QPDF> emptyDocument()
{
    auto pdf = std::make_shared<QPDF>();
    pdf->emptyPDF();
    return pdf;
}

}  // namespace

TEST_F(DocumentsLeftAtExitTest, HoldsOnlyLargeDocumentsWithinTheBudgetOnceAsked)
{
    using namespace DocumentsLeftAtExit;
    struct Case {
        const char* name;
        bool leave;
        int pages;
        bool held;
    };
    const Case cases[] = {
        {"not asked", false, kLeftPagesMax, false},
        {"small", true, kLeftPagesMin - 1, false},
        {"smallest held", true, kLeftPagesMin, true},
        {"over the budget with the one before", true, kLeftPagesMax, false},
        {"the rest of the budget", true, kLeftPagesMax - kLeftPagesMin, true},
        {"budget spent", true, kLeftPagesMin, false},
    };
    for (const Case& c : cases) {
        leaveDocumentsAtExit(c.leave);
        std::shared_ptr<QPDF> document = emptyDocument();
        const std::weak_ptr<QPDF> watch = document;
        const int before = documentsHeld();
        release(std::move(document), c.pages);
        EXPECT_FALSE(document) << c.name;
        EXPECT_EQ(!watch.expired(), c.held) << c.name;
        EXPECT_EQ(documentsHeld(), before + (c.held ? 1 : 0)) << c.name;
    }
    freeHeld();
    EXPECT_EQ(documentsHeld(), 0);
}

TEST_F(DocumentsLeftAtExitTest, AClosedSourceOfManyPagesIsHeldAndItsFileLetGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        int pages;
        bool held;
    };
    const Case cases[] = {
        {DocumentsLeftAtExit::kLeftPagesMin, true},
        {DocumentsLeftAtExit::kLeftPagesMin - 1, false},
    };
    DocumentsLeftAtExit::leaveDocumentsAtExit(true);
    for (const Case& c : cases) {
        const QString path = makePdf(dir.filePath(QStringLiteral("%1.pdf").arg(c.pages)), c.pages);
        const int filesBefore = PdfFileBudget::openFiles();
        const int heldBefore = DocumentsLeftAtExit::documentsHeld();
        {
            auto source = PdfSourceFile::open(path, QString(), PdfSourceFile::PageReading::AllAtOnce);
            ASSERT_EQ(source->pageCount(), c.pages);
            source->page(0);  // used, not only counted
        }
        EXPECT_EQ(DocumentsLeftAtExit::documentsHeld(), heldBefore + (c.held ? 1 : 0)) << c.pages;
        EXPECT_EQ(PdfFileBudget::openFiles(), filesBefore) << c.pages;
    }
}
