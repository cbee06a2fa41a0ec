// Runs that end on an error: the error's text, the files saved before it kept, no
// file after it, and the next job working again.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"
#include "support/PermissionsBinding.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The range follows as it was typed, for example "5-3".
const QString Reversed = QStringLiteral("The following page range is invalid and was skipped: ");

// Holds what a failing job touches. The engines are shared between the failing run and the job
// that expectNextJobWorks starts afterwards, so anything left open or set by the failure can show
// there.
class JobFailure : public ::testing::TestWithParam<const char*> {
protected:
    QString engine() const { return QString::fromUtf8(GetParam()); }

    // No size is set, so rule 1 works with the default of the input: with three pages the first
    // part holds P1 alone, as the watermark test reads back.
    SplitInput split(int pages, int rule)
    {
        SplitInput input;
        input.source = sourceAt(makePdf(folders.sources + "doc.pdf", pages, "P"));
        input.rule = rule;
        input.baseFilename = "doc_";
        input.destinationFolder = folders.outputs;
        input.engine = engine();
        input.protection = testProtection();
        return input;
    }

    // The paths are only recorded here, so a test can name a file that does not exist.
    MergeInput merge(const QStringList& paths)
    {
        MergeInput input;
        for (const QString& path : paths)
            input.files << sourceAt(path);
        input.outputPath = folders.outputs + "merged.pdf";
        input.engine = engine();
        input.protection = testProtection();
        return input;
    }

    // The error a job ends with; FAIL when it ends normally.
    template <typename Run>
    FolioweaveError failureOf(Run run)
    {
        try {
            run();
        } catch (const FolioweaveError& error) {
            return error;
        }
        // ADD_FAILURE is used because FAIL returns without a value, which this function cannot do.
        // The caller goes on with an error that has no text.
        ADD_FAILURE() << "the run ended without an error";
        return FolioweaveError(QString());
    }

    // Whatever failed, the shared instances are closed and a next job works.
    void expectNextJobWorks()
    {
        // An instance left active would still hold a file of the failed job, and a password left
        // in place could be tried on the next job's document.
        EXPECT_FALSE(engines.Pdf.Active());
        EXPECT_FALSE(engines.Pdf2.Active());
        EXPECT_FALSE(engines.PdfNew.Active());
        EXPECT_TRUE(engines.Pdf.Password().isEmpty());
        // New folders and a new host but the same engines, so trouble in this second run can only
        // come from state the first one left in them.
        JobFolders other;
        RecordingJobHost next;
        MergeInput input;
        input.files << sourceAt(makePdf(other.sources + "x.pdf", 1, "X")) << sourceAt(makePdf(other.sources + "y.pdf", 1, "Y"));
        input.outputPath = other.outputs + "next.pdf";
        input.engine = engine();
        input.protection = testProtection();
        ASSERT_NO_THROW(runMerge(input, engines, next));
        EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"X1", "Y1"}));
    }

    void expectProgressHidden() const
    {
        // Without this, the comparison below would also pass when the window was never shown,
        // because a missing entry has index -1.
        ASSERT_TRUE(host.events.contains("show"));
        EXPECT_GT(host.events.lastIndexOf("hide"), host.events.lastIndexOf("show"));
        // The last progress value has to be zero: an error resets the bar as well as hiding it.
        EXPECT_EQ(host.progressValues().last(), 0);
    }

    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
};

// One bad input and what remains after it. `size` and `start` serve the rules that work with
// numbers, `ranges` serves rule 2; `keptFiles` are the outputs saved before the error and
// `messages` what the user was told until then.
struct ConversionCase {
    const char* name;
    int pages;
    int rule;
    QString size;
    QString start;
    QString ranges;
    QString error;
    QStringList keptFiles;
    QStringList messages;
};

// Prints just the name. Without this function the framework would dump the bytes of the struct
// whenever a test fails.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter pairs an engine with a case, so each bad input is tried on both engines and must
// give the same text.
class SplitConversionError : public ::testing::TestWithParam<std::tuple<const char*, ConversionCase>> {};

