// What a reader sees of a document besides its pages, in merge, split and mix
// outputs of both engines: layers hidden by default stay hidden, pages keep their
// labels, attached files and the language come along; and sources whose layers,
// labels or name trees are damaged still give their pages.

#include "JobTestSupport.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"
#include "support/RenderedPages.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Opens `path` with qpdf, lets `change` add to it, and writes it back.
QString rewrite(const QString& path, const std::function<void(QPDF&)>& change)
{
    // The changed file is written beside the original, because qpdf fetches objects from the input
    // file as it needs them; writing straight to `path` would destroy what is still being read.
    const QString changed = path + QStringLiteral(".new");
    {
        // The inner block closes the document and the writer before the original is removed and
        // replaced below.
        QPDF pdf;
        pdf.processFile(path.toStdString().c_str());
        change(pdf);
        const std::string outputName = changed.toStdString();  // the writer keeps the pointer until it writes
        QPDFWriter writer(pdf, outputName.c_str());
        writer.write();
    }
    // QFile::rename does not replace an existing file, so the original has to go first.
    QFile::remove(path);
    QFile::rename(changed, path);
    return path;
}

// The group is an indirect object because one layer is named from several places: the page's
// /Properties, /OCGs, /OFF and /Order all have to point to the same object. The name is pasted
// into PDF string syntax, so it must not hold a backslash or an unbalanced parenthesis.
QPDFObjectHandle group(QPDF& pdf, const char* name)
{
    return pdf.makeIndirectObject(QPDFObjectHandle::parse(std::string("<< /Type /OCG /Name (") + name + ") >>"));
}

// Gives a layer the name by which page content can refer to it: "/OC /Sh BDC" finds its group
// under /Sh in the page's /Properties. The page needs a /Resources dictionary of its own, as an
// inherited one is not looked up here.
void addProperty(QPDFObjectHandle page, const char* key, QPDFObjectHandle value)
{
    auto resources = page.getKey("/Resources");
    auto properties = resources.getKey("/Properties");
    // A dictionary already there is extended, so two calls for one page, such as /Sh and /Hi, both
    // last. A new one can be hung in before it is filled, because qpdf handles share the object
    // they refer to.
    if (!properties.isDictionary()) {
        properties = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Properties", properties);
    }
    properties.replaceKey(key, value);
}

void draw(QPDF& pdf, QPDFObjectHandle page, const std::string& content)
{
    // With false the content is appended, so it is painted after and over what the page already
    // shows.
    QPDFPageObjectHelper(page).addPageContents(QPDFObjectHandle::newStream(&pdf, content), false);
}

