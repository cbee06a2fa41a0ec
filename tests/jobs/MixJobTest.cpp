// Mix, in both engine variants, as a table: documents A and B, their rules ->
// the files written and the pages each holds.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

namespace {

// Page choice for one document. With each false, size is how many consecutive pages a file takes;
// with each true, one page is taken from every size pages, so size 2 over five pages gives pages 2
// and 4.
struct Rule {
    bool each;
    QString size;
    QString start;
};

// files maps each expected file name to its page labels in order; an empty map means that the
// table test expects no file at all.
struct MixCase {
    const char* name;
    int pagesA;
    Rule ruleA;
    int pagesB;
    Rule ruleB;
    QMap<QString, QStringList> files;
};

// Groups of three from page 1. It stands above mixCases because that table copies it during static
// initialization, which runs in order of definition.
const Rule Defaults{false, "3", "1"};

// The texts go over unconverted, so entries such as " 2" or "0" reach the job just as the table
// spells them.
MixRule mixRule(const Rule& rule)
{
    MixRule r;
    r.eachRule = rule.each;
    // The edits of the rule not chosen hold texts that must not be read.
    if (rule.each) {
        r.eachSize = rule.size;
        r.eachStart = rule.start;
        r.groupSize = "not read";
        r.startPage = "";
    } else {
        r.groupSize = rule.size;
        r.startPage = rule.start;
        r.eachSize = "";
        r.eachStart = "not read";
    }
    return r;
}

// Also writes a.pdf and b.pdf into the sources folder, so folders must outlive the run that uses
// the result.
MixInput mixInput(const MixCase& c, const QString& engine, const JobFolders& folders)
{
    MixInput input;
    input.documentA = sourceAt(makePdf(folders.sources + "a.pdf", c.pagesA, "A"));
    input.documentB = sourceAt(makePdf(folders.sources + "b.pdf", c.pagesB, "B"));
    input.ruleA = mixRule(c.ruleA);
    input.ruleB = mixRule(c.ruleB);
    input.baseFilename = "a_";
    input.destinationFolder = folders.outputs;
    input.engine = engine;
    input.protection = testProtection();
    return input;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of MixCase;
// otherwise failures would show raw bytes.
void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << c.name;
}

class MixRules : public ::testing::TestWithParam<std::tuple<const char*, MixCase>> {};

TEST_P(MixRules, WritesTheExpectedFiles)
{
    const MixCase& c = std::get<1>(GetParam());
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
    const MixInput input = mixInput(c, QString::fromUtf8(std::get<0>(GetParam())), folders);

    EXPECT_TRUE(runMix(input, engines, host));
    // Compares the whole folder, so a surplus file fails the case as surely as a missing one.
    EXPECT_EQ(labelsOfFolder(folders.outputs), c.files);
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgMixDone")});
    EXPECT_FALSE(engines.Pdf.Active());
    EXPECT_FALSE(engines.Pdf2.Active());
    EXPECT_FALSE(engines.PdfNew.Active());
}

// A decides how many files there are, and B starts over when used up. In Defaults, ten pages of A
// in threes make four files, while B gives B1 to B3, B4, then B1 to B3 and B4 again. Numbers are
// as wide as A's page count: 10 gives a_01 although only four files exist. A group too short for
// its "each" page adds nothing, yet still uses its turn: in EachOfAGroupsOfB the third file holds
// B3 alone, and with no page from B either, no file is written.
const MixCase mixCases[] = {
    {"Defaults",
     10,
     Defaults,
     4,
     Defaults,
     {{"a_01.pdf", {"A1", "A2", "A3", "B1", "B2", "B3"}},
      {"a_02.pdf", {"A4", "A5", "A6", "B4"}},
      {"a_03.pdf", {"A7", "A8", "A9", "B1", "B2", "B3"}},
      {"a_04.pdf", {"A10", "B4"}}}},
    {"EachOfAGroupsOfB",
     5,
     {true, "2", "1"},
     3,
     {false, "1", "1"},
     {{"a_1.pdf", {"A2", "B1"}}, {"a_2.pdf", {"A4", "B2"}}, {"a_3.pdf", {"B3"}}}},
    {"OnePageBEndsEveryFile",
     4,
     {false, "2", "1"},
     1,
     {false, "1", "1"},
     {{"a_1.pdf", {"A1", "A2", "B1"}}, {"a_2.pdf", {"A3", "A4", "B1"}}}},
    {"StartOfBPastItsEnd",
     4,
     {false, "2", "1"},
     3,
     {false, "2", "5"},
     {{"a_1.pdf", {"A1", "A2"}}, {"a_2.pdf", {"A3", "A4", "B1", "B2"}}}},
    {"StartOfBUsedForTheFirstPassOnly",
     6,
     {false, "2", "1"},
     3,
     {false, "2", "2"},
     {{"a_1.pdf", {"A1", "A2", "B2", "B3"}}, {"a_2.pdf", {"A3", "A4", "B1", "B2"}}, {"a_3.pdf", {"A5", "A6", "B3"}}}},
    {"StartOfAPastItsEnd", 4, {false, "2", "5"}, 3, Defaults, {}},
    {"NoPagesOfB", 4, {false, "2", "1"}, 3, {false, "0", "1"}, {{"a_1.pdf", {"A1", "A2"}}, {"a_2.pdf", {"A3", "A4"}}}},
    {"AllOfAFromItsStart", 5, {false, "0", "2"}, 3, {false, "2", "1"}, {{"a_1.pdf", {"A2", "A3", "A4", "A5", "B1", "B2"}}}},
    {"EachOfB", 4, {false, "2", "1"}, 5, {true, "2", "1"}, {{"a_1.pdf", {"A1", "A2", "B2"}}, {"a_2.pdf", {"A3", "A4", "B4"}}}},
    {"EachOfBRunningOutCycles",
     6,
     {false, "2", "1"},
     3,
     {true, "2", "1"},
     {{"a_1.pdf", {"A1", "A2", "B2"}}, {"a_2.pdf", {"A3", "A4"}}, {"a_3.pdf", {"A5", "A6", "B2"}}}},
    {"EachOfAIncompleteLastGroupWithoutB", 3, {true, "2", "1"}, 2, {false, "0", "1"}, {{"a_1.pdf", {"A2"}}}},
    {"StartZeroIsPageOne",
     3,
     {false, "2", "0"},
     3,
     {false, "1", "0"},
     {{"a_1.pdf", {"A1", "A2", "B1"}}, {"a_2.pdf", {"A3", "B2"}}}},
    {"PagelessB", 3, {false, "2", "1"}, 0, Defaults, {{"a_1.pdf", {"A1", "A2"}}, {"a_2.pdf", {"A3"}}}},
    {"WidthFromPagesOfA",
     120,
     {false, "60", "1"},
     2,
     {false, "1", "1"},
     {{"a_001.pdf", labelRange("A", 1, 60) + QStringList{"B1"}}, {"a_002.pdf", labelRange("A", 61, 120) + QStringList{"B2"}}}},
    {"BlankBeforeNumbers",
     4,
     {false, " 2", "  1"},
     2,
     {false, " 1", " 1"},
     {{"a_1.pdf", {"A1", "A2", "B1"}}, {"a_2.pdf", {"A3", "A4", "B2"}}}},
};

// Gives names such as pdfium_Defaults. GoogleTest wants them unique and made of letters, digits
// and underscores, so case names can't hold blanks.
std::string caseName(const ::testing::TestParamInfo<std::tuple<const char*, MixCase>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, MixRules,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(mixCases)), caseName);

