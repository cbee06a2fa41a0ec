#include "engines/AtomicPdfWriter.h"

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
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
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
    void finish() override { flush(); }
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

// Where the output is written until it is complete. When no file is at the target,
// on Linux a file without a name in the destination folder, linked in under the
// target's name once complete: one step in the folder, and a crash leaves nothing
// behind. Otherwise (a file to replace, or no unnamed files on this system) a hidden
// file beside the target, flushed to disk and renamed over the target.
class PendingOutput {
public:
    explicit PendingOutput(const QString& target) : target_(target) {}
    ~PendingOutput()
    {
        if (!done_ && !unnamed_) {
            file_.close();
            file_.remove();
        }
    }

    QFile& file() { return file_; }

    bool open(bool replacing)
    {
#if defined(Q_OS_LINUX)
        if (!replacing) {
            const QByteArray folder = QFile::encodeName(QFileInfo(target_).absolutePath());
            // Read and write: should it turn out that it cannot be linked in, its
            // content is copied to a named file instead.
            const int fd = ::open(folder.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
            if (fd >= 0) {
                if (file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                    unnamed_ = true;
                    return true;
                }
                ::close(fd);
            }
            // Not supported by this file system: a named temporary file, which also
            // reports a missing or read-only folder.
        }
#endif
        (void)replacing;
        return createTemporaryBeside(target_, file_);
    }

    // Makes the complete file the target; false with the system's reason.
    bool commit(bool replacing, QFileDevice::Permissions permissions, QString& reason)
    {
#if defined(Q_OS_LINUX)
        if (unnamed_) {
            const QByteArray name = QFile::encodeName(target_);
            int error = linkUnnamed(name);
            if (error == 0) {
                done_ = true;
                file_.close();
                return true;
            }
            if (error != EEXIST)
                return copyThroughNamedFile(reason);  // no link to an unnamed file allowed here
            // A file appeared at the target meanwhile: it is replaced the safe way,
            // through a name of our own and a rename.
            return replaceThroughNamedLink(reason);
        }
#endif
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

private:
#if defined(Q_OS_LINUX)
    // Gives the unnamed file `name`; 0 or the error. EEXIST when a file has it.
    int linkUnnamed(const QByteArray& name)
    {
        if (::linkat(file_.handle(), "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        const int error = errno;
        if (error == EEXIST)
            return error;
        // Older kernels allow an empty path only with a capability; /proc gives the
        // same link to everyone.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(file_.handle());
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno == EEXIST ? EEXIST : error;
    }

    bool replaceThroughNamedLink(QString& reason)
    {
        const QFileInfo info(target_);
        const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
        for (int attempt = 0; attempt < 64; ++attempt) {
            const QString temporary =
                stem + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp");
            const int error = linkUnnamed(QFile::encodeName(temporary));
            if (error == EEXIST)
                continue;
            if (error != 0)
                return copyThroughNamedFile(reason);
            if (!flushToDisk(file_) || ::rename(QFile::encodeName(temporary).constData(),
                                                QFile::encodeName(target_).constData()) != 0) {
                reason = systemReason(errno);
                QFile::remove(temporary);
                return false;
            }
            done_ = true;
            file_.close();
            return true;
        }
        reason = systemReason(EEXIST);
        return false;
    }

    // Where an unnamed file cannot be linked in (old kernels without the capability,
    // no /proc): its content goes to a named temporary file, flushed and renamed
    // over the target.
    bool copyThroughNamedFile(QString& reason)
    {
        QFile named;
        if (!createTemporaryBeside(target_, named)) {
            reason = named.errorString();
            return false;
        }
        std::vector<char> buffer(256 << 10);
        off_t offset = 0;
        for (;;) {
            const ssize_t got = ::pread(file_.handle(), buffer.data(), buffer.size(), offset);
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
            ::rename(QFile::encodeName(named.fileName()).constData(), QFile::encodeName(target_).constData()) != 0) {
            reason = named.error() != QFileDevice::NoError ? named.errorString() : systemReason(errno);
            named.close();
            named.remove();
            return false;
        }
        done_ = true;
        file_.close();
        return true;
    }
#endif

    QString target_;
    QFile file_;
    bool unnamed_ = false;  // vanishes by itself when closed unlinked
    bool done_ = false;
};

}  // namespace

void writePdfAtomically(QPDF& doc, const QString& path, const std::function<void(QPDFWriter&)>& configure)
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
    if (!output.open(replacing))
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
        sink.finish();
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
    QString reason;
    if (!output.commit(replacing, existing.permissions(), reason))
        fail(reason);
}
