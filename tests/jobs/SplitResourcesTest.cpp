// Sources whose pages share one resource dictionary holding every image and font
// of the document: a split or mix output carries only what its own pages show,
// still looks the same, and a merge keeps every resource once.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

namespace {

// Generates PDFs whose pages lean on a common resource dictionary, runs the split, mix and merge
// jobs on them with both engines, and reads the results back. A SharedSource goes into
// makeSharedResourcesPdf, the job writes into a JobFolders, and heldBy turns an output into a Held
// that the tests compare with lists from imageNames. Images are told apart by their /Name, which
// carries the document prefix, and by colour, which middlePixel and near check on a rendering.
// Damage selects how one page's content stream is spoiled: a filter that cannot decode it, or a
// stray token after valid drawing operators.
enum class Damage { None, Undecodable, BadToken };

// The defaults describe ten undamaged pages with the dictionary referenced from every page, so
// passing {} gives a complete source.
struct SharedSource {
    QString prefix = QStringLiteral("P");  // page n shows "<prefix><n>"; its image is named "<prefix>Im<n>"
    int pages = 10;
    bool inherited = false;  // the shared dictionary on the page tree instead of on every page
    // Counted from 1, so 0 matches no page. Damage is applied only when this names a page and
    // damage is not None.
    int damagedPage = 0;
    Damage damage = Damage::None;
};

// Hues lie 36 degrees apart: page 1 gets hue 0, page 2 gets 36 and page 10 gets 324. Page 11 would
// repeat page 1, so a source needs at most ten pages for its colours to stay distinct.
QColor imageColour(int page)
{
    return QColor::fromHsv(((page - 1) * 36) % 360, 255, 220);
}

// Page n draws its own 64 x 64 image /Im<n> over the whole page and its label in
// /F1; all pages share one indirect /Resources holding every image and the font.
// The images carry noise, so that they are what makes the file large.
QString makeSharedResourcesPdf(const QString& path, const SharedSource& shared)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    auto xobjects = QPDFObjectHandle::newDictionary();
    // The fixed seed gives the same pixels on every run. The sequence runs on from image to image
    // and is not restarted, so the images differ in noise as well as in colour.
    unsigned noise = 12345;
    for (int n = 1; n <= shared.pages; ++n) {
        const QColor colour = imageColour(n);
        std::string pixels;
        for (int i = 0; i < 64 * 64; ++i) {
            for (int channel : {colour.red(), colour.green(), colour.blue()}) {
                noise = noise * 1103515245u + 12345u;
                // The noise adds -8 to +7 to a channel: 220 becomes 212 to 227. The clamp keeps a
                // channel of 0 from going negative and wrapping to a bright byte in the cast.
                pixels += static_cast<char>(std::clamp(channel - 8 + static_cast<int>((noise >> 16) % 16), 0, 255));
            }
        }
        auto image = QPDFObjectHandle::newStream(&pdf, pixels);
        auto dict = QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
        // The resource key below is /Im<n> in every source, so two documents used together have
        // clashing keys. The prefix in /Name is what still tells A's image 1 from B's after a job
        // has copied them.
        dict.replaceKey("/Name", QPDFObjectHandle::newName(QStringLiteral("/%1Im%2").arg(shared.prefix).arg(n).toStdString()));
        image.replaceDict(dict);
        xobjects.replaceKey(QStringLiteral("/Im%1").arg(n).toStdString(), image);
    }
    // This must be an indirect object: the pages then hold references to one dictionary, where a
    // direct one would be written out again inside each page.
    auto resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/XObject", xobjects);

