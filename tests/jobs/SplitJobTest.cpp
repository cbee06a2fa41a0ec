// Split, in both engine variants, as a table: source pages, rule and inputs ->
// the files written and the pages each holds, and the messages shown.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "engines/pdf/PdfSourceFile.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>

#include <qpdf/QPDF.hh>
#include <gtest/gtest.h>

namespace {

// The labels makePdf() puts on its pages when given the prefix "P": P({3, 1}) stands for "P3",
// "P1", in that order.
QStringList P(std::initializer_list<int> pages)
{
    QStringList labels;
    for (int page : pages)
        labels << QStringLiteral("P%1").arg(page);
    return labels;
}

// The text shown for a reversed range, to be followed by the item as it was typed.
const QString Reversed = QStringLiteral("The following page range is invalid and was skipped: ");

struct SplitCase {
    const char* name;
    int pages;
    int rule;
    QString size;                      // rules 1, 3, 4
    QString start;                     // rules 3, 4
    QString ranges;                    // rule 2
    // The complete content of the output folder; an empty list stands for a file that is written
    // without pages.
    QMap<QString, QStringList> files;  // written file -> its pages
    // Messages expected ahead of the completion message, which the test adds itself.
    QStringList messagesBeforeDone;
};

// Also writes the source: doc.pdf is made anew with c.pages pages on each call, so the folders
// must exist and outlive the job.
SplitInput splitInput(const SplitCase& c, const QString& engine, const JobFolders& folders)
{
    SplitInput input;
    input.source = sourceAt(makePdf(folders.sources + "doc.pdf", c.pages, "P"));
    // Rule 2 takes the range text where the other rules take the size.
    setSplitRule(input, c.rule, c.rule == 2 ? c.ranges : c.size, c.start);
    input.baseFilename = "doc_";
    input.destinationFolder = folders.outputs;
    input.engine = engine;
    input.protection = testProtection();
    return input;
}

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitRules : public ::testing::TestWithParam<std::tuple<const char*, SplitCase>> {};

TEST_P(SplitRules, WritesTheExpectedFiles)
{
    const SplitCase& c = std::get<1>(GetParam());
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
    const SplitInput input = splitInput(c, QString::fromUtf8(std::get<0>(GetParam())), folders);

    EXPECT_TRUE(runSplit(input, engines, host));
    // Compares the whole folder, so a file too many fails the test just as a missing one does.
    EXPECT_EQ(labelsOfFolder(folders.outputs), c.files);
    EXPECT_EQ(host.messages(), c.messagesBeforeDone + QStringList{translatedText("MsgSplitDone")});
    for (const QString& name : fileNames(folders.outputs))
        EXPECT_EQ(qpdfCheck(folders.outputs + name), 0) << name.toStdString();
    // The last hide has to come after the last show, or the progress display would stay open when
    // the job is over.
    EXPECT_GT(host.events.lastIndexOf("hide"), host.events.lastIndexOf("show"));
    EXPECT_EQ(host.progressValues().last(), 0);
    // Both engine objects are checked whichever variant ran, so neither may keep a file open after
    // the job.
    EXPECT_FALSE(engines.Pdf.Active());
    EXPECT_FALSE(engines.PdfNew.Active());
}

// File numbers are padded to the digits of the source's page count, not of the file count: 7 pages
// give doc_1, 10 give doc_01, and a tenth file from 9 pages simply becomes doc_10. Rule 4 takes
// the last page of each full step counted from the start: size 3 from page 2 gives 4, 7 and 10.
// Size 0 puts all pages from the start into one file under rules 1 and 3, and gives no file under
// rule 4. Pages outside the source are left out silently, but their group still gets its file.
const SplitCase splitCases[] = {
    {"Rule1Singles",
     7,
     1,
     "1",
     "",
     "",
     {{"doc_1.pdf", P({1})},
      {"doc_2.pdf", P({2})},
      {"doc_3.pdf", P({3})},
      {"doc_4.pdf", P({4})},
      {"doc_5.pdf", P({5})},
      {"doc_6.pdf", P({6})},
      {"doc_7.pdf", P({7})}},
     {}},
    {"Rule1Threes",
     10,
     1,
     "3",
     "",
     "",
     {{"doc_01.pdf", P({1, 2, 3})}, {"doc_02.pdf", P({4, 5, 6})}, {"doc_03.pdf", P({7, 8, 9})}, {"doc_04.pdf", P({10})}},
     {}},
    {"Rule3FoursFromThree", 10, 3, "4", "3", "", {{"doc_01.pdf", P({3, 4, 5, 6})}, {"doc_02.pdf", P({7, 8, 9, 10})}}, {}},
    {"Rule4EveryThird", 10, 4, "3", "1", "", {{"doc_01.pdf", P({3})}, {"doc_02.pdf", P({6})}, {"doc_03.pdf", P({9})}}, {}},
    {"Rule4EveryThirdFromTwo",
     10,
     4,
     "3",
     "2",
     "",
     {{"doc_01.pdf", P({4})}, {"doc_02.pdf", P({7})}, {"doc_03.pdf", P({10})}},
     {}},
    {"Rule3StartPastTheEnd", 10, 3, "3", "11", "", {}, {}},
    {"Rule4StartPastTheEnd", 4, 4, "1", "5", "", {}, {}},
    {"Rule1SizeZero", 5, 1, "0", "", "", {{"doc_1.pdf", P({1, 2, 3, 4, 5})}}, {}},
    {"Rule3SizeZero", 5, 3, "0", "2", "", {{"doc_1.pdf", P({2, 3, 4, 5})}}, {}},
    {"Rule4SizeZero", 5, 4, "0", "1", "", {}, {}},
    {"Rule3BlankBeforeNumbers", 5, 3, "  2", " 4", "", {{"doc_1.pdf", P({4, 5})}}, {}},
    {"Rule3StartZeroIsPageOne", 3, 3, "2", "0", "", {{"doc_1.pdf", P({1, 2})}, {"doc_2.pdf", P({3})}}, {}},
    {"Rule4StartZeroIsPageOne", 4, 4, "2", "0", "", {{"doc_1.pdf", P({2})}, {"doc_2.pdf", P({4})}}, {}},
    {"Rule1PagelessSource", 0, 1, "1", "", "", {}, {}},
    {"RangesExample",
     20,
     2,
     "",
     "",
     "1-4,6,9-10;5,6;12;20-21,23;",
     {{"doc_01.pdf", P({1, 2, 3, 4, 6, 9, 10})}, {"doc_02.pdf", P({5, 6})}, {"doc_03.pdf", P({12})}, {"doc_04.pdf", P({20})}},
     {}},
    {"RangesOrderAndRepeats",
     10,
     2,
     "",
     "",
     "3,1;5,5;5-5;1-2-3",
     {{"doc_01.pdf", P({3, 1})}, {"doc_02.pdf", P({5, 5})}, {"doc_03.pdf", P({5})}, {"doc_04.pdf", P({1, 2})}},
     {}},
    {"RangesGroupWithoutPagesStillWritten", 10, 2, "", "", "2-4;30", {{"doc_01.pdf", P({2, 3, 4})}, {"doc_02.pdf", {}}}, {}},
    {"RangesReversedSkippedWithMessage", 10, 2, "", "", "5-3,7", {{"doc_01.pdf", P({7})}}, {Reversed + "5-3"}},
    {"RangesReversedOnlyGroupStillWritten",
     10,
     2,
     "",
     "",
     "9-2;1",
     {{"doc_01.pdf", {}}, {"doc_02.pdf", P({1})}},
     {Reversed + "9-2"}},
    {"RangesBlankBeforeItem", 10, 2, "", "", "1, 3", {{"doc_01.pdf", P({1, 3})}}, {}},
    {"RangesEmptyText", 10, 2, "", "", "", {}, {}},
    {"RangesOnlySemicolons", 10, 2, "", "", ";;;", {}, {}},
    {"RangesNumberWiderThanWidth",
     9,
     2,
     "",
     "",
     "1;2;3;4;5;6;7;8;9;1",
     {{"doc_1.pdf", P({1})},
      {"doc_2.pdf", P({2})},
      {"doc_3.pdf", P({3})},
      {"doc_4.pdf", P({4})},
      {"doc_5.pdf", P({5})},
      {"doc_6.pdf", P({6})},
      {"doc_7.pdf", P({7})},
      {"doc_8.pdf", P({8})},
      {"doc_9.pdf", P({9})},
      {"doc_10.pdf", P({1})}},
     {}},
    {"RangesPageZeroSkippedSilently", 3, 2, "", "", "0,2,0-1", {{"doc_1.pdf", P({2, 1})}}, {}},
    {"RangesHugeRangeClamped",
     10,
     2,
     "",
     "",
     "1-999999999;8-2000000000,11-12",
     {{"doc_01.pdf", P({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, {"doc_02.pdf", P({8, 9, 10})}},
     {}},
    {"RangesSignedNumbers", 5, 2, "", "", "+2,+4-+5", {{"doc_1.pdf", P({2, 4, 5})}}, {}},
};

// Puts the engine before the case, as in pdfium_Rule1Singles, since the same case runs once per
// engine.
std::string caseName(const ::testing::TestParamInfo<std::tuple<const char*, SplitCase>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, SplitRules,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(splitCases)), caseName);

class SplitJob : public ::testing::TestWithParam<const char*> {
protected:
    SplitInput input(int pages, int rule)
    {
        // Size and start are both "1" and the ranges are empty, so a test that uses rule 2 has to
        // set method2Ranges itself before running the split.
        SplitCase c{"", pages, rule, "1", "1", "", {}, {}};
        SplitInput in = splitInput(c, QString::fromUtf8(GetParam()), folders);
        return in;
    }
    bool pdfium() const { return QString::fromUtf8(GetParam()) == "pdfium"; }

    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
};

TEST_P(SplitJob, ProgressOfRuleOneRoundsHalvesToEven)
{
    SplitInput in = input(8, 1);
    // All eight pages go into one file, so the progress climbs through the whole job in steps of
    // 12.5 percent.
    in.method1Size = "8";
    runSplit(in, engines, host);
    // TPdf variant: p * 100 / P; document server: (p - 1) * 100 / P (12.5 -> 12, 62.5 -> 62).
    const QList<int> expected =
        pdfium() ? QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 100, 0} : QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 0};
    // The variants differ at the top end. With p running from 1 to 8, the first ends at 800 / 8 =
    // 100, the second at 700 / 8 = 87.5, shown as 88. The second one's first page gives 0, which
    // is already shown and so is not repeated.
    EXPECT_EQ(host.progressValues(), expected);
    EXPECT_EQ(host.events.first(), "progress 0");
    EXPECT_EQ(host.events[1], "show");
    // The display is hidden and set back to 0 before the message, so nothing is left showing
    // progress while the user reads it.
    EXPECT_EQ(host.events.mid(host.events.size() - 3),
              (QStringList{"hide", "progress 0", "message: " + translatedText("MsgSplitDone")}));
}

TEST_P(SplitJob, ProgressOfPageRangesRestartsForEveryGroup)
{
    SplitInput in = input(8, 2);
    // The first group has 8 entries, with i from 0 to 7, and ends at 87.5, shown as 88. The second
    // has two entries and shows 0 and 50. The last 0 is the reset at the end of the job.
    in.method2Ranges = "1-8;3,4";
    runSplit(in, engines, host);
    // i * 100 / entries for both variants; 0 again at each group.
    EXPECT_EQ(host.progressValues(), (QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 0, 50, 0}));
}

