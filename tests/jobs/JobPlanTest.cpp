// The plan the window shows before a job runs, held against what the job then
// writes: for every rule of the table, the planned files are the files written,
// each with the planned pages in order (read back page by page), and the plan
// lists the messages the run shows.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "jobs/PlannedOutputs.h"
#include "support/PdfFixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The plan as the test reads the outputs: file name -> page labels ("A3", "B1").
QMap<QString, QStringList> labelsOfPlan(const JobPlan& plan, const QStringList& prefixes)
{
    // Keyed by file name alone, so the folder is dropped and two outputs of one name would leave
    // just the later one. The map sorts by name, which means a comparison with labelsOfFolder
    // checks names and page order but not the order of plan.outputs. The slot picks the prefix:
    // with {"A", "B"}, slot 1 and page 3 give "B3".
    QMap<QString, QStringList> files;
    for (const PlannedOutput& output : plan.outputs) {
        QStringList labels;
        for (const PlannedPage& page : output.pages)
            labels << prefixes.value(page.slot) + QString::number(page.page);
        files.insert(QFileInfo(output.path).fileName(), labels);
    }
    return files;
}

// One split setup, with numbers kept as text because the input fields take text. The rule decides
// which of the fields matter: ranges belongs to rule 2, start to rules 3 and 4, and size to the
// rest.
struct SplitPlanCase {
    const char* name;
    int pages;
    int rule;
    QString size;
    QString start;
    QString ranges;
};

// Googletest finds this by argument lookup, so it has to stay in the namespace of SplitPlanCase.
// Failures then show the case name.
void PrintTo(const SplitPlanCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitPlan : public ::testing::TestWithParam<std::tuple<const char*, SplitPlanCase>> {};

TEST_P(SplitPlan, IsWhatTheSplitWrites)
{
    const SplitPlanCase& c = std::get<1>(GetParam());
    JobFolders folders;
    SplitInput input;
    input.source = sourceAt(makePdf(folders.sources + "doc.pdf", c.pages, "P"));
    input.rule = c.rule;
    input.method1Size = c.size;
    input.method2Ranges = c.ranges;
    // The same size and start go into the fields of several methods, so the rule number alone
    // selects which of them counts.
    input.method3Size = input.method4Size = c.size;
    input.method3Start = input.method4Start = c.start;
    input.baseFilename = "doc_";
    input.destinationFolder = folders.outputs;
    input.engine = QString::fromUtf8(std::get<0>(GetParam()));
    input.protection = testProtection();

    // Planning gets the page count as an argument. It has to come before runSplit, because the
    // check that the output folder is still empty means nothing once the job has written.
    const JobPlan plan = planSplit(input, c.pages);
    EXPECT_TRUE(fileNames(folders.outputs).isEmpty()) << "planning wrote a file";

    PdfEngines engines;
    RecordingJobHost host;
    EXPECT_TRUE(runSplit(input, engines, host));
    EXPECT_EQ(labelsOfPlan(plan, {"P"}), labelsOfFolder(folders.outputs));
    // The whole list is compared, so the planned messages must appear first, in order and with the
    // same text, followed by the completion message.
    EXPECT_EQ(plan.messages + QStringList{translatedText("MsgSplitDone")}, host.messages());
    EXPECT_TRUE(plan.error.isEmpty());
    // labelsOfPlan drops the folder, so the planned folder is checked here.
    for (const PlannedOutput& output : plan.outputs)
        EXPECT_EQ(QFileInfo(output.path).absolutePath(), QFileInfo(folders.outputs).absolutePath());
}

// These rows hold inputs only. What is expected comes from comparing plan and run, while literal
// results are pinned by the SplitPlanExample tests below.
const SplitPlanCase splitPlanCases[] = {
    {"Rule1Singles", 7, 1, "1", "1", ""},
    {"Rule1Threes", 10, 1, "3", "1", ""},
    {"Rule1SizeZero", 5, 1, "0", "1", ""},
    {"Rule3FoursFromThree", 10, 3, "4", "3", ""},
    {"Rule3StartPastTheEnd", 10, 3, "3", "11", ""},
    {"Rule4EveryThirdFromTwo", 10, 4, "3", "2", ""},
    {"Rule4SizeZero", 5, 4, "0", "1", ""},
    {"RangesExample", 12, 2, "1", "1", "1-4,6;5,6;12"},
    {"RangesEmptyGroupWritten", 10, 2, "1", "1", "2-4;30"},
    {"RangesReversed", 10, 2, "1", "1", "5-3,7;9-2;1"},
    {"RangesOrderAndRepeats", 10, 2, "1", "1", "3,1;5,5;5-5;1-2-3"},
    {"RangesPageZeroAndHuge", 10, 2, "1", "1", "0,2;8-2000000000"},
    {"RangesNumberWiderThanWidth", 9, 2, "1", "1", "1;2;3;4;5;6;7;8;9;1"},
};

// Two engines times thirteen rows give 26 tests.
INSTANTIATE_TEST_SUITE_P(Rules, SplitPlan,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(splitPlanCases)),
                         [](const auto& testInfo) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so a new row needs such a name. The first one here
                             // becomes "pdfium_Rule1Singles".
                             return std::string(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).name;
                         });