    QPDFPageDocumentHelper pages(pdf);
    for (int n = 1; n <= shared.pages; ++n) {
        const std::string number = std::to_string(n);
        // An image fills the unit square, so the matrix stretches it to the 612 x 792 page. Q
        // restores the scale before the label is drawn, otherwise the text would be enlarged by
        // the same matrix.
        const std::string content = "q 612 0 0 792 0 0 cm /Im" + number + " Do Q BT /F1 24 Tf 72 72 Td ("
                                    + shared.prefix.toStdString() + number + ") Tj ET\n";
        auto stream = QPDFObjectHandle::newStream(&pdf, content);
        // The drawing operators stay intact and an unmatched parenthesis follows them, then a use
        // of /Im2, which is another page's image when page 3 is damaged. The two nulls declare
        // that the data has no filter and no decode parameters.
        if (n == shared.damagedPage && shared.damage == Damage::BadToken)
            stream.replaceStreamData(content + ") /Im2 Do\n", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        // Plain text labelled as flate data: the stream is present but yields no operators, so
        // nothing in it tells which resources the page uses.
        if (n == shared.damagedPage && shared.damage == Damage::Undecodable)
            stream.replaceStreamData("these bytes are no flate data", QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        if (!shared.inherited)
            page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", stream);
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    // The pages were added without a /Resources key in this case, so they find the dictionary
    // through their parent, the root of the page tree.
    if (shared.inherited)
        pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources);
    const QByteArray outputName = QFile::encodeName(path);  // the writer keeps the pointer until it writes
    QPDFWriter writer(pdf, outputName.constData());
    // A fixed file identifier in place of a generated one, so that equal input does not differ in
    // its /ID.
    writer.setStaticID(true);
    writer.write();
    return path;
}

// What a written file holds.
struct Held {
    QStringList images;            // the /Name of every image in the file, sorted
    int fonts = 0;                 // font dictionaries in the file
    QStringList pageXObjects;      // per page: its /XObject names, joined by blanks
    int resourceDictionaries = 0;  // distinct /Resources objects of the pages (direct ones each count)
};

// Images and fonts are counted over all objects of the file, not by walking the pages, so an image
// that was left behind without a page using it still shows up. Fonts written directly inside
// another dictionary are not counted.
Held heldBy(const QString& path)
{
    Held held;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    for (auto& object : pdf.getAllObjects()) {
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            held.images << QString::fromStdString(object.getDict().getKey("/Name").getName());
        else if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Font"))
            ++held.fonts;
    }
    held.images.sort();
    QSet<QString> resources;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Looks up the page tree when the page has no dictionary of its own, so both source
        // layouts are read alike. False asks for the dictionary itself and not for a private copy,
        // which would spoil the count of distinct ones.
        auto dict = page.getAttribute("/Resources", false);
        // Indirect dictionaries are keyed by object number, so pages sharing one add a single
        // entry. A direct one is keyed by the current size of the set, which grows with each new
        // entry: the first is "direct 0" and a second "direct 1", never the same key twice.
        resources << (dict.isIndirect() ? QString::fromStdString(dict.getObjGen().unparse(' '))
                                        : QStringLiteral("direct %1").arg(resources.size()));
        QStringList names;
        auto xobjects = dict.getKey("/XObject");
        if (xobjects.isDictionary())
            for (const auto& key : xobjects.getKeys())
                names << QString::fromStdString(key);
        held.pageXObjects << names.join(QLatin1Char(' '));
    }
    held.resourceDictionaries = static_cast<int>(resources.size());
    return held;
}

// Sorted as text in the same way as Held::images, so /PIm10 comes before /PIm2 on both sides of a
// comparison.
QStringList imageNames(const QString& prefix, std::initializer_list<int> pages)
{
    QStringList names;
    for (int page : pages)
        names << QStringLiteral("/%1Im%2").arg(prefix).arg(page);
    names.sort();
    return names;
}

// The colour in the middle of `page` (from 1) as pdftoppm renders it.
QRgb middlePixel(const QString& pdf, int page, const QString& scratch)
{
    const QString prefix = scratch + QStringLiteral("/render");
    QProcess pdftoppm;
    // At 10 dpi a 612 x 792 page becomes about 85 x 110 pixels, enough for one sample. With
    // -singlefile no page number is added to the name, so the result is exactly render.png.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix});
    // Covers a program that did not start, ran over a minute or failed. The 0 returned is black,
    // and near rejects it for every imageColour, since those have one channel at 220.
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitStatus() != QProcess::NormalExit || pdftoppm.exitCode() != 0) {
        pdftoppm.kill();
        return 0;
    }
    const QImage image(prefix + QStringLiteral(".png"));
    // Calls share this file name, so the picture is removed to keep a later call from reading an
    // earlier page.
    QFile::remove(prefix + QStringLiteral(".png"));
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

// The margin of 24 takes in the noise and the scaling of the renderer, yet keeps pages apart: page
// 1 is (220, 0, 0) and page 2 about (220, 132, 0), far beyond it in green.
bool near(QRgb pixel, QColor expected)
{
    return std::abs(qRed(pixel) - expected.red()) <= 24 && std::abs(qGreen(pixel) - expected.green()) <= 24
           && std::abs(qBlue(pixel) - expected.blue()) <= 24;
}

// Set up for one page per output file: rule 1 with a size of 1. Tests that split by ranges change
// the rule afterwards.
SplitInput splitInput(const QString& source, const QString& engine, const JobFolders& folders)
{
    SplitInput input;
    input.source = sourceAt(source);
    input.rule = 1;
    input.method1Size = QStringLiteral("1");
    input.baseFilename = QStringLiteral("doc_");
    input.destinationFolder = folders.outputs;
    input.engine = engine;
    input.silent = true;
    input.protection = testProtection();
    return input;
}

const char* const Engines[] = {"pdfium", "pdfsharp"};

class SplitSharedResources : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(SplitSharedResources, EachSinglePageFileHoldsOnlyItsOwnImage)
{
    const auto [engine, inherited] = GetParam();
    JobFolders folders;
    SharedSource shared;
    shared.inherited = inherited;
    const QString source = makeSharedResourcesPdf(folders.sources + "doc.pdf", shared);
    // Confirms that the source really holds all ten images, without which the small outputs would
    // prove nothing.
    ASSERT_EQ(heldBy(source).images.size(), 10);
    const qint64 sourceSize = QFileInfo(source).size();

