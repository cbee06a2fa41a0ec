// Writing an output through a temporary file renamed over its target.

#include "EngineTestSupport.h"
#include "engines/AtomicPdfWriter.h"
#include "engines/EngineError.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace {

class AtomicPdfWriterTest : public EngineTest {
protected:
    std::unique_ptr<QPDF> source(int pages, const QString& prefix)
    {
        return readPdf(makePdf(path(prefix + QStringLiteral("-src.pdf")), pages, prefix));
    }
};

TEST_F(AtomicPdfWriterTest, NewFileHoldsTheDocumentAndNothingElseIsLeft)
{
    auto doc = source(3, QStringLiteral("N"));
    writePdfAtomically(*doc, path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("N"), 1, 3));
    EXPECT_EQ(filesIn(), (QStringList{"N-src.pdf", "out.pdf"}));
}

TEST_F(AtomicPdfWriterTest, ReplacedFileKeepsItsPermissions)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path("out.pdf"), permissions));
    auto doc = source(2, QStringLiteral("R"));
    writePdfAtomically(*doc, path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("R"), 1, 2));
    // Owner, group and others (the "user" bits follow whoever runs the test).
    EXPECT_EQ(QFileInfo(path("out.pdf")).permissions() & 0x7077, permissions & 0x7077);
    EXPECT_EQ(filesIn(), (QStringList{"R-src.pdf", "out.pdf"}));
}

TEST_F(AtomicPdfWriterTest, LinkAtTheTargetIsWrittenThrough)
{
    makePdf(path("real.pdf"), 1, QStringLiteral("OLD"));
    ASSERT_TRUE(QFile::link(path("real.pdf"), path("link.pdf")));
    auto doc = source(2, QStringLiteral("L"));
    writePdfAtomically(*doc, path("link.pdf"));
    EXPECT_TRUE(QFileInfo(path("link.pdf")).isSymLink());
    EXPECT_EQ(pageLabels(path("real.pdf")), labelRange(QStringLiteral("L"), 1, 2));
}

// Another program puts a file at the target while the output is being written:
// the output still replaces it completely, and nothing else is left.
TEST_F(AtomicPdfWriterTest, FileAppearingAtTheTargetDuringTheWriteIsReplaced)
{
    auto doc = source(2, QStringLiteral("W"));
    const QString target = path("out.pdf");
    writePdfAtomically(*doc, target, [&](QPDFWriter&) { makePdf(target, 1, QStringLiteral("OTHER")); });
    EXPECT_EQ(pageLabels(target), labelRange(QStringLiteral("W"), 1, 2));
    EXPECT_EQ(filesIn(), (QStringList{"W-src.pdf", "out.pdf"}));
}

// A write that fails part-way (here: the writer's setup throws, as qpdf does on
// unreadable source data) leaves the old file as it was and no temporary file.
TEST_F(AtomicPdfWriterTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    auto doc = source(2, QStringLiteral("F"));
    const QStringList before = filesIn();
    for (const bool newTarget : {false, true}) {
        const QString target = path(newTarget ? QStringLiteral("new.pdf") : QStringLiteral("out.pdf"));
        EXPECT_THROW(writePdfAtomically(*doc, target, [](QPDFWriter&) { throw std::runtime_error("broken stream"); }),
                     std::runtime_error);
        EXPECT_EQ(filesIn(), before);
    }
    EXPECT_EQ(pageLabels(path("out.pdf")), QStringList{QStringLiteral("OLD1")});
}

}  // namespace