TEST_P(SplitJob, AHugeRangeFinishesAtOnceWithItsProgress)
{
    SplitInput in = input(10, 2);
    // Ten pages exist, but the progress still counts all 999999999 entries, so it passes through
    // every whole percent. Walking them one by one would take far too long, so the job has to skip
    // ahead.
    in.method2Ranges = "1-999999999";
    runSplit(in, engines, host);
    // The range is cut to the pages the source has.
    EXPECT_EQ(pageLabels(folders.outputs + "doc_01.pdf"), labelRange("P", 1, 10));
    QList<int> expected{0};
    for (int v = 1; v <= 100; ++v)
        expected << v;
    expected << 0;
    EXPECT_EQ(host.progressValues(), expected);
}

TEST_P(SplitJob, AHundredThousandCharacterRangeTextFinishesAtOnce)
{
    SplitInput in = input(10, 2);
    QString text;
    int reversedItems = 0;
    while (text.size() < 100000) {
        // Each round adds 17 characters: a huge range that starts past page 10 and gives no pages,
        // and a reversed item that gives a message. It takes 5883 rounds to reach 100000
        // characters.
        text += "11-999999999,5-3,";
        ++reversedItems;
    }
    in.method2Ranges = text;
    runSplit(in, engines, host);
    // There is no semicolon in the text, so it is one group, and its file is written although none
    // of its items yields a page.
    EXPECT_EQ(labelsOfFolder(folders.outputs), (QMap<QString, QStringList>{{"doc_01.pdf", {}}}));
    // every reversed item is reported, then the completion message
    EXPECT_EQ(host.messages().size(), reversedItems + 1);
    EXPECT_EQ(host.progressValues().last(), 0);
}

