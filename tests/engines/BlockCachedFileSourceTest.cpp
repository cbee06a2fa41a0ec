// The block-cached file source must read exactly what qpdf's in-memory source
// reads from the same bytes, whatever the sequence of calls: qpdf's parser relies
// on every detail (positions after a read at the end, the run of end-of-line
// characters skipped, a read that starts in one block and ends in another).

#include "engines/io/BlockCachedFileSource.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

using Offset = long long;
// The cases place their offsets relative to this size, so they keep hitting block edges if it
// changes. It cannot shrink freely: one case seeks to kBlock - 100 and later 10000 bytes back from
// the end of a file of little more than five blocks.
constexpr size_t kBlock = BlockCachedFileSource::blockSize;

// The file name is fixed, so a second call with the same directory overwrites the first file;
// tests that need two files use another directory or write the second one themselves. A failed
// open is reported with EXPECT because ASSERT can only return from a void function. The path comes
// back in the file system's encoding.
std::string writeFile(const QTemporaryDir& dir, const std::string& bytes)
{
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    return QFile::encodeName(path).toStdString();
}

// Text with end-of-line runs of every kind, some of them across block edges.
std::string linesAcrossBlocks()
{
    std::string bytes;
    // The seed is fixed and the standard defines this generator's sequence, so the bytes are the
    // same in each run and a failing step can be repeated.
    std::mt19937 random(7);
    // At least five whole blocks are needed: the cases read at 4 * kBlock + 3 and take 3 * kBlock
    // bytes from offset 100.
    while (bytes.size() < 5 * kBlock) {
        // A line may have length 0, which joins two end-of-line runs into a longer, mixed one.
        bytes.append(size_t(random() % 300), 'x');
        static const char* const eols[] = {"\n", "\r", "\r\n", "\n\r\n", "\r\r\r"};
        bytes += eols[random() % 5];
    }
    // A run of end-of-line characters that straddles the second block edge.
    bytes.replace(2 * kBlock - 2, 4, "\r\n\r\n");
    // Four bytes were swapped for four, at 2 * kBlock - 2 to 2 * kBlock + 1: two lie on each side
    // of the edge, and the length is unchanged.
    return bytes;
}

// One call on a source. value is the offset for the three seeks and the byte count for Read; the
// other kinds ignore it, so the tables leave it out and it stays 0.
struct Step {
    enum Kind { Seek, SeekEnd, SeekCur, Read, FindEol, Unread, Rewind } kind;
    long long value = 0;
};

// Runs the steps on both sources in lockstep, each step starting from the state the earlier ones
// left. The expected source supplies the right answers, so none are written down. A failing ASSERT
// returns from this function only: it ends this list of steps, but the calling test goes on.
void expectSame(InputSource& expected, InputSource& actual, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.kind) {
        case Step::Seek:
            expected.seek(step.value, SEEK_SET);
            actual.seek(step.value, SEEK_SET);
            break;
        case Step::SeekEnd:
            expected.seek(step.value, SEEK_END);
            actual.seek(step.value, SEEK_END);
            break;
        case Step::SeekCur:
            expected.seek(step.value, SEEK_CUR);
            actual.seek(step.value, SEEK_CUR);
            break;
        case Step::Read: {
            std::string a(size_t(step.value), '\0'), b(size_t(step.value), '\0');
            const size_t gotA = expected.read(a.data(), a.size());
            const size_t gotB = actual.read(b.data(), b.size());
            ASSERT_EQ(gotB, gotA);
            // Only the bytes reported as read are compared; behind them the buffer holds nothing
            // that belongs to the result.
            ASSERT_EQ(b.substr(0, gotB), a.substr(0, gotA));
            // This must agree for reads that return nothing as well, not only for those that
            // deliver bytes.
            ASSERT_EQ(actual.getLastOffset(), expected.getLastOffset());
            break;
        }
        case Step::FindEol: ASSERT_EQ(actual.findAndSkipNextEOL(), expected.findAndSkipNextEOL()); break;
        case Step::Unread:
            // The same character is passed whatever the file holds there. What counts is the
            // position afterwards, also for an unread right after a rewind.
            expected.unreadCh('x');
            actual.unreadCh('x');
            break;
        case Step::Rewind:
            expected.rewind();
            actual.rewind();
            break;
        }
        // Catches a step that delivered the right bytes but left the source at another position,
        // which would otherwise show only in a later step.
        ASSERT_EQ(actual.tell(), expected.tell());
    }
}