TEST_P(SplitConversionError, EndsTheRunKeepingEarlierFiles)
{
    const ConversionCase& c = std::get<1>(GetParam());
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
    SplitInput input;
    input.source = sourceAt(makePdf(folders.sources + "doc.pdf", c.pages, "P"));
    input.rule = c.rule;
    // The one size and start of the case go into the fields of each rule that takes them, so a
    // case picks its rule by number alone.
    input.method1Size = c.size;
    input.method3Size = c.size;
    input.method3Start = c.start;
    input.method4Size = c.size;
    input.method4Start = c.start;
    input.method2Ranges = c.ranges;
    input.baseFilename = "doc_";
    input.destinationFolder = folders.outputs;
    input.engine = QString::fromUtf8(std::get<0>(GetParam()));
    input.protection = testProtection();

    try {
        runSplit(input, engines, host);
        // FAIL leaves the test at once, so the checks after the catch run only when an error was
        // raised.
        FAIL() << "no error";
    } catch (const FolioweaveError& error) {
        EXPECT_EQ(error.message(), c.error);
    }
    // Exactly these files: what was saved before the error stays, and nothing is written after it.
    EXPECT_EQ(fileNames(folders.outputs), c.keptFiles);
    EXPECT_EQ(host.messages(), c.messages);  // no completion message
    EXPECT_FALSE(engines.Pdf.Active());
    EXPECT_FALSE(engines.PdfNew.Active());
    EXPECT_GT(host.events.lastIndexOf("hide"), host.events.lastIndexOf("show"));
    EXPECT_EQ(host.progressValues().last(), 0);
}

// Range entries are converted when their turn comes: "1;2;x;3" has saved two files when x fails,
// and 3 is never reached. In "2;5-3,x" the reversed range is only reported and skipped, and the
// run ends at x. 4294967296 is one more than 32 bits can hold and would become 0 if cut off, so it
// has to be refused. Blanks are refused after a number, as in "2 " or "1 -3". The array uses
// `Reversed`, which must stay defined above it to be initialised first.
const ConversionCase conversionCases[] = {
    {"EmptyGroupSize", 5, 3, "", "1", "", "'' is not a valid integer value", {}, {}},
    {"EmptyStartPage", 5, 4, "2", "", "", "'' is not a valid integer value", {}, {}},
    {"BlankAfterNumber", 5, 3, "2 ", "1", "", "'2 ' is not a valid integer value", {}, {}},
    {"WordAsSize", 5, 1, "abc", "", "", "'abc' is not a valid integer value", {}, {}},
    {"SizeOutOfRange", 5, 1, "4294967296", "", "", "'4294967296' is not a valid integer value", {}, {}},
    {"WordInRanges", 5, 2, "", "", "1;2;x;3", "'x' is not a valid integer value", {"doc_1.pdf", "doc_2.pdf"}, {}},
    {"BlankInsideRange", 5, 2, "", "", "1;1 -3", "'1 ' is not a valid integer value", {"doc_1.pdf"}, {}},
    {"MissingSecondPiece", 5, 2, "", "", "1;2-", "List index out of bounds (1)", {"doc_1.pdf"}, {}},
    {"HugeEntry", 5, 2, "", "", "1;99999999999", "'99999999999' is not a valid integer value", {"doc_1.pdf"}, {}},
    {"ReversedThenBadEntry", 5, 2, "", "", "2;5-3,x", "'x' is not a valid integer value", {"doc_1.pdf"}, {Reversed + "5-3"}},
    {"LongDigitRun",
     5,
     2,
     "",
     "",
     QString(100000, QLatin1Char('7')),
     "'" + QString(100000, QLatin1Char('7')) + "' is not a valid integer value",
     {},
     {}},
};

// Builds names such as pdfium_EmptyGroupSize. The framework accepts only letters, digits and
// underscores and wants each name once, so the case names have to keep to that.
std::string conversionName(const ::testing::TestParamInfo<std::tuple<const char*, ConversionCase>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// Two engines times eleven cases make 22 tests.
INSTANTIATE_TEST_SUITE_P(Engines, SplitConversionError,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(conversionCases)),
                         conversionName);

TEST_P(JobFailure, MixConversionErrorWritesNothing)
{
    MixInput input;
    input.documentA = sourceAt(makePdf(folders.sources + "a.pdf", 4, "A"));
    input.documentB = sourceAt(makePdf(folders.sources + "b.pdf", 4, "B"));
    // Only B's group size is bad; the rest of both rules keeps its defaults, so the error can be
    // traced to this one field.
    input.ruleB.groupSize = "";
    input.destinationFolder = folders.outputs;
    input.engine = engine();
    input.protection = testProtection();
    const FolioweaveError error = failureOf([&] { runMix(input, engines, host); });
    EXPECT_EQ(error.message(), "'' is not a valid integer value");
    // The error also carries the name of its class, which has to be right along with the text.
    EXPECT_EQ(error.className(), "EConvertError");
    EXPECT_TRUE(fileNames(folders.outputs).isEmpty());
    EXPECT_TRUE(host.messages().isEmpty());
    expectProgressHidden();
    expectNextJobWorks();
}