TEST_P(SplitJob, ViewerPreferencesAreCopiedByTheTPdfVariantOnly)
{
    FixtureSpec fixture;
    fixture.pages = 2;
    fixture.withViewerPreferences = true;
    SplitInput in = input(2, 1);
    // Takes the place of the doc.pdf that input() has just made, which has no viewer preferences
    // asked for.
    in.source = sourceAt(makePdf(folders.sources + "prefs.pdf", fixture));
    runSplit(in, engines, host);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(folders.outputs + "doc_1.pdf").constData());
    // The key must be there for pdfium and absent for the other engine, so a change in either
    // direction fails.
    EXPECT_EQ(pdf.getRoot().hasKey("/ViewerPreferences"), pdfium());
}

TEST_P(SplitJob, SilentSuppressesOnlyTheCompletionMessage)
{
    SplitInput in = input(3, 2);
    // The reversed group comes first, so its warning has to appear, and its empty file has to be
    // written, before the good group is reached.
    in.method2Ranges = "3-1;2";
    in.silent = true;
    runSplit(in, engines, host);
    EXPECT_EQ(host.messages(), QStringList{Reversed + "3-1"});
    EXPECT_EQ(labelsOfFolder(folders.outputs), (QMap<QString, QStringList>{{"doc_1.pdf", {}}, {"doc_2.pdf", P({2})}}));
}

