#include "engines/io/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
        file.setFileName(stem + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp"));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (file.exists())
            continue;  // taken by a name drawn before: draw again
        return false;
    }
    return false;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
}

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
    if (!flushToDisk(named) || (named.close(), named.error() != QFileDevice::NoError)
        || ::rename(QFile::encodeName(named.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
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
        const QByteArray temporary =
            QFile::encodeName(stem + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp"));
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