TEST(BlockCachedFileSource, ReadsWhatTheInMemorySourceReads)
{
    QTemporaryDir dir;
    const std::string bytes = linesAcrossBlocks();
    const std::string path = writeFile(dir, bytes);
    const long long size = static_cast<long long>(bytes.size());
    const long long edge = static_cast<long long>(kBlock);

    // The first case reads 5 bytes on each side of the edge, then 3 more from edge + 5. From 10000
    // bytes before the end, a read of 10240 gives 10000 and the next gives 0. The last case visits
    // blocks 0, 4, 2, 3, 1 and then 0 again, by which time the first block may have to be fetched
    // anew.
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"a read across a block edge", {{Step::Seek, edge - 5}, {Step::Read, 10}, {Step::Read, 3}}},
        {"a read larger than a block", {{Step::Seek, 100}, {Step::Read, Offset(3 * kBlock)}, {Step::Read, 8}}},
        {"stream data read in pieces of 10 KB, the last one short, then past the end",
         {{Step::Seek, edge - 100},
          {Step::Read, 10240},
          {Step::Read, 10240},
          {Step::Read, 2},
          {Step::Read, 10240},
          {Step::SeekEnd, -10000},
          {Step::Read, 10240},
          {Step::Read, 10240},
          {Step::Seek, size + 7},
          {Step::Read, 10240}}},
        {"a small read served from a block after a large read",
         {{Step::Seek, 50}, {Step::Read, 9000}, {Step::Seek, 60}, {Step::Read, 20}}},
        {"reads at and past the end",
         {{Step::SeekEnd, -4}, {Step::Read, 10}, {Step::Read, 10}, {Step::Seek, size + 50}, {Step::Read, 1}}},
        {"end-of-line runs", {{Step::Rewind}, {Step::FindEol}, {Step::FindEol}, {Step::Read, 5}, {Step::FindEol}}},
        {"an end-of-line run across a block edge", {{Step::Seek, 2 * edge - 40}, {Step::FindEol}, {Step::Read, 4}}},
        {"no end of line before the end", {{Step::SeekEnd, 0}, {Step::FindEol}, {Step::Seek, size + 10}, {Step::FindEol}}},
        {"unread and relative seeks",
         {{Step::Seek, edge},
          {Step::Unread},
          {Step::Read, 2},
          {Step::SeekCur, -3},
          {Step::Read, 1},
          {Step::Rewind},
          {Step::Unread},
          {Step::Read, 1}}},
        {"jumping between more blocks than are kept",
         {{Step::Seek, 0},
          {Step::Read, 7},
          {Step::Seek, 4 * edge + 3},
          {Step::Read, 9},
          {Step::Seek, 2 * edge},
          {Step::Read, 9},
          {Step::Seek, 3 * edge + 1},
          {Step::Read, 9},
          {Step::Seek, edge + 1},
          {Step::Read, 9},
          {Step::Seek, 2},
          {Step::Read, 9}}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        // Both sources are new for each case, so blocks kept from an earlier case cannot hide a
        // wrong first read.
        BufferInputSource expected("expected", bytes);
        BlockCachedFileSource actual(path);
        expectSame(expected, actual, steps);
    }

    // And a long random walk of every kind of call.
    std::mt19937 random(11);
    std::vector<Step> walk;
    for (int i = 0; i < 3000; ++i) {
        // Seek targets run from 0 to size + 9, so some can land at or past the end, and read
        // lengths include 0. All steps are drawn before any is run, so the walk does not depend on
        // what the sources return.
        switch (random() % 5) {
        case 0: walk.push_back({Step::Seek, Offset(random() % (bytes.size() + 10))}); break;
        case 1: walk.push_back({Step::Read, Offset(random() % 700)}); break;
        case 2: walk.push_back({Step::FindEol}); break;
        case 3: walk.push_back({Step::Unread}); break;
        default: walk.push_back({Step::Read, Offset(1 + random() % 3)}); break;
        }
    }
    BufferInputSource expected("expected", bytes);
    BlockCachedFileSource actual(path);
    expectSame(expected, actual, walk);
}

