#include "engines/io/AtomicPdfWriter.h"

#include "base/EngineError.h"
#include "engines/io/FileReplacement.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <system_error>
#include <vector>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sys/stat.h>
#endif
#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

thread_local ReplacementBatch* t_batch = nullptr;

}  // namespace

// Closes files on a thread of its own. A file renamed over is freed by the file
// system when its last handle goes, which for many small files costs about as much
// as writing them: holding it open through the rename and letting go of it here
// takes that off the way of the renames and of the job's next outputs.
class BackgroundCloser {
public:
    ~BackgroundCloser()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
        for (int fd : queue_)
            ::close(fd);
    }

    void close(int fd)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.size() < kMaxQueued && startThread()) {
                queue_.push_back(fd);
                fd = -1;
            }
        }
        if (fd >= 0)
            ::close(fd);  // no thread to be had, or far behind: here
        else
            wake_.notify_one();
    }

private:
    static constexpr size_t kMaxQueued = 1024;

    bool startThread()
    {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            const int fd = queue_.front();
            queue_.pop_front();
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<int> queue_;
    bool ending_ = false;
    std::thread thread_;
};

// Why one flush for a batch keeps the promise that a crash never leaves a
// half-written output under the final name, nor loses the file it replaces: every
// waiting output is complete in its unnamed file before the batch begins; syncfs
// puts the data of every file of that file system on the disk (and flushes the
// disk's cache) before it returns; only then is any of them renamed. A crash before
// a rename leaves the old file; after it, the new file's data is already on the
// disk. Unnamed files that never got a name are freed by the file system after a
// crash, so nothing is left beside the targets. A full batch is flushed and renamed
// on another thread while the job writes the next: each batch's renames still
// follow its own flush. (syncfs also writes what other programs left unwritten on
// that file system; one call for up to kMaxWaiting files still costs far less
// than a flush per file.)
struct ReplacementBatch::Impl {
    struct Waiting {
        int fd;
        QString target;
        QString shownPath;
    };
    std::vector<Waiting> waiting;
    BackgroundCloser replaced;  // the files renamed over; goes after the renames
    // The outputs being renamed on another thread, while the job writes the next ones.
    std::future<QString> inFlight;
    std::vector<QString> inFlightTargets;

    ~Impl()
    {
        awaitInFlight();
        for (const Waiting& output : waiting)
            ::close(output.fd);
    }

    bool holds(const QString& target) const
    {
        return std::any_of(waiting.begin(), waiting.end(), [&](const Waiting& output) { return output.target == target; })
               || std::find(inFlightTargets.begin(), inFlightTargets.end(), target) != inFlightTargets.end();
    }

    // The failure of the outputs renamed on another thread, once they are done; or empty.
    QString awaitInFlight()
    {
        if (!inFlight.valid())
            return {};
        inFlightTargets.clear();
        return inFlight.get();
    }

    // Flushes and renames what waits on another thread, once those before are done:
    // the flush then overlaps with the writing of the next outputs. The failure of
    // those before, or empty.
    QString startCommit()
    {
        const QString before = awaitInFlight();
        std::vector<QString> targets;
        for (const Waiting& output : waiting)
            targets.push_back(output.target);
        try {
            inFlight =
                std::async(std::launch::async, [this, outputs = waiting]() mutable { return commitOutputs(outputs, replaced); });
        } catch (const std::system_error&) {
            const QString failure = commitOutputs(waiting, replaced);  // no thread to be had: here
            waiting.clear();
            return before.isEmpty() ? failure : before;
        }
        waiting.clear();
        inFlightTargets = std::move(targets);
        return before;
    }

    // Flushes and renames every output, here; the first failure's message, or empty.
    QString commitAll()
    {
        const QString before = awaitInFlight();
        std::vector<Waiting> outputs;
        outputs.swap(waiting);
        const QString failure = commitOutputs(outputs, replaced);
        return before.isEmpty() ? failure : before;
    }

    // Flushes the outputs and renames each over its target; closes them all. The
    // first failure's message, or empty.
    static QString commitOutputs(std::vector<Waiting>& outputs, BackgroundCloser& replaced)
    {
        QString failure;
        bool flushed = true;
        int flushError = 0;
#if defined(Q_OS_LINUX)
        // One flush per file system the outputs are on.
        std::vector<dev_t> devices;
        for (const Waiting& output : outputs) {
            struct stat status {};
            if (::fstat(output.fd, &status) != 0) {
                flushed = false;
                flushError = errno;
                break;
            }
            if (std::find(devices.begin(), devices.end(), status.st_dev) != devices.end())
                continue;
            devices.push_back(status.st_dev);
            if (::syncfs(output.fd) != 0) {
                flushed = false;
                flushError = errno;
                break;
            }
        }
#endif
        for (const Waiting& output : outputs) {
            QString reason;
            bool named = false;
#if defined(Q_OS_LINUX)
            if (!flushed) {
                reason = systemReason(flushError);  // not known to be on the disk: the old file stays
            } else {
                // The file renamed over is freed when its last handle goes. Inside the
                // rename that happens under the folder's lock, which the job's next
                // outputs wait for; with a handle held through the rename it happens
                // at the close, on the closer's thread.
                const int old = ::open(QFile::encodeName(output.target).constData(), O_RDONLY | O_CLOEXEC);
                named = renameUnnamedOver(output.fd, output.target, reason);
                if (old >= 0)
                    replaced.close(old);
            }
#endif
            ::close(output.fd);
            if (!named && failure.isEmpty())
                failure = QStringLiteral("Cannot write file \"%1\". %2").arg(output.shownPath, reason);
        }
        outputs.clear();
        return failure;
    }
};

ReplacementBatch::ReplacementBatch()
    : d(std::make_unique<Impl>())
    , previous_(t_batch)
{
    t_batch = this;
}

ReplacementBatch::~ReplacementBatch()
{
    t_batch = previous_;
    d->commitAll();
}

void ReplacementBatch::commit()
{
    const QString failure = d->commitAll();
    if (!failure.isEmpty())
        throw EFileError(failure);
}

int ReplacementBatch::waiting() const
{
    return static_cast<int>(d->waiting.size());
}

ReplacementBatch* ReplacementBatch::current()
{
    return t_batch;
}

void ReplacementBatch::take(int fd, const QString& target, const QString& shownPath)
{
    // Those waiting go first; should one fail, the job ends here.
    QString failure;
    if (d->holds(target))
        failure = d->commitAll();
    else if (waiting() >= kMaxWaiting)
        failure = d->startCommit();
    if (!failure.isEmpty()) {
        ::close(fd);
        throw EFileError(failure);
    }
    d->waiting.push_back({fd, target, shownPath});
}
