// Merge, in both engine variants: pages in list order, the refusal, outlines,
// protected and page-less sources, replacement of an existing output.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/TPdf.h"
#include "engines/pdf/PdfSourceFile.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <random>

namespace {

// Googletest builds a new fixture for each test, so folders, engines and recorded events start
// fresh. The parameter is the engine name that inputFor puts into the input.
class MergeJob : public ::testing::TestWithParam<const char*> {
protected:
    // Passwords match paths by position, and a list that is too short leaves the remaining files
    // with an empty one. This only fills in the input, so the source files must be made by the
    // caller, often right in the argument list.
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
    // The total in the message is the sum over the files: 3 + 1 + 5 = 9.
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgMergeDone") + " (total pages: 9)"});
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"output.pdf"});  // no temporary file left
    EXPECT_TRUE(host.progressValues().isEmpty());                      // merge shows no progress
    EXPECT_TRUE(documentInfoTexts(input.outputPath).contains(testProtection().stampText));
}

// Each listing counts for itself, both in the pages and in the total: 2 + 1 + 2 = 5.
TEST_P(MergeJob, TheSameFileTwiceGivesItsPagesTwice)
{
    const QString a = source("a.pdf", 2, "A");
    const MergeInput input = inputFor({a, source("b.pdf", 1, "B"), a});
    runMerge(input, engines, host);
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "A2", "B1", "A1", "A2"}));
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgMergeDone") + " (total pages: 5)"});
}

// Every page of the file at `path` draws one picture of 150 KB that does not
// compress, the same picture object on every page.
void addSharedPicture(const QString& path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    // A fixed seed gives the same bytes in each run, and pseudo-random bytes leave compression
    // nothing to gain, so file sizes reveal how many copies are stored.
    std::mt19937 random(7);
    // 250 by 200 pixels with three bytes each make 150000 bytes. The width, height, colour space
    // and bit depth in the dictionary below must agree with this length.
    std::string pixels(250 * 200 * 3, '\0');
    for (char& byte : pixels)
        byte = static_cast<char>(random());
    // newStream makes an indirect object, so the pages' resources refer to this one stream instead
    // of holding copies.
    QPDFObjectHandle picture = QPDFObjectHandle::newStream(&pdf, pixels);
    picture.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 250 /Height 200 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // The false appends the drawing after the page's existing content, which keeps the label
        // that pageLabels reads.
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q 100 0 0 80 50 50 cm /Shared Do Q\n"), false);
        QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
        if (!resources.getKey("/XObject").isDictionary())
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        resources.getKey("/XObject").replaceKey("/Shared", picture);
    }
    // QPDF still reads from the original file while the writer runs, so the result goes to a
    // second name first. The original is then removed before the rename, because QFile::rename
    // does not overwrite an existing file.
    const std::string out = QFile::encodeName(path + ".tmp").toStdString();
    QPDFWriter writer(pdf, out.c_str());
    writer.write();
    QFile::remove(path);
    QFile::rename(path + ".tmp", path);
}

// Runs the qpdf command line tool as the yardstick, so it must be on the search path. The size
// returned is that of the file it wrote.
qint64 qpdfMergeSize(const QStringList& paths, const QString& out)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), QStringList{"--empty", "--pages"} + paths + QStringList{"--", out});
    EXPECT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0);
    return QFileInfo(out).size();
}

