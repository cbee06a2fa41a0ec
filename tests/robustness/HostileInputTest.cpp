// Hostile but valid inputs, each made at run time and run through inspection,
// merge and split in a process of its own under ceilings. The bounds:
// - every job: 2 GB of address space and 60 s of CPU time (10 times that under the
//   sanitizers, which also lift the memory ceiling); a hang is ended after twice the
//   CPU time plus 30 s of waiting;
// - a gigabyte stream: 512 MB of address space, so its data cannot be decoded in memory;
// - a watermark picture: refused above 100 megapixels (and above the decoder's own
//   allocation limit) before any pixel is decoded;
// - nesting: page trees up to 1024 levels are read, objects whose copy would go
//   more than 10 000 levels deep are not copied.
// Nothing may crash, hang, run into a ceiling or write an output qpdf rejects; what
// cannot be done ends in a message, and a file at the target stays as it was.

#include "HostileFiles.h"
#include "JobProbe.h"
#include "RobustnessSupport.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStorageInfo>

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const kEngines[] = {"pdfium", "pdfsharp"};
constexpr int kDeep = 100000;

class HostileInput : public ::testing::TestWithParam<const char*> {
protected:
    QString engine() const { return QString::fromLatin1(GetParam()); }

    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
};

// Each content stream of the first page: its raw (still encoded) bytes.
std::vector<std::string> rawContentsOfFirstPage(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    std::vector<std::string> contents;
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    auto streams = page.getKey("/Contents");
    for (auto& stream : streams.isArray() ? streams.getArrayAsVector() : std::vector<QPDFObjectHandle>{streams}) {
        auto raw = stream.getRawStreamData();
        contents.emplace_back(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    }
    return contents;
}

// The decoded size of the largest content stream of the first page, counted as it
// is decoded, never held in memory.
qint64 largestDecodedContentOfFirstPage(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    qint64 largest = -1;
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    auto streams = page.getKey("/Contents");
    for (auto& stream : streams.isArray() ? streams.getArrayAsVector() : std::vector<QPDFObjectHandle>{streams}) {
        Pl_Discard discard;
        Pl_Count count("count", &discard);
        if (stream.pipeStreamData(&count, 0, qpdf_dl_generalized))
            largest = std::max<qint64>(largest, count.getCount());
    }
    return largest;
}

// --- page trees with loops ---------------------------------------------------

class LoopedPageTree : public ::testing::TestWithParam<std::tuple<const char*, TreeLoop>> {};

TEST_P(LoopedPageTree, IsReadAsItsPagesOnceEach)
{
    const auto& [engineName, loop] = GetParam();
    const QString engine = QString::fromLatin1(engineName);
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString looped = makeLoopedPageTree(sources + QStringLiteral("looped.pdf"), loop);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));

    const ProbeRun inspect = runJobProbe({QStringLiteral("inspect"), engine, looped});
    ASSERT_TRUE(inspect.wellBehaved()) << inspect.describe();
    EXPECT_EQ(inspect.pages, 3) << inspect.describe();

    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine, out + QStringLiteral("merged.pdf"), looped, small});
    ASSERT_TRUE(merge.ok()) << merge.describe();
    EXPECT_EQ(pageLabels(out + QStringLiteral("merged.pdf")),
              (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("X1")}));
    EXPECT_EQ(qpdfCheck(out + QStringLiteral("merged.pdf")), 0);

    const ProbeRun split =
        runJobProbe({QStringLiteral("split"), engine, looped, QStringLiteral("3;1-2"), out, QStringLiteral("part_")});
    ASSERT_TRUE(split.ok()) << split.describe();
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_1.pdf")), QStringList{QStringLiteral("P3")});
    EXPECT_EQ(pageLabels(out + QStringLiteral("part_2.pdf")), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    EXPECT_EQ(qpdfCheck(out + QStringLiteral("part_1.pdf")), 0);
    EXPECT_EQ(qpdfCheck(out + QStringLiteral("part_2.pdf")), 0);
}

