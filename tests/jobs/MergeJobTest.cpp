// Merge, in both engine variants: pages in list order, the refusal, outlines,
// protected and page-less sources, replacement of an existing output.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class MergeJob : public ::testing::TestWithParam<const char*> {
protected:
    MergeInput inputFor(const QStringList& paths, const QStringList& passwords = {}) const
    {
        MergeInput input;
        for (qsizetype i = 0; i < paths.size(); ++i)
            input.files << sourceAt(paths[i], i < passwords.size() ? passwords[i] : QString());
        input.outputPath = folders.outputs + QStringLiteral("output.pdf");
        input.engine = QString::fromUtf8(GetParam());
        input.protection = testProtection();
        return input;
    }
    QString source(const QString& name, int pages, const QString& prefix)
    {
        return makePdf(folders.sources + name, pages, prefix);
    }

    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
};

TEST_P(MergeJob, JoinsThePagesOfEveryFileInListOrder)
{
    const MergeInput input = inputFor({source("a.pdf", 3, "A"), source("b.pdf", 1, "B"), source("c.pdf", 5, "C")});
    EXPECT_TRUE(runMerge(input, engines, host));
    EXPECT_EQ(pageLabels(input.outputPath), labelRange("A", 1, 3) + labelRange("B", 1, 1) + labelRange("C", 1, 5));
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgMergeDone") + " (total pages: 9)"});
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"output.pdf"});  // no temporary file left
    EXPECT_TRUE(host.progressValues().isEmpty());                      // merge shows no progress
    EXPECT_TRUE(documentInfoTexts(input.outputPath).contains(testProtection().stampText));
}

TEST_P(MergeJob, TheSameFileTwiceGivesItsPagesTwice)
{
    const QString a = source("a.pdf", 2, "A");
    const MergeInput input = inputFor({a, source("b.pdf", 1, "B"), a});
    runMerge(input, engines, host);
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "A2", "B1", "A1", "A2"}));
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgMergeDone") + " (total pages: 5)"});
}

TEST_P(MergeJob, APagelessSourceContributesAndCountsNothing)
{
    const MergeInput input = inputFor({source("a.pdf", 2, "A"), source("empty.pdf", 0, "E"), source("b.pdf", 1, "B")});
    runMerge(input, engines, host);
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "A2", "B1"}));
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgMergeDone") + " (total pages: 3)"});
    EXPECT_EQ(outlineLines(input.outputPath), (QStringList{"a.pdf", "b.pdf"}));
}

TEST_P(MergeJob, AProtectedSourceOpensWithItsStoredPassword)
{
    FixtureSpec locked;
    locked.pages = 2;
    locked.labelPrefix = "L";
    locked.encryption = FixtureEncryption::Aes256;
    locked.userPassword = "open-sesame";
    locked.ownerPassword = "owner";
    const QString lockedPath = makePdf(folders.sources + "locked.pdf", locked);
    const MergeInput input = inputFor({source("a.pdf", 1, "A"), lockedPath}, {QString(), "open-sesame"});
    runMerge(input, engines, host);
    EXPECT_EQ(host.passwordQuestions, 0);
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "L1", "L2"}));  // the output has no password
}

TEST_P(MergeJob, AnExistingOutputIsReplaced)
{
    const MergeInput input = inputFor({source("a.pdf", 1, "A"), source("b.pdf", 1, "B")});
    makePdf(input.outputPath, 4, "OLD");
    runMerge(input, engines, host);
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "B1"}));
}

TEST_P(MergeJob, KeepsEachSourcesOutlineUnderOneEntryPerFile)
{
    FixtureSpec withOutline;
    withOutline.pages = 2;
    withOutline.labelPrefix = "A";
    withOutline.withOutline = true;
    const QString a = makePdf(folders.sources + "first.pdf", withOutline);
    withOutline.labelPrefix = "C";
    withOutline.pages = 1;
    const QString c = makePdf(folders.sources + "third.pdf", withOutline);
    const MergeInput input = inputFor({a, source("second.pdf", 1, "B"), c});
    runMerge(input, engines, host);
    EXPECT_EQ(outlineLines(input.outputPath),
              (QStringList{"first.pdf", "  A page 1", "  A page 2", "second.pdf", "third.pdf", "  C page 1"}));
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
}

TEST_P(MergeJob, AnOutputPasswordLocksTheOutput)
{
    MergeInput input = inputFor({source("a.pdf", 2, "A"), source("b.pdf", 1, "B")});
    input.protection.outputPdfPassword = "pw";
    runMerge(input, engines, host);
    EXPECT_EQ(qpdfPageCount(input.outputPath), -1);
    EXPECT_EQ(pageLabels(input.outputPath, "pw"), (QStringList{"A1", "A2", "B1"}));
}

struct Refusal {
    int files;
    bool silent;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.files << (c.silent ? " files, silent" : " files");
}

class MergeRefusal : public ::testing::TestWithParam<std::tuple<const char*, Refusal>> {};

TEST_P(MergeRefusal, FewerThanTwoFilesWritesNothingInEveryMode)
{
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
    MergeInput input;
    input.engine = QString::fromUtf8(std::get<0>(GetParam()));
    input.silent = std::get<1>(GetParam()).silent;
    input.protection = testProtection();
    for (int i = 0; i < std::get<1>(GetParam()).files; ++i)
        input.files << sourceAt(makePdf(folders.sources + QStringLiteral("s%1.pdf").arg(i), 2, "S"));
    input.outputPath = folders.outputs + "output.pdf";
    makePdf(input.outputPath, 3, "OLD");
    const QByteArray before = fileBytes(input.outputPath);

    EXPECT_FALSE(runMerge(input, engines, host));
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgErrAdd2files")});
    EXPECT_EQ(fileBytes(input.outputPath), before);
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"output.pdf"});
}

INSTANTIATE_TEST_SUITE_P(Engines, MergeRefusal,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"),
                                            ::testing::Values(Refusal{0, false}, Refusal{1, false},
                                                              Refusal{1, true})));

TEST_P(MergeJob, SilentShowsNoCompletionMessage)
{
    MergeInput input = inputFor({source("a.pdf", 1, "A"), source("b.pdf", 2, "B")});
    input.silent = true;
    EXPECT_TRUE(runMerge(input, engines, host));
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "B1", "B2"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, MergeJob, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