// No PDF and no folder is created, since planSplit is given 12 as the page count. The four groups
// between semicolons give four outputs, and the group "7-3" keeps its place with no pages.
TEST(SplitPlanExample, ShowsThreeFilesAndTheReversedRange)
{
    SplitInput input;
    input.rule = 2;
    input.method2Ranges = "1-4,6;5,6;12;7-3";
    input.baseFilename = "r_";
    input.destinationFolder = "out/";
    const JobPlan plan = planSplit(input, 12);
    // Stops the test here if the count differs, because the lines below index up to outputs[3].
    ASSERT_EQ(plan.outputs.size(), 4);
    EXPECT_EQ(plan.outputs[0].path, "out/r_01.pdf");
    // "1-4,6" expands to pages 1 to 4 and then 6, in the order written.
    EXPECT_EQ(labelsOfPlan(plan, {"P"}).value("r_01.pdf"), (QStringList{"P1", "P2", "P3", "P4", "P6"}));
    EXPECT_EQ(labelsOfPlan(plan, {"P"}).value("r_03.pdf"), QStringList{"P12"});
    EXPECT_TRUE(plan.outputs[3].pages.isEmpty());
    EXPECT_EQ(plan.messages, QStringList{"The following page range is invalid and was skipped: 7-3"});
}

// Text that is no number leaves the plan without outputs and puts the reason in error, instead of
// in messages.
TEST(SplitPlanExample, ANumberThatIsNoneGivesTheJobsError)
{
    SplitInput input;
    input.rule = 1;
    input.method1Size = "x";
    const JobPlan plan = planSplit(input, 5);
    EXPECT_TRUE(plan.outputs.isEmpty());
    EXPECT_EQ(plan.error, "'x' is not a valid integer value");
}

// Page count and rule for both documents. The two counts differ in all rows, which tells the
// documents apart if they are swapped.
struct MixPlanCase {
    const char* name;
    int pagesA;
    MixRule ruleA;
    int pagesB;
    MixRule ruleB;
};

void PrintTo(const MixPlanCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixPlan : public ::testing::TestWithParam<std::tuple<const char*, MixPlanCase>> {};

TEST_P(MixPlan, IsWhatTheMixWrites)
{
    const MixPlanCase& c = std::get<1>(GetParam());
    JobFolders folders;
    MixInput input;
    input.documentA = sourceAt(makePdf(folders.sources + "a.pdf", c.pagesA, "A"));
    input.documentB = sourceAt(makePdf(folders.sources + "b.pdf", c.pagesB, "B"));
    input.ruleA = c.ruleA;
    input.ruleB = c.ruleB;
    input.baseFilename = "a_";
    input.destinationFolder = folders.outputs;
    input.engine = QString::fromUtf8(std::get<0>(GetParam()));
    input.protection = testProtection();

    // Slot 0 stands for document A and slot 1 for document B, so the counts here and the prefixes
    // {"A", "B"} below must keep the same order.
    const JobPlan plan = planMix(input, c.pagesA, c.pagesB);
    EXPECT_TRUE(fileNames(folders.outputs).isEmpty()) << "planning wrote a file";

    PdfEngines engines;
    RecordingJobHost host;
    EXPECT_TRUE(runMix(input, engines, host));
    EXPECT_EQ(labelsOfPlan(plan, {"A", "B"}), labelsOfFolder(folders.outputs));
    EXPECT_TRUE(plan.error.isEmpty());
}

// Has to stand above mixPlanCases, which copies it while the file's globals are initialised from
// top to bottom.
const MixRule Threes{false, "3", "1", "3", "1"};

const MixPlanCase mixPlanCases[] = {
    {"Defaults", 10, Threes, 4, Threes},
    {"EachOfAGroupsOfB", 5, {true, "3", "1", "2", "1"}, 3, {false, "1", "1", "3", "1"}},
    {"StartOfBPastItsEnd", 4, {false, "2", "1", "3", "1"}, 3, {false, "2", "5", "3", "1"}},
    {"StartOfBUsedOnce", 6, {false, "2", "1", "3", "1"}, 3, {false, "2", "2", "3", "1"}},
    {"EachOfB", 6, {false, "2", "2", "3", "1"}, 7, {true, "3", "1", "3", "2"}},
};

// Two engines times five rows give ten tests, named like the split ones.
INSTANTIATE_TEST_SUITE_P(Rules, MixPlan,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(mixPlanCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).name;
                         });

// The page counts come from the second argument and input.files stays empty. A slot is the
// position in that list, so the file with 0 pages adds nothing but still uses up slot 1, and the
// third file's page is {2, 1}. Pages count from 1.
TEST(MergePlan, TakesEveryPageOfEveryFileInOrder)
{
    MergeInput input;
    input.outputPath = "out/all.pdf";
    const JobPlan plan = planMerge(input, {2, 0, 1});
    ASSERT_EQ(plan.outputs.size(), 1);
    EXPECT_EQ(plan.outputs[0].path, "out/all.pdf");
    EXPECT_EQ(plan.outputs[0].pages, (QVector<PlannedPage>{{0, 1}, {0, 2}, {2, 1}}));
}

}  // namespace
