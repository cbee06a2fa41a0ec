// Split outputs whose pages look and link like their sources', in both engine
// variants: every output page is drawn by poppler and mupdf and compared with its
// source page, and the annotations are read back with qpdf (each on one page only,
// no link into a page the output does not hold). Made fixtures first (links with
// visible appearances into pages in and out of the output, a field, repeated
// pages), then a sample of the shared corpus.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/Corpus.h"
#include "support/PdfFixtures.h"
#include "support/RenderedPages.h"

#include <QFile>
#include <QTextStream>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

std::shared_ptr<QPDF> openPdf(const QString& path, const QString& password = {})
{
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(QFile::encodeName(path).constData(), password.toStdString().c_str());
    return pdf;
}

// A filled box as the link's appearance: a link that went missing shows on the drawing.
QPDFObjectHandle boxAppearance(QPDF& pdf)
{
    auto stream = QPDFObjectHandle::newStream(&pdf, "0.2 g 0 0 100 60 re f\n");
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 60]"));
    auto appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", stream);
    return appearance;
}

// Four pages: page 1 links to pages 3 and 4 and holds a text field; page 2 links
// to page 1 by a GoTo action; page 3 to page 2 by a named destination; page 4 to
// itself and to a web address. Every link is drawn as a box with a border.
QString makeLinkedSource(const QString& path)
{
    FixtureSpec fixture;
    fixture.pages = 4;
    fixture.links = {{1, 3}, {1, 4}, {2, 1}, {3, 2}, {4, 4}};
    fixture.formFieldName = QStringLiteral("name");
    makePdf(path + QStringLiteral(".plain"), fixture);

    auto pdf = openPdf(path + QStringLiteral(".plain"));
    auto pages = pdf->getAllPages();
    auto names = QPDFObjectHandle::newArray();
    names.appendItem(QPDFObjectHandle::newString("second"));
    names.appendItem(QPDFObjectHandle::newArray({pages[1], QPDFObjectHandle::newName("/Fit")}));
    auto tree = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    tree.replaceKey("/Names", names);
    auto nameDictionary = QPDFObjectHandle::newDictionary();
    nameDictionary.replaceKey("/Dests", tree);
    pdf->getRoot().replaceKey("/Names", nameDictionary);

    for (size_t p = 0; p < pages.size(); ++p) {
        auto annots = pages[p].getKey("/Annots");
        if (p == 3) {
            auto web = pdf->makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /A << /S /URI /URI (https://example.org/) >> >>"));
            annots.appendItem(web);
        }
        int box = 0;
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            auto annot = annots.getArrayItem(i);
            if (!annot.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            const int left = 72 + 130 * box++;
            annot.replaceKey("/Rect",
                             QPDFObjectHandle::parse(QStringLiteral("[%1 300 %2 360]").arg(left).arg(left + 100).toStdString()));
            annot.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 2]"));
            annot.replaceKey("/C", QPDFObjectHandle::parse("[0 0 1]"));
            annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
            annot.replaceKey("/AP", boxAppearance(*pdf));
            if (p == 1) {  // by an action
                auto action = QPDFObjectHandle::parse("<< /S /GoTo >>");
                action.replaceKey("/D", annot.getKey("/Dest"));
                annot.removeKey("/Dest");
                annot.replaceKey("/A", action);
            } else if (p == 2) {  // by name
                annot.replaceKey("/Dest", QPDFObjectHandle::newString("second"));
            }
        }
    }
    const QByteArray outputName = QFile::encodeName(path);  // the writer keeps the pointer until it writes
    QPDFWriter writer(*pdf, outputName.constData());
    writer.write();
    QFile::remove(path + QStringLiteral(".plain"));
    return path;
}

// Where each link of each page goes, read back with qpdf: per page, its links in
// order joined by commas, each the output page it goes to, "uri" for a web link or
// "-" for none.
QStringList linkTargets(QPDF& pdf)
{
    QPDFOutlineDocumentHelper names(pdf);
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    std::map<QPDFObjGen, int> numbers;
    for (size_t i = 0; i < pages.size(); ++i)
        numbers.emplace(pages[i].getObjGen(), static_cast<int>(i) + 1);
    QStringList result;
    for (auto& page : pages) {
        QStringList targets;
        auto annots = page.getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            auto annot = annots.getArrayItem(i);
            if (!annot.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            auto action = annot.getKey("/A");
            if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI")) {
                targets << QStringLiteral("uri");
                continue;
            }
            auto dest = annot.hasKey("/Dest") ? annot.getKey("/Dest") : action.getKey("/D");
            if (dest.isString() || dest.isName())
                dest = names.resolveNamedDest(dest);
            auto number =
                dest.isArray() && dest.getArrayNItems() > 0 ? numbers.find(dest.getArrayItem(0).getObjGen()) : numbers.end();
            targets << (number == numbers.end() ? QStringLiteral("-") : QString::number(number->second));
        }
        result << targets.join(QLatin1Char(','));
    }
    return result;
}