// Page 1: a square in a layer shown and one in a layer hidden by default. Page 2: a
// form drawn in a hidden layer and a square in a membership of the shown layer.
// Page 3: no layer. A fourth group is used by no page.
void addLayers(QPDF& pdf)
{
    auto shown = group(pdf, "Shown");
    auto hidden = group(pdf, "Hidden");
    auto formHidden = group(pdf, "Form hidden");
    auto unused = group(pdf, "Unused");
    auto pages = pdf.getAllPages();
    addProperty(pages[0], "/Sh", shown);
    addProperty(pages[0], "/Hi", hidden);
    // The shown square covers x 50 to 250 and y 400 to 600, the hidden one x 300 to 500 and y 100
    // to 300. They do not overlap, so a hidden square that appears by mistake changes pixels the
    // shown one left alone.
    draw(pdf, pages[0], "/OC /Sh BDC 0 g 50 400 200 200 re f EMC /OC /Hi BDC 0 g 300 100 200 200 re f EMC\n");

    // Here the layer hangs on the form itself through /OC, not on marked content, so a job that
    // only looks through /Properties would miss it.
    auto form = QPDFObjectHandle::newStream(&pdf, "0 g 0 0 200 200 re f\n");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 200]"));
    form.getDict().replaceKey("/OC", formHidden);
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx", form);
    pages[1].getKey("/Resources").replaceKey("/XObject", xobjects);
    // A membership names its groups indirectly. Page 2 uses Shown only through this dictionary, so
    // a job has to follow /OCGs to learn that the page needs that group.
    auto membership = QPDFObjectHandle::newDictionary();
    membership.replaceKey("/Type", QPDFObjectHandle::newName("/OCMD"));
    membership.replaceKey("/OCGs", QPDFObjectHandle::newArray({shown}));
    addProperty(pages[1], "/Md", pdf.makeIndirectObject(membership));
    // The cm operator moves the form's square from the origin to x 300 to 500, y 100 to 300, the
    // place of the hidden square on page 1.
    draw(pdf, pages[1], "q 1 0 0 1 300 100 cm /Fx Do Q /OC /Md BDC 0 g 50 400 200 200 re f EMC\n");

    auto properties = QPDFObjectHandle::newDictionary();
    // /OCGs must name every group of the document, including the one no page uses; split and mix
    // outputs are expected to drop that one, merge to keep it.
    properties.replaceKey("/OCGs", QPDFObjectHandle::newArray({shown, hidden, formHidden, unused}));
    auto config = QPDFObjectHandle::newDictionary();
    // No /BaseState is given, so groups are on by default and just these two are off.
    config.replaceKey("/OFF", QPDFObjectHandle::newArray({hidden, formHidden}));
    // The order mixes plain groups, a text and a nested list, so that removing groups from it is
    // tested at each level.
    config.replaceKey("/Order", QPDFObjectHandle::newArray({shown, QPDFObjectHandle::newString("Group"),
                                                            QPDFObjectHandle::newArray({hidden, formHidden}), unused}));
    // Printing follows the groups' usage; Unused is printed, or not, by no page.
    auto printing = QPDFObjectHandle::parse("<< /Event /Print /Category [/Print] >>");
    // Hidden is left out here, so the usage list of an output differs from its group list and
    // cannot simply be copied from it.
    printing.replaceKey("/OCGs", QPDFObjectHandle::newArray({shown, formHidden, unused}));
    config.replaceKey("/AS", QPDFObjectHandle::newArray({printing}));
    properties.replaceKey("/D", config);
    pdf.getRoot().replaceKey("/OCProperties", properties);
}

// One page, a square in a layer that is off because the base state is.
void addBaseOffLayer(QPDF& pdf)
{
    auto other = group(pdf, "Other");
    auto page = pdf.getAllPages()[0];
    addProperty(page, "/Ot", other);
    draw(pdf, page, "/OC /Ot BDC 0 g 300 100 200 200 re f EMC\n");
    // The layer is off without being named in an /OFF list. Combined with a document whose base
    // state is on, it stays hidden only if the job lists it in /OFF explicitly, which the merge
    // and mix tests expect.
    pdf.getRoot().replaceKey("/OCProperties", QPDFObjectHandle::parse("<< /D << /BaseState /OFF /ON [] >> >>"));
    // The group is put in after parsing, since the parsed text cannot refer to an object that
    // exists only as a handle.
    pdf.getRoot().getKey("/OCProperties").replaceKey("/OCGs", QPDFObjectHandle::newArray({other}));
    pdf.getRoot().getKey("/OCProperties").getKey("/D").replaceKey("/Order", QPDFObjectHandle::newArray({other}));
}

// Anything that is not a group with a name becomes "?", so a stray entry shows up in the compared
// text instead of raising an error.
QString groupName(QPDFObjectHandle group)
{
    return group.isDictionary() && group.getKey("/Name").isString() ? QString::fromStdString(group.getKey("/Name").getUTF8Value())
                                                                    : QStringLiteral("?");
}

// Sorting makes the comparison independent of the order in which a job lists the groups. A missing
// or wrong value, such as an absent /ON, gives an empty list.
QStringList sortedNames(QPDFObjectHandle groups)
{
    QStringList names;
    if (groups.isArray())
        for (auto& item : groups.aitems())
            names << groupName(item);
    names.sort();
    return names;
}

// Unlike the group lists this keeps the sequence and the nesting, as both are visible in a
// reader's layer panel. The order from addLayers becomes "[Shown (Group) [Hidden Form hidden]
// Unused]". An array that holds itself would recurse without end, so the text can only be built
// for a file whose order has no loop.
QString orderText(QPDFObjectHandle order)
{
    QStringList parts;
    for (auto& item : order.aitems())
        parts << (item.isArray()    ? orderText(item)
                  : item.isString() ? "(" + QString::fromStdString(item.getUTF8Value()) + ")"
                                    : groupName(item));
    return "[" + parts.join(' ') + "]";
}

