// What a copied page keeps besides its content: links, form fields, outlines,
// and the readable source data of many files at once.

#include "EngineTestSupport.h"

#include "engines/facades/PdfServer.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/PdfSourceFile.h"
#include "engines/facades/TPdf.h"
#include "support/PdfFixtures.h"

#include <QDir>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/resource.h>

namespace {

// Counts the open file descriptors of this process.
int openDescriptors()
{
    // The System filter adds sockets, pipes and devices to the regular files. Descriptors on
    // directories are left out, among them the one that reads this listing.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

}  // namespace

// Shares one merge sequence among the tests below. Tests that need another order of calls, page
// ranges or finishing drive TPdf themselves.
class PageImportTest : public EngineTest {
protected:
    // Builds a document from (file, pages) pairs with the TPdf engine, one page per
    // import, an outline entry per source titled with the file's base name.
    void merge(const std::vector<std::pair<QString, QList<int>>>& parts, const QString& out, bool outlines = true)
    {
        // One source object serves all the files in turn, so the target has to tell the files
        // apart by what was active at each import, not by the object.
        TPdf source(QStringLiteral("Pdf"));
        TPdf target(QStringLiteral("PdfNew"));
        target.CreateDocument();
        for (const auto& [file, pages] : parts) {
            // The name is set while the source is inactive; activating it then opens that file.
            source.setFileName(file);
            source.setActive(true);
            // Page numbers are 1-based and the insert position is one past the end, so pages are
            // appended in list order: with 2 pages present, the next becomes page 3. A link may
            // therefore point to a page that a later call brings in.
            for (int page : pages)
                EXPECT_TRUE(target.ImportPages(source, QString::number(page), target.PageCount() + 1));
            // Comes after the imports, since an entry is added just for pages copied from this
            // source, and before the source is closed, since its outline is read from it.
            if (outlines)
                target.AddSourceOutline(source, QFileInfo(file).completeBaseName());
            // Closed before the save, so the target must still be able to reach the data of the
            // copied pages without an active source.
            source.setActive(false);
        }
        target.SaveAs(out);
        target.setActive(false);
    }
};

// One selection of pages from the four-page link fixture and what its output must show. Targets
// are output page numbers joined by commas, "-" for a link that leads nowhere and an empty string
// for a page without links.
struct LinkCase {
    const char* name;
    // Switches the fixture to named destinations; the expected targets follow the same rules
    // either way.
    bool named;
    QList<int> pages;     // pages of the source copied, in order
    QStringList targets;  // per output page: the output pages its links go to
    // Counts page objects in the file, not entries in the page tree, so it exceeds the visible
    // pages when a link drags its target page along.
    int pageObjects;      // page objects in the whole output
};
inline void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class LinkTest : public PageImportTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, LinksFollowTheirPageOrLoseTheirDestination)
{
    const LinkCase& c = GetParam();
    FixtureSpec fixture;
    fixture.pages = 4;
    // Pairs of source page and target page, 1-based. Page 1 has two links and page 2 none, which
    // is why a full copy reads "3,4", "", "1", "2".
    fixture.links = {{1, 3}, {1, 4}, {3, 1}, {4, 2}};
    fixture.namedDestinations = c.named;
    makePdf(path("links.pdf"), fixture);
    // No outline entries here, so links are the one thing that could pull in further pages.
    merge({{path("links.pdf"), c.pages}}, path("out.pdf"), false);
    EXPECT_EQ(linkTargets(path("out.pdf")), c.targets);
    EXPECT_EQ(pageObjectCount(path("out.pdf")), c.pageObjects) << "pages the output does not show were carried along";
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

// Traced for "Reordered": source page 3 becomes output 1 and page 1 becomes output 2, so the link
// 3 to 1 reads "2", the link 1 to 3 reads "1", and the link 1 to 4 reads "-". In
// "RepeatedPageNamed" the first copies of pages 3 and 1 are outputs 1 and 2, so both copies of
// page 1 read "1,-".
INSTANTIATE_TEST_SUITE_P(Sources, LinkTest,
                         ::testing::Values(
                             // Every page: each link goes to the copy of its page, also when that page comes later.
                             LinkCase{"AllPages", false, {1, 2, 3, 4}, {"3,4", "", "1", "2"}, 4},
                             LinkCase{"AllPagesNamed", true, {1, 2, 3, 4}, {"3,4", "", "1", "2"}, 4},
                             // A split part: links to pages outside it stay and go nowhere ("-"), and
                             // those pages are not carried along.
                             LinkCase{"FirstPageOnly", false, {1}, {"-,-"}, 1},
                             LinkCase{"FirstPageOnlyNamed", true, {1}, {"-,-"}, 1},
                             LinkCase{"Reordered", false, {3, 1}, {"2", "1,-"}, 2},
                             LinkCase{"LaterPageFirst", true, {4, 2}, {"2", ""}, 2},
                             // A page taken twice: both copies keep their links, and a link to it goes to its first copy.
                             LinkCase{"RepeatedPage", false, {1, 3, 1}, {"2,-", "1", "2,-"}, 3},
                             LinkCase{"RepeatedPageNamed", true, {3, 1, 1, 3}, {"2", "1,-", "1,-", "2"}, 4}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PageImportTest, SameNamedFieldsOfTwoSourcesStayDistinct)
{
    FixtureSpec fixture;
    fixture.pages = 2;
    // Both files are made from this one spec, so they share the field name and differ just in the
    // label prefix, which also shows up as the field's value.
    fixture.formFieldName = QStringLiteral("name");
    fixture.labelPrefix = QStringLiteral("A");
    makePdf(path("a.pdf"), fixture);
    fixture.labelPrefix = QStringLiteral("B");
    makePdf(path("b.pdf"), fixture);
    merge({{path("a.pdf"), {1, 2}}, {path("b.pdf"), {1, 2}}}, path("out.pdf"));

    const QStringList fields = formFields(path("out.pdf"));
    // Stops the test on a wrong count, because the next lines index both entries.
    ASSERT_EQ(fields.size(), 2) << fields.join(' ').toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("name=A"));
    // The value identifies the field of the second source. Its new name is left open: the text
    // before the first "=" just has to differ from the original.
    EXPECT_TRUE(fields[1].endsWith(QStringLiteral("=B")));
    EXPECT_NE(fields[1].section('=', 0, 0), QStringLiteral("name")) << "the second field must be renamed";
    // Each field's widget sits on the page of its own source.
    auto pdf = readPdf(path("out.pdf"));
    QPDFAcroFormDocumentHelper forms(*pdf);
    const auto& pages = pdf->getAllPages();
    // Two pages per source put the first page of a.pdf at index 0 and that of b.pdf at index 2.
    EXPECT_EQ(forms.getWidgetAnnotationsForPage(QPDFPageObjectHelper(pages[0])).size(), 1u);
    EXPECT_EQ(forms.getWidgetAnnotationsForPage(QPDFPageObjectHelper(pages[2])).size(), 1u);
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"A1", "A2", "B1", "B2"}));
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

