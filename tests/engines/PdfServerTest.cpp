/*
 * Exercises a reader that opens PDF files for import or for changes, and a document that collects
 * their pages and saves them. Each test writes small fixture PDFs into its own folder, drives the
 * two through their public calls and then reads the result back with separate helpers, so a save
 * is judged by what lies on disk. Expected errors go through one helper that turns a thrown
 * exception into a pair of strings. Pages flow from a document opened for import into a new one; a
 * document opened for changes is edited and saved itself.
 */
#include "EngineTestSupport.h"

#include "base/EngineError.h"
#include "engines/facades/PdfServer.h"
#include "support/PdfFixtures.h"

#include <QRegularExpression>

#include <functional>

namespace {

// Both strings stay empty when the call threw nothing, so comparing either with an expected text
// also fails if no error came.
struct Failure {
    QString className;
    QString message;
};

// Runs the call and reports its exception as data, so that several failures can be checked in one
// test. FolioweaveError is caught first because only it carries a class name; other standard
// exceptions get a fixed one, which keeps them from passing as EOleException.
Failure failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const FolioweaveError& error) {
        return {error.className(), error.message()};
    } catch (const std::exception& error) {
        return {QStringLiteral("std::exception"), QString::fromUtf8(error.what())};
    }
    return {};
}

// The two passwords differ, so a test can show that each of them opens the file by itself. The
// pages are labelled S1 to S3.
FixtureSpec protectedFile(FixtureEncryption scheme)
{
    FixtureSpec fixture;
    fixture.pages = 3;
    fixture.labelPrefix = QStringLiteral("S");
    fixture.encryption = scheme;
    fixture.userPassword = QStringLiteral("user-pw");
    fixture.ownerPassword = QStringLiteral("owner-pw");
    return fixture;
}

}  // namespace

class PdfServerTest : public EngineTest {
protected:
    std::shared_ptr<PdfReaderClass> reader = CoPdfReaderClass::Create();
};

TEST_F(PdfServerTest, ProtectedFileWithoutPasswordAsksForOne)
{
    for (auto scheme :
         {FixtureEncryption::Rc4_40, FixtureEncryption::Rc4_128, FixtureEncryption::Aes128, FixtureEncryption::Aes256}) {
        // The same path is written anew for each scheme, so every round opens a file that has just
        // been replaced.
        const QString file = makePdf(path("p.pdf"), protectedFile(scheme));
        for (int mode : {pdfModify, pdfImport}) {
            const Failure failure = failureOf([&] { reader->Open(file, mode); });
            EXPECT_EQ(failure.className, QStringLiteral("EOleException"));
            EXPECT_EQ(failure.message, QStringLiteral("A password is required to open the PDF document"));
        }
        // An empty password counts as none given: the message asks for one instead of calling it
        // invalid, as it does for the wrong password below.
        EXPECT_EQ(failureOf([&] { reader->Open(file, QString(), pdfImport); }).message,
                  QStringLiteral("A password is required to open the PDF document"));
        EXPECT_EQ(failureOf([&] { reader->Open(file, QStringLiteral("nope"), pdfImport); }).message,
                  QStringLiteral("The specified password is invalid"));
        for (const QString& password : {QStringLiteral("user-pw"), QStringLiteral("owner-pw")})
            EXPECT_EQ(reader->Open(file, password, pdfImport)->PageCount(), 3);
    }
}

TEST_F(PdfServerTest, OtherOpenFailuresSayWhatIsWrongWithWhichFile)
{
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {path("missing.pdf"), QStringLiteral("does not exist")},
        {makeDamagedPdf(path("text.pdf"), FixtureDamage::NotPdf), QStringLiteral("not a PDF")},
        {makeDamagedPdf(path("empty.pdf"), FixtureDamage::Empty), QStringLiteral("not a PDF")},
    };
    for (const auto& c : cases) {
        const Failure failure = failureOf([&] { reader->Open(c.file, pdfImport); });
        EXPECT_EQ(failure.className, QStringLiteral("EOleException"));
        // The message must quote the path just as it was passed in, then give the reason after the
        // colon.
        EXPECT_TRUE(failure.message.startsWith(QStringLiteral("Cannot open the PDF file \"%1\": ").arg(c.file)))
            << failure.message.toStdString();
        EXPECT_TRUE(failure.message.contains(c.reason)) << failure.message.toStdString();
    }
    // The file is sound and has one page, so it is the mode 2 that makes this open fail.
    EXPECT_EQ(failureOf([&] { reader->Open(makePdf(path("a.pdf"), 1), 2); }).className, QStringLiteral("EOleException"));
    // A broken cross-reference table alone is no reason to refuse a file: all 4 pages must still
    // be found.
    EXPECT_EQ(reader->Open(makeDamagedPdf(path("x.pdf"), FixtureDamage::BrokenXref, 4), pdfImport)->PageCount(), 4);
}

TEST_F(PdfServerTest, PagesAreAddedOneAtATimeFromImportDocuments)
{
    makePdf(path("a.pdf"), 3, QStringLiteral("A"));
    makePdf(path("b.pdf"), protectedFile(FixtureEncryption::Aes256));
    auto output = CoPdfDocument::Create();
    EXPECT_EQ(output->PageCount(), 0);
    for (auto [file, password] : {std::pair{path("a.pdf"), QString()}, std::pair{path("b.pdf"), QStringLiteral("user-pw")}}) {
        // The reader is a temporary that is gone after this statement, so the opened document has
        // to work without it.
        auto source = password.isEmpty() ? CoPdfReaderClass::Create()->Open(file, pdfImport)
                                         : CoPdfReaderClass::Create()->Open(file, password, pdfImport);
        for (int i = 0; i < source->PageCount(); ++i)
            output->AddPage(source->Pages().Item(i));
        EXPECT_EQ(source->Pages().Count(), source->PageCount());
    }  // every source released before the save
    // Three pages from each source: 3 + 3 = 6, counted before anything is saved.
    EXPECT_EQ(output->PageCount(), 6);
    output->Save(path("out.pdf"));
    // The labels show that pages keep the order in which they were added, and that those of the
    // encrypted source come out readable without a password.
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"A1", "A2", "A3", "S1", "S2", "S3"}));
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

