#include "engines/pdf/PictureFile.h"

#include "base/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString tooLarge(const QString& path, qint64 size)
{
    constexpr qint64 megabyte = 1024 * 1024;
    // Rounded up, so that a file just past the limit does not read as at the limit.
    return QStringLiteral("The watermark picture \"%1\" is too large (%2 MB; at most %3 MB).")
        .arg(shown(path))
        .arg((size + megabyte - 1) / megabyte)
        .arg(maxPictureFileBytes / megabyte);
}

QString notAFile(const QString& path)
{
    return QStringLiteral("The watermark picture \"%1\" is not a file but a device, a pipe or a socket. "
                          "Choose a picture file in the Protect Documents dialog.")
        .arg(shown(path));
}

}  // namespace

QString pictureFileRefusal(const QString& path)
{
    const QFileInfo info(path);  // follows links: what counts is what the link leads to
    if (!info.exists())
        return QStringLiteral("The watermark picture \"%1\" does not exist.").arg(shown(path));
    if (info.isDir())
        return QStringLiteral("The watermark picture \"%1\" is a folder, not a picture.").arg(shown(path));
    if (!info.isFile())
        return notAFile(path);
    if (info.size() > maxPictureFileBytes)
        return tooLarge(path, info.size());
    return {};
}

QByteArray readPictureFile(const QString& path)
{
    const QString refusal = pictureFileRefusal(path);
    if (!refusal.isEmpty())
        throw EOleException(refusal);

    // Opened without waiting (a pipe put in the file's place meanwhile must not
    // block), then checked again on what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EOleException(QStringLiteral("Cannot open the watermark picture \"%1\": %2")
                                .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EOleException(QStringLiteral("Cannot open the watermark picture \"%1\": %2").arg(shown(path), file.errorString()));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EOleException(notAFile(path));
    if (st.st_size > maxPictureFileBytes)
        throw EOleException(tooLarge(path, st.st_size));

    // Read a part at a time up to one byte past the limit, which tells a file that
    // grew meanwhile (or says a size of 0, as some system files do).
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    for (;;) {
        const qint64 room = maxPictureFileBytes + 1 - bytes.size();
        const QByteArray part = file.read(std::min<qint64>(room, qint64(1) << 20));
        if (file.error() != QFileDevice::NoError)
            throw EOleException(
                QStringLiteral("Cannot read the watermark picture \"%1\": %2").arg(shown(path), file.errorString()));
        if (part.isEmpty())
            return bytes;
        bytes += part;
        if (bytes.size() > maxPictureFileBytes)
            throw EOleException(tooLarge(path, bytes.size()));
    }
}
