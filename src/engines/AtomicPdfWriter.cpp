#include "engines/AtomicPdfWriter.h"

#include "engines/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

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

    QFile file;
    if (!createTemporaryBeside(target, file))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(nativePath(path), file.errorString()));
    // From here on every way out but the final rename removes the temporary file.
    bool renamed = false;
    struct Cleanup {
        QFile& file;
        bool& renamed;
        ~Cleanup()
        {
            if (!renamed) {
                file.close();
                file.remove();
            }
        }
    } cleanup{file, renamed};

    // The writer hands over many small pieces: they are gathered into large writes.
    // The gathering buffer never grows past kChunk: a large piece goes out on its own.
    bool writeFailed = false;
    std::string pending;
    constexpr size_t kChunk = 256 << 10;
    pending.reserve(kChunk);
    auto writeAll = [&](const char* data, size_t size) {
        // A short write (the disk filled up, the file reached the size limit) is
        // followed by another for the rest: that one fails with the system's reason.
        qint64 left = static_cast<qint64>(size);
        while (!writeFailed && left > 0) {
            const qint64 written = file.write(data, left);
            if (written <= 0) {
                writeFailed = true;
            } else {
                data += written;
                left -= written;
            }
        }
    };
    auto flush = [&] {
        writeAll(pending.data(), pending.size());
        pending.clear();
    };
    Pl_Function sink("save file", nullptr, [&](unsigned char const* data, size_t length) {
        if (writeFailed)
            return;
        if (pending.size() + length > kChunk)
            flush();
        if (length >= kChunk)
            writeAll(reinterpret_cast<const char*>(data), length);
        else
            pending.append(reinterpret_cast<const char*>(data), length);
    });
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
        flush();
        // qpdf reads copied stream data from the sources while it writes and turns a
        // failed read (a source cut short or changed since it was opened) into a
        // warning, writing the stream empty: such an output has lost content.
        if (doc.numWarnings() > warningsBefore) {
            const std::vector<QPDFExc> warnings = doc.getWarnings();
            throw std::runtime_error(std::string("the data of a source could not be read: ")
                                     + warnings[std::min(warningsBefore, warnings.size() - 1)].what());
        }
    }

    auto fail = [&](const QString& reason) {
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(nativePath(path), reason));
    };
    if (writeFailed)
        fail(file.errorString());
    if (replacing) {
        // The replaced file keeps its permissions.
        file.setPermissions(existing.permissions());
        if (!flushToDisk(file))
            fail(QString::fromLocal8Bit(std::generic_category().message(errno).c_str()));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    std::error_code error;
    std::filesystem::rename(file.filesystemFileName(), QFileInfo(target).filesystemFilePath(), error);
    if (error)
        fail(QString::fromLocal8Bit(error.message().c_str()));
    renamed = true;
}