class MixJob : public ::testing::TestWithParam<const char*> {
protected:
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
};

TEST_P(MixJob, ProgressFollowsThePagesOfA)
{
    MixCase c{"", 8, {false, "4", "1"}, 2, {false, "1", "1"}, {}};
    const MixInput input = mixInput(c, QString::fromUtf8(GetParam()), folders);
    runMix(input, engines, host);
    const bool pdfium = QString::fromUtf8(GetParam()) == "pdfium";
    // Eight pages of A make steps of 12.5, with halves going to the even number: 12.5 shows as 12,
    // 37.5 as 38. B's pages add no steps. Only pdfium reaches 100 before the closing 0.
    const QList<int> expected =
        pdfium ? QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 100, 0} : QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 0};
    EXPECT_EQ(host.progressValues(), expected);
    // The bar is set to 0 before it is shown.
    EXPECT_EQ(host.events.mid(0, 2), (QStringList{"progress 0", "show"}));
    EXPECT_TRUE(host.events.contains("hide"));
}

TEST_P(MixJob, ASilentRunShowsNoCompletionMessage)
{
    MixCase c{"", 2, Defaults, 2, Defaults, {}};
    MixInput input = mixInput(c, QString::fromUtf8(GetParam()), folders);
    input.silent = true;
    runMix(input, engines, host);
    EXPECT_TRUE(host.messages().isEmpty());
    // Two pages are fewer than the group of three, so one file takes all of both documents; it
    // also proves that the silent run did its work.
    EXPECT_EQ(pageLabels(folders.outputs + "a_1.pdf"), (QStringList{"A1", "A2", "B1", "B2"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, MixJob, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