// The optional content of a file read back: "groups: ...; off: ...; order: ...",
// or "none".
QString layersOf(const QString& path)
{
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    auto properties = pdf.getRoot().getKey("/OCProperties");
    if (!properties.isDictionary())
        return QStringLiteral("none");
    auto config = properties.getKey("/D");
    // Every group on or off is a group of the document.
    const QStringList on = sortedNames(config.getKey("/ON"));
    const QStringList off = sortedNames(config.getKey("/OFF"));
    // Joining keeps duplicates, so a group that is in both lists, in neither or in one of them
    // twice fails the comparison. An output therefore has to name the state of each group and
    // cannot rely on a base state.
    QStringList both = on + off;
    both.sort();
    EXPECT_EQ(both, sortedNames(properties.getKey("/OCGs"))) << path.toStdString();
    QString text = QStringLiteral("groups: %1; off: %2; order: %3")
                       .arg(sortedNames(properties.getKey("/OCGs")).join(", "), off.join(", "),
                            config.getKey("/Order").isArray() ? orderText(config.getKey("/Order")) : QStringLiteral("none"));
    // Usage entries are added only when the file has them, for example "; /Print uses Shown"; the
    // expected texts of files without /AS end at the order.
    if (config.getKey("/AS").isArray())
        for (auto& application : config.getKey("/AS").aitems())
            text += QStringLiteral("; %1 uses %2")
                        .arg(QString::fromStdString(application.getKey("/Event").getName()),
                             sortedNames(application.getKey("/OCGs")).join(", "));
    return text;
}

// Takes the largest value that still fits, again and again. The table holds the subtractive pairs
// too, so 14 gives "x", then 4 gives "iv", together "xiv". Zero and negative numbers give an empty
// text.
QString roman(long long number)
{
    static const std::pair<int, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                         {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                         {5, "v"},    {4, "iv"},   {1, "i"}};
    QString text;
    for (const auto& [value, letters] : digits)
        for (; number >= value; number -= value)
            text += QLatin1String(letters);
    return text;
}

// The label a reader shows for each page of a file, in page order; empty when the
// file has no labels.
QStringList readerLabels(const QString& path)
{
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    QPDFPageLabelDocumentHelper labels(pdf);
    QStringList result;
    // An empty list here means that the file has no labels at all, which the tests tell apart from
    // plain labels "1", "2".
    if (!labels.hasPageLabels())
        return result;
    const int pages = static_cast<int>(pdf.getAllPages().size());
    for (int page = 0; page < pages; ++page) {
        // The index counts from zero. The helper works out the number for this very page: in the
        // addLabels fixture index 3 lies one page into the range that starts at 5, so /St comes
        // back as 6.
        auto label = labels.getLabelForPage(page);
        QString text = label.getKey("/P").isString() ? QString::fromStdString(label.getKey("/P").getUTF8Value()) : "";
        const long long number = label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1;
        const std::string style = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
        // Decimal and roman numbers are spelled out. A label without a style is just its prefix,
        // and a label numbered in letters would come back as its prefix too.
        if (style == "/D")
            text += QString::number(number);
        else if (style == "/r")
            text += roman(number);
        else if (style == "/R")
            text += roman(number).toUpper();
        result << text;
    }
    return result;
}

// Pages i, ii, then A-5, A-6.
void addLabels(QPDF& pdf)
{
    // The keys in /Nums are page indexes from zero, so 2 means the third page. A range runs to the
    // next key or to the end of the document, and the first one starts at i because it has no /St.
    pdf.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 5 >>] >>"));
}

// The name serves both as the key in the name tree and as the file name in the file specification.
// Attaching a second file under the same name in one document replaces the first.
void attach(QPDF& pdf, const std::string& name, const std::string& data)
{
    QPDFEmbeddedFileDocumentHelper files(pdf);
    files.replaceEmbeddedFile(
        name, QPDFFileSpecObjectHelper::createFileSpec(pdf, name, QPDFEFStreamObjectHelper::createEFStream(pdf, data)));
}