std::string loopName(const ::testing::TestParamInfo<std::tuple<const char*, TreeLoop>>& info)
{
    static const char* const names[] = {"KidPointsBackToTheRoot", "NodeIsItsOwnKid", "TwoNodesPointAtEachOther"};
    return std::string(std::get<0>(info.param)) + "_" + names[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Engines, LoopedPageTree,
                         ::testing::Combine(::testing::ValuesIn(kEngines),
                                            ::testing::Values(TreeLoop::KidPointsBackToTheRoot, TreeLoop::NodeIsItsOwnKid,
                                                              TreeLoop::TwoNodesPointAtEachOther)),
                         loopName);

// --- 100 000 pages -----------------------------------------------------------

// One file for both engines: making it takes longer than any of the jobs.
TEST(HundredThousandPages, AreInspectedSplitAndMergedWithinTheCeilings)
{
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString many = makeManyPagesPdf(sources + QStringLiteral("many.pdf"), 100000);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
    for (const char* engineName : kEngines) {
        const QString engine = QString::fromLatin1(engineName);
        SCOPED_TRACE(engineName);
        const QString out = work.folder(engine);

        const ProbeRun inspect = runJobProbe({QStringLiteral("inspect"), engine, many});
        ASSERT_TRUE(inspect.wellBehaved()) << inspect.describe();
        EXPECT_EQ(inspect.pages, 100000);

        const ProbeRun split = runJobProbe(
            {QStringLiteral("split"), engine, many, QStringLiteral("1-3;99998-100000"), out, QStringLiteral("part_")});
        ASSERT_TRUE(split.ok() && split.wellBehaved()) << split.describe();
        EXPECT_EQ(pageLabels(out + QStringLiteral("part_000001.pdf")), labelRange(QStringLiteral("P"), 1, 3));
        EXPECT_EQ(pageLabels(out + QStringLiteral("part_000002.pdf")), labelRange(QStringLiteral("P"), 99998, 100000));

        const QString merged = out + QStringLiteral("merged.pdf");
        const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine, merged, many, small});
        ASSERT_TRUE(merge.ok() && merge.wellBehaved()) << merge.describe();
        EXPECT_EQ(cliPageCount(merged), 100001);
        if (engine == QLatin1String("pdfium")) {  // both engines write through the same writer
            EXPECT_EQ(qpdfCheck(merged), 0);
        }
    }
}

