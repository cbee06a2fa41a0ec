// A split whose outputs are built on several threads writes exactly what the
// same split writes one output after another, and shows the host the same: the
// same files with the same pages, the same progress, the outputs told in order.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "jobs/OutputsSideBySide.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct SideBySideCase {
    const char* name;
    int pages;
    int rule;
    QString size;   // rules 1, 3, 4; rule 2: the page-range text
    QString start;  // rules 3, 4
    bool replacesEarlierFiles = false;
    QString sourcePassword;
    QString outputPassword;
};

void PrintTo(const SideBySideCase& c, std::ostream* os)
{
    *os << c.name;
}

// Also records each output as it is told, by file name and page count.
struct OutputsHost : RecordingJobHost {
    void outputSaved(const QString& path, qint32 pages) override
    {
        events << QStringLiteral("saved %1 %2").arg(QFileInfo(path).fileName()).arg(pages);
    }
};

class SplitSideBySide : public ::testing::TestWithParam<std::tuple<const char*, SideBySideCase>> {
protected:
    void TearDown() override { setOutputThreads(0); }

    // Runs the case with `threads` into its own output folder; the events shown.
    QStringList runWith(int threads, const QString& outputs)
    {
        const auto& [engine, c] = GetParam();
        setOutputThreads(threads);
        EXPECT_TRUE(QDir().mkpath(outputs));
        if (c.replacesEarlierFiles)
            for (const QString& name : {QStringLiteral("doc_02.pdf"), QStringLiteral("doc_05.pdf")})
                makePdf(outputs + name, 3, "OLD");
        SplitInput input;
        input.source = sourceAt(source, c.sourcePassword);
        setSplitRule(input, c.rule, c.size, c.start);
        input.baseFilename = "doc_";
        input.destinationFolder = outputs;
        input.engine = QString::fromUtf8(engine);
        input.protection = testProtection();
        input.protection.outputPdfPassword = c.outputPassword;
        OutputsHost host;
        PdfEngines engines;
        runSplit(input, engines, host);
        EXPECT_FALSE(engines.Pdf.Active());
        EXPECT_FALSE(engines.PdfNew.Active());
        return host.events;
    }

    void SetUp() override
    {
        const SideBySideCase& c = std::get<1>(GetParam());
        FixtureSpec fixture;
        fixture.pages = c.pages;
        fixture.userPassword = c.sourcePassword;
        fixture.ownerPassword = c.sourcePassword;
        source = makePdf(folders.sources + "doc.pdf", fixture);
    }

    JobFolders folders;
    QString source;
};

TEST_P(SplitSideBySide, WritesAndShowsWhatTheStepsInOrderDo)
{
    const SideBySideCase& c = std::get<1>(GetParam());
    const QString inOrder = folders.outputs + "in-order/";
    const QString sideBySide = folders.outputs + "side-by-side/";
    const QStringList expectedEvents = runWith(1, inOrder);
    const QStringList events = runWith(3, sideBySide);

    EXPECT_EQ(events, expectedEvents);
    EXPECT_GE(expectedEvents.filter("saved ").size(), 4);  // enough outputs to be built side by side
    const auto expectedFiles = labelsOfFolder(inOrder, c.outputPassword);
    EXPECT_EQ(labelsOfFolder(sideBySide, c.outputPassword), expectedFiles);
    for (const QString& name : fileNames(sideBySide))
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();  // nothing left beside the outputs
}

const SideBySideCase kCases[] = {
    {"OnePagePerFile", 12, 1, "1", "1", false, "", ""},
    {"RunsOfFiveWithAShortLastFile", 23, 1, "5", "1", false, "", ""},
    {"RunsOfTwoFromPageFour", 13, 3, "2", "4", false, "", ""},
    {"EveryThirdPageFromPageTwo", 14, 4, "3", "2", false, "", ""},
    {"OverFilesOfAnEarlierRun", 12, 1, "1", "1", true, "", ""},
    {"PageRangeGroups", 20, 2, "1-3;5;9-7;7-9,2;12-20;4;25-30", "", false, "", ""},
    {"PageRangesWithOneSkipped", 20, 2, "1-3;5;9-7,2;12-20;4;6", "", false, "", ""},
    {"ALockedSourceIntoLockedOutputs", 9, 1, "2", "1", false, "secret", "out-pw"},
};

INSTANTIATE_TEST_SUITE_P(Engines, SplitSideBySide,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<SplitSideBySide::ParamType>& testInfo) {
                             return std::string(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).name;
                         });

}  // namespace