// Attached files read back: "name (shown as /UF): data".
QStringList attachmentsOf(const QString& path)
{
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    QStringList result;
    // The key and the file name are reported apart, so a job that renames a duplicate in one place
    // and not in the other is noticed.
    for (auto& [name, fileEntry] : QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles()) {
        auto data = fileEntry->getEmbeddedFileStream().getStreamData();
        // The text is built from the buffer's start and size, because stream data does not end
        // with a zero byte.
        result << QStringLiteral("%1 (%2): %3")
                      .arg(QString::fromStdString(name), QString::fromStdString(fileEntry->getFilename()),
                           QString::fromStdString(std::string(data->getBuffer(), data->getBuffer() + data->getSize())));
    }
    result.sort();
    return result;
}

// A missing /Lang, or one that is not a string, gives an empty text.
QString languageOf(const QString& path)
{
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    auto language = pdf.getRoot().getKey("/Lang");
    return language.isString() ? QString::fromStdString(language.getUTF8Value()) : QString();
}

// Every page of `output` against the source page it came from, with both readers.
void expectDrawnAsSources(const QString& output, const QVector<QPair<QString, int>>& sources)
{
    // Without the page readers only this comparison drops out; the structural checks of the
    // calling test still count.
    if (!pageReadersInstalled())
        return;
    // Entry 0 of the list belongs to output page 1, and an empty text means no difference was
    // found. Pages beyond the list are not looked at, so the tests check the page count separately
    // through the page texts.
    for (int page = 1; page <= sources.size(); ++page)
        EXPECT_EQ(pageDrawnAsItsSource(output, page, sources[page - 1].first, sources[page - 1].second), QString())
            << output.toStdString() << " page " << page;
}

// The parameter is the engine's name, so each test runs once per engine. The framework builds a
// new fixture for every run, which gives it its own folders, engines and host.
class Fidelity : public ::testing::TestWithParam<const char*> {
protected:
    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
    QString engine() const { return QString::fromUtf8(GetParam()); }

    // Builds a fixture whose pages carry the prefix and a number, such as L1 and L2, then changes
    // it in place, so the returned path is that of the changed file.
    QString source(const char* name, int pages, const char* prefix, const std::function<void(QPDF&)>& change)
    {
        return rewrite(makePdf(folders.sources + name, pages, prefix), change);
    }

    // The order of the paths is the order of the pages. Each call writes the same output.pdf, so a
    // test that merges twice removes the first result in between.
    bool merge(const QStringList& paths)
    {
        MergeInput input;
        for (const QString& path : paths)
            input.files << sourceAt(path);
        input.outputPath = folders.outputs + QStringLiteral("output.pdf");
        input.engine = engine();
        input.protection = testProtection();
        input.silent = true;
        return runMerge(input, engines, host);
    }

    // The size is the number of pages in each part: 4 pages with size "3" give doc_1.pdf with
    // three pages and doc_2.pdf with one.
    bool split(const QString& path, const QString& size)
    {
        SplitInput input;
        input.source = sourceAt(path);
        input.rule = 1;
        input.method1Size = size;
        input.baseFilename = "doc_";
        input.destinationFolder = folders.outputs;
        input.engine = engine();
        input.protection = testProtection();
        input.silent = true;
        return runSplit(input, engines, host);
    }

    // Takes up to three pages from each document for every output. With 4 pages in A and 2 in B,
    // the first output holds A's pages 1 to 3 and both of B's; the second holds A's page 4 and B's
    // two pages again, since the shorter document starts over.
    bool mix(const QString& a, const QString& b)
    {
        MixInput input;
        input.documentA = sourceAt(a);
        input.documentB = sourceAt(b);
        input.ruleA.groupSize = "3";
        input.ruleA.startPage = "1";
        input.ruleB.groupSize = "3";
        input.ruleB.startPage = "1";
        input.baseFilename = "a_";
        input.destinationFolder = folders.outputs;
        input.engine = engine();
        input.protection = testProtection();
        input.silent = true;
        return runMix(input, engines, host);
    }

    QString out(const char* name) const { return folders.outputs + name; }
};

