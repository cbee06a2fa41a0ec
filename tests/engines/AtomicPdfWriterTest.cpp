// Writing an output through a temporary file renamed over its target.

#include "EngineTestSupport.h"
#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/io/BlockCachedFileSource.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <csignal>
#include <random>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class AtomicPdfWriterTest : public EngineTest {
protected:
    std::unique_ptr<QPDF> source(int pages, const QString& prefix)
    {
        return readPdf(makePdf(path(prefix + QStringLiteral("-src.pdf")), pages, prefix));
    }
    QByteArray bytesOf(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(AtomicPdfWriterTest, NewFileHoldsTheDocumentAndNothingElseIsLeft)
{
    auto doc = source(3, QStringLiteral("N"));
    writePdfAtomically(*doc, path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("N"), 1, 3));
    EXPECT_EQ(filesIn(), (QStringList{"N-src.pdf", "out.pdf"}));
}

TEST_F(AtomicPdfWriterTest, ReplacedFileKeepsItsPermissions)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path("out.pdf"), permissions));
    auto doc = source(2, QStringLiteral("R"));
    writePdfAtomically(*doc, path("out.pdf"));
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("R"), 1, 2));
    // Owner, group and others (the "user" bits follow whoever runs the test).
    EXPECT_EQ(QFileInfo(path("out.pdf")).permissions() & 0x7077, permissions & 0x7077);
    EXPECT_EQ(filesIn(), (QStringList{"R-src.pdf", "out.pdf"}));
}

TEST_F(AtomicPdfWriterTest, LinkAtTheTargetIsWrittenThrough)
{
    makePdf(path("real.pdf"), 1, QStringLiteral("OLD"));
    ASSERT_TRUE(QFile::link(path("real.pdf"), path("link.pdf")));
    auto doc = source(2, QStringLiteral("L"));
    writePdfAtomically(*doc, path("link.pdf"));
    EXPECT_TRUE(QFileInfo(path("link.pdf")).isSymLink());
    EXPECT_EQ(pageLabels(path("real.pdf")), labelRange(QStringLiteral("L"), 1, 2));
}

// Another program puts a file at the target while the output is being written:
// the output still replaces it completely, and nothing else is left.
TEST_F(AtomicPdfWriterTest, FileAppearingAtTheTargetDuringTheWriteIsReplaced)
{
    auto doc = source(2, QStringLiteral("W"));
    const QString target = path("out.pdf");
    writePdfAtomically(*doc, target, [&](QPDFWriter&) { makePdf(target, 1, QStringLiteral("OTHER")); });
    EXPECT_EQ(pageLabels(target), labelRange(QStringLiteral("W"), 1, 2));
    EXPECT_EQ(filesIn(), (QStringList{"W-src.pdf", "out.pdf"}));
}

// A write that fails part-way (here: the writer's setup throws, as qpdf does on
// unreadable source data) leaves the old file as it was and no temporary file.
TEST_F(AtomicPdfWriterTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    auto doc = source(2, QStringLiteral("F"));
    const QStringList before = filesIn();
    for (const bool newTarget : {false, true}) {
        const QString target = path(newTarget ? QStringLiteral("new.pdf") : QStringLiteral("out.pdf"));
        EXPECT_THROW(writePdfAtomically(*doc, target, [](QPDFWriter&) { throw std::runtime_error("broken stream"); }),
                     std::runtime_error);
        EXPECT_EQ(filesIn(), before);
    }
    EXPECT_EQ(pageLabels(path("out.pdf")), QStringList{QStringLiteral("OLD1")});
}

// A file that is replaced has no name of its own while it is written: from the
// writer's setup to the moment the complete document is about to be named, the
// folder holds only what was there before.
TEST_F(AtomicPdfWriterTest, ReplacementHasNoNameWhileItIsWritten)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    auto doc = source(40, QStringLiteral("R"));
    const QStringList before = filesIn();
    const QByteArray oldBytes = bytesOf(QStringLiteral("out.pdf"));
    QStringList duringSetup, whenComplete;
    writePdfAtomically(
        *doc, path("out.pdf"), [&](QPDFWriter&) { duringSetup = filesIn(); },
        [&] {
            whenComplete = filesIn();
            EXPECT_EQ(bytesOf(QStringLiteral("out.pdf")), oldBytes);
        });
    EXPECT_EQ(duringSetup, before);
    EXPECT_EQ(whenComplete, before);
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("R"), 1, 40));
    EXPECT_EQ(filesIn(), before);
}

