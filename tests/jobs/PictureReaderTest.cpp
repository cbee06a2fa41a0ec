// The picture reader module: a job process loads Qt Gui only when it decodes a
// watermark (a sound PNG is read without it), and a module that is missing,
// broken or of another version ends the job with a message naming the picture and
// the module, the output left as the job wrote it. A picture that is no plain file
// is refused before the module is even loaded; one cut short is refused once
// decoded.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/pdf/PictureReaderLoader.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"
#include "support/PictureFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

namespace {

// The number of images drawn on each page of the file.
QList<int> imagesPerPage(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Opened without a password, so this helper suits unprotected outputs; a file that needs a
    // password to open makes qpdf throw.
    pdf.processFile(QFile::encodeName(path).constData());
    QList<int> counts;
    // getImages() looks at the images in a page's resources, so a picture placed twice under one
    // name counts once.
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        counts << int(page.getImages().size());
    return counts;
}

QString writePicture(const QString& path)
{
    // The file format follows from the suffix of path, which lets the same helper write both the
    // BMP and the PNG. The half-transparent fill (alpha 128) gives the picture an alpha channel to
    // carry.
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(qRgba(200, 30, 30, 128));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// --- which processes map Qt Gui ---------------------------------------------------

struct ProcessCase {
    const char* name;
    const char* picture;  // in the sources folder; "-" for none
    // False together with a picture name leaves the file missing, which is how the MissingPicture
    // case comes about.
    bool writePicture;
    // Whether Qt Gui is expected in the probe process once the merge has ended.
    bool guiAfter;
    bool ok;
    // Expected on all three pages of the merged file, also when the merge ends with an error.
    int imagesOnEachPage;
};

void PrintTo(const ProcessCase& c, std::ostream* os)
{
    *os << c.name;
}

// The BMP and PNG rows differ in guiAfter alone: both pictures end up on the pages, but the BMP
// needs the decoder. A missing picture fails the job and still leaves the merged pages, without an
// image.
const ProcessCase kProcessCases[] = {
    {"NoWatermark", "-", false, false, true, 0},
    {"MissingPicture", "gone.png", false, false, false, 0},  // refused before any decoding
    {"Watermark", "mark.bmp", true, true, true, 1},
    {"PngWatermark", "mark.png", true, false, true, 1},  // its rows read without the decoder
};

class PictureReaderProcess : public ::testing::TestWithParam<ProcessCase> {};

// The merge runs in a separate probe process because this test program uses QImage itself and so
// has Qt Gui loaded from the start. Nothing about loading on demand could be seen from in here.
TEST_P(PictureReaderProcess, MapsQtGuiOnlyWhenAWatermarkIsDecoded)
{
    const ProcessCase& c = GetParam();
    JobFolders folders;
    const QString a = makePdf(folders.sources + "a.pdf", 2, "A");
    const QString b = makePdf(folders.sources + "b.pdf", 1, "B");
    QString picture = QString::fromLatin1(c.picture);
    // "-" goes to the probe as it stands; a real name is first turned into a path in the sources
    // folder.
    if (picture != "-")
        picture = folders.sources + picture;
    if (c.writePicture)
        writePicture(picture);
    const QString output = folders.outputs + "merged.pdf";

    QProcess probe;
    // The probe takes the output first, then the picture, then the sources in merge order.
    probe.start(QStringLiteral(PICTURE_PROBE), {output, picture, a, b});
    ASSERT_TRUE(probe.waitForFinished(120000));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The probe prints three lines: Qt Gui before the merge, the result, Qt Gui after it. Checking
    // the count first keeps the indexing below within bounds.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    // The baseline for the last line: if Qt Gui were there before the merge, finding it afterwards
    // would say nothing about the reader.
    EXPECT_EQ(lines[0], "gui-before=0") << "the probe links Qt Gui itself";
    if (c.ok)
        EXPECT_EQ(lines[1], "result=ok");
    else
        EXPECT_TRUE(lines[1].startsWith("result=error: ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], c.guiAfter ? "gui-after=1" : "gui-after=0");
    // Checked for failing cases too, since a refused picture must not cost the merged pages: two
    // from a.pdf, then one from b.pdf.
    EXPECT_EQ(pageLabels(output), (QStringList{"A1", "A2", "B1"}));
    EXPECT_EQ(imagesPerPage(output), QList<int>(3, c.imagesOnEachPage));
}

INSTANTIATE_TEST_SUITE_P(Jobs, PictureReaderProcess, ::testing::ValuesIn(kProcessCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- pictures refused ------------------------------------------------------------------

// Every refused picture ends a merge with its message, in a process of its own (so
// that a hang would show as an unfinished probe): the ones refused for what the
// file is before Qt Gui is loaded at all.
TEST(RefusedPictures, EndTheJobWithTheirMessageAndOnlyThoseReadLoadTheReader)
{
    JobFolders folders;
    const QString a = makePdf(folders.sources + "a.pdf", 2, "A");
    // Filled in by makeRefusedPictures() and kept until the end of the test, where it is asked
    // whether anything opened it.
    std::unique_ptr<WatchedPipe> pipe;
    const std::vector<picture_files::RefusedPicture> cases = picture_files::makeRefusedPictures(folders.sources, pipe);
    // Without a pipe in place, the check after the loop would pass without having tested anything.
    ASSERT_TRUE(pipe->made());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess probe;
        probe.start(QStringLiteral(PICTURE_PROBE), {folders.outputs + "merged.pdf", c.path, a, a});
        if (!probe.waitForFinished(120000)) {
            // A probe that hangs is ended and reported as a failure of this picture, and the loop
            // goes on, so one hang does not hide the results of the other pictures.
            probe.kill();
            probe.waitForFinished(5000);
            ADD_FAILURE() << "the probe did not finish";
            continue;
        }
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        const QString result = QStringLiteral("result=error: ");
        ASSERT_TRUE(lines[1].startsWith(result)) << lines[1].toStdString();
        const QString message = lines[1].mid(result.size());
        // Some messages are known to the last character; for the others the test fixes just the
        // beginning.
        if (c.exact)
            EXPECT_EQ(message, c.message);
        else
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // A picture refused for what the file is must leave Qt Gui unloaded, while one refused for
        // its content has been through the reader and so has it loaded.
        EXPECT_EQ(lines[2], c.beforeReading ? "gui-after=0" : "gui-after=1");
    }
    // Opening a pipe for reading can block until something writes to it, so it has to be refused
    // without being opened.
    EXPECT_FALSE(pipe->opened()) << "the pipe was opened";
}

class RefusedPictureInAJob : public ::testing::TestWithParam<const char*> {
protected:
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;

    // Writes both sources afresh and aims at the same merged.pdf on each call, so a loop over
    // pictures replaces the output of the round before.
    MergeInput protectedMerge(const QString& picture)
    {
        MergeInput input;
        input.files << sourceAt(makePdf(folders.sources + "a.pdf", 2, "A"))
                    << sourceAt(makePdf(folders.sources + "b.pdf", 1, "B"));
        input.outputPath = folders.outputs + "merged.pdf";
        input.engine = QString::fromLatin1(GetParam());
        input.protection = testProtection();
        // With a password set, the watermark has to go through the encrypted way of writing, which
        // the probe tests above do not ask for.
        input.protection.outputPdfPassword = "secret";
        input.protection.watermarkPath = picture;
        input.protection.watermarkX = "10";
        input.protection.watermarkY = "10";
        return input;
    }
};

TEST_P(RefusedPictureInAJob, EndsAPasswordProtectedMergeWithItsMessage)
{
    std::unique_ptr<WatchedPipe> pipe;
    const std::vector<picture_files::RefusedPicture> cases = picture_files::makeRefusedPictures(folders.sources, pipe);
    ASSERT_TRUE(pipe->made());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MergeInput input = protectedMerge(c.path);
        try {
            // Engines and host are shared by all the pictures, so each merge after the first also
            // shows that a failed one leaves the engines fit for another job.
            runMerge(input, engines, host);
            ADD_FAILURE() << "the merge ended without an error";
        } catch (const FolioweaveError& error) {
            // Both engines must report a refused picture under the same class name.
            EXPECT_EQ(error.className(), "EOleException");
            if (c.exact)
                EXPECT_EQ(error.message(), c.message);
            else
                EXPECT_TRUE(error.message().startsWith(c.message)) << error.message().toStdString();
        }
        // The error reaches the caller as an exception and not also as a message on the host. The
        // host is shared, so this covers the earlier rounds as well.
        EXPECT_TRUE(host.messages().isEmpty());
    }
    EXPECT_FALSE(pipe->opened()) << "the pipe was opened";
}

TEST_P(RefusedPictureInAJob, AnIntactJpegGoesIntoTheProtectedOutputUnchanged)
{
    const QString jpeg = picture_files::writeFile(folders.sources + "mark.jpg", picture_files::jpegBytes());
    const MergeInput input = protectedMerge(jpeg);
    ASSERT_NO_THROW(runMerge(input, engines, host));
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // The password given to the merge is needed here to open its output.
    pdf.processFile(QFile::encodeName(input.outputPath).constData(), "secret");
    ASSERT_TRUE(pdf.isEncrypted());
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    for (const QPDFPageObjectHelper& page : pages) {
        // getImages() cannot be called through a const reference, hence the copy, which is a light
        // handle to the same page.
        const std::map<std::string, QPDFObjectHandle> images = QPDFPageObjectHelper(page).getImages();
        ASSERT_EQ(images.size(), 1u);
        QPDFObjectHandle image = images.begin()->second;
        // DCTDecode is the PDF filter for JPEG data, so the picture was stored as a JPEG and not
        // unpacked into pixels.
        EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
        // Raw stream data is decrypted but not run through its filter, so it can be compared byte
        // for byte with the JPEG file although the output is encrypted.
        const auto raw = image.getRawStreamData();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())), fileBytes(jpeg));
    }
    EXPECT_EQ(qpdfCheck(input.outputPath, "secret"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedPictureInAJob, ::testing::Values("pdfium", "pdfsharp"),
                         [](const auto& testInfo) { return std::string(testInfo.param); });

// --- a module that cannot be used ---------------------------------------------------

struct ModuleCase {
    const char* name;
    // Prepares folder (empty at first) and returns the module path the message names.
    QString (*prepare)(const QString& folder);
    // Part of the reason, searched for anywhere in the message, so the system's own wording around
    // it may vary.
    const char* why;  // what the message says in its brackets
};

void PrintTo(const ModuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// With no module in the folder, the message names the bare file name; in the two other cases it
// names the full path of the file that was tried.
const ModuleCase kModuleCases[] = {
    {"Missing", [](const QString&) { return pictureReaderFileName(); }, "not found in"},
    {"NoLibrary",
     [](const QString& folder) {
         const QString path = QDir(folder).filePath(pictureReaderFileName());
         // The file is closed when it goes out of scope at the return, so its content is on disk
         // before the loader looks at it.
         QFile file(path);
         // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
         // function that returns one.
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("not a library at all");
         return path;
     },
     "Cannot load library"},
    {"AnotherVersion",
     [](const QString& folder) {
         const QString path = QDir(folder).filePath(pictureReaderFileName());
         // A real library that does load, so the refusal comes from comparing interface versions
         // and not from the system's loader.
         EXPECT_TRUE(QFile::copy(QStringLiteral(STALE_PICTURE_READER), path));
         return path;
     },
     "it was built for interface version 32767, this program needs version"},
};

class UnusablePictureReader : public ::testing::TestWithParam<std::tuple<const char*, ModuleCase>> {
protected:
    // The folder setting outlives the test object, so it is put back here, where it also happens
    // after a failed ASSERT. Left in place, it would send later tests to a folder that has been
    // removed.
    void TearDown() override { setPictureReaderFolderForTesting(QString()); }

    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
};

TEST_P(UnusablePictureReader, EndsTheJobNamingPictureAndModuleAndLeavesTheOutputAsWritten)
{
    const auto& [engine, c] = GetParam();
    const QString moduleFolder = folders.root.path() + "/modules";
    ASSERT_TRUE(QDir().mkpath(moduleFolder));
    const QString module = QDir::toNativeSeparators(c.prepare(moduleFolder));
    // Has to come after prepare(), which fills the folder, and before the merge, which looks for
    // the module there.
    setPictureReaderFolderForTesting(moduleFolder);

    MergeInput input;
    input.files << sourceAt(makePdf(folders.sources + "a.pdf", 2, "A")) << sourceAt(makePdf(folders.sources + "b.pdf", 1, "B"));
    input.outputPath = folders.outputs + "merged.pdf";
    input.engine = QString::fromLatin1(engine);
    input.protection = testProtection();
    input.protection.watermarkPath = writePicture(folders.sources + "mark.bmp");  // only decoded
    input.protection.watermarkX = "10";
    input.protection.watermarkY = "10";
    try {
        runMerge(input, engines, host);
        ADD_FAILURE() << "the merge ended without an error";
    } catch (const FolioweaveError& error) {
        EXPECT_EQ(error.className(), "EOleException");
        // Both paths appear in the message with native separators. One arg() call fills both
        // places, so a "%2" inside the picture's path would not be taken for the second one.
        const QString start =
            QStringLiteral("The watermark picture \"%1\" cannot be read: the picture reader \"%2\" could not be loaded (")
                .arg(QDir::toNativeSeparators(input.protection.watermarkPath), module);
        EXPECT_TRUE(error.message().startsWith(start)) << error.message().toStdString();
        // The reason stands in the brackets that the start above opens and the ending checked
        // below closes.
        EXPECT_TRUE(error.message().contains(QLatin1String(c.why))) << error.message().toStdString();
        EXPECT_TRUE(error.message().endsWith(").")) << error.message().toStdString();
    }
    // Written as the job built it: every page, no stamp, no picture.
    EXPECT_EQ(fileNames(folders.outputs), QStringList{"merged.pdf"});
    EXPECT_EQ(pageLabels(input.outputPath), (QStringList{"A1", "A2", "B1"}));
    EXPECT_EQ(imagesPerPage(input.outputPath), QList<int>(3, 0));
    // The stamp is missing as well, so the failed picture stopped the protection step before any
    // part of it reached the file.
    EXPECT_FALSE(documentInfoTexts(input.outputPath).contains(testProtection().stampText));
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
    EXPECT_TRUE(host.messages().isEmpty());

    // A PNG is read without the module: the same job with one draws it.
    MergeInput withPng = input;
    // The module folder still holds the unusable module at this point, and the output path is the
    // same, so this merge replaces the unstamped file.
    withPng.protection.watermarkPath = writePicture(folders.sources + "mark.png");
    RecordingJobHost pngHost;
    ASSERT_NO_THROW(runMerge(withPng, engines, pngHost));
    EXPECT_EQ(imagesPerPage(withPng.outputPath), QList<int>(3, 1));

    // With the module found again the same job draws the picture.
    setPictureReaderFolderForTesting(QString());
    RecordingJobHost next;
    // Runs in the same process with the same engines, so a failed load must not be remembered as
    // final: the module is looked for again once the folder is back to normal.
    ASSERT_NO_THROW(runMerge(input, engines, next));
    EXPECT_EQ(imagesPerPage(input.outputPath), QList<int>(3, 1));
    EXPECT_TRUE(documentInfoTexts(input.outputPath).contains(testProtection().stampText));
}

INSTANTIATE_TEST_SUITE_P(Engines, UnusablePictureReader,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(kModuleCases)),
                         [](const auto& testInfo) {
                             // Gives names such as pdfium_Missing. GoogleTest accepts letters,
                             // digits and underscores here and needs the names to be unique.
                             return std::string(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).name;
                         });

}  // namespace