TEST_F(PdfServerTest, PageIndexOutsideTheCollectionFails)
{
    auto source = reader->Open(makePdf(path("a.pdf"), 2), pdfImport);
    // Indexes start at 0, so with two pages 0 and 1 are valid; 2 is the first one past the end.
    for (int index : {-1, 2, 1000})
        EXPECT_EQ(failureOf([&] { source->Pages().Item(index); }).className, QStringLiteral("EOleException")) << index;
    PdfPage page = source->Pages().Item(1);
    EXPECT_EQ(page.Owner(), source.get());
    // A default-constructed page came from no document, and adding it must raise an error.
    EXPECT_EQ(failureOf([&] { CoPdfDocument::Create()->AddPage(PdfPage()); }).className, QStringLiteral("EOleException"));
}

TEST_F(PdfServerTest, PagesOfADocumentOpenedForChangesAreNotAdded)
{
    auto source = reader->Open(makePdf(path("a.pdf"), 2), pdfModify);
    auto output = CoPdfDocument::Create();
    EXPECT_EQ(failureOf([&] { output->AddPage(source->Pages().Item(0)); }).className, QStringLiteral("EOleException"));
    // A refused page must leave the output as it was, not half added.
    EXPECT_EQ(output->PageCount(), 0);
}

TEST_F(PdfServerTest, InformationAndDatesAreWritten)
{
    auto doc = reader->Open(makePdf(path("a.pdf"), 2), pdfModify);
    // The last character lies outside ASCII, so the text must also survive the encoding used for
    // PDF strings.
    doc->Info().setProducer(QStringLiteral("Folioweave (www.tolvane.example) \u00e9"));
    doc->Info().setCreationDate();
    doc->Info().setModificationDate();
    doc->Save(path("a.pdf"));  // back over the file it was read from

    auto pdf = readPdf(path("a.pdf"));
    auto info = pdf->getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Folioweave (www.tolvane.example) \u00e9");
    // Fourteen digits run from the year to the second, followed by a signed offset such as
    // +01'00'. A bare Z for UTC would not match.
    static const QRegularExpression date(QStringLiteral("^D:\\d{14}[+-]\\d\\d'\\d\\d'$"));
    for (const char* key : {"/CreationDate", "/ModDate"}) {
        const QString value = QString::fromStdString(info.getKey(key).getUTF8Value());
        EXPECT_TRUE(date.match(value).hasMatch()) << key << " " << value.toStdString();
    }
    EXPECT_EQ(pageLabels(path("a.pdf")), labelRange(QStringLiteral("P"), 1, 2));
}

TEST_F(PdfServerTest, SecuritySettingsEncryptWithAes256)
{
    auto doc = reader->Open(makePdf(path("a.pdf"), 2), pdfModify);
    doc->SecuritySettings().setUserPassword(QStringLiteral("s3cret"));
    doc->SecuritySettings().setOwnerPassword(QStringLiteral("s3cret"));
    doc->Save(path("locked.pdf"));
    // Without the password the count is -1, which shows that the file is really locked; the next
    // line gets 2 with it.
    EXPECT_EQ(qpdfPageCount(path("locked.pdf")), -1);
    EXPECT_EQ(qpdfPageCount(path("locked.pdf"), QStringLiteral("s3cret")), 2);
    auto pdf = readPdf(path("locked.pdf"), QStringLiteral("s3cret"));
    int revision = 0, permissions = 0;
    ASSERT_TRUE(pdf->isEncrypted(revision, permissions));
    // Revision 6 of the standard security handler is the AES-256 one of PDF 2.0.
    EXPECT_EQ(revision, 6);
    // Setting passwords alone must not take away permissions: changing, printing in full quality
    // and extracting stay allowed.
    EXPECT_TRUE(pdf->allowModifyAll() && pdf->allowPrintHighRes() && pdf->allowExtractAll());
    EXPECT_EQ(failureOf([&] { reader->Open(path("locked.pdf"), pdfImport); }).message,
              QStringLiteral("A password is required to open the PDF document"));
}

TEST_F(PdfServerTest, FailingSaveKeepsTheOldFileAndLeavesNothingBehind)
{
    makePdf(path("old.pdf"), 4, QStringLiteral("OLD"));
    QDir(dir_.path()).mkdir(QStringLiteral("folder.pdf"));
    auto doc = reader->Open(makePdf(path("a.pdf"), 2), pdfImport);
    // Listed after all fixtures exist, so a temporary file left by a failed save would show up as
    // a difference.
    const QStringList before = filesIn();
    // The first target is an existing folder, the second lies in a folder that does not exist;
    // both saves must fail with a message.
    for (const QString& target : {path("folder.pdf"), path("no/such/out.pdf")}) {
        const Failure failure = failureOf([&] { doc->Save(target); });
        EXPECT_EQ(failure.className, QStringLiteral("EOleException")) << target.toStdString();
        EXPECT_FALSE(failure.message.isEmpty());
    }
    EXPECT_EQ(filesIn(), before);
    EXPECT_EQ(pageLabels(path("old.pdf")), labelRange(QStringLiteral("OLD"), 1, 4));
}
