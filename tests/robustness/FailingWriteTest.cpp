// Writes that really fail: a disk that fills up in the middle of an output (the
// file-size limit of the job's process, with SIGXFSZ ignored, makes write() fail
// with EFBIG part-way, as a full disk does), destinations that cannot be written,
// and sources cut short after they were listed or while the job reads them. Each
// ends in a message that says why; a file that was at the target stays byte for
// byte as it was, and no temporary file is left behind.

#include "HostileFiles.h"
#include "JobProbe.h"
#include "RobustnessSupport.h"
#include "support/PdfFixtures.h"
#include "support/PermissionsBinding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

const char* const kEngines[] = {"pdfium", "pdfsharp"};

// 4 pages of about 60 KB each: every output of more than one page is past the limit.
constexpr int kBytesPerPage = 60000;
constexpr qint64 kFileSizeLimit = 100000;

class FailingWrite : public ::testing::TestWithParam<const char*> {
protected:
    QString engine() const { return QString::fromLatin1(GetParam()); }

    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString bulky = makeBulkyPdf(sources + QStringLiteral("bulky.pdf"), 4, kBytesPerPage);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
};

TEST_P(FailingWrite, DiskFullDuringAMergeKeepsTheFileThatWasThere)
{
    const QString target = makePdf(out + QStringLiteral("merged.pdf"), 2, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(target);
    ProbeCeilings ceilings;
    ceilings.fileSize = kFileSizeLimit;
    const ProbeRun run = runJobProbe({QStringLiteral("merge"), engine(), target, bulky, small}, ceilings);
    ASSERT_TRUE(run.wellBehaved()) << run.describe();
    ASSERT_TRUE(run.endedOnError()) << run.describe();
    EXPECT_TRUE(run.error().contains(systemText(EFBIG))) << run.describe();
    EXPECT_TRUE(run.error().contains(target)) << run.describe();
    EXPECT_EQ(bytesOf(target), before);
    EXPECT_EQ(allEntries(out), QStringList{QStringLiteral("merged.pdf")});
}

TEST_P(FailingWrite, DiskFullDuringANewMergeOutputLeavesNothing)
{
    const QString target = out + QStringLiteral("new.pdf");
    ProbeCeilings ceilings;
    ceilings.fileSize = kFileSizeLimit;
    const ProbeRun run = runJobProbe({QStringLiteral("merge"), engine(), target, small, bulky}, ceilings);
    ASSERT_TRUE(run.wellBehaved()) << run.describe();
    EXPECT_TRUE(run.error().contains(systemText(EFBIG))) << run.describe();
    EXPECT_TRUE(allEntries(out).isEmpty()) << allEntries(out).join(' ').toStdString();
}

TEST_P(FailingWrite, DiskFullDuringASplitKeepsEarlierOutputsAndTheFileThatWasThere)
{
    // Output 1 (one page) fits, output 2 (three pages) does not; output 3 is never begun.
    const QString second = makePdf(out + QStringLiteral("part_2.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(second);
    ProbeCeilings ceilings;
    ceilings.fileSize = kFileSizeLimit;
    const ProbeRun run = runJobProbe(
        {QStringLiteral("split"), engine(), bulky, QStringLiteral("1;2-4;1"), out, QStringLiteral("part_")}, ceilings);
    ASSERT_TRUE(run.wellBehaved()) << run.describe();
    EXPECT_TRUE(run.error().contains(systemText(EFBIG))) << run.describe();
    EXPECT_EQ(allEntries(out), (QStringList{QStringLiteral("part_1.pdf"), QStringLiteral("part_2.pdf")}));
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_1.pdf")), QStringList{QStringLiteral("B1")});
    EXPECT_EQ(qpdfCheck(out + QStringLiteral("part_1.pdf")), 0);
    EXPECT_EQ(bytesOf(second), before);
}

// Destinations that cannot take the output. Each case names what the error must say.
struct Destination {
    const char* name;
    const char* job;  // "merge" or "split"
    // Prepares the folder `out` and returns the merge target or the split folder.
    QString (*prepare)(const QString& out);
    int error;                      // the system error the message must give, 0: refused before writing
    bool needsPermissions;          // fails through permission bits, which must bind (root included)
    QStringList entries;            // what `out` holds afterwards
    const char* refused = nullptr;  // the name in `out` refused as no regular file
};

void PrintTo(const Destination& d, std::ostream* os)
{
    *os << d.name;
}

QString makeFolder(const QString& path)
{
    QDir().mkpath(path);
    writeBytes(path + QStringLiteral("/kept.txt"), "kept");
    return path;
}

const Destination kDestinations[] = {
    {"MergeTargetIsAFolder",
     "merge",
     [](const QString& out) { return makeFolder(out + QStringLiteral("merged.pdf")); },
     0,
     false,
     {QStringLiteral("merged.pdf")},
     "merged.pdf"},
    {"MergeTargetUnderAFile",
     "merge",
     [](const QString& out) { return writeBytes(out + QStringLiteral("notes"), "kept") + QStringLiteral("/merged.pdf"); },
     ENOTDIR,
     false,
     {QStringLiteral("notes")}},
    {"MergeIntoAReadOnlyFolder",
     "merge",
     [](const QString& out) {
         makePdf(out + QStringLiteral("merged.pdf"), 1, QStringLiteral("OLD"));
         QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
         return out + QStringLiteral("merged.pdf");
     },
     EACCES,
     true,
     {QStringLiteral("merged.pdf")}},
    {"SplitNameIsAFolder",
     "split",
     [](const QString& out) {
         makeFolder(out + QStringLiteral("part_2.pdf"));
         return out;
     },
     0,
     false,
     {QStringLiteral("part_2.pdf")},
     "part_2.pdf"},  // checked before part_1.pdf is written
    {"SplitFolderIsAFile",
     "split",
     [](const QString& out) { return writeBytes(out + QStringLiteral("notes"), "kept") + QLatin1Char('/'); },
     ENOTDIR,
     false,
     {QStringLiteral("notes")}},
};

class UnwritableDestination : public ::testing::TestWithParam<std::tuple<const char*, Destination>> {};

TEST_P(UnwritableDestination, SaysWhyAndChangesNothingThere)
{
    const auto& [engine, d] = GetParam();
    // The probe runs from this thread and keeps its binding (JobProbe).
    const PermissionsBinding binding;
    if (d.needsPermissions && !binding.holds())
        GTEST_SKIP() << binding.why().toStdString();
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString source = makePdf(sources + QStringLiteral("doc.pdf"), 3, QStringLiteral("P"));
    const QString destination = d.prepare(out);
    QMap<QString, QByteArray> before;
    for (const QString& name : allEntries(out))
        before[name] = bytesOf(out + name);

    const ProbeRun run = QLatin1String(d.job) == QLatin1String("merge")
                             ? runJobProbe({QStringLiteral("merge"), QString::fromLatin1(engine), destination, source, source})
                             : runJobProbe({QStringLiteral("split"), QString::fromLatin1(engine), source, QStringLiteral("1;2;3"),
                                            destination, QStringLiteral("part_")});
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(run.wellBehaved()) << run.describe();
    ASSERT_TRUE(run.endedOnError()) << run.describe();
    if (d.refused)
        EXPECT_TRUE(run.error().contains(out + QString::fromLatin1(d.refused)
                                         + QStringLiteral(" is not a regular file; choose another output file.")))
            << run.describe();
    else
        EXPECT_TRUE(run.error().contains(systemText(d.error))) << run.describe();
    EXPECT_EQ(allEntries(out), d.entries);
    for (auto it = before.begin(); it != before.end(); ++it)
        if (QFileInfo(out + it.key()).isFile())
            EXPECT_EQ(bytesOf(out + it.key()), it.value()) << it.key().toStdString();
        else
            EXPECT_EQ(allEntries(out + it.key()), QStringList{QStringLiteral("kept.txt")}) << it.key().toStdString();
    if (d.entries.contains(QStringLiteral("part_1.pdf")) && !before.contains(QStringLiteral("part_1.pdf"))) {
        EXPECT_EQ(pageLabels(out + QStringLiteral("part_1.pdf")), QStringList{QStringLiteral("P1")});
    }
}

std::string destinationName(const ::testing::TestParamInfo<std::tuple<const char*, Destination>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, UnwritableDestination,
                         ::testing::Combine(::testing::ValuesIn(kEngines), ::testing::ValuesIn(kDestinations)), destinationName);

// A source cut short after the inspection counted its pages: a clear error, or an
// output qpdf finds sound. Where the cut leaves the trailer, qpdf repairs the file.
struct Cut {
    const char* name;
    qint64 (*keep)(qint64 size);  // how many bytes of the source remain
};

void PrintTo(const Cut& c, std::ostream* os)
{
    *os << c.name;
}

const Cut kCuts[] = {
    {"ToNothing", [](qint64) { return qint64(0); }},
    {"ToItsFirstThird", [](qint64 size) { return size / 3; }},
    {"BeforeItsCrossReferences", [](qint64 size) { return size * 9 / 10; }},
    {"InsideItsLastLine", [](qint64 size) { return size - 4; }},
};

class SourceCutShort : public ::testing::TestWithParam<std::tuple<const char*, Cut>> {};

TEST_P(SourceCutShort, AfterItWasListedGivesAnErrorOrASoundOutput)
{
    const auto& [engineName, cut] = GetParam();
    const QString engine = QString::fromLatin1(engineName);
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString source = makePdf(sources + QStringLiteral("doc.pdf"), 6, QStringLiteral("P"));
    const QString other = makePdf(sources + QStringLiteral("other.pdf"), 1, QStringLiteral("X"));
    const ProbeRun listed = runJobProbe({QStringLiteral("inspect"), engine, source});
    ASSERT_EQ(listed.pages, 6) << listed.describe();

    ASSERT_TRUE(QFile::resize(source, cut.keep(QFileInfo(source).size())));
    const QString target = makePdf(out + QStringLiteral("merged.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(target);
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine, target, source, other});
    ASSERT_TRUE(merge.wellBehaved()) << merge.describe();
    if (merge.ok()) {
        EXPECT_EQ(qpdfCheck(target), 0) << merge.describe();
        EXPECT_EQ(pageLabels(target).last(), QStringLiteral("X1"));
    } else {
        EXPECT_FALSE(merge.error().trimmed().isEmpty()) << merge.describe();
        EXPECT_EQ(bytesOf(target), before);
    }

    const QString parts = work.folder(QStringLiteral("parts"));
    const ProbeRun split =
        runJobProbe({QStringLiteral("split"), engine, source, QStringLiteral("1-3;4-6"), parts, QStringLiteral("part_")});
    ASSERT_TRUE(split.wellBehaved()) << split.describe();
    if (!split.ok()) {
        EXPECT_FALSE(split.error().trimmed().isEmpty()) << split.describe();
    }
    for (const QString& name : allEntries(parts)) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("part_")) && name.endsWith(QStringLiteral(".pdf"))) << name.toStdString();
        EXPECT_EQ(qpdfCheck(parts + name), 0) << name.toStdString();
    }
    EXPECT_EQ(allEntries(out), QStringList{QStringLiteral("merged.pdf")});
}