    PdfEngines engines;
    RecordingJobHost host;
    ASSERT_TRUE(runSplit(splitInput(source, engine, folders), engines, host));

    const QStringList files = fileNames(folders.outputs);
    ASSERT_EQ(files.size(), 10);
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(files[n - 1].toStdString());
        const QString output = folders.outputs + files[n - 1];
        // Ties the nth file to page n, on which the image and colour checks below depend.
        EXPECT_EQ(pageLabels(output), QStringList{QStringLiteral("P%1").arg(n)});
        const Held held = heldBy(output);
        EXPECT_EQ(held.images, imageNames("P", {n}));
        // The dictionary must lose the other names too, not only the file their image data.
        EXPECT_EQ(held.pageXObjects, QStringList{QStringLiteral("/Im%1").arg(n)});
        EXPECT_EQ(held.fonts, 1);
        // One image of ten should come to roughly a tenth of the source, so a quarter leaves room
        // for the fixed parts of a PDF.
        EXPECT_LT(QFileInfo(output).size(), sourceSize / 4);
        EXPECT_EQ(qpdfCheck(output), 0);
        const QRgb shown = middlePixel(output, 1, folders.root.path());
        EXPECT_TRUE(near(shown, imageColour(n))) << std::hex << shown;
        // An exact match, unlike the check above: the same image drawn by the same program at the
        // same size must give the same pixel.
        EXPECT_EQ(shown, middlePixel(source, n, folders.root.path()));
    }
    // The source on disk is read, never changed.
    EXPECT_EQ(QFileInfo(source).size(), sourceSize);
}

INSTANTIATE_TEST_SUITE_P(Engines, SplitSharedResources, ::testing::Combine(::testing::ValuesIn(Engines), ::testing::Bool()),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param))
                                    + (std::get<1>(testInfo.param) ? "_InheritedFromPageTree" : "_OnEveryPage");
                         });

class SharedResourcesJobs : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedResourcesJobs, PageRangeGroupsTakeTheImagesOfTheirPagesAndOneFont)
{
    JobFolders folders;
    const QString source = makeSharedResourcesPdf(folders.sources + "doc.pdf", {});
    SplitInput input = splitInput(source, GetParam(), folders);
    input.rule = 2;
    // The semicolon separates output files: pages 2 and 5 go to the first, 7 and 8 to the second.
    input.method2Ranges = QStringLiteral("2,5;7-8");
    PdfEngines engines;
    RecordingJobHost host;
    ASSERT_TRUE(runSplit(input, engines, host));

    const QStringList files = fileNames(folders.outputs);
    ASSERT_EQ(files.size(), 2);
    const Held first = heldBy(folders.outputs + files[0]);
    EXPECT_EQ(first.images, imageNames("P", {2, 5}));
    // Each page lists just its own image although both images are in the file, so the two pages do
    // not share one image dictionary here.
    EXPECT_EQ(first.pageXObjects, (QStringList{"/Im2", "/Im5"}));
    EXPECT_EQ(first.fonts, 1);  // one copy, shared by both pages
    const Held second = heldBy(folders.outputs + files[1]);
    EXPECT_EQ(second.images, imageNames("P", {7, 8}));
    EXPECT_EQ(second.fonts, 1);
    for (const QString& file : files)
        EXPECT_EQ(qpdfCheck(folders.outputs + file), 0) << file.toStdString();
}