// A file listed more than once is stored once: its picture is in the output once,
// as in qpdf's merge of the same list, and each listing still gives its pages and
// its own entry in the outline.
TEST_P(MergeJob, AFileListedAgainStoresWhatItsPagesUseOnce)
{
    const QString a = source("a.pdf", 2, "A");
    const QString b = source("b.pdf", 1, "B");
    addSharedPicture(a);
    // Taken after the picture was added, so it includes the roughly 150 KB that a second copy
    // would add again.
    const qint64 single = QFileInfo(a).size();
    struct ListCase {
        QStringList list;
        QStringList labels;
        QStringList outline;
    };
    const ListCase cases[] = {
        {{a, a}, {"A1", "A2", "A1", "A2"}, {"a.pdf", "a.pdf"}},
        {{a, b, a}, {"A1", "A2", "B1", "A1", "A2"}, {"a.pdf", "b.pdf", "a.pdf"}},
        {{a, b, a, b, a}, {"A1", "A2", "B1", "A1", "A2", "B1", "A1", "A2"}, {"a.pdf", "b.pdf", "a.pdf", "b.pdf", "a.pdf"}},
    };
    for (const ListCase& c : cases) {
        const MergeInput input = inputFor(c.list);
        // The assertion ends the test if a merge fails, since the checks below would otherwise
        // read a missing output or the one left by the list before.
        ASSERT_TRUE(runMerge(input, engines, host)) << c.list.join(' ').toStdString();
        EXPECT_EQ(pageLabels(input.outputPath), c.labels);
        EXPECT_EQ(outlineLines(input.outputPath), c.outline);
        EXPECT_EQ(qpdfCheck(input.outputPath), 0);
        const qint64 ours = QFileInfo(input.outputPath).size();
        const qint64 qpdf = qpdfMergeSize(c.list, folders.outputs + "qpdf.pdf");
        // The limit is 110 percent of one source. With about 150 KB in the picture, a second copy
        // would roughly double the output and go far past it. Multiplying before dividing keeps
        // the integer arithmetic from losing the extra tenth.
        EXPECT_LT(ours, single * 11 / 10) << c.list.size() << " listings";
        // Allows up to five percent more than qpdf needs for the same list.
        EXPECT_LT(ours, qpdf * 105 / 100) << "ours " << ours << ", qpdf " << qpdf;
    }
}

// The file list opens and counts each file when it is added; a large one's parse is
// then kept for the job, which copies from it and does not keep it afterwards. A
// file changed since it was listed is read as it is now.
TEST_P(MergeJob, AFileCountedWhenListedIsParsedAgainOnlyWhenItChanged)
{
    // The kept documents are shared by the whole process, so what earlier tests left must go
    // before the counts below mean anything. The same call at the end clears up for later tests.
    PdfSourceFile::forgetCountedDocuments();
    // Counts pages the way the engine under test does: through the Pdf object for pdfium, switched
    // off again after counting, and through a reader object for the other.
    const auto list = [this](const QString& path) {
        if (QString::fromUtf8(GetParam()) == "pdfium") {
            engines.Pdf.setFileName(path);
            engines.Pdf.setActive(true);
            const int pages = engines.Pdf.PageCount();
            engines.Pdf.setActive(false);
            return pages;
        }
        return CoPdfReaderClass::Create()->Open(path, pdfImport)->PageCount();
    };
    const QString big = source("big.pdf", 300, "G");
    const QString small = source("small.pdf", 2, "S");
    EXPECT_EQ(list(big), 300);
    EXPECT_EQ(list(small), 2);
    // Both files were counted, but just the 300-page one is kept. The two-page file falls below
    // what is worth keeping.
    EXPECT_EQ(PdfSourceFile::countedDocumentsKept(), 1) << "the large file";

    const MergeInput input = inputFor({big, small});
    ASSERT_TRUE(runMerge(input, engines, host));
    EXPECT_EQ(pageLabels(input.outputPath), labelRange("G", 1, 300) + labelRange("S", 1, 2));
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
    EXPECT_EQ(PdfSourceFile::countedDocumentsKept(), 0) << "taken by the job and not kept once pages were copied";

    // The job used up the kept parse, so listing the file again puts one back. That sets up the
    // next step, where the kept parse is out of date.
    EXPECT_EQ(list(big), 300);
    EXPECT_EQ(PdfSourceFile::countedDocumentsKept(), 1);
    // Overwrites the file under the same path with the same page count, so the input can be used
    // again. Only the labels differ: a stale parse would still give G1 to G300.
    source("big.pdf", 300, "H");
    ASSERT_TRUE(runMerge(input, engines, host));
    EXPECT_EQ(pageLabels(input.outputPath), labelRange("H", 1, 300) + labelRange("S", 1, 2));
    PdfSourceFile::forgetCountedDocuments();
}