TEST_P(JobFailure, AMissingWatermarkLeavesTheFirstSplitOutputUnfinishedAndWritesNoMore)
{
    SplitInput input = split(3, 1);
    // Nothing creates this file, so the split itself works and the run fails when the output is to
    // be given its watermark.
    input.protection.watermarkPath = folders.root.path() + "/gone.png";
    input.protection.watermarkX = "50";
    input.protection.watermarkY = "50";
    const FolioweaveError error = failureOf([&] { runSplit(input, engines, host); });
    EXPECT_FALSE(error.message().isEmpty());
    // The run stops at the first output: pages 2 and 3 get no file.
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"doc_1.pdf"});
    // Written as the job built it: no stamp.
    EXPECT_EQ(pageLabels(folders.outputs + "doc_1.pdf"), QStringList{"P1"});
    // The stamp text is missing from the document information, which shows that the output was
    // left without its finishing step.
    EXPECT_FALSE(documentInfoTexts(folders.outputs + "doc_1.pdf").contains(testProtection().stampText));
    EXPECT_TRUE(host.messages().isEmpty());
    expectProgressHidden();
    expectNextJobWorks();
}

// With a password, an output that cannot be finished is not written at all: it would
// be left unlocked. The outputs of an earlier run stay as they were.
TEST_P(JobFailure, AMissingWatermarkWithAPasswordWritesNoSplitOutput)
{
    SplitInput input = split(3, 1);
    input.protection.outputPdfPassword = "pw";
    input.protection.watermarkPath = folders.root.path() + "/gone.png";
    input.protection.watermarkX = "50";
    input.protection.watermarkY = "50";
    // The first round starts with an empty folder, the second with an output of an earlier run in
    // the place of doc_1.pdf.
    for (const bool earlierRun : {false, true}) {
        if (earlierRun)
            makePdf(folders.outputs + "doc_1.pdf", 2, "OLD");
        const QByteArray before = earlierRun ? fileBytes(folders.outputs + "doc_1.pdf") : QByteArray();
        const FolioweaveError error = failureOf([&] { runSplit(input, engines, host); });
        EXPECT_TRUE(error.message().contains("gone.png")) << error.message().toStdString();
        // Nothing new may appear in either round, and that includes a temporary file left beside
        // the target.
        EXPECT_EQ(fileNames(folders.outputs), earlierRun ? QStringList{"doc_1.pdf"} : QStringList{});
        if (earlierRun) {
            EXPECT_EQ(fileBytes(folders.outputs + "doc_1.pdf"), before);
        }
    }
    // The host served both rounds, so this covers the messages of both.
    EXPECT_TRUE(host.messages().isEmpty());
    expectProgressHidden();
    expectNextJobWorks();
}

TEST_P(JobFailure, ABadWatermarkPositionLeavesTheMergeOutputUnfinished)
{
    MergeInput input = merge({makePdf(folders.sources + "a.pdf", 2, "A"), makePdf(folders.sources + "b.pdf", 1, "B")});
    const QString picture = folders.root.path() + "/mark.png";
    // The picture is real and readable, so the empty position is the only thing that can fail.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    input.protection.watermarkPath = picture;
    input.protection.watermarkX = "";
    input.protection.watermarkY = "10";
    const FolioweaveError error = failureOf([&] { runMerge(input, engines, host); });
    EXPECT_EQ(error.message(), "'' is not a valid integer value");
    // All pages of both sources are there although the watermark failed, so the merge was written
    // before its finishing step.
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "A2", "B1"}));
    EXPECT_FALSE(documentInfoTexts(input.outputPath).contains(testProtection().stampText));
    EXPECT_TRUE(host.messages().isEmpty());
    expectNextJobWorks();
}

TEST_P(JobFailure, ASourceThatVanishedEndsTheMergeAndKeepsTheOldOutput)
{
    // The first source is locked and opens with its password, so a password is in use when the
    // second source fails; expectNextJobWorks then checks that it was cleared.
    FixtureSpec locked;
    locked.pages = 1;
    locked.encryption = FixtureEncryption::Aes256;
    locked.userPassword = "pw";
    locked.ownerPassword = "pw";
    MergeInput input = merge({makePdf(folders.sources + "a.pdf", locked), folders.sources + "vanished.pdf",
                              makePdf(folders.sources + "c.pdf", 1, "C")});
    input.files[0].password = "pw";
    // An older output stands at the target, and its bytes are compared afterwards to show that the
    // failed merge did not touch it.
    makePdf(input.outputPath, 2, "OLD");
    const QByteArray before = fileBytes(input.outputPath);
    const FolioweaveError error = failureOf([&] { runMerge(input, engines, host); });
    // The exact wording is fixed for one engine only; for both the text must not be empty.
    if (engine() == "pdfium") {
        EXPECT_EQ(error.message(), "File not found or could not be opened");
    }
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_EQ(fileBytes(input.outputPath), before);
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"merged.pdf"});
    EXPECT_TRUE(host.messages().isEmpty());
    expectNextJobWorks();
}