// What the input check throws takes the place of the write: nothing is named.
TEST_F(AtomicPdfWriterTest, FailedInputCheckWritesNothing)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    auto doc = source(2, QStringLiteral("C"));
    const QStringList before = filesIn();
    for (const QString& target : {path("out.pdf"), path("new.pdf")})
        EXPECT_THROW(writePdfAtomically(*doc, target, {}, [] { throw EPdfError(QStringLiteral("changed")); }), EPdfError);
    EXPECT_EQ(filesIn(), before);
    EXPECT_EQ(pageLabels(path("out.pdf")), QStringList{QStringLiteral("OLD1")});
}

// A process killed while it replaces files, with the complete output not yet named
// (alone, or waiting in a batch), leaves the folder as it was.
TEST_F(AtomicPdfWriterTest, KilledWriterLeavesOnlyTheOriginalFiles)
{
    makePdf(path("a.pdf"), 1, QStringLiteral("OLDA"));
    makePdf(path("b.pdf"), 1, QStringLiteral("OLDB"));
    auto doc = source(200, QStringLiteral("K"));
    const QStringList before = filesIn();
    const QByteArray oldA = bytesOf(QStringLiteral("a.pdf")), oldB = bytesOf(QStringLiteral("b.pdf"));
    for (const bool inBatch : {false, true}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const auto stop = [&] {
                const char byte = 'k';
                (void)!::write(ready[1], &byte, 1);
                for (;;)
                    ::pause();
            };
            try {
                if (inBatch) {
                    ReplacementBatch batch;
                    writePdfAtomically(*doc, path("a.pdf"));  // waits in the batch
                    writePdfAtomically(*doc, path("b.pdf"), {}, stop);
                } else {
                    writePdfAtomically(*doc, path("a.pdf"), {}, stop);
                }
            } catch (...) {}
            ::_exit(1);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not reach the end of its write";
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(filesIn(), before) << "in a batch: " << inBatch;
        EXPECT_EQ(bytesOf(QStringLiteral("a.pdf")), oldA);
        EXPECT_EQ(bytesOf(QStringLiteral("b.pdf")), oldB);
    }
}

// In a batch, replacements wait unnamed and the files they replace stay as they were
// until the batch is committed; new files are there at once. Past kMaxWaiting the
// waiting ones are renamed (on another thread); a target written twice ends with
// the second.
TEST_F(AtomicPdfWriterTest, BatchRenamesReplacementsTogether)
{
    const int count = ReplacementBatch::kMaxWaiting + 3;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("out%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        makePdf(path(names.last()), 1, QStringLiteral("OLD"));
    }
    auto doc = source(2, QStringLiteral("B"));
    auto second = source(1, QStringLiteral("S"));
    const QStringList before = filesIn();
    {
        ReplacementBatch batch;
        for (int i = 0; i < ReplacementBatch::kMaxWaiting; ++i)
            writePdfAtomically(*doc, path(names[i]));
        EXPECT_EQ(batch.waiting(), ReplacementBatch::kMaxWaiting);
        EXPECT_EQ(filesIn(), before);
        EXPECT_EQ(pageLabels(path(names.first())), QStringList{QStringLiteral("OLD1")});
        writePdfAtomically(*doc, path("new.pdf"));
        EXPECT_EQ(pageLabels(path("new.pdf")), labelRange(QStringLiteral("B"), 1, 2)) << "a new file is named at once";
        writePdfAtomically(*doc, path(names[ReplacementBatch::kMaxWaiting]));
        EXPECT_EQ(batch.waiting(), 1);
        // The same target again: everything before it is renamed first.
        writePdfAtomically(*second, path(names[ReplacementBatch::kMaxWaiting]));
        EXPECT_EQ(pageLabels(path(names.first())), labelRange(QStringLiteral("B"), 1, 2));
        EXPECT_EQ(pageLabels(path(names[ReplacementBatch::kMaxWaiting])), labelRange(QStringLiteral("B"), 1, 2));
        for (int i = ReplacementBatch::kMaxWaiting + 1; i < count; ++i)
            writePdfAtomically(*doc, path(names[i]));
        batch.commit();
        EXPECT_EQ(batch.waiting(), 0);
    }
    QStringList after = before + QStringList{QStringLiteral("new.pdf")};
    after.sort();
    EXPECT_EQ(filesIn(), after);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(pageLabels(path(names[i])),
                  i == ReplacementBatch::kMaxWaiting ? QStringList{QStringLiteral("S1")} : labelRange(QStringLiteral("B"), 1, 2))
            << names[i].toStdString();
}