// The empty file in the middle changes neither the order of the others nor the total, 2 + 0 + 1 =
// 3, and gets no outline entry.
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
    // The empty first password holds the place of a.pdf, so that "open-sesame" lines up with the
    // locked file.
    const MergeInput input = inputFor({source("a.pdf", 1, "A"), lockedPath}, {QString(), "open-sesame"});
    runMerge(input, engines, host);
    // The recording host answers with an empty string, so the stored password has to do. Zero
    // questions shows that it was used without asking.
    EXPECT_EQ(host.passwordQuestions, 0);
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "L1", "L2"}));  // the output has no password
}

TEST_P(MergeJob, AnExistingOutputIsReplaced)
{
    const MergeInput input = inputFor({source("a.pdf", 1, "A"), source("b.pdf", 1, "B")});
    // The old file has four pages and the merge gives two, so old pages left behind would show in
    // the labels.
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
    // The same spec serves again with a new label and page count. The first file is already
    // written, so these changes affect third.pdf alone.
    withOutline.labelPrefix = "C";
    withOutline.pages = 1;
    const QString c = makePdf(folders.sources + "third.pdf", withOutline);
    const MergeInput input = inputFor({a, source("second.pdf", 1, "B"), c});
    runMerge(input, engines, host);
    // A file with no outline of its own still gets its entry, here "second.pdf" with nothing
    // beneath it. Titles from the sources move one level down, under the name of their file.
    EXPECT_EQ(outlineLines(input.outputPath),
              (QStringList{"first.pdf", "  A page 1", "  A page 2", "second.pdf", "third.pdf", "  C page 1"}));
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
}

TEST_P(MergeJob, AnOutputPasswordLocksTheOutput)
{
    MergeInput input = inputFor({source("a.pdf", 2, "A"), source("b.pdf", 1, "B")});
    input.protection.outputPdfPassword = "pw";
    runMerge(input, engines, host);
    // Opening without the password has to fail, which qpdfPageCount reports as -1. The next line
    // then shows that the right password gives all pages.
    EXPECT_EQ(qpdfPageCount(input.outputPath), -1);
    EXPECT_EQ(pageLabels(input.outputPath, "pw"), (QStringList{"A1", "A2", "B1"}));
}

// A number of files too small to merge, and whether the job runs in silent mode.
struct Refusal {
    int files;
    bool silent;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.files << (c.silent ? " files, silent" : " files");
}

// A fixture of its own, because its parameter pairs the engine with a Refusal, while MergeJob
// takes the engine name alone.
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
    // An output is already there before the refused run, and its bytes are saved. Comparing bytes,
    // not labels, also catches a rewrite that leaves the same pages.
    makePdf(input.outputPath, 3, "OLD");
    const QByteArray before = fileBytes(input.outputPath);

    EXPECT_FALSE(runMerge(input, engines, host));
    // The refusal is shown in silent mode too, unlike the completion message.
    EXPECT_EQ(host.messages(), QStringList{translatedText("MsgErrAdd2files")});
    EXPECT_EQ(fileBytes(input.outputPath), before);
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"output.pdf"});
}

// Two engines times three refusals give six tests: no file, one file, and one file in silent mode.
INSTANTIATE_TEST_SUITE_P(Engines, MergeRefusal,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"),
                                            ::testing::Values(Refusal{0, false}, Refusal{1, false}, Refusal{1, true})));

TEST_P(MergeJob, SilentShowsNoCompletionMessage)
{
    MergeInput input = inputFor({source("a.pdf", 1, "A"), source("b.pdf", 2, "B")});
    input.silent = true;
    EXPECT_TRUE(runMerge(input, engines, host));
    // Checks all events, not just messages, so a progress bar being shown or hidden would fail
    // this too.
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "B1", "B2"}));
}

// Runs all TEST_P tests of MergeJob once per engine name.
INSTANTIATE_TEST_SUITE_P(Engines, MergeJob, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
