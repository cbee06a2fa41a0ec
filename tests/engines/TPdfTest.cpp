/*
 * Opens generated PDF files with TPdf, copies pages and viewer preferences between instances,
 * saves the result and checks both the error texts and the files written. A typical test builds a
 * source in the test's own folder, sets file name and password on one instance and activates it,
 * then calls CreateDocument on a second one, fills it with ImportPages and writes it with SaveAs.
 * The output is then read back with helpers such as pageLabels, readPdf and qpdfCheck. The order
 * matters, because an active instance refuses a new name or password and an inactive one refuses
 * to import or save. Opening and failing saves are table driven: a case holds a callback that
 * prepares its file or target inside the running test.
 */
#include "EngineTestSupport.h"
#include "RawPdf.h"

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/TPdf.h"
#include "support/PdfFixtures.h"
#include "support/PermissionsBinding.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDFWriter.hh>

#include <functional>

namespace {

// These texts are compared whole with the engine's messages, so a change of wording in the engine
// has to be made here too. They must also stay above kOpenCases, which copies them while the
// file's globals are initialised from top to bottom.
const QString kNotFound = QStringLiteral("File not found or could not be opened");
const QString kNotPdf = QStringLiteral("File not in PDF format or corrupted");
const QString kPassword = QStringLiteral("Password required or incorrect password");
const QString kUnsupported = QStringLiteral("Unsupported security scheme");
const QString kPageTree = QStringLiteral("Page not found or content error");

// The EPdfError text of a call, or "<no error>".
QString errorOf(const std::function<void()>& call)
{
    // An EPdfError gives its bare message, while another std::exception is wrapped in "<other
    // error: ...>" and so cannot be mistaken for an expected engine text. Anything not derived
    // from either type passes through to the caller.
    try {
        call();
    } catch (const EPdfError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("<other error: %1>").arg(QString::fromUtf8(error.what()));
    }
    return QStringLiteral("<no error>");
}

// User and owner password differ, so a test can show that each of them opens the file by itself.
// The default of 3 pages is the count the encrypted entries of kOpenCases expect.
FixtureSpec encrypted(FixtureEncryption scheme, int pages = 3)
{
    FixtureSpec fixture;
    fixture.pages = pages;
    fixture.encryption = scheme;
    fixture.userPassword = QStringLiteral("user-pw");
    fixture.ownerPassword = QStringLiteral("owner-pw");
    return fixture;
}

}  // namespace

// Shared helpers for the tests below: openError covers a single attempt to open, copyAll a whole
// round from source to saved copy. Both use instances of their own, so nothing stays open between
// calls.
class TPdfTest : public EngineTest {
protected:
    // Opens `file` in `pdf` with `password`, returning the error text or "<no error>".
    QString openError(const QString& file, const QString& password = QString())
    {
        TPdf pdf(QStringLiteral("Pdf"));
        pdf.setFileName(file);
        pdf.setPassword(password);
        const QString error = errorOf([&] { pdf.setActive(true); });
        // Checked in both directions: a refused file must leave the instance inactive, and an
        // opened one must leave it active.
        EXPECT_EQ(pdf.Active(), error == QStringLiteral("<no error>"));
        return error;
    }

    // Copies every page of `source` one at a time into a new document saved as `out`.
    void copyAll(const QString& source, const QString& out, const QString& password = QString())
    {
        TPdf pdf(QStringLiteral("Pdf"));
        TPdf pdfNew(QStringLiteral("PdfNew"));
        pdf.setFileName(source);
        pdf.setPassword(password);
        pdf.setActive(true);
        pdfNew.CreateDocument();
        // Inserting at PageCount() + 1 appends, so the pages keep their order: for a source of 7
        // pages the positions are 1 to 7. The source stays open until after SaveAs here;
        // ClosingTheSourceKeepsImportedPagesWritable covers closing it earlier.
        for (int p = 1; p <= pdf.PageCount(); ++p)
            EXPECT_TRUE(pdfNew.ImportPages(pdf, QString::number(p), pdfNew.PageCount() + 1)) << p;
        pdfNew.SaveAs(out);
        pdfNew.setActive(false);
        pdf.setActive(false);
    }
};

// --- opening ---------------------------------------------------------------