// Stream data, read in qpdf's pieces of 10 KB straight from the file, next to the
// small reads the blocks serve: long runs of such reads, reads far larger, reads
// past the end, and two sources taking turns at the same offsets each reading
// their own file.
TEST(BlockCachedFileSource, StreamDataReadsMatchAlongAFileAndBetweenSources)
{
    QTemporaryDir dir;
    // 262144 bytes. The file is two of these plus 12345, 536633 bytes in all, so it does not end
    // on a multiple of this size.
    const size_t run = 256 * 1024;
    std::mt19937 random(3);
    std::string bytes(2 * run + 12345, '\0');
    // With random bytes a read from a wrong offset almost surely differs, where the long rows of
    // one letter in the other fixture could match by chance.
    for (char& byte : bytes)
        byte = char(random());
    const std::string path = writeFile(dir, bytes);
    const long long size = static_cast<long long>(bytes.size());

    std::vector<Step> steps = {{Step::Seek, 100}};
    // Thirty reads from offset 100 end at 307300, well past the first 262144 bytes.
    for (int i = 0; i < 30; ++i)
        steps.push_back({Step::Read, 10240});
    // The seek to run - 3 starts a read 3 bytes before offset 262144. The read from 7 takes 262145
    // bytes in one call and ends at 262152. From 5000 bytes before the end, one read gives 5000
    // bytes and the next none.
    const std::vector<Step> more = {{Step::Seek, 50},
                                    {Step::Read, 10240},
                                    {Step::Read, 20},
                                    {Step::Seek, Offset(run) - 3},
                                    {Step::Read, 10240},
                                    {Step::Seek, 7},
                                    {Step::Read, Offset(run + 1)},
                                    {Step::Read, 10240},
                                    {Step::SeekEnd, -5000},
                                    {Step::Read, 10240},
                                    {Step::Read, 10240},
                                    {Step::Seek, size + 3},
                                    {Step::Read, 10240},
                                    {Step::Seek, 10},
                                    {Step::Read, 9000}};
    steps.insert(steps.end(), more.begin(), more.end());
    {
        BufferInputSource expected("expected", bytes);
        BlockCachedFileSource actual(path);
        expectSame(expected, actual, steps);
    }

    std::string other = bytes;
    // Reversed, the second file has the same length but other bytes at the same offsets, so data
    // handed to the wrong source shows up as a mismatch.
    std::reverse(other.begin(), other.end());
    QTemporaryDir otherDir;
    const std::string otherPath = writeFile(otherDir, other);
    BufferInputSource expectedA("a", bytes), expectedB("b", other);
    BlockCachedFileSource a(path), b(otherPath);
    // The offsets repeat and their ranges overlap (0 to 10239, 5000 to 15239), with a far jump
    // between, so each source is asked again for bytes the other has just read at the same place.
    for (long long at : {0LL, 5000LL, 0LL, 300000LL, 5000LL}) {
        SCOPED_TRACE(at);
        expectSame(expectedA, a, {{Step::Seek, at}, {Step::Read, 10240}});
        expectSame(expectedB, b, {{Step::Seek, at}, {Step::Read, 10240}});
    }
}

TEST(BlockCachedFileSource, RefusesASeekBeforeTheStartAndAMissingFile)
{
    QTemporaryDir dir;
    BlockCachedFileSource source(writeFile(dir, "0123456789"));
    EXPECT_THROW(source.seek(-1, SEEK_SET), std::runtime_error);
    // The file has ten bytes, so 11 back from the end would be offset -1.
    EXPECT_THROW(source.seek(-11, SEEK_END), std::runtime_error);
    // The constructor itself has to throw; a missing file must not go unnoticed until the first
    // read.
    EXPECT_THROW(BlockCachedFileSource(QFile::encodeName(dir.filePath("missing.pdf")).toStdString()), std::runtime_error);
}

TEST(BlockCachedFileSource, AFileCutWhileOpenReadsAsEndingThere)
{
    QTemporaryDir dir;
    const std::string path = writeFile(dir, std::string(3 * kBlock, 'a'));
    // Opened at its full three blocks, and not yet read from by the test when the file is cut.
    BlockCachedFileSource source(path);
    ASSERT_EQ(::truncate(path.c_str(), qint64(kBlock + 10)), 0);
    char buffer[64];
    source.seek(qint64(kBlock), SEEK_SET);
    // Of the second block only 10 bytes are left, so 10 of the 64 asked for arrive. The third
    // block lies wholly behind the new end and gives 0 bytes rather than an exception.
    EXPECT_EQ(source.read(buffer, sizeof buffer), 10u);
    source.seek(qint64(2 * kBlock), SEEK_SET);
    EXPECT_EQ(source.read(buffer, sizeof buffer), 0u);
}

