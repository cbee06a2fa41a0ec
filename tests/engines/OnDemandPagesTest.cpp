// Pages read on demand: for a plain page tree, the same pages with the same
// inherited attributes as qpdf's own reading, read afresh between outputs; any
// tree qpdf would have to repair or could read differently is read at once.

#include "RawPdf.h"
#include "engines/pdf/DocumentCopyHelpers.h"
#include "engines/pdf/PageImporter.h"
#include "engines/pdf/PdfSourceFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <functional>

namespace {

constexpr const char* kInherited[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

// Objects of a hand-made file; object n is objects[n - 1].
struct Objects {
    QStringList objects;
    int add(const QString& text)
    {
        objects << text;
        return int(objects.size());
    }
    QString& operator[](int n) { return objects[n - 1]; }
};

struct TreeShape {
    int groups = 3;
    int pagesPerGroup = 4;
    QStringList groupExtras{QStringLiteral("/Resources 3 0 R /CropBox [10 10 290 390]"),
                            QStringLiteral("/MediaBox [0 0 500 500]"), QString()};
};

// Catalog (1), root (2, with a direct MediaBox and a Rotate for all), a shared
// resource dictionary (3) and its font (4), then one node per group with its
// pages; page 2 of each group carries its own /Rotate, page 3 its own /Resources.
// `change` may alter any object before the file is written.
QString writeTree(const QString& path, const TreeShape& shape, const std::function<void(Objects&, QList<int>&)>& change = {})
{
    Objects o;
    o.add("<< /Type /Catalog /Pages 2 0 R >>");
    o.add(QString());
    o.add("<< /Font << /F1 4 0 R >> >>");
    o.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QList<int> groups;
    QList<int> pages;
    for (int g = 0; g < shape.groups; ++g) {
        const int node = o.add(QString());
        groups << node;
        QStringList kids;
        for (int p = 0; p < shape.pagesPerGroup; ++p) {
            const int label = g * shape.pagesPerGroup + p + 1;
            const QString content = QStringLiteral("BT /F1 12 Tf 20 20 Td (P%1) Tj ET").arg(label);
            const int stream = o.add(QStringLiteral("<< /Length %1 >>\nstream\n%2\nendstream").arg(content.size()).arg(content));
            QString own;
            if (p == 1)
                own = QStringLiteral(" /Rotate 0");
            if (p == 2)
                own = QStringLiteral(" /Resources << /Font << /F1 4 0 R >> >>");
            const int page =
                o.add(QStringLiteral("<< /Type /Page /Parent %1 0 R /Contents %2 0 R%3 >>").arg(node).arg(stream).arg(own));
            kids << QStringLiteral("%1 0 R").arg(page);
            pages << page;
        }
        o[node] = QStringLiteral("<< /Type /Pages /Parent 2 0 R /Kids [%1] /Count %2 %3 >>")
                      .arg(kids.join(' '))
                      .arg(shape.pagesPerGroup)
                      .arg(shape.groupExtras.value(g));
    }
    QStringList rootKids;
    for (int node : groups)
        rootKids << QStringLiteral("%1 0 R").arg(node);
    o[2] = QStringLiteral("<< /Type /Pages /Kids [%1] /Count %2 /MediaBox [0 0 300 400] /Rotate 90 >>")
               .arg(rootKids.join(' '))
               .arg(shape.groups * shape.pagesPerGroup);
    QList<int> nodesAndPages = groups + pages;
    if (change)
        change(o, nodesAndPages);
    return writeRawPdf(path, o.objects);
}

// What each page holds once it has what it inherits, read the way qpdf does.
struct PageFacts {
    QPDFObjGen object;
    std::string inherited;
    bool operator==(const PageFacts& other) const { return object == other.object && inherited == other.inherited; }
};

std::string inheritedText(QPDFObjectHandle page)
{
    std::string text;
    for (const char* key : kInherited)
        text += std::string(key) + "=" + (page.hasKey(key) ? page.getKey(key).unparseResolved() : "-") + " ";
    return text;
}

std::vector<PageFacts> readAtOnce(const QString& path)
{
    auto document = PdfSourceFile::open(path, QString());
    EXPECT_FALSE(document->readsPagesOnDemand());
    document->pushInheritedAttributes();
    std::vector<PageFacts> facts;
    for (int i = 0; i < document->pageCount(); ++i)
        facts.push_back({document->pageObject(i), inheritedText(document->page(i))});
    return facts;
}

class OnDemandPages : public ::testing::Test {
protected:
    void SetUp() override { before_ = PdfSourceFile::pagesPerReading(); }
    void TearDown() override { PdfSourceFile::setPagesPerReading(before_); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    int before_ = 0;
};

TEST_F(OnDemandPages, FindTheSamePagesWithWhatTheyInheritAcrossReadings)
{
    const QString file = writeTree(path("tree.pdf"), TreeShape{});
    const std::vector<PageFacts> expected = readAtOnce(file);
    ASSERT_EQ(expected.size(), 12u);

    PdfSourceFile::setPagesPerReading(3);
    auto document = PdfSourceFile::open(file, QString(), PdfSourceFile::PageReading::OnDemand);
    ASSERT_TRUE(document->readsPagesOnDemand());
    ASSERT_EQ(document->pageCount(), 12);
    const int readingsAfterIndex = document->readings();
    EXPECT_GE(readingsAfterIndex, 4);  // the walk itself reads afresh every 3 pages

    // Pages taken in an order outputs may take them, reading afresh in between.
    std::vector<int> order;
    for (int i = 0; i < 12; ++i)
        order.push_back(i);
    for (int i : {11, 0, 5, 5, 7})
        order.push_back(i);
    int taken = 0;
    for (int index : order) {
        EXPECT_EQ(document->pageObject(index), expected[size_t(index)].object);
        EXPECT_EQ(inheritedText(document->page(index)), expected[size_t(index)].inherited) << "page " << index + 1;
        if (++taken % 2 == 0)
            document->forgetPagesRead();
        // qpdf's own page list stays the one-page stand-in: copying pages never
        // makes it read the whole tree.
        EXPECT_EQ(document->qpdf().getAllPages().size(), 1u);
    }
    EXPECT_EQ(document->readings(), readingsAfterIndex + int(order.size()) / 4);
}

TEST_F(OnDemandPages, ReadAfreshOnlyOnceEnoughPagesWereRead)
{
    PdfSourceFile::setPagesPerReading(3);
    auto document =
        PdfSourceFile::open(writeTree(path("tree.pdf"), TreeShape{}), QString(), PdfSourceFile::PageReading::OnDemand);
    ASSERT_TRUE(document->readsPagesOnDemand());
    const int readings = document->readings();
    document->page(0);
    document->page(1);
    document->forgetPagesRead();
    EXPECT_EQ(document->readings(), readings);
    document->page(2);
    document->forgetPagesRead();
    EXPECT_EQ(document->readings(), readings + 1);
}

// The helpers copying needs (named destinations, the resource trimmer) work on
// the document's reading of the moment: the walk and every fresh reading replace
// the one they were made with.
TEST_F(OnDemandPages, CopyHelpersFollowEachReading)
{
    const QString file = writeTree(path("tree.pdf"), TreeShape{}, [](Objects& o, QList<int>& nodesThenPages) {
        o[1] = QStringLiteral("<< /Type /Catalog /Pages 2 0 R /Dests << /Here [%1 0 R /Fit] >> >>").arg(nodesThenPages[3]);
    });
    PdfSourceFile::setPagesPerReading(3);
    auto document = PdfSourceFile::open(file, QString(), PdfSourceFile::PageReading::OnDemand);
    ASSERT_TRUE(document->readsPagesOnDemand());
    ASSERT_GE(document->readings(), 2) << "the walk itself read the file afresh";
    document->setCopyUsedResourcesOnly(true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QPDFObjectHandle destination = document->copyHelpers().namedDestination(QPDFObjectHandle::newName("/Here"));
        ASSERT_TRUE(destination.isArray());
        EXPECT_EQ(destination.getArrayItem(0).getObjGen(), document->pageObject(0));
        EXPECT_EQ(destination.getArrayItem(0).getOwningQPDF(), &document->qpdf());

        auto output = PdfSourceFile::createEmpty();
        PageImporter importer(output->qpdf());
        std::vector<bool> sourceHasFont;
        for (int page = 0; page < 4; ++page) {
            QPDFObjectHandle source = document->page(4 * round + page);
            sourceHasFont.push_back(source.getKey("/Resources").getKey("/Font").hasKey("/F1"));
            importer.importPage(*document, source, page);
        }
        std::vector<QPDFObjectHandle> copies = output->qpdf().getAllPages();
        ASSERT_EQ(copies.size(), 4u);
        for (size_t page = 0; page < copies.size(); ++page)
            EXPECT_EQ(copies[page].getKey("/Resources").getKey("/Font").hasKey("/F1"), sourceHasFont[page])
                << "page " << page + 1 << ": the font its content uses";
        document->forgetPagesRead();
    }
    EXPECT_GE(document->readings(), 4);
}

struct TreeCase {
    const char* name;
    std::function<void(Objects&, QList<int>&)> change;  // nodes (3 groups) then pages (12)
};

void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TreesReadAtOnce : public OnDemandPages, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TreesReadAtOnce, AndCountedAsQpdfCountsThem)
{
    const TreeCase& c = GetParam();
    const QString file = writeTree(path("tree.pdf"), TreeShape{}, c.change);
    PdfSourceFile::setPagesPerReading(3);
    auto document = PdfSourceFile::open(file, QString(), PdfSourceFile::PageReading::OnDemand);
    EXPECT_FALSE(document->readsPagesOnDemand());
    EXPECT_EQ(document->readings(), 1);
    auto atOnce = PdfSourceFile::open(file, QString());
    ASSERT_EQ(document->pageCount(), atOnce->pageCount());
    // The walk that gave up changed nothing qpdf then reads.
    for (int i = 0; i < document->pageCount(); ++i)
        EXPECT_EQ(document->page(i).unparseResolved(), atOnce->page(i).unparseResolved()) << "page " << i + 1;
}

const auto replaceIn = [](Objects& o, int n, const QString& from, const QString& to) { o[n].replace(from, to); };

INSTANTIATE_TEST_SUITE_P(
    NotPlain, TreesReadAtOnce,
    ::testing::Values(
        TreeCase{"APageListedTwice",
                 [](Objects& o, QList<int>& n) { replaceIn(o, n[1], "Kids [", QStringLiteral("Kids [%1 0 R ").arg(n[3])); }},
        TreeCase{"ADirectPage",
                 [](Objects& o, QList<int>& n) {
                     replaceIn(o, n[2], "Kids [", "Kids [<< /Type /Page /MediaBox [0 0 10 10] >> ");
                     replaceIn(o, n[2], "/Count 4", "/Count 5");
                     replaceIn(o, 2, "/Count 12", "/Count 13");
                 }},
        TreeCase{"ANodeUnderItself", [](Objects& o, QList<int>& n) { replaceIn(o, n[2], "Kids [", "Kids [2 0 R "); }},
        TreeCase{"ANodeWithoutType", [](Objects& o, QList<int>& n) { replaceIn(o, n[1], "/Type /Pages", ""); }},
        TreeCase{"APageWithoutType", [](Objects& o, QList<int>& n) { replaceIn(o, n[5], "/Type /Page", ""); }},
        TreeCase{
            "DirectResourcesOnANode",
            [](Objects& o, QList<int>& n) { replaceIn(o, n[0], "/Resources 3 0 R", "/Resources << /Font << /F1 4 0 R >> >>"); }},
        TreeCase{"AForm",
                 [](Objects& o, QList<int>&) { replaceIn(o, 1, "/Pages 2 0 R", "/Pages 2 0 R /AcroForm << /Fields [] >>"); }},
        TreeCase{"AKidThatIsNoDictionary", [](Objects& o, QList<int>& n) { replaceIn(o, n[0], "Kids [", "Kids [3 "); }},
        TreeCase{"ATreeOfThreePages",  // no more than the pages read between two readings
                 [](Objects& o, QList<int>&) { replaceIn(o, 2, "/Count 12", "/Count 3"); }}),
    [](const ::testing::TestParamInfo<TreeCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(OnDemandPages, AFileQpdfHadToRepairIsReadAtOnce)
{
    const QString file = writeTree(path("tree.pdf"), TreeShape{});
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    QByteArray bytes = raw.readAll();
    bytes.insert(bytes.indexOf("1 0 obj"), "% every offset of the table is now wrong\n");
    raw.seek(0);
    raw.write(bytes);
    raw.close();
    PdfSourceFile::setPagesPerReading(3);
    auto document = PdfSourceFile::open(file, QString(), PdfSourceFile::PageReading::OnDemand);
    EXPECT_FALSE(document->readsPagesOnDemand());
    EXPECT_EQ(document->pageCount(), 12);
}

}  // namespace