TEST_P(Fidelity, TheFixtureHiddenLayerShowsWithoutItsProperties)
{
    if (!pageReadersInstalled())
        GTEST_SKIP() << "pdftoppm or mutool is not installed";
    // Without this the drawing comparisons below could not fail.
    const QString layered = source("layered.pdf", 3, "L", addLayers);
    const QString bare = folders.sources + "bare.pdf";
    // The copy loses nothing but its layer settings, so whatever differs from the original when
    // drawn comes from squares that are no longer hidden.
    QFile::copy(layered, bare);
    rewrite(bare, [](QPDF& pdf) { pdf.getRoot().removeKey("/OCProperties"); });
    // A text that is not empty describes a difference, so these checks demand that the readers see
    // one on both pages with hidden content.
    EXPECT_NE(pageDrawnAsItsSource(bare, 1, layered, 1), QString());
    EXPECT_NE(pageDrawnAsItsSource(bare, 2, layered, 2), QString());
}

TEST_P(Fidelity, SplitPartsKeepTheLayersTheirPagesUse)
{
    const QString layered = source("layered.pdf", 3, "L", addLayers);
    ASSERT_TRUE(split(layered, "1"));
    EXPECT_EQ(labelsOfFolder(folders.outputs),
              (QMap<QString, QStringList>{{"doc_1.pdf", {"L1"}}, {"doc_2.pdf", {"L2"}}, {"doc_3.pdf", {"L3"}}}));
    // Only groups the page uses remain, in every list: Form hidden is gone from the nested order
    // and from the usage entry, while the text "Group" stays with what is left of its list.
    EXPECT_EQ(layersOf(out("doc_1.pdf")),
              "groups: Hidden, Shown; off: Hidden; order: [Shown (Group) [Hidden]]; /Print uses Shown");
    // Shown is here because of the membership, Form hidden because of the form's own /OC.
    EXPECT_EQ(layersOf(out("doc_2.pdf")), "groups: Form hidden, Shown; off: Form hidden; order: [Shown (Group) [Form hidden]]; "
                                          "/Print uses Form hidden, Shown");
    // Page 3 uses no layer, so its part gets no layer settings at all rather than empty ones.
    EXPECT_EQ(layersOf(out("doc_3.pdf")), "none");
    for (int page = 1; page <= 3; ++page)
        expectDrawnAsSources(out(qPrintable(QStringLiteral("doc_%1.pdf").arg(page))), {{layered, page}});
}

TEST_P(Fidelity, MergeCombinesTheLayersOfAllSources)
{
    const QString a = source("a.pdf", 3, "A", addLayers);
    const QString b = source("b.pdf", 1, "B", addBaseOffLayer);
    // A source without layers stands between the two that have them, so combining must cope with a
    // gap.
    const QString plain = makePdf(folders.sources + "c.pdf", 1, "C");
    ASSERT_TRUE(merge({a, plain, b}));
    EXPECT_EQ(pageLabels(out("output.pdf")), (QStringList{"A1", "A2", "A3", "C1", "B1"}));
    // A merge takes whole documents, so even Unused is kept. The orders follow one another in
    // source order, with Other last, and Other is now named as off although its own file only had
    // a base state.
    EXPECT_EQ(layersOf(out("output.pdf")),
              "groups: Form hidden, Hidden, Other, Shown, Unused; off: Form hidden, Hidden, Other; "
              "order: [Shown (Group) [Hidden Form hidden] Unused Other]; /Print uses Form hidden, Shown, Unused");
    expectDrawnAsSources(out("output.pdf"), {{a, 1}, {a, 2}, {a, 3}, {plain, 1}, {b, 1}});
}

TEST_P(Fidelity, MixOutputsKeepTheLayersOfBothDocuments)
{
    const QString a = source("a.pdf", 3, "A", addLayers);
    const QString b = source("b.pdf", 1, "B", addBaseOffLayer);
    ASSERT_TRUE(mix(a, b));
    EXPECT_EQ(labelsOfFolder(folders.outputs), (QMap<QString, QStringList>{{"a_1.pdf", {"A1", "A2", "A3", "B1"}}}));
    // As in a split, Unused is dropped because no copied page needs it, while the groups of both
    // documents meet in one set of lists.
    EXPECT_EQ(layersOf(out("a_1.pdf")), "groups: Form hidden, Hidden, Other, Shown; off: Form hidden, Hidden, Other; "
                                        "order: [Shown (Group) [Hidden Form hidden] Other]; /Print uses Form hidden, Shown");
    expectDrawnAsSources(out("a_1.pdf"), {{a, 1}, {a, 2}, {a, 3}, {b, 1}});
}