struct OpenCase {
    // One way to open a file and what must come of it. The name becomes part of the test's name,
    // so it has to be unique and made of letters, digits or underscores.
    const char* name;
    std::function<QString(const QString& folder)> make;  // returns the path to open
    QString password;
    QString expected;  // error text, or empty when the file opens
    // Compared only when expected is empty, so the error cases can leave it at -1.
    int pages = -1;
};
// GoogleTest finds this by the argument's type when it prints a parameter, so it has to be in the
// same namespace as OpenCase. Without it a failure would show the raw bytes of the struct.
inline void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class TPdfOpenTest : public TPdfTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TPdfOpenTest, ReportsTheEngineTextOrOpens)
{
    const OpenCase& c = GetParam();
    const QString file = c.make(dir_.path());
    if (c.expected.isEmpty()) {
        // The file is opened twice: openError's instance is gone when it returns, so a second one
        // is needed to ask for the page count.
        EXPECT_EQ(openError(file, c.password), QStringLiteral("<no error>"));
        TPdf pdf(QStringLiteral("Pdf"));
        pdf.setFileName(file);
        pdf.setPassword(c.password);
        pdf.setActive(true);
        EXPECT_EQ(pdf.PageCount(), c.pages);
    } else {
        EXPECT_EQ(openError(file, c.password), c.expected);
    }
}

