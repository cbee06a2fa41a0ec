#include "engines/io/AtomicPdfWriter.h"

#include "engines/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <stdexcept>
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

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

bool mentions(const QPDFExc& warning, const char* text)
{
    return warning.getMessageDetail().find(text) != std::string::npos;
}

// The first of warnings[from...] that tells of data lost in the output. qpdf
// decodes streams stored with other filters than Flate alone to compress them
// anew; when their data cannot be decoded it says so, then that it writes the
// stream again without filtering: the raw bytes with their filters, as stored.
const QPDFExc* firstDataLoss(const std::vector<QPDFExc>& warnings, size_t from)
{
    for (size_t i = from; i < warnings.size(); ++i) {
        const bool retriedRaw = i + 1 < warnings.size() && mentions(warnings[i], "error decoding stream data") &&
                                mentions(warnings[i + 1], "stream will be re-processed without filtering");
        if (!retriedRaw)
            return &warnings[i];
        ++i;
    }
    return nullptr;
}

// The file a write to `path` lands in: symbolic links are followed, as a program
// saving over a link is expected to replace the file it points to, not the link.
QString resolvedTarget(const QString& path)
{
    QString target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();  // absolute, also for a dangling link
    }
    return target;
}

// Puts the written data on the disk before the rename makes it the target: only
// needed when the rename replaces a file, whose old data a crash must not lose.
bool flushToDisk(QFile& file)
{
#if defined(Q_OS_LINUX)
    return ::fdatasync(file.handle()) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}

// A new, empty file beside `target`, hidden, with a name no other file has.
bool createTemporaryBeside(const QString& target, QFile& file)
{
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 64; ++attempt) {
        file.setFileName(stem + QString::number(QRandomGenerator::global()->generate64(), 36)
                         + QStringLiteral(".tmp"));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (file.exists())
            continue;  // taken by a name drawn before: draw again
        return false;
    }
    return false;
}

// The end of the writer's pipeline: the many small pieces the writer hands over
// are gathered into large writes to the file. The gathering buffer never grows
// past kChunk: a large piece goes out on its own.
class FileSink final : public Pipeline {
public:
    explicit FileSink(QFile& file) : Pipeline("save file", nullptr), file_(file) { pending_.reserve(kChunk); }

    void write(unsigned char const* data, size_t length) override
    {
        if (failed_)
            return;
        if (pending_.size() + length > kChunk)
            flush();
        if (length >= kChunk)
            writeAll(reinterpret_cast<const char*>(data), length);
        else
            pending_.append(reinterpret_cast<const char*>(data), length);
    }
    // qpdf finishes its pipelines after each stream; the data goes to the file
    // only when the whole output is written (complete()), in few large writes.
    void finish() override {}
    void complete() { flush(); }
    bool failed() const { return failed_; }

private:
    static constexpr size_t kChunk = 256 << 10;

    void flush()
    {
        writeAll(pending_.data(), pending_.size());
        pending_.clear();
    }
    void writeAll(const char* data, size_t size)
    {
        // A short write (the disk filled up, the file reached the size limit) is
        // followed by another for the rest: that one fails with the system's reason.
        qint64 left = static_cast<qint64>(size);
        while (!failed_ && left > 0) {
            const qint64 written = file_.write(data, left);
            if (written <= 0) {
                failed_ = true;
            } else {
                data += written;
                left -= written;
            }
        }
    }

    QFile& file_;
    std::string pending_;
    bool failed_ = false;
};

QString systemReason(int error) { return QString::fromLocal8Bit(std::generic_category().message(error).c_str()); }

thread_local ReplacementBatch* t_batch = nullptr;