std::string cutName(const ::testing::TestParamInfo<std::tuple<const char*, Cut>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceCutShort, ::testing::Combine(::testing::ValuesIn(kEngines), ::testing::ValuesIn(kCuts)),
                         cutName);

// Cut to nothing once the split has opened it: the page data that qpdf reads while it
// writes is gone. The outputs written before stay whole; the one being written fails
// with the reason instead of coming out with empty pictures and pages.
TEST_P(FailingWrite, ASourceCutShortWhileTheSplitReadsItFailsTheOutputBeingWritten)
{
    const QString third = makePdf(out + QStringLiteral("part_3.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(third);
    const ProbeRun run = runJobProbe({QStringLiteral("--truncate-when-open"), QStringLiteral("0"), QStringLiteral("split"),
                                      engine(), bulky, QStringLiteral("1;2;3-4"), out, QStringLiteral("part_")});
    ASSERT_TRUE(run.wellBehaved()) << run.describe();
    ASSERT_TRUE(run.output.contains(QStringLiteral("truncated=yes"))) << run.describe();
    ASSERT_TRUE(run.endedOnError()) << run.describe();
    EXPECT_TRUE(run.error().contains(QStringLiteral("could not be read"))) << run.describe();
    EXPECT_TRUE(run.error().contains(bulky)) << run.describe();
    // The cut comes when the progress first moves: within the third part.
    EXPECT_EQ(allEntries(out),
              (QStringList{QStringLiteral("part_1.pdf"), QStringLiteral("part_2.pdf"), QStringLiteral("part_3.pdf")}));
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_1.pdf")), QStringList{QStringLiteral("B1")});
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_2.pdf")), QStringList{QStringLiteral("B2")});
    EXPECT_EQ(bytesOf(third), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, FailingWrite, ::testing::ValuesIn(kEngines));

}  // namespace
