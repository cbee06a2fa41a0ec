#pragma once

// Watermark pictures for the tests of what is refused: intact JPEG and PNG files
// made with QImage, the same cut short at telling places, files of the size limit
// and past it (sparse, so they cost no disk), and links to what is not a file. The
// messages they are refused with, in full.

#include "engines/pdf/PictureFile.h"
#include "support/WatchedPipe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <memory>
#include <vector>

namespace picture_files {

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A picture with enough detail that its coded data, not its headers, makes up
// most of the file.
inline QImage detailedPicture(int w = 160, int h = 120)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y) % 256, (y * 11) % 256));
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, format);
    if (progressive)
        writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

inline QByteArray jpegBytes(bool progressive = false)
{
    return encoded(detailedPicture(), "jpeg", progressive);
}

inline QByteArray pngBytes()
{
    return encoded(detailedPicture(), "png");
}

// Where the n-th start-of-scan marker (FF DA) of a JPEG stands (n from 1); -1 when it has fewer.
inline qsizetype scanMarkerAt(const QByteArray& jpeg, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// A sparse file of `size` bytes that begins with `head`.
inline QString sparseFile(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size() || !file.resize(size))
        return {};
    return path;
}

inline QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The start of the message for a picture the reader finds damaged; the reader's
// own words follow in brackets.
inline QString damagedStart(const QString& path)
{
    return QStringLiteral("The watermark picture \"%1\" is damaged or cannot be read (").arg(shown(path));
}

inline QString cutShortJpeg(const QString& path)
{
    return damagedStart(path) + QStringLiteral("Premature end of JPEG file).");
}

inline QString notAFile(const QString& path)
{
    return QStringLiteral("The watermark picture \"%1\" is not a file but a device, a pipe or a socket. "
                          "Choose a picture file in the Protect Documents dialog.")
        .arg(shown(path));
}

inline QString tooLarge(const QString& path, int megabytes)
{
    return QStringLiteral("The watermark picture \"%1\" is too large (%2 MB; at most 64 MB).").arg(shown(path)).arg(megabytes);
}

struct RefusedPicture {
    const char* name;
    QString path;
    QString message;  // in full, or its start when `exact` is false
    bool exact;
    bool beforeReading;  // refused on what the file is, before a byte of it is read
};

// The refused pictures, made in `folder`; `pipe` receives the pipe they name, which
// must live while they are used.
inline std::vector<RefusedPicture> makeRefusedPictures(const QString& folder, std::unique_ptr<WatchedPipe>& pipe)
{
    const QDir dir(folder);
    const QByteArray jpeg = jpegBytes();
    const QByteArray progressive = jpegBytes(true);
    const QByteArray png = pngBytes();
    pipe = std::make_unique<WatchedPipe>(dir.filePath(QStringLiteral("pipe.png")));
    const QString zero = dir.filePath(QStringLiteral("zero.png"));
    QFile::link(QStringLiteral("/dev/zero"), zero);
    const QString toPipe = dir.filePath(QStringLiteral("to pipe.jpg"));
    QFile::link(pipe->path(), toPipe);
    const auto file = [&](const char* name, const QByteArray& bytes) {
        return writeFile(dir.filePath(QLatin1String(name)), bytes);
    };

    std::vector<RefusedPicture> cases;
    const auto add = [&](const char* name, const QString& path, const QString& message, bool exact, bool before) {
        cases.push_back({name, path, message, exact, before});
    };
    QString p = file("cut in its scan.jpg", jpeg.left(jpeg.size() * 2 / 3));
    add("JpegCutInItsScan", p, cutShortJpeg(p), true, false);
    p = file("without its end.jpg", jpeg.left(jpeg.size() - 2));
    add("JpegWithoutItsEndMarker", p, cutShortJpeg(p), true, false);
    p = file("after one scan.jpg", progressive.left(scanMarkerAt(progressive, 2)));
    add("ProgressiveJpegAfterItsFirstScan", p, cutShortJpeg(p), true, false);
    p = file("cut in half.png", png.left(png.size() / 2));
    add("PngCutInHalf", p, damagedStart(p), false, false);
    p = file("cut in its data.png", png.left(png.size() - 12 - 16));
    add("PngCutInItsLastData", p, damagedStart(p), false, false);
    add("Pipe", pipe->path(), notAFile(pipe->path()), true, true);
    add("LinkToAPipe", toPipe, notAFile(toPipe), true, true);
    add("LinkToAnEndlessDevice", zero, notAFile(zero), true, true);
    p = sparseFile(dir.filePath(QStringLiteral("just past the limit.jpg")), jpeg, maxPictureFileBytes + 1);
    add("JustPastTheSizeLimit", p, tooLarge(p, 65), true, true);
    p = sparseFile(dir.filePath(QStringLiteral("huge.jpg")), jpeg, qint64(8) << 30);
    add("EightGigabytes", p, tooLarge(p, 8192), true, true);
    return cases;
}

}  // namespace picture_files