TEST_P(JobFailure, AWrongStoredPasswordEndsTheMerge)
{
    FixtureSpec locked;
    locked.pages = 1;
    locked.encryption = FixtureEncryption::Aes256;
    // User and owner password are the same, so the wrong one opens the file in neither role.
    locked.userPassword = "right";
    locked.ownerPassword = "right";
    MergeInput input = merge({makePdf(folders.sources + "a.pdf", 1, "A"), makePdf(folders.sources + "b.pdf", locked)});
    input.files[1].password = "wrong";
    const FolioweaveError error = failureOf([&] { runMerge(input, engines, host); });
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_TRUE(fileNames(folders.outputs).isEmpty());
    // A stored password that fails ends the job; the user is not asked for another one.
    EXPECT_EQ(host.passwordQuestions, 0);
    expectNextJobWorks();
}

TEST_P(JobFailure, AStoredPasswordThatCannotBeReadWritesNothing)
{
    // Locked keyring: rather than an unprotected output, no output at all.
    MergeInput input = merge({makePdf(folders.sources + "a.pdf", 1, "A"), makePdf(folders.sources + "b.pdf", 1, "B")});
    input.protection.outputPasswordTrouble = PasswordTrouble::KeyringUnavailable;
    makePdf(input.outputPath, 2, "OLD");
    const QByteArray before = fileBytes(input.outputPath);
    // The text has to name the output password, so that the user can tell it from the password of
    // a source.
    EXPECT_TRUE(failureOf([&] { runMerge(input, engines, host); }).message().contains("output password"));
    EXPECT_EQ(fileBytes(input.outputPath), before);

    SplitInput parts = split(3, 1);
    parts.protection.outputPasswordTrouble = PasswordTrouble::KeyringUnavailable;
    // The returned error is not looked at, since failureOf already reports a run that ends
    // normally.
    failureOf([&] { runSplit(parts, engines, host); });
    // merged.pdf is the old file made above, so the split has added nothing.
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"merged.pdf"});
    expectNextJobWorks();
}

TEST_P(JobFailure, AMissingDestinationFolderIsTheWritersError)
{
    SplitInput input = split(2, 1);
    input.destinationFolder = folders.root.path() + "/no/such/folder/";
    const FolioweaveError error = failureOf([&] { runSplit(input, engines, host); });
    EXPECT_FALSE(error.message().isEmpty());
    // Checks the topmost missing folder, so not even a part of the path may have been created.
    EXPECT_FALSE(QDir(folders.root.path() + "/no").exists());
    expectProgressHidden();
    expectNextJobWorks();
}

TEST_P(JobFailure, AReadOnlyDestinationFolderLosesNothing)
{
    // Some users, such as root, can write in spite of the permission bits; the test would prove
    // nothing there and is skipped.
    const PermissionsBinding binding;
    if (!binding.holds())
        GTEST_SKIP() << binding.why().toStdString();
    SplitInput input = split(2, 1);
    makePdf(folders.outputs + "doc_1.pdf", 3, "OLD");
    const QByteArray before = fileBytes(folders.outputs + "doc_1.pdf");
    // Read and execute still allow listing the folder and opening its files, but creating,
    // renaming and deleting in it are refused. The old output has to be made before this.
    QFile::setPermissions(folders.outputs, QFile::ReadOwner | QFile::ExeOwner);
    const FolioweaveError error = failureOf([&] { runSplit(input, engines, host); });
    // Write permission is given back before the checks, so the folder can be cleaned up whatever
    // they find.
    QFile::setPermissions(folders.outputs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_EQ(fileBytes(folders.outputs + "doc_1.pdf"), before);
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"doc_1.pdf"});
    expectNextJobWorks();
}

TEST_P(JobFailure, ASplitSourceThatVanishedWritesNothing)
{
    SplitInput input = split(2, 1);
    // The input was built while the file existed, so it is complete and just the file behind it is
    // gone when the job starts.
    QFile::remove(input.source.fullPath());
    const FolioweaveError error = failureOf([&] { runSplit(input, engines, host); });
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_TRUE(fileNames(folders.outputs).isEmpty());
    expectProgressHidden();
    expectNextJobWorks();
}

TEST_P(JobFailure, AMixSourceThatVanishedWritesNothing)
{
    MixInput input;
    input.documentA = sourceAt(makePdf(folders.sources + "a.pdf", 4, "A"));
    // Only B is missing. The checks at the end make sure that A does not stay open after the
    // failure.
    input.documentB = sourceAt(folders.sources + "gone.pdf");
    input.destinationFolder = folders.outputs;
    input.engine = engine();
    input.protection = testProtection();
    const FolioweaveError error = failureOf([&] { runMix(input, engines, host); });
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_TRUE(fileNames(folders.outputs).isEmpty());
    expectProgressHidden();
    expectNextJobWorks();
}

INSTANTIATE_TEST_SUITE_P(Engines, JobFailure, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