TEST_P(SplitJob, AnOutputPasswordLocksEveryFile)
{
    SplitInput in = input(2, 1);
    in.protection.outputPdfPassword = "pw";
    runSplit(in, engines, host);
    // Reading the labels with the password shows that both files can be opened with it and still
    // hold their pages.
    EXPECT_EQ(labelsOfFolder(folders.outputs, "pw"), (QMap<QString, QStringList>{{"doc_1.pdf", P({1})}, {"doc_2.pdf", P({2})}}));
    // Asked without the password, the page count is -1, so the file really is locked.
    EXPECT_EQ(qpdfPageCount(folders.outputs + "doc_1.pdf"), -1);
}

TEST_P(SplitJob, ExistingFilesOfTheSameNameAreReplaced)
{
    // Five pages with another label, so a file left alone or added to would show up in the labels
    // below.
    makePdf(folders.outputs + "doc_1.pdf", 5, "OLD");
    SplitInput in = input(2, 1);
    runSplit(in, engines, host);
    EXPECT_EQ(pageLabels(folders.outputs + "doc_1.pdf"), P({1}));
}

// The file list keeps the parse of a large file it counted, for a job that reads it
// at once; a split reads it on demand, and lets go of that parse rather than hold
// it through the job.
TEST_P(SplitJob, TheParseKeptWhenTheFileWasCountedIsLetGoOf)
{
    // The kept parses are shared by the whole process, so those left by earlier tests must go
    // first for the count of 1 below to mean this file.
    PdfSourceFile::forgetCountedDocuments();
    SplitInput in = input(300, 1);
    in.method1Size = "300";
    // Opens the file, counts its pages and closes it again, as the file list does, with the same
    // engine object the split is then given.
    engines.Pdf.setFileName(in.source.fullPath());
    engines.Pdf.setActive(true);
    ASSERT_EQ(engines.Pdf.PageCount(), 300);
    engines.Pdf.setActive(false);
    // Makes sure there is a parse to let go of; otherwise the 0 after the split would prove
    // nothing.
    ASSERT_EQ(PdfSourceFile::countedDocumentsKept(), 1);
    runSplit(in, engines, host);
    EXPECT_EQ(PdfSourceFile::countedDocumentsKept(), 0);
    // 300 pages make the file number three digits wide, and size 300 puts them all into this one
    // file.
    EXPECT_EQ(pageLabels(folders.outputs + "doc_001.pdf"), labelRange("P", 1, 300));
}

INSTANTIATE_TEST_SUITE_P(Engines, SplitJob, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
