#include "settings/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace SystemErrorText {

QString forErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cantWrite()
{
    // The text Windows gives for error 1013; the settings store keeps it, since callers
    // and users know this failure by these words.
    return QStringLiteral("The configuration registry key could not be written.");
}

#ifdef Q_OS_UNIX
// Whether this process may reach `path` as asked, judged with the ids and
// capabilities a write uses (the effective ones; access() judges the real ones).
static bool mayAccess(const QByteArray& path, int mode)
{
    return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0;
}

// QSettings only says "AccessError"; the cause is found again on disk.
static int unwritableCause(const QString& file)
{
    const QByteArray filePath = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            return error;
        // The folder could not be made: the first folder above it that exists says why.
        QString ancestor = QFileInfo(file).absolutePath();
        for (;;) {
            const QString parent = QFileInfo(ancestor).absolutePath();
            if (parent == ancestor)
                return ENOENT;
            ancestor = parent;
            const QByteArray name = QFile::encodeName(ancestor);
            if (::stat(name.constData(), &st) != 0) {
                if (errno == ENOENT)
                    continue;
                return errno;
            }
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            return !mayAccess(name, W_OK | X_OK) ? errno : ENOENT;
        }
    }
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (!mayAccess(folder, W_OK | X_OK))
        return errno;
    if (::lstat(filePath.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!mayAccess(filePath, R_OK | W_OK))
            return errno;
    }
    struct statvfs fs {};
    if (::statvfs(folder.constData(), &fs) == 0 && fs.f_bavail == 0)
        return ENOSPC;
    return 0;
}
#endif

QString forUnwritableFile(const QString& file)
{
    const QString shown = QDir::toNativeSeparators(file);
#ifdef Q_OS_UNIX
    if (const int cause = unwritableCause(file))
        return QStringLiteral("%1 (%2)").arg(forErrno(cause), shown);
#endif
    return QStringLiteral("The settings could not be saved to %1.").arg(shown);
}

}  // namespace SystemErrorText