// Out of memory part-way: the job says so instead of writing the pages it managed
// (with this ceiling the file opens and the copying runs out).
TEST(HundredThousandPages, RunningOutOfMemoryIsAnErrorNotAShortOutput)
{
    if (kSanitizedBuild)
        GTEST_SKIP() << "no memory ceiling under the sanitizers";
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString many = makeManyPagesPdf(sources + QStringLiteral("many.pdf"), 100000);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
    const QString merged = makePdf(out + QStringLiteral("merged.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(merged);
    ProbeCeilings tight;
    tight.memoryMb = 280;  // opening takes about 250 MB, the whole merge about 350 MB
    for (const char* engine : kEngines) {
        SCOPED_TRACE(engine);
        const ProbeRun merge = runJobProbe({QStringLiteral("merge"), QString::fromLatin1(engine), merged, many, small}, tight);
        ASSERT_TRUE(merge.finished && !merge.crashed) << merge.describe();
        if (merge.ok()) {
            EXPECT_EQ(cliPageCount(merged), 100001) << merge.describe();
        } else {
            EXPECT_TRUE(merge.allocationFailed) << merge.describe();
            EXPECT_FALSE(merge.error().trimmed().isEmpty()) << merge.describe();
            EXPECT_EQ(bytesOf(merged), before);
        }
    }
    EXPECT_EQ(allEntries(out), QStringList{QStringLiteral("merged.pdf")});
}

// --- deep nesting --------------------------------------------------------------

TEST_P(HostileInput, APageTreeAHundredThousandLevelsDeepIsRefusedWithAMessage)
{
    const QString deep = makeDeepPageTree(sources + QStringLiteral("deep.pdf"), kDeep);
    const ProbeRun inspect = runJobProbe({QStringLiteral("inspect"), engine(), deep});
    ASSERT_TRUE(inspect.wellBehaved()) << inspect.describe();
    EXPECT_EQ(inspect.pages, -1);
    EXPECT_FALSE(inspect.messages.isEmpty());

    const QString merged = makePdf(out + QStringLiteral("merged.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(merged);
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine(), merged, small, deep});
    ASSERT_TRUE(merge.wellBehaved()) << merge.describe();
    EXPECT_TRUE(merge.endedOnError()) << merge.describe();
    EXPECT_EQ(bytesOf(merged), before);
}

TEST_P(HostileInput, APageTreeAThousandLevelsDeepIsReadWhole)
{
    const QString deep = makeDeepPageTree(sources + QStringLiteral("deep.pdf"), 1000);
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine(), out + QStringLiteral("merged.pdf"), deep, small});
    ASSERT_TRUE(merge.ok() && merge.wellBehaved()) << merge.describe();
    EXPECT_EQ(pageLabels(out + QStringLiteral("merged.pdf")), (QStringList{QStringLiteral("P1"), QStringLiteral("X1")}));
}

struct NestingCase {
    const char* name;
    Nesting nesting;
    // What the merge of the file and "X1" shows, page by page, when it succeeds. A
    // page that cannot be copied ends the merge of either engine with an error
    // saying so, and the output is not written.
    QStringList mergedLabels;
    bool pageCannotBeCopied;
};

void PrintTo(const NestingCase& c, std::ostream* os)
{
    *os << c.name;
}

const NestingCase kNestings[] = {
    // qpdf reads the page object as null: it becomes an empty page.
    {"ArraysInPageResources", Nesting::ArraysInPageResources, {QString(), QStringLiteral("X1")}, false},
    // Only the annotation is lost.
    {"ArraysInAnnotation", Nesting::ArraysInAnnotation, {QStringLiteral("P1"), QStringLiteral("X1")}, false},
    {"ReferenceChainInResources", Nesting::ReferenceChainInResources, {QStringLiteral("X1")}, true},
    {"ReferenceChainInAnnotation", Nesting::ReferenceChainInAnnotation, {QStringLiteral("X1")}, true},
    // Split copies viewer preferences (default engine) as settings: the chain is cut
    // off a few dozen levels down.
    {"ReferenceChainInViewerPreferences",
     Nesting::ReferenceChainInViewerPreferences,
     {QStringLiteral("P1"), QStringLiteral("X1")},
     false},
};

class DeeplyNested : public ::testing::TestWithParam<std::tuple<const char*, NestingCase>> {};