// What is wrong with an output's annotations, one line each: an annotation object
// listed by two pages, a /P naming another page, a destination outside the output.
QStringList annotationFaults(QPDF& pdf)
{
    QStringList faults;
    QPDFOutlineDocumentHelper names(pdf);
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    std::set<QPDFObjGen> pageObjects;
    for (const auto& page : pages)
        pageObjects.insert(page.getObjGen());
    std::map<QPDFObjGen, int> owners;
    for (size_t p = 0; p < pages.size(); ++p) {
        const int number = static_cast<int>(p) + 1;
        auto annots = pages[p].getKey("/Annots");
        std::set<QPDFObjGen> onThisPage;
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            auto annot = annots.getArrayItem(i);
            if (!annot.isDictionary())
                continue;
            if (annot.isIndirect() && onThisPage.insert(annot.getObjGen()).second) {
                auto [owner, first] = owners.try_emplace(annot.getObjGen(), number);
                if (!first)
                    faults << QStringLiteral("annotation %1 is on pages %2 and %3")
                                  .arg(QString::fromStdString(annot.getObjGen().unparse(' ')))
                                  .arg(owner->second)
                                  .arg(number);
            }
            auto owner = annot.getKey("/P");
            if (owner.isDictionary() && owner.getObjGen() != pages[p].getObjGen())
                faults << QStringLiteral("an annotation of page %1 names another page as its own").arg(number);
            auto action = annot.getKey("/A");
            QPDFObjectHandle dest = annot.getKey("/Dest");
            if (dest.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                dest = action.getKey("/D");
            if (dest.isNull())
                continue;
            if (dest.isString() || dest.isName())
                dest = names.resolveNamedDest(dest);
            if (!dest.isArray() || dest.getArrayNItems() < 1 || !pageObjects.count(dest.getArrayItem(0).getObjGen()))
                faults << QStringLiteral("a link of page %1 goes to a page that is not in the output").arg(number);
        }
    }
    return faults;
}

// Runs a split by page ranges (groups apart by ";") of `source` into `folders`.
bool splitByRanges(const QString& engine, const QString& source, const QString& ranges, const JobFolders& folders,
                   const QString& password = {})
{
    SplitInput input;
    input.source = sourceAt(source, password);
    input.rule = 2;
    input.method2Ranges = ranges;
    input.baseFilename = QStringLiteral("part_");
    input.destinationFolder = folders.outputs;
    input.engine = engine;
    input.protection = testProtection();
    PdfEngines engines;
    RecordingJobHost host;
    return runSplit(input, engines, host);
}

class SplitLinkFidelity : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!pageReadersInstalled())
            GTEST_SKIP() << "pdftoppm or mutool is not installed";
    }
    QString engine() const { return QString::fromUtf8(GetParam()); }
};

struct RangeOutput {
    QString file;
    QList<int> sourcePages;
    QStringList links;  // as linkTargets gives them
};