// Page 1 carries links and a widget in the same annotation list, so handling the field must not
// bypass the remapping of links.
TEST_F(PageImportTest, LinksOnPagesWithFormFieldsAreRemappedToo)
{
    FixtureSpec withField;
    withField.pages = 3;
    withField.formFieldName = QStringLiteral("field");
    withField.links = {{1, 3}, {1, 2}};
    makePdf(path("form.pdf"), withField);
    // Source page 3 becomes output 2 and page 2 stays behind, so the links 1 to 3 and 1 to 2 read
    // "2,-".
    merge({{path("form.pdf"), {1, 3}}}, path("out.pdf"));
    EXPECT_EQ(linkTargets(path("out.pdf")), (QStringList{"2,-", ""}));
    EXPECT_EQ(formFields(path("out.pdf")), QStringList{"field=P"});
    EXPECT_EQ(pageObjectCount(path("out.pdf")), 2);
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

TEST_F(PageImportTest, OutlinesKeptUnderOneEntryPerSource)
{
    FixtureSpec fixture;
    fixture.pages = 3;
    fixture.withOutline = true;
    fixture.labelPrefix = QStringLiteral("A");
    makePdf(path("alpha.pdf"), fixture);
    fixture.labelPrefix = QStringLiteral("B");
    // The spec is reused, so beta.pdf has an outline as well, and named destinations on top.
    fixture.namedDestinations = true;
    makePdf(path("beta.pdf"), fixture);
    makePdf(path("plain.pdf"), 1, QStringLiteral("C"));

    // Alpha fills outputs 1 to 3, plain takes 4, and beta's pages 3 and 1 become 5 and 6. Beta's
    // own entry goes to 5, its first copied page, while the children keep the order of the source
    // outline.
    merge({{path("alpha.pdf"), {1, 2, 3}}, {path("plain.pdf"), {1}}, {path("beta.pdf"), {3, 1}}}, path("out.pdf"));
    EXPECT_EQ(outlineLines(path("out.pdf")), (QStringList{
                                                 "alpha -> 1",
                                                 "  A page 1 -> 1",
                                                 "  A page 2 -> 2",
                                                 "  A page 3 -> 3",
                                                 "plain -> 4",
                                                 "beta -> 5",
                                                 "  B page 1 -> 6",
                                                 "  B page 2 -> -",  // its page was not copied
                                                 "  B page 3 -> 5",
                                             }));
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

TEST_F(PageImportTest, SourceWithoutCopiedPagesGetsNoOutlineEntry)
{
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    TPdf source(QStringLiteral("Pdf")), target(QStringLiteral("PdfNew"));
    target.CreateDocument();
    source.setFileName(path("a.pdf"));
    source.setActive(true);
    // No page has been taken from this source yet, so the call must leave no entry behind.
    target.AddSourceOutline(source, QStringLiteral("nothing"));
    // Source page 2 becomes output page 1, hence "once -> 1".
    target.ImportPages(source, QStringLiteral("2"), 1);
    target.AddSourceOutline(source, QStringLiteral("once"));
    target.AddSourceOutline(source, QStringLiteral("again"));  // nothing new since the last call
    target.SaveAs(path("out.pdf"));
    EXPECT_EQ(outlineLines(path("out.pdf")), QStringList{"once -> 1"});
}

TEST_F(PageImportTest, ServerModelKeepsOutlinesAndLinksToo)
{
    FixtureSpec fixture;
    fixture.pages = 2;
    fixture.withOutline = true;
    fixture.links = {{1, 2}};
    makePdf(path("a.pdf"), fixture);
    auto output = CoPdfDocument::Create();
    // The same file is opened afresh in each round. Links and outline items of the second round
    // must lead to pages 3 and 4, so copies made from the first opening must not be mistaken for
    // its own.
    for (int round = 0; round < 2; ++round) {
        auto source = CoPdfReaderClass::Create()->Open(path("a.pdf"), pdfImport);
        // Items are counted from 0 here, unlike the page strings passed to ImportPages.
        for (int i = 0; i < source->PageCount(); ++i)
            output->AddPage(source->Pages().Item(i));
        // Follows the AddPage calls, because the entry and its children point to the pages just
        // copied.
        output->AddSourceOutline(*source, QStringLiteral("copy %1").arg(round + 1));
    }
    output->Save(path("out.pdf"));
    EXPECT_EQ(outlineLines(path("out.pdf")), (QStringList{"copy 1 -> 1", "  P page 1 -> 1", "  P page 2 -> 2", "copy 2 -> 3",
                                                          "  P page 1 -> 3", "  P page 2 -> 4"}));
    EXPECT_EQ(linkTargets(path("out.pdf")), (QStringList{"2", "", "4", ""}));
}

TEST_F(PageImportTest, ManySourcesStayWithinTheOpenFileBudget)
{
    constexpr int kSources = 60;
    constexpr int kBudget = 10;
    QStringList files;
    for (int i = 0; i < kSources; ++i)
        files << makePdf(path(QStringLiteral("s%1.pdf").arg(i)), 2, QStringLiteral("S%1-").arg(i));
    // The limit is static and so holds for the whole process; it is set before the first source is
    // opened.
    PdfFileBudget::setLimit(kBudget);
    // Baseline taken before the engines exist, so the difference below counts what the merge
    // itself opens.
    const int before = openDescriptors();
    {
        TPdf source(QStringLiteral("Pdf")), target(QStringLiteral("PdfNew"));
        target.CreateDocument();
        for (const QString& file : files) {
            source.setFileName(file);
            source.setActive(true);
            target.ImportPages(source, QStringLiteral("1-2"), target.PageCount() + 1);
            source.setActive(false);
            // Checked after each source, since a count taken at the end would miss a peak in
            // between. The second check looks at real descriptors, with room for two beyond the
            // budget.
            EXPECT_LE(PdfFileBudget::openFiles(), kBudget);
            EXPECT_LE(openDescriptors() - before, kBudget + 2);
        }
        target.SaveAs(path("out.pdf"));
        target.setActive(false);
    }
    // Reset outside the block, after both engines are gone, so that the limit of 10 does not reach
    // later tests.
    PdfFileBudget::setLimit(0);
    EXPECT_EQ(PdfFileBudget::openFiles(), 0) << "every source file is closed with the output";
    QStringList expected;
    // Source 0 gives "S0-1" and "S0-2", source 1 follows with "S1-1", so the full list also proves
    // the order.
    for (int i = 0; i < kSources; ++i)
        expected << QStringLiteral("S%1-1").arg(i) << QStringLiteral("S%1-2").arg(i);
    EXPECT_EQ(pageLabels(path("out.pdf")), expected);
}

TEST_F(PageImportTest, SharedResourcesOfOneSourceAreCopiedOnce)
{
    makePdf(path("a.pdf"), 20);  // one font shared by every page
    merge({{path("a.pdf"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}, path("out.pdf"), false);
    auto pdf = readPdf(path("out.pdf"));
    // Counted over the objects of the whole file. merge() imports the ten pages in ten calls, so a
    // font copied anew by each call would give 10.
    int fonts = 0;
    for (auto& object : pdf->getAllObjects())
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Font"))
            ++fonts;
    EXPECT_EQ(fonts, 1);
}

TEST_F(PageImportTest, MergeOfManyFilesWorksUnderALowOpenFileLimit)
{
    // The budget follows the process's soft limit: with 300 handles, 400 sources
    // must still merge (files past the budget are opened for each read), written
    // unlocked by the program's writer or locked by qpdf's, which reads the copied
    // data of every source while it writes.
    constexpr int kSources = 400;
    // Made before the limit is lowered, so creating the fixtures does not depend on it.
    QStringList files;
    for (int i = 0; i < kSources; ++i)
        files << makePdf(path(QStringLiteral("s%1.pdf").arg(i)), 1, QStringLiteral("S%1-").arg(i));
    for (const QString& password : {QString(), QStringLiteral("secret")}) {
        SCOPED_TRACE(password.isEmpty() ? "unlocked" : "locked");
        ProtectionSettings settings;
        settings.outputPdfPassword = password;
        // SaveAs receives a pointer to this object, so it has to live until the save is done.
        const OutputFinishing finishing(settings);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Lowers just the soft limit. With the hard limit untouched, the process may raise it
        // again afterwards.
        rlimit low = saved;
        low.rlim_cur = 300;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        // Failures are caught and noted instead of leaving the test, so that the old limit is
        // restored first; the flag is asserted after that.
        bool merged = false;
        try {
            TPdf source(QStringLiteral("Pdf")), target(QStringLiteral("PdfNew"));
            target.CreateDocument();
            for (const QString& file : files) {
                source.setFileName(file);
                source.setActive(true);
                target.ImportPages(source, QStringLiteral("1"), target.PageCount() + 1);
                source.setActive(false);
            }
            target.SaveAs(path("out.pdf"), saNone, pvUnknown, &finishing);
            merged = true;
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        // Restored before the output is read back, so the checks run under the normal limit.
        setrlimit(RLIMIT_NOFILE, &saved);
        ASSERT_TRUE(merged);
        EXPECT_EQ(qpdfPageCount(path("out.pdf"), password), kSources);
        // Sources count from 0, so the last of 400 is number 399, with its page 1.
        EXPECT_EQ(pageLabels(path("out.pdf"), password).last(), QStringLiteral("S399-1"));
    }
}

TEST_F(PageImportTest, CompressedStreamsAreCopiedByteForByte)
{
    // Content compressed at another level than qpdf's own: a decode and a new
    // compression would change the bytes.
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    {
        auto pdf = readPdf(path("a.pdf"));
        // The level is a static setting of Pl_Flate and must be in place before the writer
        // compresses anything.
        Pl_Flate::setCompressionLevel(1);
        const QByteArray level1 = QFile::encodeName(path("level1.pdf"));  // QPDFWriter keeps the pointer
        QPDFWriter writer(*pdf, level1.constData());
        // Without this qpdf would pass on streams that are already Flate-coded, and level 1 would
        // never be applied to them.
        writer.setRecompressFlate(true);
        writer.write();
        // Back to zlib's default before the merge, so that a stream compressed anew would not come
        // out at level 1 again by chance.
        Pl_Flate::setCompressionLevel(-1);
    }
    merge({{path("level1.pdf"), {1, 2}}}, path("out.pdf"), false);
    auto source = readPdf(path("level1.pdf"));
    auto output = readPdf(path("out.pdf"));
    for (int i = 0; i < 2; ++i) {
        QPDFObjectHandle fromPage = source->getAllPages()[i], toPage = output->getAllPages()[i];
        auto from = fromPage.getKey("/Contents");
        auto to = toPage.getKey("/Contents");
        EXPECT_EQ(to.getDict().getKey("/Filter").unparse(), "/FlateDecode") << i;
        // Raw data is the stored form before decoding. Decoded data would match even after a new
        // compression.
        auto fromData = from.getRawStreamData();
        auto toData = to.getRawStreamData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(toData->getBuffer()), toData->getSize()),
                  std::string(reinterpret_cast<const char*>(fromData->getBuffer()), fromData->getSize()))
            << "page " << i + 1 << " was recompressed";
    }
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("A"), 1, 2));
}
