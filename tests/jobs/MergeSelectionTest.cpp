// Merge with a page selection per file, in both engine variants: the pages named,
// in the order named; pages the file does not have skipped; an empty selection
// (the window's merge) every page. Each written output is told to the host.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

namespace {

// Remembers what the job told it was written.
class SavingHost : public RecordingJobHost {
public:
    void outputSaved(const QString& path, qint32 pageCount) override { saved.append({path, pageCount}); }
    void mergeSourceStarted(int index, int count) override { sources.append(QStringLiteral("%1/%2").arg(index).arg(count)); }
    QVector<QPair<QString, qint32>> saved;
    QStringList sources;
};

struct SelectionCase {
    const char* name;
    QStringList selections;  // for a.pdf (A1..A4) and b.pdf (B1..B3)
    QStringList labels;
};

class MergeSelection : public ::testing::TestWithParam<const char*> {};

TEST_P(MergeSelection, TakesThePagesNamedInTheirOrder)
{
    const SelectionCase cases[] = {
        {"none: every page", {}, labelRange("A", 1, 4) + labelRange("B", 1, 3)},
        {"empty texts: every page", {"", ""}, labelRange("A", 1, 4) + labelRange("B", 1, 3)},
        {"first file only", {"3,1-2"}, QStringList{"A3", "A1", "A2"} + labelRange("B", 1, 3)},
        {"both, a page twice", {"4", "2,2"}, {"A4", "B2", "B2"}},
        {"past the end and page 0 skipped", {"0,3-99", "9"}, {"A3", "A4"}},
        {"range 1-999999999 costs no more than the pages there are", {"2-999999999", "1"}, {"A2", "A3", "A4", "B1"}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobFolders folders;
        PdfEngines engines;
        SavingHost host;
        MergeInput input;
        input.files << sourceAt(makePdf(folders.sources + "a.pdf", 4, "A"))
                    << sourceAt(makePdf(folders.sources + "b.pdf", 3, "B"));
        input.pageSelections = c.selections;
        input.outputPath = folders.outputs + "output.pdf";
        input.engine = QString::fromUtf8(GetParam());
        input.protection = testProtection();
        ASSERT_TRUE(runMerge(input, engines, host));
        EXPECT_EQ(pageLabels(input.outputPath), c.labels);
        EXPECT_EQ(host.messages(),
                  QStringList{translatedText("MsgMergeDone") + QStringLiteral(" (total pages: %1)").arg(c.labels.size())});
        EXPECT_EQ(host.saved, (QVector<QPair<QString, qint32>>{{input.outputPath, qint32(c.labels.size())}}));
        EXPECT_EQ(host.sources, (QStringList{"1/2", "2/2"}));
        EXPECT_TRUE(host.progressValues().isEmpty());  // still no progress bar
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MergeSelection, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