// A batch that ends without a commit (its job failed later) still renames what
// waits: those outputs were complete.
TEST_F(AtomicPdfWriterTest, BatchEndingOnAnErrorRenamesWhatWaits)
{
    makePdf(path("out.pdf"), 1, QStringLiteral("OLD"));
    auto doc = source(2, QStringLiteral("E"));
    try {
        ReplacementBatch batch;
        writePdfAtomically(*doc, path("out.pdf"));
        throw std::runtime_error("the next output failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("E"), 1, 2));
    EXPECT_EQ(filesIn(), (QStringList{"E-src.pdf", "out.pdf"}));
}

// Stream data copied from a source read through the block cache reaches the output
// byte for byte, whatever its size against the cache's blocks, qpdf's 10 KB reads
// and the sink's gathering buffer: small streams are gathered with the object
// texts, large ones go to the file on their own.
TEST_F(AtomicPdfWriterTest, CopiedStreamsOfEverySizeArriveByteForByte)
{
    const std::vector<size_t> sizes = {
        1,         100,           8 * 1024 - 1, 8 * 1024,       10240,      10241,          32 * 1024 - 1,
        32 * 1024, 32 * 1024 + 1, 100000,       256 * 1024 - 1, 256 * 1024, 256 * 1024 + 7, 1 << 20};
    std::mt19937 random(5);
    std::vector<std::string> data;
    {
        QPDF made;
        made.emptyPDF();
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] /Resources << /XObject << >> >> >>");
        auto xobjects = page.getKey("/Resources").getKey("/XObject");
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::string bytes(sizes[i], '\0');
            for (char& byte : bytes)
                byte = char(random());
            data.push_back(bytes);
            // Stored as a JPEG: passed through as it is, never decoded nor compressed again.
            auto image = QPDFObjectHandle::newStream(&made);
            image.replaceStreamData(bytes, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            xobjects.replaceKey("/Im" + std::to_string(i), image);
        }
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&made, "q Q\n"));
        QPDFPageDocumentHelper(made).addPage(QPDFPageObjectHelper(made.makeIndirectObject(page)), false);
        // The writer keeps the name's pointer until it writes.
        const QByteArray sourceName = QFile::encodeName(path("streams-src.pdf"));
        QPDFWriter writer(made, sourceName.constData());
        writer.write();
    }

    QPDF source;
    source.processInputSource(std::make_shared<BlockCachedFileSource>(QFile::encodeName(path("streams-src.pdf")).toStdString()));
    QPDF copy;
    copy.emptyPDF();
    QPDFPageDocumentHelper(copy).addPage(QPDFPageDocumentHelper(source).getAllPages().at(0), false);
    writePdfAtomically(copy, path("out.pdf"));

    auto written = readPdf(path("out.pdf"));
    auto xobjects =
        QPDFPageDocumentHelper(*written).getAllPages().at(0).getObjectHandle().getKey("/Resources").getKey("/XObject");
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("stream of " + std::to_string(sizes[i]) + " bytes");
        auto raw = xobjects.getKey("/Im" + std::to_string(i)).getRawStreamData();
        ASSERT_EQ(raw->getSize(), data[i].size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), data[i]);
    }
}

}  // namespace