TEST_P(SplitLinkFidelity, PartsKeepTheirLinksLookAndFieldsAsTheSourceHasThem)
{
    JobFolders folders;
    const QString source = makeLinkedSource(folders.sources + QStringLiteral("linked.pdf"));
    ASSERT_TRUE(splitByRanges(engine(), source, QStringLiteral("1;2;3;4;4,1,1,3,2"), folders));
    const RangeOutput outputs[] = {
        // Links to pages left out stay, drawn as before, and go nowhere.
        {QStringLiteral("part_1.pdf"), {1}, {"-,-"}},
        {QStringLiteral("part_2.pdf"), {2}, {"-"}},
        {QStringLiteral("part_3.pdf"), {3}, {"-"}},
        {QStringLiteral("part_4.pdf"), {4}, {"1,uri"}},
        // Both copies of page 1 link alike; a link to page 1 goes to its first copy.
        {QStringLiteral("part_5.pdf"), {4, 1, 1, 3, 2}, {"1,uri", "4,1", "4,1", "5", "2"}},
    };
    EXPECT_EQ(fileNames(folders.outputs).size(), std::size(outputs));
    for (const RangeOutput& output : outputs) {
        SCOPED_TRACE(output.file.toStdString());
        const QString file = folders.outputs + output.file;
        ASSERT_EQ(qpdfCheck(file), 0);
        auto pdf = openPdf(file);
        EXPECT_EQ(linkTargets(*pdf).join(QLatin1Char('|')).toStdString(), output.links.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(annotationFaults(*pdf).join(QStringLiteral("; ")).toStdString(), "");
        for (int page = 1; page <= output.sourcePages.size(); ++page)
            EXPECT_EQ(pageDrawnAsItsSource(file, page, source, output.sourcePages[page - 1]).toStdString(), "")
                << "page " << page;
    }

    // Page 1 twice: one field "name" (one entry of the form), a widget of it on each copy.
    auto pdf = openPdf(folders.outputs + QStringLiteral("part_5.pdf"));
    auto topFields = pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
    ASSERT_TRUE(topFields.isArray());
    ASSERT_EQ(topFields.getArrayNItems(), 1);
    EXPECT_EQ(topFields.getArrayItem(0).getKey("/Kids").getArrayNItems(), 2);
    QPDFAcroFormDocumentHelper forms(*pdf);
    std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
    std::set<QPDFObjGen> widgets;
    for (int page : {1, 2}) {
        auto onPage = forms.getWidgetAnnotationsForPage(QPDFPageObjectHelper(pages[static_cast<size_t>(page)]));
        ASSERT_EQ(onPage.size(), 1u) << "page " << page + 1;
        widgets.insert(onPage[0].getObjectHandle().getObjGen());
        auto field = forms.getFieldForAnnotation(onPage[0]);
        EXPECT_EQ(field.getFullyQualifiedName(), "name");
        EXPECT_EQ(field.getValueAsString(), "P");
    }
    EXPECT_EQ(widgets.size(), 2u) << "both copies show one widget object";
}

// Three pages whose annotations and destinations are damaged: page 1 lists a
// null, a number, a direct link into a page that does not exist, its own link
// twice, a note that is its own popup and reply, and a field that is its own
// parent; page 2 links through an empty destination, a destination naming no
// page and one naming the catalog, and shares its /Annots array with page 3;
// the named destinations are a tree whose node is its own grandchild.
QString makeDamagedAnnotationsSource(const QString& path)
{
    FixtureSpec fixture;
    fixture.pages = 3;
    fixture.links = {{1, 2}, {2, 3}, {2, 1}, {2, 1}};
    fixture.formFieldName = QStringLiteral("name");
    fixture.namedDestinations = true;
    makePdf(path + QStringLiteral(".plain"), fixture);
    auto pdf = openPdf(path + QStringLiteral(".plain"));
    auto pages = pdf->getAllPages();
    auto root = pdf->getRoot();

    auto first = pages[0].getKey("/Annots");
    auto link = first.getArrayItem(0);
    first.appendItem(QPDFObjectHandle::newNull());
    first.appendItem(QPDFObjectHandle::newInteger(5));
    first.appendItem(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [99 /Fit] >>"));
    first.appendItem(link);
    auto note = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"));
    note.replaceKey("/Popup", note);
    note.replaceKey("/IRT", note);
    note.replaceKey("/P", pages[0]);
    first.appendItem(note);
    auto looped = pdf->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (loop) /Rect [0 0 10 10] >>"));
    looped.replaceKey("/Parent", looped);
    first.appendItem(looped);
    root.getKey("/AcroForm").getKey("/Fields").appendItem(looped);

    auto second = pages[1].getKey("/Annots");
    second.getArrayItem(0).replaceKey("/Dest", QPDFObjectHandle::newArray());
    second.getArrayItem(1).replaceKey("/Dest", QPDFObjectHandle::parse("[(x) /Fit]"));
    second.getArrayItem(2).replaceKey("/Dest", QPDFObjectHandle::newArray({root, QPDFObjectHandle::newName("/Fit")}));
    auto shared = pdf->makeIndirectObject(second);
    pages[1].replaceKey("/Annots", shared);
    pages[2].replaceKey("/Annots", shared);

    auto tree = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    auto node = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Limits [(a) (z)] >>"));
    node.replaceKey("/Kids", QPDFObjectHandle::newArray({tree}));
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray({node}));
    root.getKey("/Names").replaceKey("/Dests", tree);

    const QByteArray outputName = QFile::encodeName(path);  // the writer keeps the pointer until it writes
    QPDFWriter writer(*pdf, outputName.constData());
    writer.write();
    QFile::remove(path + QStringLiteral(".plain"));
    return path;
}

TEST_P(SplitLinkFidelity, DamagedAnnotationsAndDestinationsStillGiveEveryPage)
{
    JobFolders folders;
    const QString source = makeDamagedAnnotationsSource(folders.sources + QStringLiteral("damaged.pdf"));
    ASSERT_TRUE(splitByRanges(engine(), source, QStringLiteral("1,1,2;3,3,1,2"), folders));
    const QMap<QString, QStringList> expected = {
        {QStringLiteral("part_1.pdf"), {"P1", "P1", "P2"}},
        {QStringLiteral("part_2.pdf"), {"P3", "P3", "P1", "P2"}},
    };
    EXPECT_EQ(labelsOfFolder(folders.outputs), expected);
    for (const QString& name : expected.keys()) {
        SCOPED_TRACE(name.toStdString());
        const QString file = folders.outputs + name;
        EXPECT_EQ(qpdfCheck(file), 0);
        auto pdf = openPdf(file);
        EXPECT_EQ(annotationFaults(*pdf).join(QStringLiteral("; ")).toStdString(), "");
    }
}

// Files of the shared corpus that open without a password: every 40th row of the
// manifest (a handful of files).
struct CorpusSample {
    QString file;
    int pages = 0;
};

std::vector<CorpusSample> corpusSample()
{
    std::vector<CorpusSample> files;
    QFile manifest(corpusFolder() + QStringLiteral("/manifest.tsv"));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    QTextStream in(&manifest);
    const QStringList header = in.readLine().split(QLatin1Char('\t'));
    const int file = header.indexOf(QStringLiteral("file")), pages = header.indexOf(QStringLiteral("page_count")),
              user = header.indexOf(QStringLiteral("user_password")), expected = header.indexOf(QStringLiteral("expected"));
    for (int row = 0; !in.atEnd(); ++row) {
        const QStringList cells = in.readLine().split(QLatin1Char('\t'));
        if (row % 40 != 0 || cells.size() < header.size() || !cells[user].isEmpty())
            continue;
        if (cells[expected] != QLatin1String("opens") && cells[expected] != QLatin1String("damaged_recoverable"))
            continue;
        const int count = cells[pages].toInt();
        if (count > 0)
            files.push_back({cells[file], count});
    }
    return files;
}

TEST_P(SplitLinkFidelity, CorpusPagesSplitOutAreDrawnAsInTheirSource)
{
    const auto files = corpusSample();
    if (files.empty()) {
        if (corpusRequired())
            FAIL() << "no corpus at " << corpusFolder().toStdString();
        GTEST_SKIP() << "no corpus at " << corpusFolder().toStdString();
    }
    int compared = 0;
    for (const CorpusSample& sample : files) {
        SCOPED_TRACE(sample.file.toStdString());
        const QString source = corpusFolder() + QLatin1Char('/') + sample.file;
        const int pages = std::min(sample.pages, 3);
        // Pages a reader cannot draw at all are no measure of the copy.
        QList<int> drawable;
        for (int page = 1; page <= pages; ++page)
            if (!drawPage(source, page, PageReader::Poppler).isNull() && !drawPage(source, page, PageReader::Mupdf).isNull())
                drawable << page;
        if (drawable.isEmpty())
            continue;
        // Each page alone, then all of them and the first again.
        QStringList groups;
        for (int page = 1; page <= pages; ++page)
            groups << QString::number(page);
        groups << QStringLiteral("1-%1,1").arg(pages);
        JobFolders folders;
        ASSERT_TRUE(splitByRanges(engine(), source, groups.join(QLatin1Char(';')), folders));
        const QStringList written = fileNames(folders.outputs);
        ASSERT_EQ(written.size(), groups.size());
        for (int group = 0; group < groups.size(); ++group) {
            const QString file = folders.outputs + written[group];
            SCOPED_TRACE(written[group].toStdString());
            QList<int> sourcePages;
            if (group < pages)
                sourcePages << group + 1;
            else
                for (int page = 1; page <= pages + 1; ++page)
                    sourcePages << (page <= pages ? page : 1);
            auto pdf = openPdf(file);
            EXPECT_EQ(annotationFaults(*pdf).join(QStringLiteral("; ")).toStdString(), "");
            for (int page = 1; page <= sourcePages.size(); ++page) {
                if (!drawable.contains(sourcePages[page - 1]))
                    continue;
                EXPECT_EQ(pageDrawnAsItsSource(file, page, source, sourcePages[page - 1]).toStdString(), "") << "page " << page;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0) << "no page of the sample could be drawn";
}

INSTANTIATE_TEST_SUITE_P(Engines, SplitLinkFidelity, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