// The fields come in the order name, make, password, expected, pages. The callbacks are only
// stored here and run in the test body, when the test's folder exists. An empty fourth field means
// the file must open with the given number of pages.
const OpenCase kOpenCases[] = {
    {"Plain", [](const QString& d) { return makePdf(d + "/a.pdf", 12); }, {}, {}, 12},
    {"Missing", [](const QString& d) { return d + "/missing.pdf"; }, {}, kNotFound},
    {"Folder", [](const QString& d) { return d; }, {}, kNotFound},
    {"EmptyName", [](const QString&) { return QString(); }, {}, kNotFound},
    {"ZeroBytes", [](const QString& d) { return makeDamagedPdf(d + "/z.pdf", FixtureDamage::Empty); }, {}, kNotPdf},
    {"NotPdf", [](const QString& d) { return makeDamagedPdf(d + "/t.pdf", FixtureDamage::NotPdf); }, {}, kNotPdf},
    {"Truncated", [](const QString& d) { return makeDamagedPdf(d + "/c.pdf", FixtureDamage::Truncated, 20); }, {}, kNotPdf},
    {"RepairableXref", [](const QString& d) { return makeDamagedPdf(d + "/x.pdf", FixtureDamage::BrokenXref, 4); }, {}, {}, 4},
    {"Rc40NoPassword",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Rc4_40)); },
     {},
     kPassword},
    {"Rc128NoPassword",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Rc4_128)); },
     {},
     kPassword},
    {"Aes128NoPassword",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Aes128)); },
     {},
     kPassword},
    {"Aes256NoPassword",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Aes256)); },
     {},
     kPassword},
    {"Rc40Wrong", [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Rc4_40)); },
     QStringLiteral("wrong"), kPassword},
    {"Aes256Wrong", [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Aes256)); },
     QStringLiteral("wrong"), kPassword},
    {"Rc40User",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Rc4_40)); },
     QStringLiteral("user-pw"),
     {},
     3},
    {"Rc128Owner",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Rc4_128)); },
     QStringLiteral("owner-pw"),
     {},
     3},
    {"Aes128User",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Aes128)); },
     QStringLiteral("user-pw"),
     {},
     3},
    {"Aes256User",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Aes256)); },
     QStringLiteral("user-pw"),
     {},
     3},
    {"Aes256Owner",
     [](const QString& d) { return makePdf(d + "/e.pdf", encrypted(FixtureEncryption::Aes256)); },
     QStringLiteral("owner-pw"),
     {},
     3},
    {"UnknownSecurityHandler",
     [](const QString& d) {
         // The objects are numbered from 1 in list order, so the trailer's /Encrypt 4 0 R is the
         // last one. The page tree is sound, which leaves the unknown /Filter name as the reason
         // for refusing the file; it must not be reported as a missing password.
         return writeRawPdf(d + "/u.pdf",
                            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                             "<< /Filter /NoSuchSecurity /V 1 /R 2 /O (x) /U (y) /P -4 >>"},
                            "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
     },
     {},
     kUnsupported},
    {"PagesNotADictionary",
     [](const QString& d) {
         // The catalog's /Pages leads to object 2, which is the number 42 instead of a dictionary.
         return writeRawPdf(d + "/p.pdf", {"<< /Type /Catalog /Pages 2 0 R >>", "42"});
     },
     {},
     kPageTree},
    {"PageTreeLoopAroundPages",
     [](const QString& d) {
         // Object 2 has the kids 3 and 4, and object 4 has the kids 5 and 2, which leads back to
         // the root. The walk must find pages 3 and 5 and not enter 2 again, so the file opens
         // with 2 pages instead of failing or running forever.
         return writeRawPdf(d + "/l.pdf",
                            {"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] >>",
                             "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 4 0 R >>"});
     },
     {},
     {},
     2},
    {"PageTreeWithoutPages",
     [](const QString& d) {
         // The root's only kid is the root itself, so no page can be reached although /Count says
         // 1. Unlike the loop above, which still yields pages, this has to be an error.
         return writeRawPdf(d + "/s.pdf", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
     },
     {},
     kPageTree},
    {"CountLies",
     [](const QString& d) {
         // /Count claims two billion pages, which still fits a signed 32-bit integer, while /Kids
         // holds two. The expected 2 shows that the count has to come from the pages found and not
         // from the claim.
         return writeRawPdf(d + "/n.pdf",
                            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
     },
     {},
     {},
     2},
};

INSTANTIATE_TEST_SUITE_P(Files, TPdfOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TPdfTest, UnreadableFileIsNotFound)
{
    // A process that is not bound by permission bits, as root usually is not, could read the file
    // anyway. The test is then skipped instead of failing for a reason outside the engine.
    const PermissionsBinding binding;
    if (!binding.holds())
        GTEST_SKIP() << binding.why().toStdString();
    const QString file = makePdf(path("locked.pdf"), 2);
    // Leaves the owner the right to write but not to read. The file exists, yet opening it must
    // give the same text as a missing one.
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    EXPECT_EQ(openError(file), kNotFound);
}

TEST_F(TPdfTest, NonAsciiPasswordWorksInEveryEncodingItMayHaveBeenWrittenIn)
{
    // AES-256 takes the password as UTF-8; RC4 128 as written by older tools in Latin-1.
    const QString password = QStringLiteral("p\u00e4ss\u00e9");
    FixtureSpec fixture = encrypted(FixtureEncryption::Aes256);
    fixture.userPassword = password;
    makePdf(path("r6.pdf"), fixture);
    EXPECT_EQ(openError(path("r6.pdf"), password), QStringLiteral("<no error>"));
    // AES-256 files store the password prepared (SASLprep): what the user types maps onto it.
    fixture.userPassword = QStringLiteral("SaSLprep");
    makePdf(path("r6-prepared.pdf"), fixture);
    // Preparation turns U+00AA into a plain "a" and drops the soft hyphen U+00AD, so the typed
    // text becomes "SaSLprep", the password the file was made with.
    EXPECT_EQ(openError(path("r6-prepared.pdf"), QStringLiteral("S\u00aaSL\u00adprep")), QStringLiteral("<no error>"));

    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper(pdf).addPage(
        QPDFPageObjectHelper(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 9 9] >>"))), false);
    const QByteArray r3 = QFile::encodeName(path("r3.pdf"));
    QPDFWriter writer(pdf, r3.constData());
    // The password is handed to the writer as raw bytes, here 5 of them with one byte for each
    // accented letter; in UTF-8 it would be 7. The file therefore opens only if the engine also
    // tries the Latin-1 form of what the user typed.
    const QByteArray latin1 = password.toLatin1();
    writer.setR3EncryptionParametersInsecure(latin1.constData(), "owner", true, true, true, true, true, true, qpdf_r3p_full);
    writer.write();
    EXPECT_EQ(openError(path("r3.pdf"), password), QStringLiteral("<no error>"));
    // The same password without its last letter must be refused. This shows that the success above
    // depended on the accented bytes and not on a check that stops early or ignores them.
    EXPECT_EQ(openError(path("r3.pdf"), QStringLiteral("p\u00e4ss")), kPassword);
}

// --- states ---------------------------------------------------------------

TEST_F(TPdfTest, WrongStatesNameTheInstance)
{
    makePdf(path("a.pdf"), 2);
    TPdf pdf(QStringLiteral("Pdf"));
    TPdf pdfNew(QStringLiteral("PdfNew"));
    // The name given to the constructor appears in the message. Since the two instances have
    // different names, the text tells which of them was in the wrong state.
    const QString activePdf = QStringLiteral("Cannot perform this operation on an active Pdf component");
    const QString inactiveNew = QStringLiteral("Cannot perform this operation on an inactive PdfNew component");
    const QString inactivePdf = QStringLiteral("Cannot perform this operation on an inactive Pdf component");

    EXPECT_EQ(errorOf([&] { pdfNew.PageCount(); }), inactiveNew);
    EXPECT_EQ(errorOf([&] { pdfNew.SaveAs(path("o.pdf")); }), inactiveNew);
    EXPECT_EQ(errorOf([&] { pdfNew.setActive(false); }), QStringLiteral("<no error>"));  // closing a closed one

    pdf.setFileName(path("a.pdf"));
    pdf.setActive(true);
    // b.pdf is never created and need not be: the setter has to refuse because the instance is
    // active. The FileName check below confirms that the refused call left the old name in place.
    EXPECT_EQ(errorOf([&] { pdf.setFileName(path("b.pdf")); }), activePdf);
    EXPECT_EQ(errorOf([&] { pdf.setPassword(QStringLiteral("x")); }), activePdf);
    EXPECT_EQ(errorOf([&] { pdf.CreateDocument(); }), activePdf);
    EXPECT_EQ(errorOf([&] { pdf.setActive(true); }), QStringLiteral("<no error>"));
    EXPECT_EQ(pdf.FileName(), path("a.pdf"));

    // Here the source is open and the target is not, so the message names the target. After
    // CreateDocument and the closing of the source the same call must name the source instead.
    EXPECT_EQ(errorOf([&] { pdfNew.ImportPages(pdf, QStringLiteral("1"), 1); }), inactiveNew);
    pdfNew.CreateDocument();
    EXPECT_EQ(pdfNew.PageCount(), 0);
    pdf.setActive(false);
    EXPECT_EQ(errorOf([&] { pdfNew.ImportPages(pdf, QStringLiteral("1"), 1); }), inactivePdf);
    EXPECT_EQ(errorOf([&] { pdfNew.ImportPreferences(pdf); }), inactivePdf);
    // A closed instance gives a null document, while a created one has a document even before it
    // holds a page.
    EXPECT_EQ(pdf.document(), nullptr);
    EXPECT_NE(pdfNew.document(), nullptr);
}

TEST_F(TPdfTest, CloseAllClosesEveryInstanceAndEmptiesPasswords)
{
    makePdf(path("a.pdf"), 1);
    // Pdf2 is never opened, so closeAll also has to cope with an instance that is already
    // inactive.
    PdfEngines engines;
    engines.Pdf.setFileName(path("a.pdf"));
    engines.Pdf.setPassword(QStringLiteral("secret"));
    engines.Pdf.setActive(true);
    engines.PdfNew.CreateDocument();
    engines.closeAll();
    for (TPdf* pdf : {&engines.Pdf, &engines.Pdf2, &engines.PdfNew}) {
        EXPECT_FALSE(pdf->Active()) << pdf->Name().toStdString();
        EXPECT_TRUE(pdf->Password().isEmpty());
    }
}

// --- import and save --------------------------------------------------------

TEST_F(TPdfTest, EachPageImportedAndSavedReadsBackInOrder)
{
    makePdf(path("a.pdf"), 7, QStringLiteral("A"));
    copyAll(path("a.pdf"), path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("A"), 1, 7));
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

TEST_F(TPdfTest, EncryptedSourcesCopyWithTheirPassword)
{
    const std::pair<FixtureEncryption, const char*> schemes[] = {{FixtureEncryption::Rc4_40, "rc40"},
                                                                 {FixtureEncryption::Rc4_128, "rc128"},
                                                                 {FixtureEncryption::Aes128, "aes128"},
                                                                 {FixtureEncryption::Aes256, "aes256"}};
    for (auto [scheme, name] : schemes) {
        FixtureSpec fixture = encrypted(scheme, 4);
        fixture.labelPrefix = QStringLiteral("E");
        const QString source = makePdf(path(QStringLiteral("%1.pdf").arg(name)), fixture);
        const QString out = path(QStringLiteral("%1-out.pdf").arg(name));
        copyAll(source, out, QStringLiteral("user-pw"));
        EXPECT_EQ(pageLabels(out), labelRange(QStringLiteral("E"), 1, 4)) << name;
        // Asked without a password. For a file that needs one this helper gives -1, as
        // FinishingIsAppliedInTheSameWrite expects, so a count of 4 shows that the source's
        // encryption was not carried over.
        EXPECT_EQ(qpdfPageCount(out), 4) << name << ": the copy is not encrypted";
    }
}

TEST_F(TPdfTest, ImportPagesTakesRangesAndPlaces)
{
    makePdf(path("a.pdf"), 5, QStringLiteral("A"));
    makePdf(path("b.pdf"), 2, QStringLiteral("B"));
    TPdf a(QStringLiteral("Pdf")), b(QStringLiteral("Pdf2")), out(QStringLiteral("PdfNew"));
    a.setFileName(path("a.pdf"));
    a.setActive(true);
    b.setFileName(path("b.pdf"));
    b.setActive(true);
    out.CreateDocument();
    // Pages go in before the given position, in the order the range names them. The list grows
    // from A2 A3 A4 A1 to B2 A2 A3 A4 A1, then to B2 A2 B1 A3 A4 A1. Position 99 is past the end
    // and appends A5, and the last call appends it again at position 8.
    EXPECT_TRUE(out.ImportPages(a, QStringLiteral("2-4, 1"), 1));
    EXPECT_TRUE(out.ImportPages(b, QStringLiteral("2"), 1));                    // before the first page
    EXPECT_TRUE(out.ImportPages(b, QStringLiteral("1"), 3));                    // in the middle
    EXPECT_TRUE(out.ImportPages(a, QStringLiteral("5"), 99));                   // past the end: appended
    EXPECT_TRUE(out.ImportPages(a, QStringLiteral("5"), out.PageCount() + 1));  // the same page twice
    out.SaveAs(path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"B2", "A2", "B1", "A3", "A4", "A1", "A5", "A5"}));
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

TEST_F(TPdfTest, ImportOfAPageThatDoesNotExistReturnsFalseAndCopiesNothing)
{
    makePdf(path("a.pdf"), 3);
    TPdf a(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
    a.setFileName(path("a.pdf"));
    a.setActive(true);
    out.CreateDocument();
    // The source has 3 pages. "1-4" is the telling case: it starts with pages that exist, yet
    // nothing may be copied, so the whole range must be checked before the first page is taken.
    // "99999999999" does not fit in 32 bits and must not wrap round to a valid page.
    for (const char* range : {"0", "4", "-1", "", "abc", "2-1", "1-4", "1,,2", "1-2-3", "99999999999"})
        EXPECT_FALSE(out.ImportPages(a, QString::fromLatin1(range), 1)) << range;
    EXPECT_EQ(out.PageCount(), 0);
}

TEST_F(TPdfTest, ImportPreferencesCopiesViewerPreferences)
{
    FixtureSpec fixture;
    fixture.pages = 2;
    fixture.withViewerPreferences = true;
    makePdf(path("prefs.pdf"), fixture);
    makePdf(path("plain.pdf"), 2);
    TPdf source(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
    source.setFileName(path("plain.pdf"));
    source.setActive(true);
    out.CreateDocument();
    // A source without preferences gives false, and the same target must still accept those of the
    // next source.
    EXPECT_FALSE(out.ImportPreferences(source));
    // The source has to be closed first, because setFileName raises an error on an active
    // instance.
    source.setActive(false);
    source.setFileName(path("prefs.pdf"));
    source.setActive(true);
    EXPECT_TRUE(out.ImportPreferences(source));
    EXPECT_TRUE(out.ImportPages(source, QStringLiteral("1"), 1));
    out.SaveAs(path("out.pdf"));
    auto pdf = readPdf(path("out.pdf"));
    auto preferences = pdf->getRoot().getKey("/ViewerPreferences");
    ASSERT_TRUE(preferences.isDictionary());
    EXPECT_TRUE(preferences.getKey("/HideToolbar").isBool() && preferences.getKey("/HideToolbar").getBoolValue());
}

// Viewer preferences stored directly in the catalog, holding a reference, or as
// an object of their own: each kind comes over whole, and the source's catalog
// keeps them as they were.
TEST_F(TPdfTest, ImportPreferencesCopiesEveryKindOfPreferences)
{
    const struct {
        const char* name;
        QString catalogEntry;
        QString extraObject;  // object 4
    } cases[] = {
        {"Direct", "<< /HideToolbar true /PrintPageRange [0 1] >>", "null"},
        {"DirectWithAReference", "<< /HideToolbar true /PrintPageRange 4 0 R >>", "[0 1]"},
        {"AnObjectOfTheirOwn", "4 0 R", "<< /HideToolbar true /PrintPageRange [0 1] >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = writeRawPdf(path(QStringLiteral("%1.pdf").arg(c.name)),
                                           {"<< /Type /Catalog /Pages 2 0 R /ViewerPreferences " + c.catalogEntry + " >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", c.extraObject});
        TPdf from(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
        from.setFileName(source);
        from.setActive(true);
        out.CreateDocument();
        ASSERT_TRUE(out.ImportPreferences(from));
        ASSERT_TRUE(out.ImportPages(from, QStringLiteral("1"), 1));
        // Checked after the import: only the third case had its preferences as an object of their
        // own. If the import turned the source's direct dictionary into an indirect object, the
        // first two cases would fail here.
        EXPECT_EQ(from.document()->getRoot().getKey("/ViewerPreferences").isIndirect(), c.catalogEntry == "4 0 R");
        out.SaveAs(path("out.pdf"));
        from.setActive(false);

        auto pdf = readPdf(path("out.pdf"));
        auto preferences = pdf->getRoot().getKey("/ViewerPreferences");
        ASSERT_TRUE(preferences.isDictionary());
        EXPECT_TRUE(preferences.getKey("/HideToolbar").isBool() && preferences.getKey("/HideToolbar").getBoolValue());
        // unparseResolved follows a reference at the top, so an array stored in an object of its
        // own prints just like one written in place, and a single expected text serves all three
        // cases.
        EXPECT_EQ(preferences.getKey("/PrintPageRange").unparseResolved(), "[ 0 1 ]");
    }
}

// Preferences are copied as settings: what refers into the page tree is left
// behind, and objects shared at every level (twice per level, forty levels) are
// copied within a bound, not once per path to them.
TEST_F(TPdfTest, ImportPreferencesCopiesSettingsOnly)
{
    // Builds a chain after the three fixed objects: object 4 is [5 0 R 5 0 R], object 5 is [6 0 R
    // 6 0 R], and so on to object 43, which refers twice to object 44, the number 1. That is only
    // 41 objects but 2 to the power of 40 paths, about a million million, so a copy that follows
    // each path would never finish.
    QStringList shared;
    for (int level = 0; level < 40; ++level)
        shared << QStringLiteral("[%1 0 R %1 0 R]").arg(level + 5);
    shared << QStringLiteral("1");
    // A key whose value is null counts as absent in a PDF dictionary, so /Tree disappears from the
    // expected text. An array has to keep its positions, so the page inside /Pages is replaced by
    // null. Preferences that are themselves the tree root or a page are not copied at all.
    const struct {
        const char* name;
        QString catalogEntry;
        bool copied;
        std::string expected;  // the output's preferences without /Shared
    } cases[] = {
        {"TheTreeRoot", "2 0 R", false, ""},
        {"APage", "3 0 R", false, ""},
        {"ReferToThePageTree", "<< /HideToolbar true /Tree 2 0 R /Pages [3 0 R] >>", true,
         "<< /HideToolbar true /Pages [ null ] >>"},
        {"SharedAtEveryLevel", "<< /HideToolbar true /Shared 4 0 R >>", true, "<< /HideToolbar true >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList objects{"<< /Type /Catalog /Pages 2 0 R /ViewerPreferences " + c.catalogEntry + " >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
        objects += shared;
        const QString source = writeRawPdf(path(QStringLiteral("%1.pdf").arg(c.name)), objects);
        TPdf from(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
        from.setFileName(source);
        from.setActive(true);
        out.CreateDocument();
        EXPECT_EQ(out.ImportPreferences(from), c.copied);
        ASSERT_TRUE(out.ImportPages(from, QStringLiteral("1"), 1));
        out.SaveAs(path("out.pdf"));
        from.setActive(false);

        auto pdf = readPdf(path("out.pdf"));
        // Exactly the one imported page may be there: a reference followed into the source's page
        // tree must not bring in further pages.
        EXPECT_EQ(pdf->getAllPages().size(), 1u);
        auto preferences = pdf->getRoot().getKey("/ViewerPreferences");
        ASSERT_EQ(preferences.isDictionary(), c.copied);
        if (!c.copied)
            continue;
        // Taken out before comparing because its text would contain an object number chosen by the
        // writer. Where the key is absent this changes nothing, and the file itself is not
        // touched.
        preferences.removeKey("/Shared");
        EXPECT_EQ(preferences.unparseResolved(), c.expected);
    }
}

TEST_F(TPdfTest, ClosingTheSourceKeepsImportedPagesWritable)
{
    makePdf(path("a.pdf"), 3, QStringLiteral("A"));
    makePdf(path("b.pdf"), 2, QStringLiteral("B"));
    TPdf source(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
    out.CreateDocument();
    for (const QString& file : {path("a.pdf"), path("b.pdf")}) {
        source.setFileName(file);
        source.setActive(true);
        for (int p = 1; p <= source.PageCount(); ++p)
            out.ImportPages(source, QString::number(p), out.PageCount() + 1);
        // Each source is closed long before SaveAs, and the same instance then opens the next
        // file. The target must therefore still be able to reach the content of its imported pages
        // after their source has closed.
        source.setActive(false);
    }
    out.SaveAs(path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"A1", "A2", "A3", "B1", "B2"}));
}

TEST_F(TPdfTest, InheritedAttributesStayWithTheCopiedPage)
{
    FixtureSpec fixture;
    fixture.pages = 3;
    fixture.labelPrefix = QStringLiteral("I");
    fixture.pageSizes = {QSizeF(300, 500)};
    fixture.rotations = {90};
    // Size, rotation and resources are placed on the page tree above the pages. A copied page gets
    // a new parent, so whatever it inherited has to be written into the page itself or it would be
    // lost.
    fixture.inheritAttributes = true;
    makePdf(path("inherit.pdf"), fixture);
    copyAll(path("inherit.pdf"), path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("I"), 1, 3));
    auto pdf = readPdf(path("out.pdf"));
    for (auto page : pdf->getAllPages()) {
        QPDFPageObjectHelper helper(page);
        // getKey looks only in the page's own dictionary and does not climb to /Parent, so this
        // fails if the rotation stayed behind in the tree.
        EXPECT_EQ(page.getKey("/Rotate").getIntValueAsInt(), 90);
        EXPECT_DOUBLE_EQ(helper.getMediaBox().getArrayAsRectangle().ury, 500.0);
        EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").isDictionary());
    }
}

// --- saving -------------------------------------------------------------------

struct FailingSave {
    // A target that SaveAs cannot write to. The callback prepares the obstacle and returns the
    // path, and it runs only after the check for binding permissions.
    const char* name;
    std::function<QString(const QString& folder)> target;  // prepares and returns the target path
    bool needsPermissions = false;                         // fails through permission bits, which must bind (root included)
};
inline void PrintTo(const FailingSave& c, std::ostream* out)
{
    *out << c.name;
}

class TPdfSaveFailureTest : public TPdfTest, public ::testing::WithParamInterface<FailingSave> {};

TEST_P(TPdfSaveFailureTest, LeavesTheExistingFileAndNoTemporaryFile)
{
    // Made before the folder is listed, since in one case it lies in the same folder as the target
    // and would otherwise look like a leftover.
    makePdf(path("src.pdf"), 2);
    const PermissionsBinding binding;
    if (GetParam().needsPermissions && !binding.holds())
        GTEST_SKIP() << binding.why().toStdString();
    const QString target = GetParam().target(dir_.path());
    // The folder that holds the target, even when the target is a folder itself: for taken.pdf it
    // is the test's own folder. In the MissingFolder case it does not exist, so the listings are
    // left out.
    const QString folder = QFileInfo(target).absolutePath();
    const QStringList before = QDir(folder).exists() ? filesIn(folder) : QStringList();
    QByteArray old;
    if (QFileInfo(target).isFile()) {
        QFile file(target);
        file.open(QIODevice::ReadOnly);
        old = file.readAll();
    }
    TPdf source(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
    source.setFileName(path("src.pdf"));
    source.setActive(true);
    out.CreateDocument();
    out.ImportPages(source, QStringLiteral("1"), 1);
    EXPECT_THROW(out.SaveAs(target), FolioweaveError);
    if (QDir(folder).exists()) {
        // A temporary file left behind would appear here as an additional name, and a removed
        // target as a missing one.
        EXPECT_EQ(filesIn(folder), before);
    }
    if (!old.isEmpty()) {
        QFile file(target);
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(file.readAll(), old);
    }
    // Gives the read-only folder its write permission back so that the test's folder can be
    // deleted. The checks above use EXPECT, which carries on after a failure, so that a failed
    // check does not skip this step.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(Targets, TPdfSaveFailureTest,
                         ::testing::Values(FailingSave{"MissingFolder",
                                                       [](const QString& d) { return d + "/no/such/folder/out.pdf"; }},
                                           FailingSave{"TargetIsAFolder",
                                                       [](const QString& d) {
                                                           QDir(d).mkdir("taken.pdf");
                                                           return d + "/taken.pdf";
                                                       }},
                                           FailingSave{"ReadOnlyFolder",
                                                       [](const QString& d) {
                                                           QDir(d).mkdir("ro");
                                                           makePdf(d + "/ro/out.pdf", 1, QStringLiteral("OLD"));
                                                           // This must come after makePdf, which needs to
                                                           // create a file in the folder. Without write
                                                           // permission on the folder no entry can be added or
                                                           // renamed in it, although the old out.pdf keeps its
                                                           // own permissions.
                                                           QFile::setPermissions(d + "/ro",
                                                                                 QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                                                           return d + "/ro/out.pdf";
                                                       },
                                                       true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TPdfTest, SaveReplacesAnExistingFile)
{
    makePdf(path("out.pdf"), 4, QStringLiteral("OLD"));
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    copyAll(path("a.pdf"), path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("A"), 1, 2));
    // The old file had 4 pages and the new one has 2. Besides the replaced content, the listing
    // shows that a successful save leaves no temporary file either.
    EXPECT_EQ(filesIn(), (QStringList{"a.pdf", "out.pdf"}));
}

TEST_F(TPdfTest, EmptyDocumentSavesAsAValidFileWithoutPages)
{
    TPdf out(QStringLiteral("PdfNew"));
    out.CreateDocument();
    EXPECT_TRUE(out.SaveAs(path("empty.pdf")));
    // A count of 0 means the file was read and has no pages, as distinct from the -1 given for one
    // that cannot be opened.
    EXPECT_EQ(qpdfPageCount(path("empty.pdf")), 0);
    EXPECT_EQ(qpdfCheck(path("empty.pdf")), 0);
}

TEST_F(TPdfTest, FinishingIsAppliedInTheSameWrite)
{
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    TPdf source(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
    source.setFileName(path("a.pdf"));
    source.setActive(true);
    out.CreateDocument();
    out.ImportPages(source, QStringLiteral("1-2"), 1);
    ProtectionSettings settings;
    settings.stampText = QStringLiteral("Folioweave (host)");
    settings.outputPdfPassword = QStringLiteral("pw");
    const OutputFinishing finishing(settings);
    // The finishing is passed by address, so it has to live until SaveAs returns.
    out.SaveAs(path("out.pdf"), saNone, pvUnknown, &finishing);
    // -1 without the password and the right labels with it show that the saved file is encrypted.
    // The stamp text is found in the same file as its /Producer entry, so one save applied both
    // settings.
    EXPECT_EQ(qpdfPageCount(path("out.pdf")), -1);
    EXPECT_EQ(pageLabels(path("out.pdf"), QStringLiteral("pw")), labelRange(QStringLiteral("A"), 1, 2));
    EXPECT_EQ(readPdf(path("out.pdf"), QStringLiteral("pw"))->getTrailer().getKey("/Info").getKey("/Producer").getUTF8Value(),
              "Folioweave (host)");
}

TEST_F(TPdfTest, FailedFinishingWritesTheUnfinishedDocumentAndRaises)
{
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    TPdf source(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
    source.setFileName(path("a.pdf"));
    source.setActive(true);
    out.CreateDocument();
    out.ImportPages(source, QStringLiteral("1-2"), 1);
    ProtectionSettings settings;  // no password (with one nothing is written: SaveOutcomeTest)
    // The picture is never created. Building the OutputFinishing below is not expected to raise an
    // error; the missing file comes to light in SaveAs.
    settings.watermarkPath = path("no-such-picture.png");
    settings.watermarkX = settings.watermarkY = QStringLiteral("10");
    const OutputFinishing finishing(settings);
    // Unlike the failing saves above, an exception here does not mean that nothing was written:
    // the pages are saved without the finishing, and the error reports that it is lacking. A
    // caller must not take the exception as proof that the output file is unchanged.
    EXPECT_THROW(out.SaveAs(path("out.pdf"), saNone, pvUnknown, &finishing), FolioweaveError);
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("A"), 1, 2)) << "written, without stamp";
}
