// Outputs built on several threads: named in order, each told to the host as it
// is named, with the progress of the steps before it; a failure names what comes
// before it and nothing after it, however far the other threads have got.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "jobs/JobProgress.h"
#include "jobs/OutputsSideBySide.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// What the engines of one run share: which output each thread built, and a way
// to hold one output back until others are built.
struct Workshop {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::thread::id> builtBy;  // output (its first page) -> thread
    int heldPage = -1;                       // appendPage of this page waits ...
    int releaseAfter = 0;                    // ... until this many others are built
    int failingPage = -1;                    // appendPage of this page throws
    bool openFails = false;                  // engines made for other threads cannot open

    void waitForOthers()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return int(builtBy.size()) >= releaseAfter; });
    }
    void built(int firstPage)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            builtBy[firstPage] = std::this_thread::get_id();
        }
        changed.notify_all();
    }
};

// Writes each output as a PDF of as many blank pages as were appended.
class WorkshopEngine final : public JobEngine {
public:
    WorkshopEngine(Workshop& shop, bool madeForAnotherThread)
        : shop_(shop)
        , other_(madeForAnotherThread)
    {}

    void openSource(int, const SourceFile&, SourceUse) override
    {
        if (other_ && shop_.openFails)
            throw EPdfError(QStringLiteral("cannot open"));
    }
    qint32 sourcePageCount(int) override { return 0; }
    void closeSource(int) override {}
    void beginOutput(bool) override { pages_.clear(); }
    void appendPage(int, qint32 page) override
    {
        if (page == shop_.heldPage)
            shop_.waitForOthers();
        if (page == shop_.failingPage)
            throw EPdfError(QStringLiteral("Page %1 cannot be copied").arg(page));
        pages_.push_back(page);
    }
    qint32 outputPageCount() override { return qint32(pages_.size()); }
    void addSourceOutline(int, const QString&) override {}
    void saveOutput(const QString& path, const OutputFinishing&) override
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        for (size_t i = 0; i < pages_.size(); ++i) {
            QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
            pages.addPage(page, false);
        }
        writePdfAtomically(pdf, path);
        shop_.built(pages_.empty() ? 0 : pages_.front());
    }
    void discardOutput() override {}
    int progressPageOffset() const override { return 0; }

private:
    Workshop& shop_;
    bool other_;
    std::vector<qint32> pages_;
};

class OutputsSideBySide : public ::testing::Test {
protected:
    void SetUp() override
    {
        setOutputThreads(3);
        source = sourceAt(makePdf(folders.sources + "doc.pdf", 1));
    }
    void TearDown() override { setOutputThreads(0); }

    // Output i takes pages 2i+1 and 2i+2 and sets the progress 10 * i before it.
    std::vector<SideBySideOutput> outputs(int count) const
    {
        std::vector<SideBySideOutput> list;
        for (int i = 0; i < count; ++i)
            list.push_back({folders.outputs + QStringLiteral("out_%1.pdf").arg(i + 1), {2 * i + 1, 2 * i + 2}, {10 * i}});
        return list;
    }

    void run(const std::vector<SideBySideOutput>& list)
    {
        const WorkerEngineMaker make = [this] { return std::make_shared<WorkshopEngine>(shop, true); };
        ProgressDisplay progress(host);
        writeOutputsSideBySide(jobEngine, make, source, list, {100}, host, progress, finishing);
    }

    QStringList savedEvents() const
    {
        QStringList saved;
        for (const QString& event : host.events)
            if (event.startsWith("saved "))
                saved << event;
        return saved;
    }

    JobFolders folders;
    Workshop shop;
    WorkshopEngine jobEngine{shop, false};
    SourceFile source;
    OutputFinishing finishing{testProtection()};
    struct SavingHost : RecordingJobHost {
        void outputSaved(const QString& path, qint32 pages) override
        {
            events << QStringLiteral("saved %1 %2").arg(QFileInfo(path).fileName()).arg(pages);
        }
    } host;
};

TEST_F(OutputsSideBySide, OutputsBuiltAheadAreNamedInOrderWithTheirProgress)
{
    // The first output waits until three others are built: they can only be built
    // on other threads, and must wait, unnamed, for it.
    shop.heldPage = 1;
    shop.releaseAfter = 3;
    run(outputs(8));

    QStringList expected;
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("progress %1").arg(10 * i) << QStringLiteral("saved out_%1.pdf 2").arg(i + 1);
    expected << "progress 100";
    EXPECT_EQ(host.events, expected);
    std::set<std::thread::id> threads;
    for (const auto& [page, thread] : shop.builtBy)
        threads.insert(thread);
    EXPECT_GE(threads.size(), 2u);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(qpdfPageCount(folders.outputs + QStringLiteral("out_%1.pdf").arg(i)), 2) << i;
}

TEST_F(OutputsSideBySide, AFailureNamesTheOutputsBeforeItAndNoneAfter)
{
    // Output 3 (pages 5, 6) fails only once outputs after it are built.
    shop.heldPage = 5;
    shop.releaseAfter = 4;
    shop.failingPage = 5;
    try {
        run(outputs(8));
        FAIL() << "the failure was not thrown";
    } catch (const EPdfError& error) {
        EXPECT_EQ(error.message(), "Page 5 cannot be copied");
    }
    EXPECT_EQ(savedEvents(), (QStringList{"saved out_1.pdf 2", "saved out_2.pdf 2"}));
    EXPECT_EQ(fileNames(folders.outputs), (QStringList{"out_1.pdf", "out_2.pdf"}));
    EXPECT_GE(shop.builtBy.size(), 4u);  // built ahead, and gone without a name
}

TEST_F(OutputsSideBySide, AThreadThatCannotOpenTheSourceLeavesItsShareToTheOthers)
{
    shop.openFails = true;
    run(outputs(6));
    EXPECT_EQ(savedEvents().size(), 6);
    EXPECT_EQ(fileNames(folders.outputs).size(), 6);
    for (const auto& [page, thread] : shop.builtBy)
        EXPECT_EQ(thread, std::this_thread::get_id()) << page;
}

TEST_F(OutputsSideBySide, AnOutputThatCannotBeWrittenEndsTheRunThere)
{
    // A folder where the third output should go: its write fails, and the run
    // names nothing after it.
    ASSERT_TRUE(QDir().mkpath(folders.outputs + "out_3.pdf"));
    try {
        run(outputs(6));
        FAIL() << "the failure was not thrown";
    } catch (const EFileError& error) {
        EXPECT_TRUE(error.message().contains("out_3.pdf")) << error.message().toStdString();
    }
    EXPECT_EQ(savedEvents(), (QStringList{"saved out_1.pdf 2", "saved out_2.pdf 2"}));
    EXPECT_EQ(fileNames(folders.outputs), (QStringList{"out_1.pdf", "out_2.pdf"}));  // files only
    EXPECT_TRUE(QFileInfo(folders.outputs + "out_3.pdf").isDir());
}

TEST_F(OutputsSideBySide, ReplacedFilesAreReplacedInOrder)
{
    for (int i = 1; i <= 5; ++i)
        makePdf(folders.outputs + QStringLiteral("out_%1.pdf").arg(i), 5, "OLD");
    run(outputs(5));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(qpdfPageCount(folders.outputs + QStringLiteral("out_%1.pdf").arg(i)), 2) << i;
    EXPECT_EQ(fileNames(folders.outputs).size(), 5);
}

}  // namespace