TEST_P(SharedResourcesJobs, MixOutputsTakeTheImagesOfTheirPagesOfBothDocuments)
{
    JobFolders folders;
    SharedSource a;
    a.prefix = QStringLiteral("A");
    a.pages = 4;
    SharedSource b = a;
    b.prefix = QStringLiteral("B");
    MixInput input;
    input.documentA = sourceAt(makeSharedResourcesPdf(folders.sources + "a.pdf", a));
    input.documentB = sourceAt(makeSharedResourcesPdf(folders.sources + "b.pdf", b));
    // Each output takes two pages of A, then one of B. The four pages of A fill two files, so B3
    // and B4 appear in neither.
    input.ruleA.groupSize = QStringLiteral("2");
    input.ruleB.groupSize = QStringLiteral("1");
    input.baseFilename = QStringLiteral("a_");
    input.destinationFolder = folders.outputs;
    input.engine = GetParam();
    input.silent = true;
    input.protection = testProtection();
    PdfEngines engines;
    RecordingJobHost host;
    ASSERT_TRUE(runMix(input, engines, host));

    const QStringList files = fileNames(folders.outputs);
    ASSERT_EQ(files.size(), 2);
    const Held first = heldBy(folders.outputs + files[0]);
    EXPECT_EQ(pageLabels(folders.outputs + files[0]), (QStringList{"A1", "A2", "B1"}));
    // The joined list is in sorted order because every /A name sorts before every /B name.
    EXPECT_EQ(first.images, imageNames("A", {1, 2}) + imageNames("B", {1}));
    EXPECT_EQ(first.fonts, 2);  // one of each document
    const Held second = heldBy(folders.outputs + files[1]);
    EXPECT_EQ(pageLabels(folders.outputs + files[1]), (QStringList{"A3", "A4", "B2"}));
    EXPECT_EQ(second.images, imageNames("A", {3, 4}) + imageNames("B", {2}));
    for (const QString& file : files)
        EXPECT_EQ(qpdfCheck(folders.outputs + file), 0) << file.toStdString();
}

TEST_P(SharedResourcesJobs, MergeKeepsEveryResourceOnceAndShared)
{
    JobFolders folders;
    SharedSource a;
    a.prefix = QStringLiteral("A");
    SharedSource b = a;
    b.prefix = QStringLiteral("B");
    // A has the dictionary on every page and B on the page tree, so one merge covers both layouts.
    b.inherited = true;
    MergeInput input;
    input.files << sourceAt(makeSharedResourcesPdf(folders.sources + "a.pdf", a))
                << sourceAt(makeSharedResourcesPdf(folders.sources + "b.pdf", b));
    input.outputPath = folders.outputs + "merged.pdf";
    input.engine = GetParam();
    input.silent = true;
    input.protection = testProtection();
    PdfEngines engines;
    RecordingJobHost host;
    ASSERT_TRUE(runMerge(input, engines, host));

    const Held held = heldBy(input.outputPath);
    EXPECT_EQ(held.images, imageNames("A", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + imageNames("B", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(held.fonts, 2);
    // Each source's pages still share its one dictionary: merge leaves them whole.
    EXPECT_EQ(held.resourceDictionaries, 2);
    EXPECT_EQ(held.pageXObjects.size(), 20);
    EXPECT_EQ(qpdfCheck(input.outputPath), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedResourcesJobs, ::testing::ValuesIn(Engines));

class DamagedSharedResources : public ::testing::TestWithParam<std::tuple<const char*, Damage>> {};

// When the content cannot be read in full, the used images are unknown, and dropping any could
// lose something the page shows. Page 3 therefore keeps all ten, while the other nine files are
// still reduced to their own image.
TEST_P(DamagedSharedResources, APageWhoseContentCannotBeReadKeepsItsResources)
{
    const auto [engine, damage] = GetParam();
    JobFolders folders;
    SharedSource shared;
    shared.damagedPage = 3;
    shared.damage = damage;
    const QString source = makeSharedResourcesPdf(folders.sources + "doc.pdf", shared);
    PdfEngines engines;
    RecordingJobHost host;
    ASSERT_TRUE(runSplit(splitInput(source, engine, folders), engines, host));

    const QStringList files = fileNames(folders.outputs);
    ASSERT_EQ(files.size(), 10);
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(files[n - 1].toStdString());
        const Held held = heldBy(folders.outputs + files[n - 1]);
        if (n == 3)
            EXPECT_EQ(held.images, imageNames("P", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        else
            EXPECT_EQ(held.images, imageNames("P", {n}));
        EXPECT_EQ(held.fonts, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DamagedSharedResources,
                         ::testing::Combine(::testing::ValuesIn(Engines),
                                            ::testing::Values(Damage::Undecodable, Damage::BadToken)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param))
                                    + (std::get<1>(testInfo.param) == Damage::Undecodable ? "_Undecodable" : "_BadToken");
                         });

}  // namespace