TEST_P(Fidelity, PagesKeepTheirLabels)
{
    const QString labelled = source("labelled.pdf", 4, "L", addLabels);
    const QString plain = makePdf(folders.sources + "plain.pdf", 2, "P");
    // Makes sure the fixture and readerLabels agree before any job's output is judged by them.
    ASSERT_EQ(readerLabels(labelled), (QStringList{"i", "ii", "A-5", "A-6"}));

    ASSERT_TRUE(merge({labelled, plain}));
    // Once one source has labels, the pages of the other need a range too; otherwise they would
    // carry on as A-7 and A-8 instead of 1 and 2.
    EXPECT_EQ(readerLabels(out("output.pdf")), (QStringList{"i", "ii", "A-5", "A-6", "1", "2"}));
    {
        // One range where the numbering does not go on: three, not six.
        QPDF pdf;
        pdf.processFile(out("output.pdf").toStdString().c_str());
        // /Nums holds an index and a label for each range, so three ranges make six items: roman
        // from index 0, A- from 2 and decimal from 4.
        EXPECT_EQ(pdf.getRoot().getKey("/PageLabels").getKey("/Nums").getArrayNItems(), 6);
    }
    // Removed so that the next check cannot read the result of the run before.
    QFile::remove(out("output.pdf"));
    // With the unlabelled source in front, its decimal range has to begin at index 0 and the other
    // ranges move up by two pages.
    ASSERT_TRUE(merge({plain, labelled}));
    EXPECT_EQ(readerLabels(out("output.pdf")), (QStringList{"1", "2", "i", "ii", "A-5", "A-6"}));
    QFile::remove(out("output.pdf"));
    ASSERT_TRUE(merge({plain, plain}));
    EXPECT_EQ(readerLabels(out("output.pdf")), QStringList()) << "no source has labels: none are made up";
    QFile::remove(out("output.pdf"));

    // The cut falls inside the A- range, so the second part needs a range that starts at 6, not at
    // 5 or 1.
    ASSERT_TRUE(split(labelled, "3"));
    EXPECT_EQ(readerLabels(out("doc_1.pdf")), (QStringList{"i", "ii", "A-5"}));
    EXPECT_EQ(readerLabels(out("doc_2.pdf")), (QStringList{"A-6"}));
    QFile::remove(out("doc_1.pdf"));
    QFile::remove(out("doc_2.pdf"));

    ASSERT_TRUE(mix(labelled, plain));
    EXPECT_EQ(labelsOfFolder(folders.outputs),
              (QMap<QString, QStringList>{{"a_1.pdf", {"L1", "L2", "L3", "P1", "P2"}}, {"a_2.pdf", {"L4", "P1", "P2"}}}));
    EXPECT_EQ(readerLabels(out("a_1.pdf")), (QStringList{"i", "ii", "A-5", "1", "2"}));
    // The pages of the shorter document come a second time and have to bring their own numbers
    // along again.
    EXPECT_EQ(readerLabels(out("a_2.pdf")), (QStringList{"A-6", "1", "2"}));
}