TEST_P(DeeplyNested, EndsInAMessageOrASoundOutput)
{
    const auto& [engineName, c] = GetParam();
    const QString engine = QString::fromLatin1(engineName);
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString nested = makeNestedPdf(sources + QStringLiteral("nested.pdf"), c.nesting, kDeep);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));

    const ProbeRun inspect = runJobProbe({QStringLiteral("inspect"), engine, nested});
    ASSERT_TRUE(inspect.wellBehaved()) << inspect.describe();
    EXPECT_EQ(inspect.pages, 1) << inspect.describe();

    const QString merged = makePdf(out + QStringLiteral("merged.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray before = bytesOf(merged);
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine, merged, nested, small});
    ASSERT_TRUE(merge.wellBehaved()) << merge.describe();
    if (c.pageCannotBeCopied) {
        const QString reason = QStringLiteral("its objects are nested more than 10000 levels deep");
        if (engine == QLatin1String("pdfsharp"))
            EXPECT_EQ(merge.error(), QStringLiteral("The page cannot be added: ") + reason);
        else
            EXPECT_EQ(merge.error().toStdString(),
                      QStringLiteral("Page 1 of \"%1\" cannot be copied: %2").arg(nested, reason).toStdString());
        EXPECT_EQ(bytesOf(merged), before);
    } else {
        ASSERT_TRUE(merge.ok()) << merge.describe();
        EXPECT_EQ(pageLabels(merged), c.mergedLabels);
        EXPECT_EQ(qpdfCheck(merged), 0);
    }

    const ProbeRun split =
        runJobProbe({QStringLiteral("split"), engine, nested, QStringLiteral("1"), out, QStringLiteral("part_")});
    ASSERT_TRUE(split.wellBehaved()) << split.describe();
    if (split.ok())
        EXPECT_EQ(qpdfCheck(out + QStringLiteral("part_1.pdf")), 0);
    else
        EXPECT_TRUE(split.error().contains(QStringLiteral("nested"))) << split.describe();
    EXPECT_EQ(allEntries(out).filter(QStringLiteral(".tmp")), QStringList());
}

std::string nestingName(const ::testing::TestParamInfo<std::tuple<const char*, NestingCase>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, DeeplyNested, ::testing::Combine(::testing::ValuesIn(kEngines), ::testing::ValuesIn(kNestings)),
                         nestingName);

// --- gigabyte streams ----------------------------------------------------------

constexpr qint64 kGigabyte = qint64(1) << 30;

// Copied as it is stored: a process that may not hold 512 MB cannot have decoded it.
TEST_P(HostileInput, AGigabyteCompressedStreamIsCopiedWithoutBeingDecoded)
{
    const QString huge = makeHugeFlateStreamPdf(sources + QStringLiteral("huge.pdf"), kGigabyte);
    const std::vector<std::string> source = rawContentsOfFirstPage(huge);
    ASSERT_EQ(source.size(), 1u);
    QImage mark(8, 8, QImage::Format_RGB32);
    mark.fill(Qt::red);
    const QString picture = sources + QStringLiteral("mark.png");
    ASSERT_TRUE(mark.save(picture));
    ProbeCeilings ceilings;
    ceilings.memoryMb = 512;

    const ProbeRun inspect = runJobProbe({QStringLiteral("inspect"), engine(), huge}, ceilings);
    ASSERT_TRUE(inspect.wellBehaved()) << inspect.describe();
    EXPECT_EQ(inspect.pages, 1);

    // Finishing draws the watermark around the page's content, also without decoding it.
    const QString merged = out + QStringLiteral("merged.pdf");
    const ProbeRun merge = runJobProbe({QStringLiteral("--watermark"), picture, QStringLiteral("10"), QStringLiteral("10"),
                                        QStringLiteral("merge"), engine(), merged, huge, small},
                                       ceilings);
    ASSERT_TRUE(merge.ok() && merge.wellBehaved()) << merge.describe();
    const std::vector<std::string> copied = rawContentsOfFirstPage(merged);
    EXPECT_EQ(std::count(copied.begin(), copied.end(), source[0]), 1) << "the stream was not copied byte for byte";
    EXPECT_EQ(qpdfPageCount(merged), 2);

    const ProbeRun split =
        runJobProbe({QStringLiteral("split"), engine(), huge, QStringLiteral("1"), out, QStringLiteral("part_")}, ceilings);
    ASSERT_TRUE(split.ok() && split.wellBehaved()) << split.describe();
    EXPECT_EQ(rawContentsOfFirstPage(out + QStringLiteral("part_1.pdf")), source);
}