#if defined(Q_OS_LINUX)
// Gives the unnamed file behind fd the name `name`; 0 or the error. EEXIST when a
// file has it.
int linkUnnamed(int fd, const QByteArray& name)
{
    if (::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    const int error = errno;
    if (error == EEXIST)
        return error;
    // Older kernels allow an empty path only with a capability; /proc gives the
    // same link to everyone.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno == EEXIST ? EEXIST : error;
}

// Where an unnamed file cannot be linked in (old kernels without the capability,
// no /proc): its content goes to a named temporary file, flushed and renamed
// over the target.
bool copyThroughNamedFile(int fd, const QString& target, QString& reason)
{
    QFile named;
    if (!createTemporaryBeside(target, named)) {
        reason = named.errorString();
        return false;
    }
    std::vector<char> buffer(256 << 10);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && named.write(buffer.data(), got) != got)) {
            reason = got < 0 ? systemReason(errno) : named.errorString();
            named.close();
            named.remove();
            return false;
        }
        if (got == 0)
            break;
        offset += got;
    }
    if (!flushToDisk(named) || (named.close(), named.error() != QFileDevice::NoError) ||
        ::rename(QFile::encodeName(named.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        reason = named.error() != QFileDevice::NoError ? named.errorString() : systemReason(errno);
        named.close();
        named.remove();
        return false;
    }
    return true;
}

// Puts the complete unnamed file (its data already on the disk) over the file at
// target. Linking cannot replace a file, so it gets a hidden name of its own for
// the instant before the rename: the only moment at which a kill leaves something
// behind.
bool renameUnnamedOver(int fd, const QString& target, QString& reason)
{
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray temporary = QFile::encodeName(
            stem + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp"));
        const int error = linkUnnamed(fd, temporary);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return copyThroughNamedFile(fd, target, reason);
        if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
            reason = systemReason(errno);
            ::unlink(temporary.constData());
            return false;
        }
        return true;
    }
    reason = systemReason(EEXIST);
    return false;
}
#endif

// Where the output is written until it is complete. On Linux a file without a name
// in the destination folder: a new file is linked in under the target's name once
// complete, a replacement is flushed and renamed over the target (see
// renameUnnamedOver), or handed to the thread's ReplacementBatch. Where unnamed
// files are not supported, a hidden file beside the target, flushed to disk when it
// replaces a file and renamed over the target.
class PendingOutput {
public:
    explicit PendingOutput(const QString& target) : target_(target) {}
    ~PendingOutput()
    {
        file_.close();
        if (fd_ >= 0)
            ::close(fd_);  // never named: it vanishes
        else if (!done_)
            file_.remove();
    }

    QFile& file() { return file_; }

    bool open()
    {
#if defined(Q_OS_LINUX)
        const QByteArray folder = QFile::encodeName(QFileInfo(target_).absolutePath());
        // Read and write: should it turn out that it cannot be linked in, its
        // content is copied to a named file instead.
        const int fd = ::open(folder.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
                fd_ = fd;
                return true;
            }
            ::close(fd);
        }
        // Not supported by this file system: a named temporary file, which also
        // reports a missing or read-only folder.
#endif
        return createTemporaryBeside(target_, file_);
    }

    // Makes the complete file the target (or hands it to the batch, which does);
    // false with the system's reason.
    bool commit(bool replacing, QFileDevice::Permissions permissions, const QString& shownPath, QString& reason);

private:
    QString target_;
    QFile file_;
    int fd_ = -1;  // the unnamed file, while it is ours
    bool done_ = false;
};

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
            inFlight = std::async(std::launch::async, [this, outputs = waiting]() mutable { return commitOutputs(outputs, replaced); });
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

ReplacementBatch::ReplacementBatch() : d(std::make_unique<Impl>()), previous_(t_batch) { t_batch = this; }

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

int ReplacementBatch::waiting() const { return static_cast<int>(d->waiting.size()); }