TEST_P(Fidelity, AttachedFilesAndTheLanguageComeAlong)
{
    const QString a = source("a.pdf", 2, "A", [](QPDF& pdf) {
        attach(pdf, "notes.txt", "alpha");
        pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("de-DE"));
    });
    const QString b = source("b.pdf", 1, "B", [](QPDF& pdf) {
        // The same name as in the first document with other data, so neither file may replace the
        // other.
        attach(pdf, "notes.txt", "beta");
        attach(pdf, "data.csv", "1,2");
        pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("fr"));
    });
    ASSERT_TRUE(merge({a, b}));
    EXPECT_EQ(pageLabels(out("output.pdf")), (QStringList{"A1", "A2", "B1"}));
    // The later duplicate gets a number before its extension, and both its key and its file name
    // change. It sorts before "notes.txt" because a blank comes before a dot.
    EXPECT_EQ(attachmentsOf(out("output.pdf")),
              (QStringList{"data.csv (data.csv): 1,2", "notes (2).txt (notes (2).txt): beta", "notes.txt (notes.txt): alpha"}));
    // Both sources name a language; the first one's wins.
    EXPECT_EQ(languageOf(out("output.pdf")), "de-DE");
    QFile::remove(out("output.pdf"));

    ASSERT_TRUE(split(a, "1"));
    for (const char* part : {"doc_1.pdf", "doc_2.pdf"}) {
        // Attachments belong to the document and not to a page, so each part receives them.
        EXPECT_EQ(attachmentsOf(out(part)), QStringList{"notes.txt (notes.txt): alpha"}) << part;
        EXPECT_EQ(languageOf(out(part)), "de-DE") << part;
    }
    QFile::remove(out("doc_1.pdf"));
    QFile::remove(out("doc_2.pdf"));

    // With the sources swapped, the other notes.txt is renamed and the other language wins, which
    // shows that the order decides and not the content.
    ASSERT_TRUE(mix(b, a));
    EXPECT_EQ(attachmentsOf(out("a_1.pdf")),
              (QStringList{"data.csv (data.csv): 1,2", "notes (2).txt (notes (2).txt): alpha", "notes.txt (notes.txt): beta"}));
    EXPECT_EQ(languageOf(out("a_1.pdf")), "fr");
}

// Pages copied into a document that has pages, labels and layers of its own: they
// keep theirs, the copied page gets its own, and saving twice gives them once.
TEST(FidelityIntoAnOpenDocument, KeepsItsOwnAndAddsTheCopiedPagesData)
{
    JobFolders folders;
    // Four pages, so both label ranges are in use and the last page has no layer.
    const QString target = rewrite(makePdf(folders.sources + "target.pdf", 4, "T"), [](QPDF& pdf) {
        addLabels(pdf);
        addLayers(pdf);
    });
    const QString other = rewrite(makePdf(folders.sources + "other.pdf", 1, "O"), addBaseOffLayer);
    TPdf into(QStringLiteral("Pdf"));
    TPdf from(QStringLiteral("Pdf2"));
    into.setFileName(target);
    into.setActive(true);
    from.setFileName(other);
    from.setActive(true);
    ASSERT_TRUE(into.ImportPages(from, "1", 2));  // before page 2
    const QString first = folders.outputs + "first.pdf";
    const QString second = folders.outputs + "second.pdf";
    // Both saves come from the same open document. If the first one added the collected data to it
    // for good, the second would list groups or labels twice.
    into.SaveAs(first);
    into.SaveAs(second);
    into.setActive(false);
    from.setActive(false);
    for (const QString& path : {first, second}) {
        EXPECT_EQ(pageLabels(path), (QStringList{"T1", "O1", "T2", "T3", "T4"}));
        // The copied page splits the roman range: it shows 1, and the page after it must go on
        // with ii, not start again at i.
        EXPECT_EQ(readerLabels(path), (QStringList{"i", "1", "ii", "A-5", "A-6"}));
        EXPECT_EQ(layersOf(path),
                  "groups: Form hidden, Hidden, Other, Shown, Unused; off: Form hidden, Hidden, Other; "
                  "order: [Shown (Group) [Hidden Form hidden] Unused Other]; /Print uses Form hidden, Shown, Unused");
    }
    expectDrawnAsSources(second, {{target, 1}, {other, 1}, {target, 2}, {target, 3}, {target, 4}});
}