// Stored uncompressed (NUL bytes, white space to a content stream): the output
// compresses it as it streams through, within the same 512 MB.
TEST(HostileRawStream, AGigabyteUncompressedStreamIsStreamedThrough)
{
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QStorageInfo disk(work.dir.path());
    if (disk.bytesAvailable() < 4 * kGigabyte)
        GTEST_SKIP() << "needs 4 GB of free disk space, " << disk.bytesAvailable() / (1 << 20) << " MB available";
    const QString raw = makeHugeRawStreamPdf(sources + QStringLiteral("raw.pdf"), kGigabyte);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
    ProbeCeilings ceilings;
    ceilings.memoryMb = 512;
    const QString merged = out + QStringLiteral("merged.pdf");
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), QStringLiteral("pdfium"), merged, raw, small}, ceilings);
    ASSERT_TRUE(merge.ok() && merge.wellBehaved()) << merge.describe();
    EXPECT_EQ(qpdfPageCount(merged), 2);
    EXPECT_LT(QFileInfo(merged).size(), 64 << 20);
    const qint64 label = qint64(std::string("BT /F1 24 Tf 72 742 Td (R1) Tj ET\n").size());
    EXPECT_EQ(largestDecodedContentOfFirstPage(merged), kGigabyte + label);
}

// --- watermark pictures --------------------------------------------------------

struct PictureCase {
    const char* name;
    QByteArray (*bytes)();
    const char* says;  // what the message must contain
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

const PictureCase kPictures[] = {
    {"ClaimsThirtyThousandPixelsSquare", [] { return pngClaimingSize(30000, 30000); }, "too large"},
    {"ImageDataEndsAfterTwentyRows", [] { return pngWithShortImageData(); }, "damaged"},
    {"FileEndsInsideItsImageData", [] { return pngCutInsideImageData(); }, "damaged"},
};

class HostilePicture : public ::testing::TestWithParam<std::tuple<const char*, PictureCase>> {};

// Finishing fails before it changes anything: the output is written as the job
// built it (no stamp, no watermark) and the job ends with the message.
TEST_P(HostilePicture, IsRefusedAndTheOutputIsLeftUnfinished)
{
    const auto& [engineName, c] = GetParam();
    const QString engine = QString::fromLatin1(engineName);
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString a = makePdf(sources + QStringLiteral("a.pdf"), 2, QStringLiteral("A"));
    const QString b = makePdf(sources + QStringLiteral("b.pdf"), 1, QStringLiteral("B"));
    const QString picture = writeBytes(sources + QStringLiteral("mark.png"), c.bytes());
    ProbeCeilings ceilings;
    ceilings.memoryMb = 1024;  // 30 000 x 30 000 pixels take 3.6 GB decoded

    const QString merged = out + QStringLiteral("merged.pdf");
    const ProbeRun merge = runJobProbe({QStringLiteral("--watermark"), picture, QStringLiteral("10"), QStringLiteral("10"),
                                        QStringLiteral("merge"), engine, merged, a, b},
                                       ceilings);
    ASSERT_TRUE(merge.wellBehaved()) << merge.describe();
    ASSERT_TRUE(merge.endedOnError()) << merge.describe();
    EXPECT_TRUE(merge.error().contains(picture)) << merge.describe();
    EXPECT_TRUE(merge.error().contains(QLatin1String(c.says))) << merge.describe();
    EXPECT_EQ(pageLabels(merged), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));
    EXPECT_NE(producerOf(merged), QStringLiteral("Folioweave (probe)"));
    EXPECT_EQ(qpdfCheck(merged), 0);
    EXPECT_EQ(allEntries(out), QStringList{QStringLiteral("merged.pdf")});
}

std::string pictureName(const ::testing::TestParamInfo<std::tuple<const char*, PictureCase>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, HostilePicture,
                         ::testing::Combine(::testing::ValuesIn(kEngines), ::testing::ValuesIn(kPictures)), pictureName);

INSTANTIATE_TEST_SUITE_P(Engines, HostileInput, ::testing::ValuesIn(kEngines));

}  // namespace
