// Catalog and form entries that refer to the page tree or are a node of it, in
// files qpdf finds sound. Such an entry holds no pages: split, mix and merge of
// both engines copy it without what it refers to in the tree (or leave it out) and
// write every page, each job in a process of its own so that a crash shows.

#include "HostileFiles.h"
#include "JobProbe.h"
#include "RobustnessSupport.h"
#include "support/PdfFixtures.h"

#include <QFile>

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

namespace {

struct EntryCase {
    const char* name;
    PageTreeEntry entry;
    bool keepsPreferences;  // the default engine's split keeps the settings among them
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}

const EntryCase kEntries[] = {
    {"ViewerPreferencesAreTheTreeRoot", PageTreeEntry::ViewerPreferencesAreTheTreeRoot, false},
    {"ViewerPreferencesAreAPage", PageTreeEntry::ViewerPreferencesAreAPage, false},
    {"ViewerPreferencesReferToPages", PageTreeEntry::ViewerPreferencesReferToPages, true},
    {"FormResourcesAreTheTreeRoot", PageTreeEntry::FormResourcesAreTheTreeRoot, false},
    {"FieldParentIsTheTreeRoot", PageTreeEntry::FieldParentIsTheTreeRoot, false},
    {"AnnotationIsTheTreeRoot", PageTreeEntry::AnnotationIsTheTreeRoot, false},
};

// One page, and three: more than the pages the second run reads at once, so that
// split and mix read them on demand there.
const int kPageCounts[] = {1, 3};

// The output's viewer preferences as text, or "none".
std::string preferencesOf(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFObjectHandle preferences = pdf.getRoot().getKey("/ViewerPreferences");
    return preferences.isNull() ? std::string("none") : preferences.unparseResolved();
}

class PageTreeEntries : public ::testing::TestWithParam<std::tuple<const char*, EntryCase, int>> {};

TEST_P(PageTreeEntries, AreCopiedWithoutThePageTreeAndEveryJobSucceeds)
{
    const auto& [engineName, c, pages] = GetParam();
    const QString engine = QString::fromLatin1(engineName);
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString file = makePageTreeEntryPdf(sources + QStringLiteral("entry.pdf"), c.entry, pages);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
    ASSERT_EQ(qpdfCheck(file), 0) << "the fixture is a sound file";
    const QStringList all = labelRange(QStringLiteral("P"), 1, pages);

    const ProbeRun split =
        runJobProbe({QStringLiteral("split"), engine, file, QStringLiteral("1-%1;1").arg(pages), out, QStringLiteral("part_")});
    ASSERT_TRUE(split.ok() && split.wellBehaved()) << split.describe();
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_1.pdf")), all);
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_2.pdf")), QStringList{QStringLiteral("P1")});
    for (const QString& name : {QStringLiteral("part_1.pdf"), QStringLiteral("part_2.pdf")}) {
        EXPECT_EQ(qpdfCheck(out + name), 0) << name.toStdString();
        // The default engine copies the preferences, as settings only.
        const bool kept = c.keepsPreferences && engine == QLatin1String("pdfium");
        EXPECT_EQ(preferencesOf(out + name), kept ? "<< /HideToolbar true /Pages [ null null ] >>" : "none")
            << name.toStdString();
    }

    const ProbeRun mix =
        runJobProbe({QStringLiteral("mix"), engine, file, small, QStringLiteral("1"), out, QStringLiteral("mix_")});
    ASSERT_TRUE(mix.ok() && mix.wellBehaved()) << mix.describe();
    for (int n = 1; n <= pages; ++n) {
        const QString name = out + QStringLiteral("mix_%1.pdf").arg(n);
        EXPECT_EQ(pageLabels(name), (QStringList{QStringLiteral("P%1").arg(n), QStringLiteral("X1")})) << n;
        EXPECT_EQ(qpdfCheck(name), 0) << n;
    }

    const QString merged = out + QStringLiteral("merged.pdf");
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine, merged, file, small, file});
    ASSERT_TRUE(merge.ok() && merge.wellBehaved()) << merge.describe();
    EXPECT_EQ(pageLabels(merged), all + QStringList{QStringLiteral("X1")} + all);
    EXPECT_EQ(qpdfCheck(merged), 0);
    EXPECT_EQ(allEntries(out).filter(QStringLiteral(".tmp")), QStringList());
}

std::string entryName(const ::testing::TestParamInfo<std::tuple<const char*, EntryCase, int>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name + "_"
           + std::to_string(std::get<2>(info.param)) + "Pages";
}

INSTANTIATE_TEST_SUITE_P(Engines, PageTreeEntries,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(kEntries),
                                            ::testing::ValuesIn(kPageCounts)),
                         entryName);

}  // namespace
