#include "engines/io/AtomicPdfWriter.h"

#include "base/EngineError.h"
#include "engines/io/DirectPdfWriter.h"
#include "engines/io/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <filesystem>
#include <memory>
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

thread_local DeferredNaming* t_deferredNaming = nullptr;

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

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
        const bool retriedRaw = i + 1 < warnings.size() && mentions(warnings[i], "error decoding stream data")
                                && mentions(warnings[i + 1], "stream will be re-processed without filtering");
        if (!retriedRaw)
            return &warnings[i];
        ++i;
    }
    return nullptr;
}

// The end of the writer's pipeline: the many small pieces the writer hands over
// (object texts, dictionaries) are gathered into large writes to the file. A
// stream's data comes as one piece, from the writer's own buffer: from kDirect on
// it goes to the file from there, after what was gathered, not copied once more.
// The gathering buffer never grows past kChunk.
class FileSink final : public Pipeline {
public:
    explicit FileSink(QFile& file)
        : Pipeline("save file", nullptr)
        , file_(file)
    {
        pending_.reserve(kChunk);
    }

    void write(unsigned char const* data, size_t length) override
    {
        if (failed_)
            return;
        if (length >= kDirect) {
            flush();
            writeAll(reinterpret_cast<const char*>(data), length);
            return;
        }
        if (pending_.size() + length > kChunk)
            flush();
        pending_.append(reinterpret_cast<const char*>(data), length);
    }
    // qpdf finishes its pipelines after each stream; the data goes to the file
    // only when the whole output is written (complete()), in few large writes.
    void finish() override {}
    void complete() { flush(); }
    bool failed() const { return failed_; }

private:
    // 64 KB: a system call per 64 KB of small pieces costs nothing measurable (a
    // merge of 100 files of 20 pages, 8 MB written: 0.50 s either way), and 256 KB
    // were held through the whole write.
    static constexpr size_t kChunk = 64 << 10;
    // Copying a piece this large costs more than the system call it would save.
    static constexpr size_t kDirect = 32 << 10;

    void flush()
    {
        if (pending_.empty())
            return;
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

// Where the output is written until it is complete. On Linux a file without a name
// in the destination folder: a new file is linked in under the target's name once
// complete, a replacement is flushed and renamed over the target (see
// renameUnnamedOver), or handed to the thread's ReplacementBatch. Where unnamed
// files are not supported, a hidden file beside the target, flushed to disk when it
// replaces a file and renamed over the target.
class PendingOutput {
public:
    explicit PendingOutput(const QString& target)
        : target_(target)
    {}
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

bool PendingOutput::commit(bool replacing, QFileDevice::Permissions permissions, const QString& shownPath, QString& reason)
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
        if (ReplacementBatch* batch = ReplacementBatch::current()) {
            const int fd = fd_;
            fd_ = -1;  // the batch's from here on, also when it throws
            batch->take(fd, target_, shownPath);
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

struct UnnamedOutput::Impl {
    std::unique_ptr<PendingOutput> output;
    bool replacing;
    QFileDevice::Permissions permissions;
    QString path;
};

UnnamedOutput::UnnamedOutput(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{}

UnnamedOutput::~UnnamedOutput() = default;

void UnnamedOutput::name()
{
    QString reason;
    if (!d->output->commit(d->replacing, d->permissions, nativePath(d->path), reason))
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(nativePath(d->path), reason));
}

DeferredNaming::DeferredNaming()
    : previous_(t_deferredNaming)
{
    t_deferredNaming = this;
}

DeferredNaming::~DeferredNaming()
{
    t_deferredNaming = previous_;
}

DeferredNaming* DeferredNaming::current()
{
    return t_deferredNaming;
}

void writePdfAtomically(QPDF& doc, const QString& path, const std::function<void(QPDFWriter&)>& configure,
                        const std::function<void()>& checkInputs, const DirectWriteRequest* direct)
{
    const QString target = resolvedTarget(path);
    const QFileInfo existing(target);
    const bool replacing = existing.exists();
    if (existing.isDir())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". Is a directory").arg(nativePath(path)));
    if (replacing && !existing.isWritable())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". The existing file is not writable").arg(nativePath(path)));

    // Every way out but a complete commit removes what was written.
    auto output = std::make_unique<PendingOutput>(target);
    QFile& file = output->file();
    if (!output->open())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(nativePath(path), file.errorString()));

    auto fail = [&](const QString& reason) {
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(nativePath(path), reason));
    };
    FileSink sink(file);
    const size_t warningsBefore = doc.numWarnings();
    bool writtenDirectly = false;
    if (direct) {
        try {
            writtenDirectly = writeDocumentDirectly(doc, *direct, file.handle());
        } catch (const std::system_error& e) {
            fail(systemReason(e.code().value()));
        }
    }
    if (!writtenDirectly) {
        QPDFWriter writer(doc);
        writer.setOutputPipeline(&sink);
        // Compressed streams and images pass through unchanged, without a decode and a
        // new compression; qpdf only compresses data stored uncompressed or as text
        // (hex, ASCII85). `configure` may change it.
        writer.setDecodeLevel(qpdf_dl_none);
        if (configure)
            configure(writer);
        writer.write();
        sink.complete();
    }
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

    if (sink.failed())
        fail(file.errorString());
    if (checkInputs)
        checkInputs();
    if (DeferredNaming* deferred = DeferredNaming::current()) {
        // Named, and let go of, on another thread, which may outlive this one.
        output->file().moveToThread(nullptr);
        deferred->hold(std::make_unique<UnnamedOutput>(std::unique_ptr<UnnamedOutput::Impl>(
            new UnnamedOutput::Impl{std::move(output), replacing, existing.permissions(), path})));
        return;
    }
    QString reason;
    if (!output->commit(replacing, existing.permissions(), nativePath(path), reason))
        fail(reason);
}