TEST(BlockCachedFileSource, QpdfParsesALargeDocumentThroughIt)
{
    QTemporaryDir dir;
    FixtureSpec fixture;
    fixture.pages = 400;
    fixture.withOutline = true;
    const QString pdf = makePdf(dir.filePath(QStringLiteral("big.pdf")), fixture);
    QPDF qpdf;
    qpdf.processInputSource(std::make_shared<BlockCachedFileSource>(QFile::encodeName(pdf).toStdString()));
    const auto pages = qpdf.getAllPages();
    ASSERT_EQ(pages.size(), 400u);
    QPDFObjectHandle last = pages[399];
    // qpdf reads stream data on demand, so this goes back to the source after the page tree has
    // been read.
    EXPECT_NE(last.getKey("/Contents").getStreamData()->getSize(), 0u);
}

}  // namespace

namespace {

// Returns fewer bytes than asked for when the file ends first. substr shortens in the same way, so
// the two can be compared directly, at the end too.
std::string readAt(InputSource& source, Offset offset, size_t length)
{
    std::string bytes(length, '\0');
    source.seek(offset, SEEK_SET);
    bytes.resize(source.read(bytes.data(), length));
    return bytes;
}

}  // namespace

// Released, two sources read in turn still give the bytes of their own files, as
// the writing of copied stream data does, with at most one of them open at a time.
TEST(BlockCachedFileSourceRelease, ReadsGoOnFromTheFileOneSourceOpenAtATime)
{
    QTemporaryDir dir;
    const std::string aBytes = linesAcrossBlocks();
    std::string bBytes = aBytes;
    std::reverse(bBytes.begin(), bBytes.end());
    const std::string aPath = writeFile(dir, aBytes);
    const std::string bPath = QFile::encodeName(dir.filePath(QStringLiteral("b.bin"))).toStdString();
    {
        QFile b(QString::fromStdString(bPath));
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(bBytes.data(), qint64(bBytes.size()));
    }
    BlockCachedFileSource a(aPath), b(bPath);
    ASSERT_EQ(readAt(a, 10, 100), aBytes.substr(10, 100));
    EXPECT_TRUE(a.release());
    // The result tells whether there was anything to release, so a second call in a row gives
    // false.
    EXPECT_FALSE(a.release()) << "released once";
    EXPECT_TRUE(b.release());
    const auto openHandles = [] {
        // Linux lists the open descriptors of the process here. The listing may count one of its
        // own, so only the difference between two calls means anything.
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    };
    // Taken with both sources released, so the count includes neither file.
    const auto before = openHandles();
    // Small reads (the data of small streams) also within one block, one after the
    // other, backwards, and at the end.
    const std::pair<Offset, size_t> reads[] = {{0, 10},
                                               {kBlock - 3, 10},
                                               {kBlock + 7, 20},
                                               {kBlock + 27, 300},
                                               {5, kBlock / 2},
                                               {3 * kBlock + 5, 2 * kBlock},
                                               {Offset(aBytes.size()) - 4, 100},
                                               {Offset(aBytes.size()), 10}};
    // The second to fourth reads follow on from each other: kBlock - 3 to kBlock + 7, then to
    // kBlock + 27, then 300 bytes more. The last starts exactly at the end, where substr gives an
    // empty string; one byte further it would throw.
    for (const auto& [offset, length] : reads) {
        EXPECT_EQ(readAt(a, offset, length), aBytes.substr(size_t(offset), length)) << offset;
        EXPECT_EQ(readAt(b, offset, length), bBytes.substr(size_t(offset), length)) << offset;
        // Checked after both have read: whichever file is still open, the other must have been
        // closed.
        EXPECT_LE(openHandles(), before + 1);
    }
    // Seeking from the end must still find the full length after the release.
    a.seek(0, SEEK_END);
    EXPECT_EQ(a.tell(), Offset(aBytes.size()));
}
