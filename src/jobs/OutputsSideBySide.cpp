#include "jobs/OutputsSideBySide.h"

#include "engines/io/AtomicPdfWriter.h"
#include "engines/io/SourceFileInput.h"
#include "jobs/JobHost.h"
#include "jobs/JobProgress.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Measured on the split of 2000 pages into single pages (15 processors, busy):
// 1.32 s on one thread, 0.95 s on two, 0.98 s on three, 1.06 s on four: beyond two
// each thread's share costs more than it saves.
constexpr int kMaxDefaultThreads = 2;
// Each source reading costs about as much as building a few small outputs.
constexpr int kFewestOutputs = 4;

std::atomic<int> g_threadsOverride{0};

void replayProgress(const QVector<int>& values, ProgressDisplay& progress)
{
    for (const int value : values) {
        if (value == SideBySideOutput::kProgressShown)
            progress.show();
        else if (value == SideBySideOutput::kProgressHidden)
            progress.hide();
        else
            progress.set(value);
    }
}

struct BuiltOutput {
    bool done = false;
    qint32 pages = 0;
    std::unique_ptr<UnnamedOutput> output;  // null when the save failed before writing
    std::exception_ptr error;
};

// The state the threads share; every member below `mutex` is guarded by it.
class SideBySideRun {
public:
    SideBySideRun(const std::vector<SideBySideOutput>& outputs, const OutputFinishing& finishing, int threads)
        : outputs_(outputs)
        , finishing_(finishing)
        , results_(outputs.size())
        // Outputs built ahead of the one to be named next: each holds an open file.
        , ahead_(std::max(2, threads * 4))
    {}

    int count() const { return static_cast<int>(outputs_.size()); }

    // The next output to build, or -1 when there is none to take now.
    int take()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return takeLocked();
    }

    // Builds outputs on `engine` until none is left or the run stops.
    void buildUntilDone(JobEngine& engine)
    {
        for (;;) {
            int index;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ >= count() || next_ - named_ < ahead_; });
                index = takeLocked();
            }
            if (index < 0)
                return;
            build(engine, index);
        }
    }

    void build(JobEngine& engine, int index)
    {
        const SideBySideOutput& planned = outputs_[static_cast<size_t>(index)];
        BuiltOutput built;
        try {
            DeferredNaming naming;
            engine.beginOutput(true);
            for (const qint32 page : planned.pages)
                engine.appendPage(0, page);
            built.pages = engine.outputPageCount();
            // A save that fails after writing (the finishing of an output without a
            // password) still leaves its output to be named, as it would be.
            try {
                engine.saveOutput(planned.path, finishing_);
            } catch (...) {
                built.error = std::current_exception();
            }
            built.output = naming.take();
        } catch (...) {
            built.error = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (built.error)
                stop_ = true;  // every output before it is taken already
            built.done = true;
            results_[static_cast<size_t>(index)] = std::move(built);
        }
        changed_.notify_all();
    }

    // Names, in order, the outputs that are built; throws the first error met.
    // True once every output is named.
    bool nameBuilt(JobHost& host, ProgressDisplay& progress)
    {
        for (;;) {
            BuiltOutput built;
            int index;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (named_ >= count())
                    return true;
                if (!results_[static_cast<size_t>(named_)].done)
                    return false;
                index = named_;
                built = std::move(results_[static_cast<size_t>(index)]);
            }
            const SideBySideOutput& planned = outputs_[static_cast<size_t>(index)];
            replayProgress(planned.progressBefore, progress);
            if (built.output)
                built.output->name();
            if (built.error)
                std::rethrow_exception(built.error);
            host.outputSaved(planned.path, built.pages);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++named_;
            }
            changed_.notify_all();
        }
    }

    // Waits until the output to be named next is built.
    void awaitNext()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return named_ >= count() || results_[static_cast<size_t>(named_)].done; });
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

private:
    int takeLocked()
    {
        if (stop_ || next_ >= count() || next_ - named_ >= ahead_)
            return -1;
        return next_++;
    }

    const std::vector<SideBySideOutput>& outputs_;
    const OutputFinishing& finishing_;
    std::vector<BuiltOutput> results_;
    const int ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;   // outputs taken
    int named_ = 0;  // outputs named
    bool stop_ = false;
};

// Stops the run and waits for its threads, however the naming ends.
class ThreadsJoined {
public:
    ThreadsJoined(SideBySideRun& run, std::vector<std::thread>& threads)
        : run_(run)
        , threads_(threads)
    {}
    ~ThreadsJoined()
    {
        run_.stop();
        for (std::thread& thread : threads_)
            thread.join();
    }
    ThreadsJoined(const ThreadsJoined&) = delete;
    ThreadsJoined& operator=(const ThreadsJoined&) = delete;

private:
    SideBySideRun& run_;
    std::vector<std::thread>& threads_;
};

}  // namespace

void setOutputThreads(int threads)
{
    g_threadsOverride.store(std::max(threads, 0));
}

int outputThreads()
{
    if (const int threads = g_threadsOverride.load(); threads > 0)
        return threads;
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(processors), 1, kMaxDefaultThreads);
}

bool outputsSideBySidePay(int outputs)
{
    return outputThreads() > 1 && outputs >= kFewestOutputs;
}

void writeOutputsSideBySide(JobEngine& jobEngine, const WorkerEngineMaker& makeEngine, const SourceFile& source,
                            const std::vector<SideBySideOutput>& outputs, const QVector<int>& progressAfter, JobHost& host,
                            ProgressDisplay& progress, const OutputFinishing& finishing)
{
    const int threadCount = std::min(outputThreads(), static_cast<int>(outputs.size()));
    SideBySideRun run(outputs, finishing, threadCount);
    const QString path = source.fullPath();
    // The file as the job's own reading found it: a thread whose reading is of
    // another file (the source replaced meanwhile) takes no output.
    const std::optional<FileIdentity> identity = FileIdentity::of(path);

    std::vector<std::thread> threads;
    const ThreadsJoined joined(run, threads);
    for (int extra = 1; extra < threadCount && identity; ++extra) {
        try {
            threads.emplace_back([&run, &makeEngine, &source, path, identity] {
                std::shared_ptr<JobEngine> engine;
                try {
                    engine = makeEngine();
                    engine->openSource(0, source, SourceUse::Parts);
                    if (FileIdentity::of(path) != identity)
                        return;
                } catch (...) {
                    return;  // the job's own thread and the others build its share
                }
                run.buildUntilDone(*engine);
                try {
                    engine->closeSource(0);
                } catch (...) {}
            });
        } catch (const std::system_error&) {
            break;  // fewer threads to be had: fewer are used
        }
    }

    // This thread builds on the job's engine and names what is built, in order.
    while (!run.nameBuilt(host, progress)) {
        const int index = run.take();
        if (index >= 0)
            run.build(jobEngine, index);
        else
            run.awaitNext();
    }
    replayProgress(progressAfter, progress);
}