// Damage a reader of the document-level data could loop on or fail at.
void damage(QPDF& pdf)
{
    // A number tree of labels whose kid is itself.
    auto labels = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    labels.replaceKey("/Kids", QPDFObjectHandle::newArray({labels}));
    pdf.getRoot().replaceKey("/PageLabels", labels);

    // Layers: an order that holds itself, an /OFF that is not a list, a group list
    // naming a page and a number, a membership whose groups are not groups.
    auto shown = group(pdf, "Shown");
    auto pages = pdf.getAllPages();
    auto order = pdf.makeIndirectObject(QPDFObjectHandle::newArray({shown}));
    // Appended after creation, because the array must exist as an object before it can hold
    // itself.
    order.appendItem(order);
    addProperty(pages[0], "/Sh", shown);
    // This membership is listed in the page's properties but no content uses it, so it troubles
    // the search for groups and not the drawing.
    addProperty(pages[0], "/Md", QPDFObjectHandle::parse("<< /Type /OCMD /OCGs 7 >>"));
    draw(pdf, pages[0], "/OC /Sh BDC 0 g 50 400 200 200 re f EMC\n");
    auto properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/OCGs", QPDFObjectHandle::newArray({shown, pages[1], QPDFObjectHandle::newInteger(3)}));
    auto config = QPDFObjectHandle::newDictionary();
    config.replaceKey("/OFF", QPDFObjectHandle::newString("not a list"));
    config.replaceKey("/Order", order);
    properties.replaceKey("/D", config);
    pdf.getRoot().replaceKey("/OCProperties", properties);

    // Attached files: a name tree whose first kid is itself, then a good file and a
    // file entry that is a number.
    auto good = QPDFFileSpecObjectHelper::createFileSpec(pdf, "good.txt", QPDFEFStreamObjectHelper::createEFStream(pdf, "kept"));
    auto leaf = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    leaf.replaceKey("/Names",
                    QPDFObjectHandle::newArray({QPDFObjectHandle::newString("good.txt"), good.getObjectHandle(),
                                                QPDFObjectHandle::newString("number.txt"), QPDFObjectHandle::newInteger(5)}));
    // The limits are the first and last key of the leaf, so the leaf itself is a regular node and
    // the trouble lies in its parent and in the second entry.
    leaf.replaceKey("/Limits", QPDFObjectHandle::newArray(
                                   {QPDFObjectHandle::newString("good.txt"), QPDFObjectHandle::newString("number.txt")}));
    auto tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    // The loop comes before the leaf, so a reader that gives up at the first bad kid never reaches
    // good.txt.
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray({tree, leaf}));
    auto names = QPDFObjectHandle::newDictionary();
    names.replaceKey("/EmbeddedFiles", tree);
    pdf.getRoot().replaceKey("/Names", names);
}

TEST_P(Fidelity, DamagedDocumentDataNeverStopsTheJob)
{
    const QString damaged = source("damaged.pdf", 3, "D", damage);
    const QString plain = makePdf(folders.sources + "plain.pdf", 1, "P");

    // The three jobs use different file names, so their outputs can share the folder and one
    // listing checks them all.
    ASSERT_TRUE(merge({damaged, plain}));
    ASSERT_TRUE(split(damaged, "2"));
    ASSERT_TRUE(mix(damaged, plain));
    EXPECT_EQ(labelsOfFolder(folders.outputs), (QMap<QString, QStringList>{{"output.pdf", {"D1", "D2", "D3", "P1"}},
                                                                           {"doc_1.pdf", {"D1", "D2"}},
                                                                           {"doc_2.pdf", {"D3"}},
                                                                           {"a_1.pdf", {"D1", "D2", "D3", "P1"}}}));
    for (const char* name : {"output.pdf", "doc_1.pdf", "doc_2.pdf", "a_1.pdf"}) {
        const QString path = out(name);
        EXPECT_EQ(qpdfCheck(path), 0) << name << ": " << runQpdfCheck(path).output.toStdString();
        // What can be read of the damaged data is kept; what cannot is left out.
        EXPECT_EQ(readerLabels(path), QStringList()) << name;
        EXPECT_EQ(attachmentsOf(path), QStringList{"good.txt (good.txt): kept"}) << name;
        // Just page 1 draws in the layer, so doc_2.pdf with page 3 alone has none. Elsewhere the
        // page and the number are gone from the groups, the order no longer holds itself, and the
        // unreadable /OFF leaves Shown on.
        EXPECT_EQ(layersOf(path), QString(name) == "doc_2.pdf" ? "none" : "groups: Shown; off: ; order: [Shown]") << name;
    }
    expectDrawnAsSources(out("output.pdf"), {{damaged, 1}, {damaged, 2}, {damaged, 3}, {plain, 1}});
}

INSTANTIATE_TEST_SUITE_P(Engines, Fidelity, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