namespace {

bool PendingOutput::commit(bool replacing, QFileDevice::Permissions permissions, const QString& shownPath,
                           QString& reason)
{
#if defined(Q_OS_LINUX)
    if (fd_ >= 0) {
        file_.close();
        if (!replacing) {
            const int error = linkUnnamed(fd_, QFile::encodeName(target_));
            if (error == 0) {
                done_ = true;
                return true;
            }
            if (error != EEXIST) {
                // No link to an unnamed file allowed here.
                done_ = copyThroughNamedFile(fd_, target_, reason);
                return done_;
            }
            // A file appeared at the target meanwhile: it is replaced, the same way.
        } else {
            // The replaced file keeps its permissions.
            struct stat status {};
            if (::stat(QFile::encodeName(target_).constData(), &status) == 0)
                ::fchmod(fd_, status.st_mode & 0777);
        }
        if (t_batch) {
            auto& batch = *t_batch;
            // Those waiting go first; should one fail, the job ends here.
            QString failure;
            if (batch.impl().holds(target_))
                failure = batch.impl().commitAll();
            else if (batch.waiting() >= ReplacementBatch::kMaxWaiting)
                failure = batch.impl().startCommit();
            if (!failure.isEmpty())
                throw EFileError(failure);
            batch.impl().waiting.push_back({fd_, target_, shownPath});
            fd_ = -1;
            done_ = true;
            return true;
        }
        if (::fdatasync(fd_) != 0) {
            reason = systemReason(errno);
            return false;
        }
        done_ = renameUnnamedOver(fd_, target_, reason);
        return done_;
    }
#endif
    (void)shownPath;
    if (replacing) {
        // The replaced file keeps its permissions.
        file_.setPermissions(permissions);
        if (!flushToDisk(file_)) {
            reason = systemReason(errno);
            return false;
        }
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
        reason = file_.errorString();
        return false;
    }
    std::error_code error;
    std::filesystem::rename(file_.filesystemFileName(), QFileInfo(target_).filesystemFilePath(), error);
    if (error) {
        reason = QString::fromLocal8Bit(error.message().c_str());
        return false;
    }
    done_ = true;
    return true;
}

}  // namespace

void writePdfAtomically(QPDF& doc, const QString& path, const std::function<void(QPDFWriter&)>& configure,
                        const std::function<void()>& checkInputs)
{
    const QString target = resolvedTarget(path);
    const QFileInfo existing(target);
    const bool replacing = existing.exists();
    if (existing.isDir())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". Is a directory").arg(nativePath(path)));
    if (replacing && !existing.isWritable())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". The existing file is not writable").arg(nativePath(path)));

    // Every way out but a complete commit removes what was written.
    PendingOutput output(target);
    QFile& file = output.file();
    if (!output.open())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(nativePath(path), file.errorString()));

    FileSink sink(file);
    {
        QPDFWriter writer(doc);
        writer.setOutputPipeline(&sink);
        // Compressed streams and images pass through unchanged, without a decode and a
        // new compression; qpdf only compresses data stored uncompressed or as text
        // (hex, ASCII85). `configure` may change it.
        writer.setDecodeLevel(qpdf_dl_none);
        if (configure)
            configure(writer);
        const size_t warningsBefore = doc.numWarnings();
        writer.write();
        sink.complete();
        // qpdf reads copied stream data from the sources while it writes and turns a
        // failed read (a source cut short or changed since it was opened) into a
        // warning, writing the stream empty: such an output has lost content. A
        // stream whose data cannot be decoded for recompression is written again as
        // it is stored, which loses nothing.
        if (doc.numWarnings() > warningsBefore) {
            const std::vector<QPDFExc> warnings = doc.getWarnings();
            if (const QPDFExc* lost = firstDataLoss(warnings, std::min(warningsBefore, warnings.size())))
                throw std::runtime_error(std::string("the data of a source could not be read: ") + lost->what());
        }
    }

    auto fail = [&](const QString& reason) {
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(nativePath(path), reason));
    };
    if (sink.failed())
        fail(file.errorString());
    if (checkInputs)
        checkInputs();
    QString reason;
    if (!output.commit(replacing, existing.permissions(), nativePath(path), reason))
        fail(reason);
}
